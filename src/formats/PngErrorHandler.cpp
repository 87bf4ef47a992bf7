/*
 * Turns libpng failures into a jump back to the caller's setjmp, with the message saved in the
 * caller's buffer, and drops warnings.
 */
#include "formats/PngErrorHandler.h"

#include <cstdio>

namespace quill::pngrows {

void onPngError(png_structp png, png_const_charp message)
{
    auto* text = static_cast<char*>(png_get_error_ptr(png));
    std::snprintf(text, pngMessageSize, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp)
{
}

} // namespace quill::pngrows
