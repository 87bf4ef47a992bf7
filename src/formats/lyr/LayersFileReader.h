#pragma once

#include "formats/RandomAccessInput.h"
#include "formats/lyr/LayersFileFormat.h"

#include <cstdint>
#include <span>
#include <string>

namespace quill {

enum class LayersFileStatus : std::uint8_t {
    NotLayersFile, // the data does not start with the magic: nothing was read
    NoVersion,     // the magic is followed by a version of 0 or less: nothing was read
    Loaded,
};

struct LoadedLayers {
    LayersFileStatus status = LayersFileStatus::NotLayersFile;
    std::int32_t version = 0; // also for NoVersion: the version found
    std::int32_t codec = 0;
    LayerStack layers; // stack order
};

// Bytes that the pictures of one layers file may take once decoded, all layers together. -1 (the
// initial value) means the physical memory available when the file is read (4 GiB when that
// cannot be told).
std::int64_t getLayersDecodeBudget();
void setLayersDecodeBudget(std::int64_t bytes);

// Reads a whole layers file into new layers; `origin` is the stream position of the input's first
// byte, since the file's positions are absolute. The file is read part by part: the header and
// records in order, then each picture block straight from the input, so no more than the decoded
// pictures and a few buffers are held at once. The blocks of several layers are decoded side by
// side on threadCount() threads, each straight into its layer's buffer. Fields that the file's version lacks keep their
// defaults, except that layer 0 starts as a copy of `previousBottom`'s settings (when given):
// those the file lacks keep the values the stack's layer 0 had. A canvas record ending layer 0's
// user data becomes the stack's canvas (CanvasRecord.h).
//
// The input is untrusted: every count, length and position is checked against the data and the
// picture limits before anything is allocated, picture blocks may not overlap, and before the
// first picture is decoded the size of every decoded picture is added up and held against the
// decode budget. Any fault throws FileError naming `fileName` and the fault. Versions above
// layersFileVersion and codecs other than raw and PNG are refused.
LoadedLayers readLayers(RandomAccessInput& input, const std::string& fileName,
                        const Layer* previousBottom = nullptr, std::int64_t origin = 0);
LoadedLayers readLayers(std::span<const std::uint8_t> bytes, const std::string& fileName,
                        const Layer* previousBottom = nullptr, std::int64_t origin = 0);

// Reads the file and, only once all of it was read, puts its layers in place of the stack's with
// the top one current. A file of 0 layers leaves the
// stack's layer 0 alone.
// A NotLayersFile or NoVersion result and every error leave the stack exactly as it was.
LayersFileStatus loadLayers(LayerStack& stack, RandomAccessInput& input, const std::string& fileName,
                            std::int64_t origin = 0);
LayersFileStatus loadLayers(LayerStack& stack, std::span<const std::uint8_t> bytes, const std::string& fileName,
                            std::int64_t origin = 0);

// Whether the data starts with a whole header that has the magic and a version above 0.
bool isLayersFile(std::span<const std::uint8_t> bytes);

} // namespace quill
