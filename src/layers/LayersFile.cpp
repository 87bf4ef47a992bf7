/*
 * Connects the layers format to Qt files and devices. Saving goes through a QSaveFile, so a failed
 * write leaves any old file in place; loading reads the whole file or device into memory under a
 * size limit and hands the bytes to readLayers or loadLayers. Open, read, write and commit
 * failures surface as a LayersFileError naming the action and the file.
 */
#include "layers/LayersFile.h"

#include <QFile>
#include <QSaveFile>

#include <vector>

namespace quill {

namespace {

[[noreturn]] void failSave(const std::string& fileName, const std::string& detail)
{
    throw LayersFileError(LayersFileError::Action::Save, fileName, detail);
}

[[noreturn]] void failLoad(const std::string& fileName, const std::string& detail)
{
    throw LayersFileError(LayersFileError::Action::Load, fileName, detail);
}

// Reads from the device's position to its end, refusing more than maxLayersFileSize bytes. The
// buffer grows with the data actually read, never with a size the device merely reports.
std::vector<std::uint8_t> readToEnd(QIODevice& device, const std::string& name)
{
    // Reading in 1 MiB chunks keeps the buffer at most one chunk beyond the data that has actually
    // arrived.
    constexpr qint64 chunk = 1 << 20;
    std::vector<std::uint8_t> bytes;
    if (!device.isSequential()) {
        const qint64 remaining = device.size() - device.pos();
        // A seekable device is measured first, so an oversized file is refused before any read.
        if (remaining > maxLayersFileSize)
            failLoad(name, "it holds " + std::to_string(remaining) + " bytes; layers files above " +
                               std::to_string(maxLayersFileSize) + " bytes are not supported");
        bytes.reserve(std::size_t(std::max<qint64>(remaining, 0)));
    }
    for (;;) {
        const std::size_t at = bytes.size();
        // Checked before each read: a file of exactly maxLayersFileSize bytes passes, because its
        // final read returns 0 and ends the loop, while one byte more fails on the next round.
        if (std::int64_t(at) > maxLayersFileSize)
            failLoad(name, "it holds more than " + std::to_string(maxLayersFileSize) +
                               " bytes; larger layers files are not supported");
        bytes.resize(at + std::size_t(chunk));
        const qint64 got = device.read(reinterpret_cast<char*>(bytes.data() + at), chunk);
        if (got < 0)
            failLoad(name, "reading failed: " + device.errorString().toStdString());
        bytes.resize(at + std::size_t(got));
        // A read of 0 ends the loop at the end of the device; otherwise it first waits without a
        // timeout for more data and ends only when that wait fails.
        if (got == 0 && (device.atEnd() || !device.waitForReadyRead(-1)))
            break;
    }
    // Gives back the spare room left by the last chunk's resize.
    bytes.shrink_to_fit();
    return bytes;
}

} // namespace

void writeFileSafely(const std::string& fileName, const std::function<void(SeekableSink&)>& write)
{
    QSaveFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::WriteOnly))
        failSave(fileName, file.errorString().toStdString());
    try {
        DeviceSink sink(file);
        write(sink);
    } catch (const std::exception& error) {
        // The temporary file is discarded, so commit never runs and the old file is untouched; the
        // exception's message becomes the save error's detail.
        file.cancelWriting();
        failSave(fileName, error.what());
    }
    // commit flushes, syncs and renames; until then the old file is untouched.
    if (!file.commit())
        failSave(fileName, file.errorString().toStdString());
}

void writeLayersFile(const std::string& fileName, std::span<const Layer* const> layers, std::int32_t codec)
{
    writeFileSafely(fileName, [&](SeekableSink& sink) { writeLayers(sink, layers, codec); });
}

void writeLayersFile(const std::string& fileName, const LayerStack& layers, std::int32_t codec)
{
    writeFileSafely(fileName, [&](SeekableSink& sink) { writeLayers(sink, layers, codec); });
}

LoadedLayers readLayersFile(const std::string& fileName, const Layer* previousBottom)
{
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly))
        failLoad(fileName, "it cannot be opened: " + file.errorString().toStdString());
    const std::vector<std::uint8_t> bytes = readToEnd(file, fileName);
    return readLayers(bytes, fileName, previousBottom);
}

LayersFileStatus loadLayersFile(LayerStack& stack, const std::string& fileName)
{
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly))
        failLoad(fileName, "it cannot be opened: " + file.errorString().toStdString());
    const std::vector<std::uint8_t> bytes = readToEnd(file, fileName);
    return loadLayers(stack, bytes, fileName);
}

void writeLayersToDevice(QIODevice& device, std::span<const Layer* const> layers, std::int32_t codec)
{
    DeviceSink sink(device);
    writeLayers(sink, layers, codec);
}

LayersFileStatus loadLayersFromDevice(LayerStack& stack, QIODevice& device, const std::string& name)
{
    // Stored block offsets count from the device's start, so its current position is passed on as
    // the origin; a sequential device counts from 0.
    const qint64 origin = device.isSequential() ? 0 : device.pos();
    const std::vector<std::uint8_t> bytes = readToEnd(device, name);
    const LayersFileStatus status = loadLayers(stack, bytes, name, origin);
    // On any status but Loaded the position goes back to where reading began, so the same data can
    // be read again.
    if (status != LayersFileStatus::Loaded && !device.isSequential())
        device.seek(origin);
    return status;
}

bool isLayersFile(QIODevice& device)
{
    // peek leaves the device position where it was.
    const QByteArray head = device.peek(layersHeaderSize);
    return isLayersFile(std::span(reinterpret_cast<const std::uint8_t*>(head.constData()), std::size_t(head.size())));
}

} // namespace quill
