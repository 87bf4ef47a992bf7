#pragma once

#include <png.h>

#include <cstddef>

// libpng reports errors by longjmp. Every function that calls setjmp around libpng holds only
// trivially destructible locals, creates no C++ objects after the setjmp, and returns at once
// when the jump lands; everything with a destructor (buffers, exceptions) lives in its callers.
// C++ exceptions never pass through libpng: callbacks store them and raise a libpng error.
namespace quill::pngrows {

// Size of the message buffer handed to libpng as its error pointer.
inline constexpr std::size_t pngMessageSize = 200;

// Copies libpng's message into the error pointer's buffer and jumps back to the setjmp.
[[noreturn]] void onPngError(png_structp png, png_const_charp message);
// Warnings are dropped: whatever matters ends in an error.
void onPngWarning(png_structp png, png_const_charp message);

} // namespace quill::pngrows
