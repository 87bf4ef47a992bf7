/*
 * Tests saving and loading of layer stack files. saveToBytes and the device and file writers lay
 * out the header first: a 13-byte magic, then the version, a 32-bit field at 17 and the layer
 * count at 21. One record per layer follows from byte 25, then one picture block per layer, each
 * found through the 64-bit position that ends its record. loadLayers, readLayers and the device
 * and file loaders read the file back and replace the stack, or return NotLayersFile or NoVersion
 * and leave the stack alone. Older versions, positions counted from a stream's start, reading in
 * bounded parts and failed saves on disk are each checked.
 */
#include "formats/lyr/LayersFile.h"

#include "formats/lyr/LayersFileSupport_test.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <utility>

using namespace quill;
using namespace quill::lyrtest;

namespace {

// Inflates a zlib stream of roughly known size. The buffer gets 16 bytes of slack, uncompress sets
// outSize to the count it actually produced, and the vector is trimmed to that count. A result
// larger than expected + 16 makes uncompress fail the expectation.
std::vector<std::uint8_t> inflateAll(const std::uint8_t* data, std::size_t size, std::size_t expected)
{
    std::vector<std::uint8_t> out(expected + 16);
    uLongf outSize = uLongf(out.size());
    EXPECT_EQ(uncompress(out.data(), &outSize, data, uLong(size)), Z_OK);
    out.resize(outSize);
    return out;
}

// A layer with every setting away from its default.
void setEverySetting(Layer& layer, int seed)
{
    layer.visible = false;
    layer.visibleBox = false;
    layer.transparency = 77 + seed;
    layer.originX = -5 - seed;
    layer.originY = 12 + seed;
    layer.cropped = true;
    layer.locked = true;
    layer.selectable = false;
    layer.magnify = {true, 3.5 + seed, MagnifyStyle::Ellipse, MagnifySource::BackgroundLayer};
    layer.operation = BlendOp::Luminosity;
    layer.width = 30 + seed;
    layer.height = 0;
    layer.resampleFilter = Resampling::Lanczos3;
    layer.useResampleFilter = true;
    // The name holds a two-byte UTF-8 character plus the seed, so the names of two layers differ.
    layer.name = "Ebene \xC3\xA4 " + std::to_string(seed);
    // The user data length grows with the seed (6 bytes for seed 1), and byte i holds i*3+seed, so
    // both the length and the order of the bytes are checked.
    layer.allocateUserData(5 + seed);
    for (int i = 0; i < layer.userDataLength; ++i)
        layer.userData[std::size_t(i)] = std::uint8_t(i * 3 + seed);
    layer.drawOuter = true;
}

// Takes the stack by value so that a caller can pass an existing stack for loading to replace. The
// load must report Loaded, and the stack as loaded is returned.
LayerStack loadStack(const std::vector<std::uint8_t>& bytes, LayerStack stack = {})
{
    EXPECT_EQ(loadLayers(stack, bytes, "test.lyr"), LayersFileStatus::Loaded);
    return stack;
}

// Pixel bytes per row as a PNG keeps them (padding is not part of a PNG).
int pixelBytesPerRow(const Bitmap& bitmap)
{
    // Rounds bits up to whole bytes. With a bit count of 24, a 9-pixel row gives (216+7)/8 = 27
    // bytes, before any padding to the bitmap's alignment.
    return (bitmap.getWidth() * bitmap.getBitCount() + 7) / 8;
}

} // namespace

