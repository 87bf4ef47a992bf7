#pragma once

#include "formats/FileError.h"
#include "formats/lyr/LayersFileFormat.h"
#include "layers/LayerStack.h"

#include <cstdint>
#include <string>
#include <vector>

class QString;

namespace quill {

enum class StackFormat : std::uint8_t { LayersFile, OpenRaster };

// A stack read from a file, with what the user must be told about it.
struct OpenedStack {
    StackFormat format = StackFormat::LayersFile;
    // Stack order, nothing current yet, with the canvas the file set (an OpenRaster canvas
    // unless it is one of ours that followed its layers; a layers file's canvas record). Empty
    // for a layers file of no layers: the stack it replaces keeps its layer 0 alone.
    LayerStack layers;
    // Composite ops of an OpenRaster file that this program does not have, each once; their
    // layers were read as normal.
    std::vector<std::string> unknownCompositeOps;
    // Isolated groups of an OpenRaster file, by name: each became one layer holding its layers
    // composed on their own, as other programs show it.
    std::vector<std::string> composedGroups;
    // The header of a layers file (0 for OpenRaster).
    std::int32_t layersVersion = 0;
    std::int32_t layersCodec = 0;
    // The canvas an OpenRaster file gives (0 for a layers file, or a canvas it does not give).
    std::int32_t canvasWidth = 0;
    std::int32_t canvasHeight = 0;
};

// The file name names an OpenRaster file (".ora", any case).
bool isOpenRasterName(const QString& path);

// Whether the file holds a stack, told by its content (the layers file's magic, or a ZIP whose
// first entry names the OpenRaster mime type) or else by an ".ora" name.
bool isStackFile(const QString& path);

// Reads a layers file or an OpenRaster stack, the format told by the content first and by the
// extension after (a file that neither names is taken for a layers file). With `previousBottom`,
// layer 0 of an older layers file keeps that layer's values for the settings its version lacks.
// Nothing is changed anywhere: the caller puts the stack in place once it has it. Throws
// FileError (Load): a file that is not a stack, a layers file of version 0 or less, a file
// that cannot be opened or is damaged.
OpenedStack openStackFile(const QString& path, const Layer* previousBottom = nullptr);

// Saves the whole stack in the format the extension names: ".ora" as OpenRaster, with the stack
// as the window composes it (composeVisibleStack, RGBA) as its merged image and canvas (the
// stack's canvas, else the layers' extent; layers placed from its corner), and a thumbnail of
// it; anything else as a layers file with `layersCodec`'s picture blocks (rawCodec or pngCodec).
// An existing file is replaced only once the new one is complete. Throws FileError (Save).
void saveStackFile(const LayerStack& stack, const QString& path, std::int32_t layersCodec = pngCodec);

} // namespace quill
