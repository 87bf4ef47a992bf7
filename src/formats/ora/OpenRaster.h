#pragma once

#include "formats/FileError.h"
#include "formats/lyr/LayersFileFormat.h"
#include "layers/Layer.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quill {

// What the writer puts beside the layers: the flattened stack, whose top-left corner lies at
// `origin` in picture coordinates and whose size is the canvas, and its thumbnail. `fixedCanvas`
// tells our reader that the canvas was set rather than following the layers. `shownPictures`,
// when not empty, holds for every layer the picture other programs are to see in its place
// (null: the layer's own), such as a masked layer with its mask's effect in its alpha.
struct OpenRasterExtras {
    const Bitmap& merged;
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    const Bitmap& thumbnail;
    std::span<const Bitmap* const> shownPictures = {};
    bool fixedCanvas = false;
};

// Throws std::runtime_error, naming the layer and what to do, for a stack no OpenRaster file can
// hold as it is: a layer placed further from the picture than the reader accepts, a name that is
// not UTF-8 or holds a control character XML cannot carry.
void checkOpenRasterLayers(std::span<const Layer* const> layers);

// The whole archive: the stored mimetype first, stack.xml, one PNG per layer (as the layers
// file's PNG blocks store pictures), mergedimage.png and the thumbnail. Each layer's position,
// opacity, visibility, name and operation go into the standard attributes; every other setting
// into attributes of our namespace. A layer with an alpha plane is shown to other programs with
// its transparency folded into its alpha (opacity 1); its own picture, when what is shown
// differs from it, goes into an entry that our namespace's "src" names. Throws std::runtime_error (an empty picture
// cannot be stored, checkOpenRasterLayers).
std::vector<std::uint8_t> encodeOpenRaster(std::span<const Layer* const> layers, const OpenRasterExtras& extras);
// The same written to a file that is replaced only once complete; throws FileError.
void writeOpenRasterFile(const std::string& fileName, std::span<const Layer* const> layers,
                         const OpenRasterExtras& extras);

// A nested stack marked isolation="isolate": other programs compose its layers on their own
// first and put the result in place. Its layers are read with the group's offset alone; the
// group's opacity, visibility and operation are here, for the composite.
struct IsolatedGroup {
    std::size_t first = 0; // the group's bottom layer, in stack order
    std::size_t count = 0;
    std::string name;
    double opacity = 1;
    bool visible = true;
    BlendOp operation = BlendOp::Normal;
};

struct LoadedOpenRaster {
    LayerStack layers; // stack order: index 0 is the bottom layer
    // Outermost isolated groups only (one inside another is read as a plain nested stack), in
    // stack order; empty groups are left out.
    std::vector<IsolatedGroup> isolatedGroups;
    // The canvas the file gives; 0 when it gives none, or a side that is not positive or is
    // beyond the picture limits.
    std::int32_t canvasWidth = 0;
    std::int32_t canvasHeight = 0;
    // A file of ours whose canvas followed its layers (their extent) instead of being set.
    bool canvasFromLayers = false;
    // Composite ops that this program does not have, each once; their layers are read as normal.
    std::vector<std::string> unknownCompositeOps;
};

// Whether the bytes start like an OpenRaster archive (a ZIP whose first entry is the mimetype).
bool looksLikeOpenRaster(std::span<const std::uint8_t> bytes);

// Reads an archive held in memory. The input is untrusted: entry sizes and compression ratios are
// checked before anything is inflated, pictures are held to the program's limits and to a budget
// of decoded bytes for the whole file, names inside the archive are never used as paths. Nested
// stacks are flattened into their parent (offsets added, opacity multiplied, hidden passed on),
// except that the layers of an isolated group are listed in isolatedGroups.
// Any fault throws FileError naming `fileName`.
LoadedOpenRaster readOpenRaster(std::span<const std::uint8_t> bytes, const std::string& fileName);
LoadedOpenRaster readOpenRasterFile(const std::string& fileName);

} // namespace quill
