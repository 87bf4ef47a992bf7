#include "formats/PngBlock.h"

#include "formats/PngErrorHandler.h"
#include "formats/PngRows.h"
#include "pixels/PixelConversion.h"

#include <png.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quill {

using namespace pngrows;

namespace {

struct WritePlan {
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool bgr = false;
    PackRow pack = packCopy;
    std::size_t pngRowBytes = 0;
    std::size_t colourBytes = 0;
};

WritePlan planWrite(PixelFormat format, bool alpha, int width)
{
    const auto w = std::size_t(width);
    switch (format) {
    case PixelFormat::Gray1:
        if (alpha)
            return {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, packBitsWithAlpha, 2 * w, (w + 7) / 8};
        return {PNG_COLOR_TYPE_GRAY, 1, false, packCopy, (w + 7) / 8, (w + 7) / 8};
    case PixelFormat::Gray8:
        if (alpha)
            return {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, packWithAlpha<1>, 2 * w, w};
        return {PNG_COLOR_TYPE_GRAY, 8, false, packCopy, w, w};
    case PixelFormat::Palette8:
        if (alpha)
            return {PNG_COLOR_TYPE_RGB_ALPHA, 8, true, packPalette<true>, 4 * w, w};
        return {PNG_COLOR_TYPE_RGB, 8, true, packPalette<false>, 3 * w, w};
    default: // Rgb24; other formats are converted to it first
        if (alpha)
            return {PNG_COLOR_TYPE_RGB_ALPHA, 8, true, packWithAlpha<3>, 4 * w, 3 * w};
        return {PNG_COLOR_TYPE_RGB, 8, true, packCopy, 3 * w, 3 * w};
    }
}

struct PngWriteState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ByteSink* sink = nullptr;
    std::exception_ptr failure;
    char message[pngMessageSize] = {};
};

void onPngWrite(png_structp png, png_bytep data, png_size_t size)
{
    auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        state->sink->write(data, size);
    } catch (...) {
        state->failure = std::current_exception();
        failed = true;
    }
    if (failed)
        png_error(png, "the output refused the data");
}

void onPngFlush(png_structp)
{
}

bool writePngRows(PngWriteState& state, const WritePlan& plan, const Bitmap& colour, const Bitmap* alpha,
                  const Rgb* palette, int paletteLength, std::uint8_t* pngRow)
{
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    png_set_IHDR(state.png, state.info, png_uint_32(colour.getWidth()), png_uint_32(colour.getHeight()),
                 plan.bitDepth, plan.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(state.png, state.info);
    if (plan.bgr)
        png_set_bgr(state.png);
    for (int y = 0; y < colour.getHeight(); ++y) {
        const SourceRow row{colour.getScanLine(y), alpha ? alpha->getScanLine(y) : nullptr, colour.getWidth(),
                            plan.colourBytes, palette, paletteLength};
        plan.pack(row, pngRow);
        png_write_row(state.png, pngRow);
    }
    png_write_end(state.png, nullptr);
    return true;
}

struct PngWriteGuard {
    PngWriteState& state;
    ~PngWriteGuard() { png_destroy_write_struct(&state.png, &state.info); }
};

} // namespace

void writePngBlock(ByteSink& sink, const Bitmap& bitmap)
{
    if (bitmap.isEmpty())
        throw std::invalid_argument("An empty picture cannot be stored as PNG");
    const Bitmap* colour = &bitmap;
    std::unique_ptr<Bitmap> converted;
    const PixelFormat format = bitmap.getPixelFormat();
    if (format != PixelFormat::Gray1 && format != PixelFormat::Gray8 && format != PixelFormat::Palette8 &&
        format != PixelFormat::Rgb24) {
        converted = std::make_unique<Bitmap>(bitmap.getWidth(), bitmap.getHeight(), PixelFormat::Rgb24);
        convertPixels(bitmap, *converted, bitmap.getDitherMethod(), bitmap.getQuantizeColorCount());
        colour = converted.get();
    }
    const Bitmap* alpha = bitmap.getAlphaChannelIfAny();
    const WritePlan plan = planWrite(colour->getPixelFormat(), alpha != nullptr, colour->getWidth());
    std::vector<Rgb> palette(std::size_t(colour->getPaletteLen()));
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = colour->getPalette(int(i));
    std::vector<std::uint8_t> pngRow(plan.pngRowBytes);

    PngWriteState state;
    state.sink = &sink;
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state.message, onPngError, onPngWarning);
    if (!state.png)
        throw std::bad_alloc();
    PngWriteGuard guard{state};
    state.info = png_create_info_struct(state.png);
    if (!state.info)
        throw std::bad_alloc();
    png_set_write_fn(state.png, &state, onPngWrite, onPngFlush);
    if (!writePngRows(state, plan, *colour, alpha, palette.data(), int(palette.size()), pngRow.data())) {
        if (state.failure)
            std::rethrow_exception(state.failure);
        throw std::runtime_error(std::string("PNG encoding failed: ") + state.message);
    }
}

} // namespace quill
