#include "formats/lyr/LayersFile.h"

#include <QFile>
#include <QSaveFile>

#include <vector>

namespace quill {

namespace {

[[noreturn]] void failSave(const std::string& fileName, const std::string& detail)
{
    throw FileError(FileError::Action::Save, FileError::Kind::LayersFile, fileName, detail);
}

[[noreturn]] void failLoad(const std::string& fileName, const std::string& detail)
{
    throw FileError(FileError::Action::Load, FileError::Kind::LayersFile, fileName, detail);
}

// Reads a sequential device from its position to its end, refusing more than maxLayersFileSize
// bytes. The buffer grows with the data actually read, never with a size the device merely reports.
std::vector<std::uint8_t> readToEnd(QIODevice& device, const std::string& name)
{
    constexpr qint64 chunk = 1 << 20;
    std::vector<std::uint8_t> bytes;
    if (!device.isSequential()) {
        const qint64 remaining = device.size() - device.pos();
        if (remaining > maxLayersFileSize)
            failLoad(name, "it holds " + std::to_string(remaining) + " bytes; layers files above " +
                               std::to_string(maxLayersFileSize) + " bytes are not supported");
        bytes.reserve(std::size_t(std::max<qint64>(remaining, 0)));
    }
    for (;;) {
        const std::size_t at = bytes.size();
        if (std::int64_t(at) > maxLayersFileSize)
            failLoad(name, "it holds more than " + std::to_string(maxLayersFileSize) +
                               " bytes; larger layers files are not supported");
        bytes.resize(at + std::size_t(chunk));
        const qint64 got = device.read(reinterpret_cast<char*>(bytes.data() + at), chunk);
        if (got < 0)
            failLoad(name, "reading failed: " + device.errorString().toStdString());
        bytes.resize(at + std::size_t(got));
        if (got == 0 && (device.atEnd() || !device.waitForReadyRead(-1)))
            break;
    }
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
    // DeviceInput reads ahead on its own; the file's buffer would only copy everything twice.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        failLoad(fileName, "it cannot be opened: " + file.errorString().toStdString());
    DeviceInput input(file);
    return readLayers(input, fileName, previousBottom);
}

LayersFileStatus loadLayersFile(LayerStack& stack, const std::string& fileName)
{
    QFile file(QString::fromStdString(fileName));
    // DeviceInput reads ahead on its own; the file's buffer would only copy everything twice.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        failLoad(fileName, "it cannot be opened: " + file.errorString().toStdString());
    DeviceInput input(file);
    return loadLayers(stack, input, fileName);
}

void writeLayersToDevice(QIODevice& device, std::span<const Layer* const> layers, std::int32_t codec)
{
    DeviceSink sink(device);
    writeLayers(sink, layers, codec);
}

// A random-access device is read part by part where the data lies; a sequential one can only be
// taken whole, into memory.
LayersFileStatus loadLayersFromDevice(LayerStack& stack, QIODevice& device, const std::string& name)
{
    if (device.isSequential()) {
        const std::vector<std::uint8_t> bytes = readToEnd(device, name);
        return loadLayers(stack, bytes, name, 0);
    }
    const qint64 origin = device.pos();
    DeviceInput input(device);
    const LayersFileStatus status = loadLayers(stack, input, name, origin);
    // As after reading the data through: a load leaves the device at its end, anything else where it was.
    device.seek(status == LayersFileStatus::Loaded ? device.size() : origin);
    return status;
}

bool isLayersFile(QIODevice& device)
{
    const QByteArray head = device.peek(layersHeaderSize);
    return isLayersFile(std::span(reinterpret_cast<const std::uint8_t*>(head.constData()), std::size_t(head.size())));
}

} // namespace quill
