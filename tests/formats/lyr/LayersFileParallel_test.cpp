#include "formats/lyr/LayersFile.h"
#include "pixels/ParallelBands.h"

#include "formats/lyr/LayersFileSupport_test.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <random>
#include <string>

using namespace quill;
using namespace quill::lyrtest;

namespace {

// Layers whose blocks take a while to decode (noise hardly compresses), in every kind a file
// holds: colour with and without alpha, a grey mask, 1-bit, and for raw blocks a palette picture.
LayerStack noisyStack(std::int32_t codec)
{
    LayerStack stack;
    std::mt19937 random(7);
    const auto add = [&](int width, int height, PixelFormat format, bool alpha) {
        auto layer = makeLayer(width, height, format, int(stack.size()), alpha);
        Bitmap& bitmap = layer->getBitmap();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < bitmap.getRowLen(); ++x)
                bitmap.getScanLine(y)[x] = std::uint8_t(random());
        layer->name = "layer " + std::to_string(stack.size());
        stack.push_back(std::move(layer));
    };
    for (int i = 0; i < 6; ++i)
        add(161 + i, 120 - i, PixelFormat::Rgb24, i % 2 == 1);
    add(161, 120, PixelFormat::Gray8, false);
    stack.back()->mask = true;
    add(67, 33, PixelFormat::Gray1, false);
    if (codec == rawCodec)
        add(47, 33, PixelFormat::Palette8, true);
    return stack;
}

std::string writeFile(const QTemporaryDir& dir, const std::vector<std::uint8_t>& bytes)
{
    const QString path = dir.filePath("stack.lyr");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    return path.toStdString();
}

// Where layer i's picture block starts, from the image position at the end of its record.
std::size_t blockStart(const std::vector<std::uint8_t>& bytes, const LayerStack& stack, std::size_t index)
{
    std::size_t record = 25;
    for (std::size_t i = 0; i < index; ++i)
        record += 57 + stack[i]->name.size();
    return std::size_t(uint64At(bytes, record + 49 + stack[index]->name.size()));
}

// The load's message, or an empty text when it loaded.
std::string loadFailure(LayerStack& stack, const std::string& path)
{
    try {
        loadLayersFile(stack, path);
    } catch (const FileError& error) {
        return error.detail();
    }
    return {};
}

} // namespace

// Read from a file on disk with one thread and with several, every layer comes back the same.
TEST(LayersFileParallel, SeveralThreadsReadTheSameStackAsOne)
{
    for (const std::int32_t codec : {rawCodec, pngCodec}) {
        SCOPED_TRACE(codec);
        const LayerStack stack = noisyStack(codec);
        QTemporaryDir dir;
        const std::string path = writeFile(dir, saveToBytes(stack, codec));
        LoadedLayers one, several;
        {
            const ScopedThreadCount threads(1);
            one = readLayersFile(path);
        }
        {
            const ScopedThreadCount threads(4);
            several = readLayersFile(path);
        }
        ASSERT_EQ(one.layers.size(), stack.size());
        ASSERT_EQ(several.layers.size(), stack.size());
        for (std::size_t i = 0; i < stack.size(); ++i) {
            SCOPED_TRACE(i);
            expectSameSettings(*one.layers[i], *several.layers[i]);
            expectSameRows(one.layers[i]->getBitmap(), several.layers[i]->getBitmap());
            expectSameAlpha(one.layers[i]->getBitmap(), several.layers[i]->getBitmap());
            // And the same as what was saved, padding aside in PNG.
            const Bitmap& saved = stack[i]->getBitmap();
            const int bytes = codec == rawCodec ? -1 : (saved.getWidth() * saved.getBitCount() + 7) / 8;
            expectSameRows(saved, several.layers[i]->getBitmap(), bytes);
            expectSameAlpha(saved, several.layers[i]->getBitmap());
        }
    }
}

// A block damaged in the middle of its compressed data fails only while it is being decoded,
// beside the others. The lowest damaged layer is named, with the same message as one thread
// gives, and the open stack keeps every layer and picture it had.
TEST(LayersFileParallel, DamagedLayerAmongSeveralIsReportedAndNothingIsLoaded)
{
    struct Case {
        std::int32_t codec;
        std::vector<std::size_t> damaged;
    };
    const Case cases[] = {
        {rawCodec, {3}}, {rawCodec, {5, 2}}, {pngCodec, {4}}, {pngCodec, {6, 1}}, {rawCodec, {0, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "codec " << c.codec << " first damaged " << c.damaged[0]);
        const LayerStack saved = noisyStack(c.codec);
        std::vector<std::uint8_t> bytes = saveToBytes(saved, c.codec);
        std::size_t lowest = saved.size();
        for (const std::size_t index : c.damaged) {
            const std::size_t begin = blockStart(bytes, saved, index);
            const std::size_t end = index + 1 < saved.size() ? blockStart(bytes, saved, index + 1) : bytes.size();
            bytes[(begin + end) / 2] ^= 0x55;
            lowest = std::min(lowest, index);
        }
        QTemporaryDir dir;
        const std::string path = writeFile(dir, bytes);

        LayerStack open;
        open.push_back(makeLayer(4, 4, PixelFormat::Rgb24, 40, true));
        open.push_back(makeLayer(2, 3, PixelFormat::Gray8, 41, false));
        const Layer* bottom = open[0].get();
        const Layer* top = open[1].get();
        std::string alone;
        {
            const ScopedThreadCount threads(1);
            alone = loadFailure(open, path);
        }
        EXPECT_EQ(alone.rfind("layer " + std::to_string(lowest) + ": ", 0), 0u) << alone;
        EXPECT_NE(alone.find("damaged"), std::string::npos) << alone;
        const ScopedThreadCount threads(4);
        for (int run = 0; run < 5; ++run)
            EXPECT_EQ(loadFailure(open, path), alone);
        ASSERT_EQ(open.size(), 2u);
        EXPECT_EQ(open[0].get(), bottom);
        EXPECT_EQ(open[1].get(), top);
        expectSameRows(*makeBitmap(4, 4, PixelFormat::Rgb24, 40, true), open[0]->getBitmap());
        expectSameAlpha(*makeBitmap(4, 4, PixelFormat::Rgb24, 40, true), open[0]->getBitmap());
    }
}
