#pragma once

#include "vector/VectorObject.h"

#include <cstdint>

#include <QFont>

namespace quill {

// Pictures are laid out at 96 pixels per inch: the height of a font of `points` points in them,
// as a character height (negative), rounded to whole pixels.
std::int32_t fontHeightForPoints(int points);

// The toolkit font of a description with its height replaced by `height` (as the description's
// field reads it; 0 is taken as 1 pixel). The face name, weight, italic, underline, strike-out and
// quality carry over; escapement is the drawing's business.
QFont toolkitFont(const FontDescription& description, std::int32_t height);

} // namespace quill
