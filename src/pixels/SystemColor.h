#pragma once

#include "pixels/PixelTypes.h"

namespace quill {

// A colour value with the top byte 0xFF names a system colour by its index in the low byte; it
// is resolved from the application's palette (or a light default scheme without an
// application). Any other value keeps its low 24 bits.
Color resolveColor(Color value);

} // namespace quill
