#pragma once

#include "pixels/PixelTypes.h"

namespace quill {

// The caption under which the Operation list shows op, e.g. "Sub (Difference)" for
// BlendOp::Sub; an empty string for a value beyond the 38 operations.
const char* blendOpCaption(BlendOp op) noexcept;

} // namespace quill
