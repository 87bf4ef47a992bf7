/*
 * Writes one picture as a single-frame GIF with giflib, which hands its output bytes to the
 * QIODevice through writeToDevice. writeGif checks the size, decides whether a transparent entry
 * is needed, makes a Palette8 copy, sizes a colour table from the highest index in use, then
 * writes the screen descriptor, an optional graphics control extension, the image descriptor and
 * the rows, in the order a GIF stream needs them. GifHandle closes the giflib file if any step
 * throws. Every failure comes out as std::runtime_error naming the step.
 */
#include "formats/picture/GifWriter.h"

#include "pixels/Bitmap.h"

#include <QIODevice>

#include <gif_lib.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quill {

namespace {

// The largest value the GIF's 16-bit width and height fields can hold.
constexpr int gifMaxSide = 65535;
// GIF knows only opaque and transparent pixels; alpha below this counts as transparent.
constexpr int transparentBelow = 128;

// Closes the file only when a step throws before writeGif closes it itself; the close's own error
// is dropped because an exception is already on its way.
struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

struct ColorMapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using ColorMap = std::unique_ptr<ColorMapObject, ColorMapDeleter>;

// When giflib has no text for the code, the message carries the number instead.
[[noreturn]] void fail(const std::string& step, int error)
{
    const char* reason = GifErrorString(error);
    throw std::runtime_error(step + " failed: " + (reason ? reason : "GIF error " + std::to_string(error)));
}

// giflib passes back the UserData given to EGifOpen, here the device; the count the device reports
// written, -1 on its failure, is what giflib sees.
int writeToDevice(GifFileType* gif, const GifByteType* data, int length)
{
    auto* device = static_cast<QIODevice*>(gif->UserData);
    return int(device->write(reinterpret_cast<const char*>(data), length));
}

// A picture without an alpha channel has no transparency; otherwise the scan stops at the first
// pixel below the threshold.
bool hasTransparentPixels(const Bitmap& picture)
{
    const Bitmap* alpha = picture.getAlphaChannelIfAny();
    if (!alpha)
        return false;
    for (int y = 0; y < alpha->getHeight(); ++y) {
        const std::uint8_t* row = alpha->getScanLine(y);
        if (std::any_of(row, row + alpha->getWidth(), [](std::uint8_t a) { return a < transparentBelow; }))
            return true;
    }
    return false;
}

// A Palette8 copy; with room for a transparent entry the palette holds at most 255 colours.
std::unique_ptr<Bitmap> paletteCopy(const Bitmap& picture, bool transparentEntry)
{
    // A Palette8 picture that needs no transparent entry keeps its own palette; anything else goes
    // through Rgb24 so quantising starts from full colour, with one slot kept free when a
    // transparent entry is wanted.
    auto copy = std::make_unique<Bitmap>();
    copy->assign(picture);
    if (copy->getPixelFormat() == PixelFormat::Palette8 && !transparentEntry)
        return copy;
    copy->convertToPixelFormat(PixelFormat::Rgb24);
    copy->setQuantizeColorCount(transparentEntry ? 255 : 256);
    copy->convertToPixelFormat(PixelFormat::Palette8);
    return copy;
}

// Counts entries up to the highest index any pixel uses, not the palette's length: a 256-entry
// palette whose pixels use only 0..9 gives 10.
int usedEntries(const Bitmap& indexed)
{
    int highest = 0;
    for (int y = 0; y < indexed.getHeight(); ++y) {
        const std::uint8_t* row = indexed.getScanLine(y);
        highest = std::max<int>(highest, *std::max_element(row, row + indexed.getWidth()));
    }
    return highest + 1;
}

// GIF colour tables hold a power of two entries, at least 2.
ColorMap makeColorMap(const Bitmap& indexed, int entries)
{
    // The size doubles from 2 until it covers the entries: 1 gives 2, 10 gives 16, 201 gives 256.
    // Entries past the palette stay black.
    int size = 2;
    while (size < entries)
        size *= 2;
    std::vector<GifColorType> colours(std::size_t(size), GifColorType{0, 0, 0});
    for (int i = 0; i < std::min(entries, indexed.getPaletteLen()); ++i) {
        const Rgb entry = indexed.getPalette(i);
        colours[std::size_t(i)] = {entry.r, entry.g, entry.b};
    }
    ColorMap map(GifMakeMapObject(size, colours.data()));
    if (!map)
        throw std::runtime_error("there is not enough memory for the GIF colour table");
    return map;
}

// A graphics control extension applies to the image descriptor that follows it, so it must be
// written between the screen descriptor and the frame; its data is 4 bytes.
void putTransparency(GifFileType* gif, int index)
{
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.DelayTime = 0;
    control.TransparentColor = index;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_ERROR)
        fail("writing the transparency", gif->Error);
}

