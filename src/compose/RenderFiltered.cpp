#include "compose/RenderFiltered.h"

#include "compose/ImageView.h"
#include "compose/Resample.h"
#include "compose/Resample1Bit.h"
#include "pixels/Bitmap.h"

#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quill::render {

namespace {

bool keepsOneBit(Resampling filter) { return filter == Resampling::ProjectBW || filter == Resampling::ProjectWB; }

// A temporary picture whose rows lie in memory, one after the other, so that the resamplers can
// read and write it as a plain view whatever its size.
std::unique_ptr<Bitmap> memoryPicture(int width, int height, PixelFormat format)
{
    auto picture = std::make_unique<Bitmap>();
    picture->setMinFileSize(std::numeric_limits<std::int64_t>::max());
    picture->allocate(width, height, format);
    return picture;
}

ImageView viewOf(Bitmap& picture)
{
    if (picture.getLocation() != Location::Memory)
        throw std::logic_error("A resampling temporary must be held in memory");
    return ImageView{picture.getScanLine(0), picture.getRowLen(), picture.getWidth(), picture.getHeight()};
}

// The clipped source span in a picture of its own; with `withAlpha`, its alpha values and the
// plane's full flag go along.
std::unique_ptr<Bitmap> copySpan(const Bitmap& source, const ClippedArea& area, bool withAlpha)
{
    auto span = memoryPicture(area.sourceWidth, area.sourceHeight, source.getPixelFormat());
    source.copyRectTo(*span, area.sourceX, area.sourceY, area.sourceX + area.sourceWidth - 1,
                      area.sourceY + area.sourceHeight - 1, 0, 0, withAlpha);
    return span;
}

// A picture's rows as one view where they lie evenly spaced (memory, platform bitmap), so that a
// large source need not be copied before it is resampled. Rows in a temporary file are not.
std::optional<ConstImageView> inPlaceView(const Bitmap& picture)
{
    if (picture.getLocation() == Location::File || picture.isEmpty())
        return std::nullopt;
    const int height = picture.getHeight();
    const std::uint8_t* first = picture.getScanLine(0);
    const std::ptrdiff_t stride = height > 1 ? picture.getScanLine(1) - first : picture.getRowLen();
    if (stride < picture.getRowLen() || picture.getScanLine(height - 1) != first + (height - 1) * stride)
        return std::nullopt;
    return ConstImageView{first, stride, picture.getWidth(), height};
}

ConstImageView spanOf(const ConstImageView& view, const ClippedArea& area, int bytesPerPixel)
{
    return ConstImageView{view.row(area.sourceY) + std::ptrdiff_t(area.sourceX) * bytesPerPixel, view.stride,
                          area.sourceWidth, area.sourceHeight};
}

// What the resampler reads: the source span with, when asked, its alpha values and full flag.
struct SpanViews {
    std::unique_ptr<Bitmap> copy; // set when the span could not be read in place
    ConstImageView colour;
    std::optional<ConstImageView> alpha;
    bool alphaFull = false;
};

SpanViews spanViews(const Bitmap& source, const ClippedArea& area, bool withAlpha)
{
    SpanViews s;
    const Bitmap* plane = withAlpha ? source.getAlphaChannelIfAny() : nullptr;
    const auto colour = source.getPixelFormat() == PixelFormat::Rgb24 ? inPlaceView(source) : std::nullopt;
    const auto alpha = plane ? inPlaceView(*plane) : std::nullopt;
    if (colour && (!plane || alpha)) {
        s.colour = spanOf(*colour, area, 3);
        if (plane) {
            s.alpha = spanOf(*alpha, area, 1);
            s.alphaFull = plane->getFull();
        }
        return s;
    }
    // 1-bit spans rarely start on a byte boundary, and file rows are not a view: copy.
    s.copy = copySpan(source, area, withAlpha);
    s.colour = viewOf(*s.copy);
    if (Bitmap* copiedAlpha = s.copy->getAlphaChannelIfAny()) {
        s.alpha = viewOf(*copiedAlpha);
        s.alphaFull = copiedAlpha->getFull();
    }
    return s;
}

// The resampled picture, drawn 1:1 at the clipped destination place with everything else of the
// original call; column and row tables are made afresh and released.
void drawOneToOne(Bitmap& resampled, Bitmap& destination, const RenderParams& params, const ClippedArea& area)
{
    RenderParams inner = params;
    inner.columnTable = {};
    inner.rowTable = {};
    inner.filter = Resampling::None;
    inner.destX = area.destX;
    inner.destY = area.destY;
    inner.destWidth = area.destWidth;
    inner.destHeight = area.destHeight;
    inner.sourceX = 0;
    inner.sourceY = 0;
    inner.sourceWidth = area.destWidth;
    inner.sourceHeight = area.destHeight;
    renderToBitmap(resampled, destination, inner);
}

// A 1-bit picture reduced without alpha: grey levels for mixed areas. The result does not take the
// source's channel offsets or contrast.
void drawOneBitReduction(const Bitmap& source, Bitmap& destination, const RenderParams& params,
                         const ClippedArea& area)
{
    auto reduced = memoryPicture(area.destWidth, area.destHeight, PixelFormat::Rgb24);
    const int right = area.sourceX + area.sourceWidth - 1;
    const int bottom = area.sourceY + area.sourceHeight - 1;
    if (const auto view = inPlaceView(source)) {
        subResample1BitFiltered(*view, area.sourceX, area.sourceY, right, bottom, viewOf(*reduced));
    } else {
        auto span = copySpan(source, area, false);
        subResample1BitFiltered(viewOf(*span), 0, 0, area.sourceWidth - 1, area.sourceHeight - 1,
                                viewOf(*reduced));
    }
    drawOneToOne(*reduced, destination, params, area);
}

std::unique_ptr<Bitmap> resampleSpan(const SpanViews& span, bool oneBit, const ClippedArea& area,
                                     Resampling filter)
{
    const PixelFormat format = oneBit && keepsOneBit(filter) ? PixelFormat::Gray1 : PixelFormat::Rgb24;
    auto resampled = memoryPicture(area.destWidth, area.destHeight, format);
    if (!oneBit)
        resample(span.colour, 3, viewOf(*resampled), filter);
    else if (format == PixelFormat::Gray1)
        resample1Bit(span.colour, viewOf(*resampled), filter);
    else
        resample1BitToRgb24(span.colour, viewOf(*resampled), filter);
    if (span.alpha) {
        Bitmap& plane = resampled->getAlphaChannel();
        resampleAlpha(*span.alpha, viewOf(plane), filter);
        plane.setFull(span.alphaFull);
    }
    return resampled;
}

} // namespace

bool takesFilteredPath(const Bitmap& source, const RenderParams& params, const ClippedArea& area)
{
    const PixelFormat format = source.getPixelFormat();
    return params.filter != Resampling::None &&
           (area.destWidth != area.sourceWidth || area.destHeight != area.sourceHeight) &&
           (format == PixelFormat::Gray1 || format == PixelFormat::Rgb24);
}

void renderFiltered(Bitmap& source, Bitmap& destination, const RenderParams& params, const ClippedArea& area)
{
    const bool alphaInUse = params.useAlpha && source.getHasAlphaChannel();
    if (source.getPixelFormat() == PixelFormat::Gray1 && area.destWidth <= area.sourceWidth && !alphaInUse &&
        !keepsOneBit(params.filter)) {
        drawOneBitReduction(source, destination, params, area);
        return;
    }
    const SpanViews span = spanViews(source, area, alphaInUse);
    auto resampled = resampleSpan(span, source.getPixelFormat() == PixelFormat::Gray1, area, params.filter);
    resampled->setChannelOffset(source.getChannelOffset());
    resampled->setChannelOffsetActive(source.getChannelOffsetActive());
    resampled->setContrast(source.getContrast());
    drawOneToOne(*resampled, destination, params, area);
}

} // namespace quill::render
