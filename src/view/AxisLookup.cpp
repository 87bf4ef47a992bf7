#include "view/AxisLookup.h"

#include "view/ViewMath.h"

#include <algorithm>
#include <cmath>

namespace quill {

namespace {

// Largest full table built (entries); a larger zoomed picture is converted by formula instead of
// exhausting memory.
constexpr std::int64_t maxTableEntries = std::int64_t(1) << 26;

} // namespace

void AxisLookup::reset()
{
    screenToPictureFull_.clear();
    pictureToScreenFull_.clear();
    screenToPictureStart_ = 0;
    pictureToScreenStart_ = 0;
    screenToPictureLength_ = 0;
    pictureToScreenLength_ = 0;
}

bool AxisLookup::build(double zoom, double factor, double invFactor, std::int32_t extent, std::int32_t dest,
                       std::int32_t pictureSize)
{
    reset();
    // nX screen columns, mX picture columns, each table with one spare entry.
    const std::int64_t nX = std::int64_t(extent) + dest + 1;
    const double mX = std::trunc(double(nX) * invFactor) + 1;
    if (nX < 1 || nX >= maxTableEntries || !(mX >= 1) || mX >= double(maxTableEntries))
        return false;
    screenToPictureFull_.assign(std::size_t(nX) + 1, 0);
    pictureToScreenFull_.assign(std::size_t(mX) + 1, 0);
    screenToPictureLength_ = dest;
    pictureToScreenLength_ = truncToInt(double(dest) * invFactor);
    if (zoom > 100)
        fillMagnified(invFactor, pictureSize);
    else
        fillReduced(factor, pictureSize);
    return true;
}

// Zoom above 100 %: walk the screen columns. The loop runs downward so that each picture column
// keeps the smallest screen column that shows it.
void AxisLookup::fillMagnified(double invFactor, std::int32_t pictureSize)
{
    const std::int32_t lastColumn = std::max(pictureSize - 1, 0);
    const std::int64_t nX = std::int64_t(screenToPictureFull_.size()) - 1;
    for (std::int64_t s = nX - 1; s >= 0; --s) {
        const std::int32_t b = truncToInt(double(s) * invFactor);
        if (b >= 0 && std::size_t(b) < pictureToScreenFull_.size())
            pictureToScreenFull_[std::size_t(b)] = std::int32_t(s);
        screenToPictureFull_[std::size_t(s)] = std::min(b, lastColumn);
    }
}

// Zoom up to 100 %: walk the picture columns; a screen column keeps the smallest picture column
// that lands on it, so the others are skipped.
void AxisLookup::fillReduced(double factor, std::int32_t pictureSize)
{
    const std::int32_t lastColumn = std::max(pictureSize - 1, 0);
    const std::int64_t mX = std::int64_t(pictureToScreenFull_.size()) - 1;
    for (std::int64_t s = mX - 1; s >= 0; --s) {
        const std::int32_t d = truncToInt(double(s) * factor);
        pictureToScreenFull_[std::size_t(s)] = d;
        if (d >= 0 && std::size_t(d) < screenToPictureFull_.size())
            screenToPictureFull_[std::size_t(d)] = std::min(std::int32_t(s), lastColumn);
    }
}

void AxisLookup::pointWindows(std::int32_t quantizedView, std::int32_t source)
{
    if (!hasTables())
        return;
    // Clamped so that a window never reaches past its full table.
    const auto startWithin = [](std::int64_t start, std::size_t tableSize, std::int32_t length) {
        const std::int64_t last = std::max<std::int64_t>(std::int64_t(tableSize) - length, 0);
        return std::size_t(std::clamp<std::int64_t>(start, 0, last));
    };
    screenToPictureStart_ = startWithin(quantizedView, screenToPictureFull_.size(), screenToPictureLength_);
    const std::int64_t shown = screenToPictureFull_[screenToPictureStart_];
    pictureToScreenStart_ = startWithin(std::max<std::int64_t>(shown - source, 0),
                                        pictureToScreenFull_.size(), pictureToScreenLength_);
}

std::int32_t AxisLookup::quantize(std::int32_t v, std::int32_t extent) const
{
    v = std::max(v, 0);
    if (v >= extent || !hasTables() || screenToPictureLength_ <= 0 ||
        std::size_t(v) >= screenToPictureFull_.size())
        return v;
    const std::int32_t column = screenToPictureFull_[std::size_t(v)];
    if (column < 0 || std::size_t(column) >= pictureToScreenFull_.size())
        return v;
    return pictureToScreenFull_[std::size_t(column)];
}

const std::int32_t* AxisLookup::screenToPictureWindow() const
{
    return screenToPictureLength_ > 0 ? screenToPictureFull_.data() + screenToPictureStart_ : nullptr;
}

const std::int32_t* AxisLookup::pictureToScreenWindow() const
{
    return pictureToScreenLength_ > 0 ? pictureToScreenFull_.data() + pictureToScreenStart_ : nullptr;
}

} // namespace quill
