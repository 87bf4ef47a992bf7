// A stack's canvas in the layers file: stored after layer 0's own user data only where the layers
// cannot tell it, read back into the stack with that user data as it was, and a block that only
// looks like a record left alone.

#include "formats/lyr/CanvasRecord.h"
#include "formats/lyr/LayersFileReader.h"
#include "layers/TextLayerRecord.h"
#include "formats/lyr/LayersFileSupport_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace quill {
namespace {

using lyrtest::makeLayer;

std::vector<std::uint8_t> savedBytes(const LayerStack& stack)
{
    MemorySink sink;
    writeLayers(sink, stack, pngCodec);
    return sink.takeBytes();
}

// Layer 0 is 6 x 4 at (0, 0); layer 1 reaches to (9, 5) unless it is cropped.
LayerStack twoLayers(bool upperCropped)
{
    LayerStack stack;
    stack.push_back(makeLayer(6, 4, PixelFormat::Rgb24, 1, false));
    stack.push_back(makeLayer(3, 2, PixelFormat::Rgb24, 2, true));
    stack.back()->originX = 6;
    stack.back()->originY = 3;
    stack.back()->cropped = upperCropped;
    return stack;
}

std::vector<std::uint8_t> userDataOf(const Layer& layer)
{
    if (!layer.userData || layer.userDataLength <= 0)
        return {};
    return {layer.userData.get(), layer.userData.get() + layer.userDataLength};
}

TEST(CanvasRecord, StoredOnlyWhereTheLayersCannotTellIt)
{
    const struct {
        const char* what;
        bool upperCropped;
        std::optional<CanvasSize> canvas;
        bool stored;
    } cases[] = {
        {"none", false, std::nullopt, false},
        {"layer 0 and the extent agree with it", true, CanvasSize{6, 4}, false},
        {"layer 0 agrees, the extent does not", false, CanvasSize{6, 4}, true},
        {"the extent agrees, layer 0 does not", false, CanvasSize{9, 5}, true},
        {"larger than both", false, CanvasSize{200, 150}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayerStack stack = twoLayers(c.upperCropped);
        TextLayerRecord text;
        text.text = "caption";
        attachTextLayerRecord(*stack.front(), text);
        const std::vector<std::uint8_t> own = userDataOf(*stack.front());
        const std::vector<std::uint8_t> plain = savedBytes(stack);
        stack.setCanvas(c.canvas);
        const std::vector<std::uint8_t> bytes = savedBytes(stack);
        EXPECT_EQ(bytes.size(), plain.size() + (c.stored ? canvasRecordSize : 0));

        const LoadedLayers loaded = readLayers(bytes, "canvas.lyr");
        EXPECT_EQ(loaded.layers.canvas(), c.stored ? c.canvas : std::nullopt);
        EXPECT_EQ(userDataOf(*loaded.layers.front()), own);
        EXPECT_EQ(savedBytes(loaded.layers), bytes) << "saved again";
    }
}

// A reader that knows no canvas record keeps it as layer 0's data and still finds the text
// layer record before it.
TEST(CanvasRecord, TextLayerRecordBeforeItStillReads)
{
    LayerStack stack = twoLayers(false);
    TextLayerRecord text;
    text.text = "before the canvas";
    attachTextLayerRecord(*stack.front(), text);
    stack.setCanvas(CanvasSize{40, 30});
    const std::optional<LayerSettings> settings = bottomSettingsWithCanvas(stack);
    ASSERT_TRUE(settings);
    ASSERT_EQ(settings->userDataLength, stack.front()->userDataLength + std::int32_t(canvasRecordSize));
    const auto decoded = decodeTextLayerRecord(settings->userData.get(), std::size_t(settings->userDataLength));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->text, "before the canvas");
}

// Blocks that end like a record but are not a sound one stay the layer's own data.
TEST(CanvasRecord, DamagedRecordsAreTheLayersOwnData)
{
    LayerStack stack = twoLayers(false);
    stack.setCanvas(CanvasSize{40, 30});
    const std::optional<LayerSettings> settings = bottomSettingsWithCanvas(stack);
    ASSERT_TRUE(settings);
    const std::vector<std::uint8_t> sound(settings->userData.get(), settings->userData.get() + canvasRecordSize);
    ASSERT_EQ(canvasRecordOf(sound), (CanvasSize{40, 30}));
    const struct {
        const char* what;
        std::size_t at;
        std::uint8_t value;
    } damages[] = {
        {"width 0", 0, 0}, {"height beyond the limits", 7, 0x7F}, {"version 2", 8, 2}, {"magic", 13, 'X'},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.what);
        std::vector<std::uint8_t> block = sound;
        if (d.at == 0)
            std::memset(block.data(), 0, 4);
        else
            block[d.at] = d.value;
        EXPECT_FALSE(canvasRecordOf(block));
        Layer& bottom = *stack.front();
        bottom.allocateUserData(std::int32_t(block.size()));
        std::memcpy(bottom.userData.get(), block.data(), block.size());
        stack.setCanvas(std::nullopt);
        const LoadedLayers loaded = readLayers(savedBytes(stack), "damaged.lyr");
        EXPECT_FALSE(loaded.layers.canvas());
        EXPECT_EQ(userDataOf(*loaded.layers.front()), block);
    }
    EXPECT_FALSE(canvasRecordOf(std::vector<std::uint8_t>(sound.begin() + 1, sound.end()))) << "too short";
}

} // namespace
} // namespace quill