TEST(LayersFile, OnePixelRawFileLayout)
{
    LayerStack stack;
    stack.push_back(makeLayer(1, 1, PixelFormat::Rgb24, 1, false));
    const std::vector<std::uint8_t> bytes = saveToBytes(stack, rawCodec);

    // The three 32-bit fields after the magic read version 6 (what saveToBytes writes by default),
    // -1 when saved with the raw codec, and a layer count of 1.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 13), "QUILLMOORLYRS");
    EXPECT_EQ(int32At(bytes, 13), 6);
    EXPECT_EQ(int32At(bytes, 17), -1);
    EXPECT_EQ(int32At(bytes, 21), 1);
    // The 57-byte record starts at 25 and ends with the image position.
    EXPECT_EQ(uint64At(bytes, 25 + 49), 82u);
    // Each block starts with a 32-bit count of its zlib bytes, so the file must end exactly 4 +
    // compressed bytes after 82.
    const std::int32_t compressed = int32At(bytes, 82);
    ASSERT_EQ(bytes.size(), std::size_t(82 + 4 + compressed));
    // A 1x1 Rgb24 raw block is 80 bytes once inflated: the raw header, one row padded to 4 bytes,
    // and the has-alpha byte.
    const std::vector<std::uint8_t> raw = inflateAll(bytes.data() + 86, std::size_t(compressed), 80);
    EXPECT_EQ(std::int64_t(raw.size()), calcRAWSize(stack[0]->getBitmap()));
    EXPECT_EQ(std::string(raw.begin(), raw.begin() + 12), "QUILLMOORRAW");
}

// Version by version the record shrinks (43, 43, 55, 56, 56, 57 bytes plus name and user data),
// and the first picture block follows the last record directly.
TEST(LayersFile, RecordSizeOfEveryVersion)
{
    LayerStack stack;
    for (int i = 0; i < 2; ++i) {
        stack.push_back(makeLayer(2, 2, PixelFormat::Rgb24, i, false));
        // A two-byte name and three bytes of user data make up the 5 bytes that versions 3 to 6
        // add to their fixed record size.
        stack.back()->name = "ab";
        stack.back()->allocateUserData(3);
    }
    // Indexed by version, so entry 0 is unused. Versions 1 and 2 store neither the name nor the
    // user data.
    const std::array<std::int64_t, 7> recordSize = {0, 43, 43, 55 + 5, 56 + 5, 56 + 5, 57 + 5};
    for (std::int32_t version = 1; version <= 6; ++version) {
        SCOPED_TRACE(version);
        const std::vector<std::uint8_t> bytes = saveToBytes(stack, rawCodec, version);
        const auto size = std::size_t(recordSize[std::size_t(version)]);
        EXPECT_EQ(int32At(bytes, 13), version);
        // The last 8 bytes of the first record give the first block's position, which lies just
        // past both records. For version 4, the value at 25 + 61 - 8 = 78 is 25 + 2 x 61 = 147.
        EXPECT_EQ(uint64At(bytes, 25 + size - 8), 25 + 2 * size);
        EXPECT_EQ(layerRecordSize(version, 2, 3), std::int64_t(size));
        const LayerStack loaded = loadStack(bytes);
        ASSERT_EQ(loaded.size(), 2u);
        expectSameRows(stack[1]->getBitmap(), loaded[1]->getBitmap());
    }
}

TEST(LayersFile, TiffRequestIsStoredAsPng)
{
    LayerStack stack;
    stack.push_back(makeLayer(3, 2, PixelFormat::Rgb24, 2, false));
    const std::vector<std::uint8_t> bytes = saveToBytes(stack, tiffCodec);
    // The TIFF request is recorded at 17 as 8, while the block itself is a PNG datastream, as its
    // first four signature bytes show.
    EXPECT_EQ(int32At(bytes, 17), 8);
    const std::size_t block = std::size_t(uint64At(bytes, 25 + 49));
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + std::ptrdiff_t(block), bytes.begin() + std::ptrdiff_t(block) + 4),
              (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'}));
    // PNG keeps no row padding, so only the 9 pixel bytes of each 3-pixel row are compared.
    expectSameRows(stack[0]->getBitmap(), loadStack(bytes)[0]->getBitmap(), 9);
}

