/*
 * Keeps a stack's canvas size inside layer 0's user data and takes it back out. On save,
 * canvasToStore decides whether the canvas needs storing, and bottomSettingsWithCanvas builds a
 * copy of layer 0's settings with the 14-byte record appended. On load, takeCanvasRecord
 * recognises a trailing record through canvasRecordOf, cuts it off the layer's data and sets the
 * stack's canvas.
 */
#include "formats/lyr/CanvasRecord.h"

#include "pixels/PictureLimits.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace quill {

namespace {

constexpr std::array<std::uint8_t, 4> magic{'Q', 'M', 'C', 'V'};

// Writes the low `bytes` bytes of value, least significant first; 0x0320 with 2 bytes gives 20 03,
// which littleEndian reads back as 0x0320.
void putLittleEndian(std::uint8_t* out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = std::uint8_t(value >> (8 * i));
}

std::uint32_t littleEndian(const std::uint8_t* in, int bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= std::uint32_t(in[i]) << (8 * i);
    return value;
}

// An absent block or a length of zero or less reads as empty.
std::span<const std::uint8_t> userDataOf(const Layer& layer)
{
    if (!layer.userData || layer.userDataLength <= 0)
        return {};
    return {layer.userData.get(), std::size_t(layer.userDataLength)};
}

} // namespace

std::optional<CanvasSize> canvasToStore(const LayerStack& stack)
{
    const std::optional<CanvasSize>& canvas = stack.canvas();
    if (!canvas || stack.empty())
        return std::nullopt;
    const Bitmap& bottom = stack.front()->getBitmap();
    // A canvas of 800x600 with a 640x480 bottom buffer is stored; with both the buffer and the
    // layers' extent at 800x600, nothing is.
    const bool shownAlike = bottom.getWidth() == canvas->width && bottom.getHeight() == canvas->height;
    const bool savedAlike = stack.layersExtent() == LayersExtent{canvas->width, canvas->height};
    if (shownAlike && savedAlike)
        return std::nullopt;
    return canvas;
}

std::optional<LayerSettings> bottomSettingsWithCanvas(const LayerStack& stack)
{
    const std::optional<CanvasSize> canvas = canvasToStore(stack);
    if (!canvas)
        return std::nullopt;
    const std::span<const std::uint8_t> own = userDataOf(*stack.front());
    // The limit keeps the grown length within the int32 userDataLength.
    if (own.size() > std::size_t(INT32_MAX) - canvasRecordSize)
        throw std::length_error("Layer 0's user data leaves no room for the canvas");
    const std::size_t size = own.size() + canvasRecordSize;
    LayerSettings settings = *stack.front();
    settings.userData = std::make_shared<std::uint8_t[]>(size);
    settings.userDataLength = std::int32_t(size);
    std::uint8_t* block = settings.userData.get();
    std::copy(own.begin(), own.end(), block);
    // The record follows the layer's own bytes: with 20 own bytes the block is 34 long, with width
    // at 20, height at 24, version at 28 and the magic at 30 to 33.
    std::uint8_t* record = block + own.size();
    putLittleEndian(record, std::uint32_t(canvas->width), 4);
    putLittleEndian(record + 4, std::uint32_t(canvas->height), 4);
    putLittleEndian(record + 8, canvasRecordVersion, 2);
    std::copy(magic.begin(), magic.end(), record + 10);
    return settings;
}

std::optional<CanvasSize> canvasRecordOf(std::span<const std::uint8_t> userData)
{
    if (userData.size() < canvasRecordSize)
        return std::nullopt;
    const std::uint8_t* record = userData.data() + userData.size() - canvasRecordSize;
    if (std::memcmp(record + 10, magic.data(), magic.size()) != 0 || littleEndian(record + 8, 2) != canvasRecordVersion)
        return std::nullopt;
    // Read unsigned and then cast, so a stored side above INT32_MAX turns negative and fails the
    // range check.
    const auto width = std::int32_t(littleEndian(record, 4));
    const auto height = std::int32_t(littleEndian(record + 4, 4));
    if (width < 1 || height < 1 || width > maxPictureSide || height > maxPictureSide)
        return std::nullopt;
    return CanvasSize{width, height};
}

void takeCanvasRecord(LayerStack& stack)
{
    if (stack.empty())
        return;
    Layer& bottom = *stack.front();
    const std::span<const std::uint8_t> userData = userDataOf(bottom);
    const std::optional<CanvasSize> canvas = canvasRecordOf(userData);
    if (!canvas)
        return;
    // The bytes are copied out before allocateUserData, because the span views the layer's current
    // block.
    const std::vector<std::uint8_t> own(userData.begin(), userData.end() - std::ptrdiff_t(canvasRecordSize));
    bottom.allocateUserData(std::int32_t(own.size()));
    if (!own.empty())
        std::memcpy(bottom.userData.get(), own.data(), own.size());
    stack.setCanvas(canvas);
}

} // namespace quill