// Rows of indices; pixels with too little alpha take the transparent entry (-1: none).
void putRows(GifFileType* gif, const Bitmap& indexed, const Bitmap* alpha, int transparent)
{
    // When a transparent index is given, alpha must be the picture's alpha plane; writeGif passes
    // it only in that case.
    std::vector<GifPixelType> line(std::size_t(indexed.getWidth()));
    for (int y = 0; y < indexed.getHeight(); ++y) {
        const std::uint8_t* row = indexed.getScanLine(y);
        std::copy(row, row + indexed.getWidth(), line.begin());
        if (transparent >= 0) {
            const std::uint8_t* a = alpha->getScanLine(y);
            for (std::size_t x = 0; x < line.size(); ++x)
                if (a[x] < transparentBelow)
                    line[x] = GifPixelType(transparent);
        }
        if (EGifPutLine(gif, line.data(), int(line.size())) == GIF_ERROR)
            fail("writing the pixels", gif->Error);
    }
}

} // namespace

void writeGif(const Bitmap& picture, QIODevice& device, bool keepTransparency)
{
    const int width = picture.getWidth(), height = picture.getHeight();
    if (picture.isEmpty())
        throw std::runtime_error("the picture is empty");
    if (width > gifMaxSide || height > gifMaxSide)
        throw std::runtime_error("the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                                 " pixels; GIF pictures are at most " + std::to_string(gifMaxSide) +
                                 " pixels wide and high");
    // The transparent entry is the index just past the last colour in use, inside the table
    // because it is sized for one entry more: 200 colours put it at 200 in a 256-entry table.
    const bool transparency = keepTransparency && hasTransparentPixels(picture);
    const std::unique_ptr<Bitmap> indexed = paletteCopy(picture, transparency);
    const int colours = usedEntries(*indexed);
    const int transparent = transparency ? colours : -1;
    const ColorMap map = makeColorMap(*indexed, colours + (transparency ? 1 : 0));

    int error = 0;
    GifHandle gif(EGifOpen(&device, writeToDevice, &error));
    if (!gif)
        fail("starting the GIF", error);
    // A graphics control extension needs GIF89a, so the newer version is chosen only when one is
    // written.
    EGifSetGifVersion(gif.get(), transparency);
    if (EGifPutScreenDesc(gif.get(), width, height, map->BitsPerPixel, 0, map.get()) == GIF_ERROR)
        fail("writing the GIF header", gif->Error);
    if (transparency)
        putTransparency(gif.get(), transparent);
    // The frame covers the whole screen, is not interlaced and has no local colour table, so the
    // global table applies.
    if (EGifPutImageDesc(gif.get(), 0, 0, width, height, false, nullptr) == GIF_ERROR)
        fail("writing the GIF frame", gif->Error);
    putRows(gif.get(), *indexed, transparency ? picture.getAlphaChannelIfAny() : nullptr, transparent);
    // Ownership is released first so the handle does not close the file a second time after this
    // close.
    if (EGifCloseFile(gif.release(), &error) == GIF_ERROR)
        fail("finishing the GIF", error);
}

} // namespace quill