// Fields a version lacks keep layer 0's previous values and the defaults on added layers.
TEST(LayersFile, OldVersionsKeepPreviousOrDefaultValues)
{
    LayerStack saved;
    for (int i = 0; i < 2; ++i) {
        saved.push_back(makeLayer(2, 1, PixelFormat::Rgb24, i, false));
        setEverySetting(*saved.back(), i);
    }
    // previous plays the part of the layer 0 already loaded. Its values differ from both the saved
    // layers and the defaults, so each expectation shows where a field came from.
    auto previous = makeLayer(1, 1, PixelFormat::Rgb24, 9, false);
    previous->name = "before";
    previous->mask = true;
    previous->selectable = false;
    previous->drawOuter = true;
    previous->resampleFilter = Resampling::Bicubic;
    previous->magnify.source = MagnifySource::Canvas;
    // A default-constructed layer supplies what an added layer gets for fields its version lacks.
    const Layer defaults;

    for (const std::int32_t version : {2, 3, 5}) {
        SCOPED_TRACE(version);
        // readLayers is given the previous layer, which only layer 0 draws on; layer 1 is new.
        const LoadedLayers loaded = readLayers(saveToBytes(saved, rawCodec, version), "old.lyr", previous.get());
        ASSERT_EQ(loaded.layers.size(), 2u);
        const Layer& bottom = *loaded.layers[0];
        const Layer& added = *loaded.layers[1];
        // Fields every version has come from the file.
        EXPECT_EQ(bottom.transparency, saved[0]->transparency);
        EXPECT_EQ(added.originX, saved[1]->originX);
        EXPECT_EQ(added.magnify.factor, saved[1]->magnify.factor);
        // Name, mask, resample filter, magnifier source and user data first appear with version 3.
        const bool hasV3 = version >= 3;
        EXPECT_EQ(bottom.name, hasV3 ? saved[0]->name : previous->name);
        EXPECT_EQ(added.name, hasV3 ? saved[1]->name : defaults.name);
        EXPECT_EQ(bottom.mask, hasV3 ? saved[0]->mask : previous->mask);
        EXPECT_EQ(bottom.resampleFilter, hasV3 ? saved[0]->resampleFilter : previous->resampleFilter);
        EXPECT_EQ(added.magnify.source, hasV3 ? saved[1]->magnify.source : defaults.magnify.source);
        EXPECT_EQ(added.userDataLength, hasV3 ? saved[1]->userDataLength : 0);
        // selectable arrived with version 4, drawOuter with 6: saved false and true.
        EXPECT_EQ(bottom.selectable, version >= 4 ? false : previous->selectable);
        // Before version 4, an added layer comes back selectable by default.
        EXPECT_EQ(added.selectable, version >= 4 ? false : true);
        // None of the versions tried stores drawOuter, so layer 0 keeps previous's true and the
        // added layer stays false.
        EXPECT_EQ(bottom.drawOuter, previous->drawOuter);
        EXPECT_FALSE(added.drawOuter);
    }
}

TEST(LayersFile, ThreeLayersReplaceFive)
{
    LayerStack file;
    for (int i = 0; i < 3; ++i)
        file.push_back(makeLayer(3 + i, 2, PixelFormat::Rgb24, 10 + i, i == 1));
    LayerStack stack;
    for (int i = 0; i < 5; ++i) {
        stack.push_back(makeLayer(1, 1, PixelFormat::Gray8, i, false));
    }
    for (const std::int32_t codec : {rawCodec, pngCodec}) {
        // Loading into the existing five-layer stack must cut it down to the file's three layers.
        const LayerStack loaded = loadStack(saveToBytes(file, codec), std::move(stack));
        ASSERT_EQ(loaded.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            // Only pixel bytes are compared, because the PNG pass drops row padding.
            expectSameRows(file[i]->getBitmap(), loaded[i]->getBitmap(), pixelBytesPerRow(file[i]->getBitmap()));
            expectSameAlpha(file[i]->getBitmap(), loaded[i]->getBitmap());
        }
        // The moved-from stack is reset to a single layer, so the PNG pass loads three layers over
        // one.
        stack = LayerStack();
        stack.push_back(makeLayer(1, 1, PixelFormat::Gray8, 0, false));
    }
}

