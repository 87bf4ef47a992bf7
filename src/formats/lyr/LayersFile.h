#pragma once

#include "formats/ByteSink.h"
#include "formats/lyr/LayersFileReader.h"
#include "formats/lyr/LayersFileWriter.h"

#include <functional>
#include <span>
#include <string>

class QIODevice;

namespace quill {

// Runs `write` on a sink over a temporary file in the target's folder and puts that file in the
// target's place only when `write` returned and everything was flushed; a failure, or a crash
// half-way, leaves an existing file as it was. Every failure throws FileError (Save).
void writeFileSafely(const std::string& fileName, const std::function<void(SeekableSink&)>& write);

// Saves the stack to a file, safely as above.
void writeLayersFile(const std::string& fileName, std::span<const Layer* const> layers, std::int32_t codec);
void writeLayersFile(const std::string& fileName, const LayerStack& layers, std::int32_t codec);

// Reads a whole file, part by part as readLayers does: the file is never held in memory whole. A
// file that cannot be opened or read throws FileError (Load).
LoadedLayers readLayersFile(const std::string& fileName, const Layer* previousBottom = nullptr);
// Replaces the stack by the file's layers, as loadLayers does.
LayersFileStatus loadLayersFile(LayerStack& stack, const std::string& fileName);

// The same on a Qt device, from its current position; positions in the file count from the
// device's start. `name` stands for the file in messages. A random-access device is read part by
// part; a sequential one is read whole into memory first (at most maxLayersFileSize bytes). A
// load that reads nothing (not a layers file, no version) puts a random-access device back where
// it was; a successful load leaves it at its end.
void writeLayersToDevice(QIODevice& device, std::span<const Layer* const> layers, std::int32_t codec);
LayersFileStatus loadLayersFromDevice(LayerStack& stack, QIODevice& device, const std::string& name);
// Looks at the next 25 bytes without consuming them.
bool isLayersFile(QIODevice& device);

} // namespace quill
