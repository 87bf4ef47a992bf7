/*
 * Provides the definition of convertPixels declared in the pixel conversion header.
 */
#include "layers/PixelConversion.h"

namespace quill {

void convertPixels(const Bitmap&, Bitmap&, DitherMethod, int)
{
}

} // namespace quill
