#pragma once

class QIODevice;

namespace quill {

class Bitmap;

// Writes the picture as a GIF (LZW-compressed, one frame) to the device. A picture of more than
// 256 colours is quantised to a 256-entry palette; a Palette8 picture keeps its palette. With an
// alpha plane, pixels whose alpha is below 128 become the GIF's transparent colour (GIF has no
// partial transparency); without keepTransparency the alpha plane is ignored. Throws
// std::runtime_error with the reason on failure.
void writeGif(const Bitmap& picture, QIODevice& device, bool keepTransparency = true);

} // namespace quill
