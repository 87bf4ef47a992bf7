#pragma once

namespace quill {

class Bitmap;

// Inverts every channel of every pixel: each stored value v becomes its maximum minus v (every
// bit flipped) for the grey, colour and CMYK formats of whole or packed bits; a Palette8 picture
// inverts its palette instead. Float32 and CieLab pictures are converted to Rgb24 first. The
// alpha plane is not touched.
void invertPicture(Bitmap& picture);

} // namespace quill
