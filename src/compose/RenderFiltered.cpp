#include "compose/RenderFiltered.h"

#include "compose/ImageView.h"
#include "compose/Resample.h"
#include "compose/Resample1Bit.h"
#include "layers/Bitmap.h"

#include <limits>
#include <memory>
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
    auto span = copySpan(source, area, false);
    auto reduced = memoryPicture(area.destWidth, area.destHeight, PixelFormat::Rgb24);
    subResample1BitFiltered(viewOf(*span), 0, 0, area.sourceWidth - 1, area.sourceHeight - 1, viewOf(*reduced));
    drawOneToOne(*reduced, destination, params, area);
}

std::unique_ptr<Bitmap> resampleSpan(Bitmap& span, const ClippedArea& area, Resampling filter)
{
    const bool oneBit = span.getPixelFormat() == PixelFormat::Gray1;
    const PixelFormat format = oneBit && keepsOneBit(filter) ? PixelFormat::Gray1 : PixelFormat::Rgb24;
    auto resampled = memoryPicture(area.destWidth, area.destHeight, format);
    if (!oneBit)
        resample(viewOf(span), 3, viewOf(*resampled), filter);
    else if (format == PixelFormat::Gray1)
        resample1Bit(viewOf(span), viewOf(*resampled), filter);
    else
        resample1BitToRgb24(viewOf(span), viewOf(*resampled), filter);
    if (Bitmap* alpha = span.getAlphaChannelIfAny()) {
        Bitmap& plane = resampled->getAlphaChannel();
        resampleAlpha(viewOf(*alpha), viewOf(plane), filter);
        plane.setFull(alpha->getFull());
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
    auto span = copySpan(source, area, alphaInUse);
    auto resampled = resampleSpan(*span, area, params.filter);
    resampled->setChannelOffset(source.getChannelOffset());
    resampled->setChannelOffsetActive(source.getChannelOffsetActive());
    resampled->setContrast(source.getContrast());
    drawOneToOne(*resampled, destination, params, area);
}

} // namespace quill::render