// Every block holds its own layer's picture, also for layers that cannot become current.
TEST(LayersFile, NonSelectableLayerKeepsItsOwnPicture)
{
    LayerStack file;
    for (int i = 0; i < 3; ++i)
        file.push_back(makeLayer(4, 3, PixelFormat::Rgb24, 20 + i, false));
    // Only the middle layer is non-selectable, and its block must still hold its own pixels rather
    // than a neighbour's.
    file[1]->selectable = false;
    for (const std::int32_t codec : {rawCodec, pngCodec}) {
        const LayerStack loaded = loadStack(saveToBytes(file, codec));
        ASSERT_EQ(loaded.size(), 3u);
        EXPECT_FALSE(loaded[1]->selectable);
        // 12 bytes is a 4-pixel Rgb24 row without padding.
        for (std::size_t i = 0; i < 3; ++i)
            expectSameRows(file[i]->getBitmap(), loaded[i]->getBitmap(), 12);
    }
}

// Every setting, user data, names and masks come back exactly, through either codec; the raw
// codec also keeps every pixel format and the row padding.
TEST(LayersFile, WholeStackRoundTripsExactly)
{
    for (const std::int32_t codec : {rawCodec, pngCodec}) {
        SCOPED_TRACE(codec);
        LayerStack stack;
        stack.push_back(makeLayer(9, 5, PixelFormat::Rgb24, 1, true));
        setEverySetting(*stack.back(), 1);
        stack.push_back(makeLayer(9, 5, PixelFormat::Gray8, 2, true));
        stack.back()->mask = true;
        stack.back()->name = "mask";
        stack.push_back(makeLayer(16, 3, PixelFormat::Gray1, 3, false));
        setEverySetting(*stack.back(), 3);
        stack.push_back(makeLayer(5, 4, PixelFormat::Rgb24, 4, false));
        // Only the raw codec gets these further formats; the PNG pass keeps to Rgb24, Gray8 and
        // Gray1.
        if (codec == rawCodec) {
            // The format's numeric value doubles as the seed, so every picture differs.
            for (const PixelFormat format : {PixelFormat::Palette8, PixelFormat::Gray16, PixelFormat::Float32,
                                             PixelFormat::Cmyk, PixelFormat::Rgb48, PixelFormat::CieLab})
                stack.push_back(makeLayer(3, 3, format, int(format), true));
        }
        const std::vector<std::uint8_t> bytes = saveToBytes(stack, codec);
        const LayerStack loaded = loadStack(bytes);
        ASSERT_EQ(loaded.size(), stack.size());
        for (std::size_t i = 0; i < stack.size(); ++i) {
            SCOPED_TRACE(i);
            const Bitmap& expected = stack[i]->getBitmap();
            expectSameSettings(*stack[i], *loaded[i]);
            // With the raw codec, -1 compares whole rows including padding; with PNG, only the
            // pixel bytes are compared.
            expectSameRows(expected, loaded[i]->getBitmap(), codec == rawCodec ? -1 : pixelBytesPerRow(expected));
            expectSameAlpha(expected, loaded[i]->getBitmap());
        }
        // Saving what was loaded gives the same file.
        EXPECT_EQ(saveToBytes(loaded, codec), bytes);
    }
}

TEST(LayersFile, NotALayersFileOrNoVersionChangesNothing)
{
    LayerStack file;
    file.push_back(makeLayer(2, 2, PixelFormat::Rgb24, 1, false));
    std::vector<std::uint8_t> wrongMagic = saveToBytes(file, rawCodec);
    // Changing the first magic byte alone is enough to fail the magic check.
    wrongMagic[0] = 'q';
    std::vector<std::uint8_t> versionZero = saveToBytes(file, rawCodec);
    putInt32(versionZero, 13, 0);
    std::vector<std::uint8_t> negativeVersion = saveToBytes(file, rawCodec);
    putInt32(negativeVersion, 13, -2);

    LayerStack stack;
    stack.push_back(makeLayer(1, 1, PixelFormat::Gray8, 0, false));
    stack.push_back(makeLayer(1, 1, PixelFormat::Gray8, 1, false));
    // The top layer's address shows afterwards that the stack was not rebuilt.
    const Layer* top = stack[1].get();
    // A wrong magic and a version of zero or below each fail without touching any layer.
    EXPECT_EQ(loadLayers(stack, wrongMagic, "x.lyr"), LayersFileStatus::NotLayersFile);
    EXPECT_EQ(loadLayers(stack, versionZero, "x.lyr"), LayersFileStatus::NoVersion);
    EXPECT_EQ(loadLayers(stack, negativeVersion, "x.lyr"), LayersFileStatus::NoVersion);
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[1].get(), top);
}

