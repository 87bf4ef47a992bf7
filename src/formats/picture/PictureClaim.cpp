#include "formats/picture/PictureClaim.h"

#include "pixels/PictureLimits.h"
#include "pixels/SystemMemory.h"

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>

namespace quill {

namespace {

// Slack for headers and rounding: pictures this small are never refused for their file size.
constexpr std::int64_t pixelsAlwaysAllowed = 64 * 1024;

std::uint32_t littleEndian(const QByteArray& bytes, int at, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | std::uint8_t(bytes[at + i]);
    return value;
}

// Whether the JPEG's frame is arithmetic coded (SOF9 to SOF15 but DAC): its best compression has
// no useful bound. Walks the marker segments up to the first frame header within `head`.
bool arithmeticJpeg(const QByteArray& head)
{
    int at = 2;
    while (at + 4 <= head.size()) {
        if (std::uint8_t(head[at]) != 0xFF)
            return false;
        const int marker = std::uint8_t(head[at + 1]);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return marker >= 0xC9;
        at += 2 + (std::uint8_t(head[at + 2]) << 8 | std::uint8_t(head[at + 3]));
    }
    return false;
}

// The most pixels one byte of the format can hold at its best compression, when bounded.
std::optional<std::int64_t> pixelsPerByte(const QByteArray& format, const QByteArray& head)
{
    // Huffman-coded JPEG: at least one bit for each 8 x 8 block's DC value.
    if (format == "jpeg" || format == "jpg")
        return arithmeticJpeg(head) ? std::nullopt : std::optional<std::int64_t>(64 * 8);
    // Deflate yields at most 1032 bytes a byte, and a byte holds at most 8 pixels (1 bit each).
    if (format == "png")
        return maxInflateRatio * 8;
    // Raw or text bitmaps: 8 pixels a byte at best.
    if (format == "pbm" || format == "pgm" || format == "ppm" || format == "xbm" || format == "xpm")
        return 8;
    return std::nullopt;
}

std::string sizeText(const QSize& size)
{
    return std::to_string(size.width()) + " x " + std::to_string(size.height()) + " pixels";
}

// An uncompressed BMP (BI_RGB or BI_BITFIELDS) holds every row; the reader would leave the rows
// it does not find as the heap held them.
void checkBmpRows(const QByteArray& head, std::int64_t fileBytes)
{
    if (head.size() < 14 + 16 || head[0] != 'B' || head[1] != 'M')
        return;
    const std::int64_t pixelsAt = littleEndian(head, 10, 4);
    const std::uint32_t infoSize = littleEndian(head, 14, 4);
    std::int64_t width = 0, height = 0, bits = 0, compression = 0;
    if (infoSize == 12) { // the old core header
        width = littleEndian(head, 18, 2);
        height = littleEndian(head, 20, 2);
        bits = littleEndian(head, 24, 2);
    } else if (infoSize >= 40 && head.size() >= 14 + 20) {
        width = std::int32_t(littleEndian(head, 18, 4));
        height = std::int32_t(littleEndian(head, 22, 4));
        bits = littleEndian(head, 28, 2);
        compression = littleEndian(head, 30, 4);
    } else {
        return;
    }
    if ((compression != 0 && compression != 3) || width <= 0 || bits <= 0 || bits > 32)
        return;
    if (height < 0)
        height = -height;
    const std::int64_t rowBytes = ((width * bits + 31) / 32) * 4;
    const std::int64_t needed = pixelsAt + rowBytes * height;
    if (fileBytes < needed)
        throw std::runtime_error("the file is cut short: its " + std::to_string(width) + " x " +
                                 std::to_string(height) + " picture needs " + std::to_string(needed) +
                                 " bytes, the file holds " + std::to_string(fileBytes));
}

std::atomic<std::int64_t> budgetSetting{-1};

} // namespace

void setPictureDecodeBudget(std::int64_t bytes)
{
    budgetSetting.store(bytes);
}

void checkPictureClaim(const QByteArray& format, const QSize& size, const QByteArray& head, std::int64_t fileBytes,
                       std::int64_t budget)
{
    if (!size.isValid())
        return;
    const std::int64_t pixels = std::int64_t(size.width()) * size.height();
    if (const auto ratio = pixelsPerByte(format, head); ratio && pixels > pixelsAlwaysAllowed &&
                                                         pixels / *ratio > fileBytes)
        throw std::runtime_error("its header claims " + sizeText(size) + ", more than its " +
                                 std::to_string(fileBytes) + " bytes can hold: the file is damaged or cut short");
    if (format == "bmp")
        checkBmpRows(head, fileBytes);
    if (pixels * 4 > budget)
        throw std::runtime_error("the picture is " + sizeText(size) + " and would need " +
                                 std::to_string((pixels * 4) >> 20) + " MiB, more than the " +
                                 std::to_string(budget >> 20) + " MiB this machine can spare");
}

std::int64_t pictureDecodeBudget()
{
    if (const std::int64_t setting = budgetSetting.load(); setting >= 0)
        return setting;
    const std::int64_t available = availablePhysicalMemory();
    return available > 0 ? available : maxPictureBytes;
}

} // namespace quill
