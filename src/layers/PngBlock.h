#pragma once

#include "layers/Bitmap.h"
#include "layers/ByteSink.h"

#include <cstdint>
#include <span>

namespace quill {

// How a decoded PNG becomes a buffer. Converted: 1-bit grey stays Gray1, everything else becomes
// Rgb24. Native: the PNG's own kind is kept (grey Gray8, palette Palette8, colour Rgb24, 1-bit
// grey Gray1), so a grey mask stays Gray8.
enum class PngPixels : std::uint8_t { Converted, Native };

// Encodes the buffer as one PNG datastream: Gray1 as 1-bit grey, Gray8 as 8-bit grey, every other
// format as 8-bit RGB; an alpha plane becomes the PNG's alpha channel (a Gray1 picture with alpha
// is stored as 8-bit grey with alpha). An empty buffer cannot be stored and throws.
void writePngBlock(ByteSink& sink, const Bitmap& bitmap);

// Length of the PNG datastream at the start of `bytes`: the signature and every chunk up to and
// including IEND. Before anything is decoded it checks the chunk structure, the picture size
// against the picture limits, and that the compressed image data can inflate to at least the
// picture's pixel bytes (a small file cannot claim a huge picture). Throws FormatError.
std::size_t measurePngBlock(std::span<const std::uint8_t> bytes);

// Decodes one PNG datastream (exactly `bytes`) into `bitmap`, which is reallocated; PNG alpha
// (an alpha channel or transparency chunk) becomes the buffer's alpha plane. libpng runs with its
// size limits and an error handler, so any damage ends in FormatError; the buffer's content is
// then undefined.
void readPngBlock(std::span<const std::uint8_t> bytes, Bitmap& bitmap, PngPixels pixels);

} // namespace quill
