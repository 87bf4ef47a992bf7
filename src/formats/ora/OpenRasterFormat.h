#pragma once

#include "pixels/PictureLimits.h"
#include "pixels/PixelTypes.h"

#include <optional>
#include <string_view>

namespace quill {

// OpenRaster: a ZIP archive whose first entry, stored, is "mimetype" holding openRasterMimeType,
// then stack.xml (the layers, the topmost first), one PNG per layer under data/, mergedimage.png
// (the flattened stack) and Thumbnails/thumbnail.png (at most 256 x 256).
inline constexpr std::string_view openRasterMimeType = "image/openraster";
inline constexpr std::string_view openRasterVersion = "0.0.6";
inline constexpr int openRasterThumbnailSide = 256;

// Layers may lie outside the canvas, but not absurdly far: the reader refuses a layer further
// away than this, so the writer refuses to store one.
inline constexpr double openRasterMaxOffset = double(maxPictureSide) * 4;

// What OpenRaster cannot hold is kept in attributes of this namespace, so that our own reader
// gets back every setting; other programs ignore them.
inline constexpr std::string_view openRasterOwnNamespace = "https://www.brindlecote.example/quillmoor/openraster";
inline constexpr std::string_view openRasterOwnPrefix = "quillmoor";

// The operation an OpenRaster composite-op names, where one of ours means the same; none for an
// op of no equivalent or unknown.
std::optional<BlendOp> blendOpOfCompositeOp(std::string_view compositeOp);

// The composite-op written for an operation: its own where OpenRaster has it, else the nearest
// standard one (an operation value this version does not know is written as normal).
std::string_view compositeOpOf(BlendOp operation);

// Whether a file of ours may have written `compositeOp` for the operation: compositeOpOf's op,
// or the one an earlier version wrote.
bool writtenForOperation(BlendOp operation, std::string_view compositeOp);

// Whether compositeOpOf names the operation itself rather than an approximation of it.
bool hasOwnCompositeOp(BlendOp operation);

} // namespace quill
