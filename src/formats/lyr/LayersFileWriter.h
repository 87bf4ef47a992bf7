#pragma once

#include "formats/ByteSink.h"
#include "formats/lyr/LayerRecord.h"
#include "formats/lyr/LayersFileFormat.h"

#include <cstdint>
#include <span>

namespace quill {

// Writes the whole stack at the sink's position: the header, every property record, then every
// layer's own picture block, one after the other, the first directly after the last record; each
// record's image position is the absolute position of its block in the sink. `codec` is rawCodec
// or pngCodec (tiffCodec is stored as pngCodec). `version` is layersFileVersion except for
// producing files of older versions (their records lack the newer fields). Throws
// std::invalid_argument for an unknown codec or version, or an empty picture with PNG, before
// anything is written; errors of the sink propagate.
void writeLayers(SeekableSink& sink, std::span<const Layer* const> layers, std::int32_t codec,
                 std::int32_t version = layersFileVersion);
// The stack's layers with its canvas, where they cannot tell it, in layer 0's user data
// (CanvasRecord.h).
void writeLayers(SeekableSink& sink, const LayerStack& layers, std::int32_t codec);

} // namespace quill