TEST(LayersFile, EmptyFileOfLayersKeepsOnlyLayerZero)
{
    LayerStack stack;
    stack.push_back(makeLayer(2, 2, PixelFormat::Rgb24, 1, false));
    stack.push_back(makeLayer(2, 2, PixelFormat::Rgb24, 2, false));
    const Layer* bottom = stack[0].get();
    // An empty span of layers writes only the 25-byte header: the magic and three 32-bit fields,
    // with no records and no blocks.
    const std::vector<std::uint8_t> bytes = saveToBytes(std::span<const Layer* const>(), pngCodec);
    ASSERT_EQ(bytes.size(), 25u);
    // Loading zero layers still succeeds; the stack keeps its bottom layer, the very same object,
    // and drops the rest.
    EXPECT_EQ(loadLayers(stack, bytes, "none.lyr"), LayersFileStatus::Loaded);
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack[0].get(), bottom);
}

TEST(LayersFile, IsLayersFileWantsMagicAndPositiveVersion)
{
    LayerStack file;
    file.push_back(makeLayer(1, 1, PixelFormat::Rgb24, 1, false));
    std::vector<std::uint8_t> bytes = saveToBytes(file, rawCodec);
    EXPECT_TRUE(isLayersFile(bytes));
    // One byte short of the 25-byte header is not enough.
    EXPECT_FALSE(isLayersFile(std::span(bytes).first(24)));
    putInt32(bytes, 13, 0);
    EXPECT_FALSE(isLayersFile(bytes));

    // Three bytes placed ahead of the file show that the device check works from the current
    // position, not from 0.
    QByteArray data("abc");
    data.append(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer device(&data);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    ASSERT_TRUE(device.seek(3));
    EXPECT_FALSE(isLayersFile(device));
    // The check leaves the device where it found it, whether it answers false or true.
    EXPECT_EQ(device.pos(), 3);
    // QBuffer reads data itself, so setting the version's first byte to 1 makes the version
    // positive again.
    data[3 + 13] = 1;
    EXPECT_TRUE(isLayersFile(device));
    EXPECT_EQ(device.pos(), 3);
}

// Positions are absolute in the stream: a file written after other data reads back from there.
TEST(LayersFile, DevicePositionsCountFromStreamStart)
{
    LayerStack file;
    file.push_back(makeLayer(3, 3, PixelFormat::Rgb24, 5, true));
    std::vector<const Layer*> layers{file[0].get()};
    QByteArray data;
    QBuffer device(&data);
    ASSERT_TRUE(device.open(QIODevice::ReadWrite));
    // Seven bytes of prefix shift the whole file.
    device.write("prefix!");
    writeLayersToDevice(device, layers, rawCodec);
    // The stored block position counts from the stream's start, so it reads 7 + 82 = 89, not 82.
    EXPECT_EQ(uint64At(std::vector<std::uint8_t>(data.begin(), data.end()), 7 + 25 + 49), 7u + 82u);

    // Loading starts at the current position, which must be the file's first byte.
    ASSERT_TRUE(device.seek(7));
    LayerStack stack;
    EXPECT_EQ(loadLayersFromDevice(stack, device, "stream"), LayersFileStatus::Loaded);
    ASSERT_EQ(stack.size(), 1u);
    expectSameRows(file[0]->getBitmap(), stack[0]->getBitmap());

    ASSERT_TRUE(device.seek(0));
    // From position 0 the prefix is read as the magic, and the failed load puts the position back
    // to 0.
    EXPECT_EQ(loadLayersFromDevice(stack, device, "stream"), LayersFileStatus::NotLayersFile);
    EXPECT_EQ(device.pos(), 0);
}

// A random-access device that serves a byte array and notes every read it is asked for.
class CountingDevice final : public QIODevice {
  public:
    explicit CountingDevice(QByteArray data) : data_(std::move(data)) {}
    // Not sequential, so QIODevice seeks by moving pos() and readData can serve any position.
    bool isSequential() const override { return false; }
    qint64 size() const override { return data_.size(); }
    qint64 largestRead = 0;
    qint64 bytesRead = 0;

  protected:
    qint64 readData(char* out, qint64 max) override
    {
        // Reads stop at the end of data; pos() is where QIODevice wants the next bytes to come
        // from.
        const qint64 count = std::min(max, data_.size() - pos());
        std::memcpy(out, data_.constData() + pos(), std::size_t(count));
        // largestRead is the biggest single request served; bytesRead is the running total,
        // re-reads included.
        largestRead = std::max(largestRead, count);
        bytesRead += count;
        return count;
    }
    // Writing is refused.
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    QByteArray data_;
};

// A file of 3.5 MB is read part by part: no read asks for more than 64 KiB, so the file is never
// held whole besides its decoded pictures, and each part is read a small number of times.
TEST(LayersFile, LargeFileIsReadInPartsNotWhole)
{
    LayerStack stack;
    // 1200 x 900 Rgb24 is 3,240,000 pixel bytes in rows of 3600, a multiple of 4, so the rows
    // carry no padding.
    stack.push_back(makeLayer(1200, 900, PixelFormat::Rgb24, 3, false));
    std::mt19937 random(11); // pixels that do not compress
    for (int y = 0; y < 900; ++y)
        for (int x = 0; x < 3600; ++x)
            stack[0]->getBitmap().getScanLine(y)[x] = std::uint8_t(random());
    // A small second layer with alpha checks that reading goes on correctly past the large block.
    stack.push_back(makeLayer(5, 4, PixelFormat::Gray8, 4, true));
    const std::vector<std::uint8_t> bytes = saveToBytes(stack, rawCodec);
    ASSERT_GT(bytes.size(), 3'000'000u);

    CountingDevice device(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    // Unbuffered, so each read the loader makes reaches readData with its own size, without
    // QIODevice reading ahead.
    ASSERT_TRUE(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    LayerStack loaded;
    ASSERT_EQ(loadLayersFromDevice(loaded, device, "parts.lyr"), LayersFileStatus::Loaded);
    ASSERT_EQ(loaded.size(), 2u);
    expectSameRows(stack[0]->getBitmap(), loaded[0]->getBitmap());
    expectSameRows(stack[1]->getBitmap(), loaded[1]->getBitmap());
    expectSameAlpha(stack[1]->getBitmap(), loaded[1]->getBitmap());
    EXPECT_LE(device.largestRead, 64 * 1024);
    // Together with the limit above, the whole file may be read at most three times over.
    EXPECT_LE(device.bytesRead, 3 * device.size());
    // The load must end exactly at the file's end.
    EXPECT_EQ(device.pos(), device.size());
}

TEST(LayersFileOnDisk, SaveAndLoad)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("stack.lyr").toStdString();
    LayerStack file;
    file.push_back(makeLayer(4, 4, PixelFormat::Rgb24, 1, true));
    file.push_back(makeLayer(4, 4, PixelFormat::Gray8, 2, false));
    file[1]->mask = true;
    writeLayersFile(path, file, pngCodec);
    LayerStack stack;
    EXPECT_EQ(loadLayersFile(stack, path), LayersFileStatus::Loaded);
    ASSERT_EQ(stack.size(), 2u);
    // 4 is the pixel byte count of a 4-wide Gray8 row.
    expectSameRows(file[1]->getBitmap(), stack[1]->getBitmap(), 4);
    // readLayersFile returns the layers without needing a stack to load into.
    EXPECT_EQ(readLayersFile(path).layers.size(), 2u);

    try {
        // A missing file throws a FileError whose message quotes the path.
        loadLayersFile(stack, dir.filePath("missing.lyr").toStdString());
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find("missing.lyr\": it cannot be opened"), std::string::npos)
            << error.what();
    }
    // Writing into a folder that does not exist throws as well.
    EXPECT_THROW(writeLayersFile(dir.filePath("no/such/folder/x.lyr").toStdString(), file, pngCodec),
                 FileError);
}

namespace {

// Forwards to a sink and fails the write call numbered `failAt` (from 0), as a full disk would.
class FailingSink final : public SeekableSink {
public:
    FailingSink(SeekableSink& target, long failAt) : target_(target), failAt_(failAt) {}
    void write(const void* data, std::size_t size) override
    {
        // Counts every write call, the failing one included. A failAt of -1 never matches, so such
        // a sink only counts.
        if (calls_++ == failAt_)
            throw std::runtime_error("No space left on device");
        target_.write(data, size);
    }
    // Position and seek pass straight through, so only write can fail.
    std::int64_t position() const override { return target_.position(); }
    void seek(std::int64_t position) override { target_.seek(position); }
    long calls() const { return calls_; }

private:
    SeekableSink& target_;
    long failAt_;
    long calls_ = 0;
};

// Reads a whole file. If the file cannot be opened, the test fails and the result is empty.
std::vector<std::uint8_t> fileBytes(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    return {data.begin(), data.end()};
}

} // namespace

// A save that fails at any one of its writes leaves the previous file exactly as it was, and no
// temporary file behind.
TEST(LayersFileOnDisk, InterruptedSaveKeepsOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("stack.lyr");
    LayerStack old;
    old.push_back(makeLayer(2, 2, PixelFormat::Rgb24, 1, false));
    writeLayersFile(path.toStdString(), old, rawCodec);
    // These are the file's bytes before any failed save.
    const std::vector<std::uint8_t> oldBytes = fileBytes(path);

    LayerStack stack;
    stack.push_back(makeLayer(6, 5, PixelFormat::Rgb24, 2, true));
    stack.push_back(makeLayer(6, 5, PixelFormat::Gray8, 3, false));
    stack.back()->name = "second";
    for (const std::int32_t codec : {rawCodec, pngCodec}) {
        MemorySink memory;
        // A dry run with failAt -1 counts the writes that a full save makes, so each write can
        // then be failed in turn.
        FailingSink counter(memory, -1);
        writeLayers(counter, stack, codec);
        // This two-layer save is made of more than 40 write calls.
        ASSERT_GT(counter.calls(), 40);
        for (long failAt = 0; failAt < counter.calls(); ++failAt) {
            SCOPED_TRACE(failAt);
            try {
                // writeFileSafely hands the callback a sink. The runtime_error thrown inside comes
                // out as a FileError for a save, with the runtime_error's message as its detail.
                writeFileSafely(path.toStdString(), [&](SeekableSink& sink) {
                    FailingSink failing(sink, failAt);
                    writeLayers(failing, stack, codec);
                });
                ADD_FAILURE() << "no error";
            } catch (const FileError& error) {
                EXPECT_EQ(error.action(), FileError::Action::Save);
                EXPECT_EQ(error.detail(), "No space left on device");
            }
            // After every failure the old file is byte for byte the same and is the only file in
            // the folder.
            ASSERT_EQ(fileBytes(path), oldBytes);
            ASSERT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"stack.lyr"});
        }
    }
    // A save that completes replaces the file with exactly what saveToBytes produces.
    writeLayersFile(path.toStdString(), stack, rawCodec);
    EXPECT_EQ(fileBytes(path), saveToBytes(stack, rawCodec));
}
