#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quill {

// The values a set of lookup tables was built for. The initial key matches no real geometry, so
// the first request builds the tables.
struct LookupKey {
    double zoomX = -1.0;
    double zoomY = -1.0;
    std::int32_t destWidth = -1;
    std::int32_t destHeight = -1;
    std::int32_t layersWidth = -1;
    std::int32_t layersHeight = -1;
    friend bool operator==(const LookupKey&, const LookupKey&) = default;
};

// Coordinate lookup tables of one axis between zoomed-picture columns (screen) and picture
// columns. The full tables cover the whole zoomed picture plus one window, so scrolling only moves
// the two windows (offsets into the full tables) and never reallocates.
class AxisLookup {
  public:
    // Drops the tables; every window becomes empty.
    void reset();

    // Builds the full tables. zoom is in percent, factor = zoom / 100, invFactor = 100 / zoom;
    // extent is the whole picture's size at the zoom, dest the client size shown and
    // pictureSize the picture's size on this axis. Windows are left at the start. A zoomed
    // picture too large for tables gets none (false): the conversions then use their formulas.
    bool build(double zoom, double factor, double invFactor, std::int32_t extent, std::int32_t dest,
               std::int32_t pictureSize);

    // Points the windows at a (quantised) scroll position: the screen-to-picture window starts at
    // entry quantizedView, the picture-to-screen window at the picture column shown there minus
    // source (not below 0).
    void pointWindows(std::int32_t quantizedView, std::int32_t source);

    // The first zoomed-picture column of the picture column shown at v (v at least 0); v itself
    // when v is not inside the extent or there are no tables.
    std::int32_t quantize(std::int32_t v, std::int32_t extent) const;

    bool hasTables() const { return !pictureToScreenFull_.empty(); }
    std::int32_t screenToPictureLength() const { return screenToPictureLength_; }
    std::int32_t pictureToScreenLength() const { return pictureToScreenLength_; }

    // Window entries; i must lie in [0, length).
    std::int32_t screenToPicture(std::int32_t i) const
    {
        return screenToPictureFull_[screenToPictureStart_ + std::size_t(i)];
    }
    std::int32_t pictureToScreen(std::int32_t d) const
    {
        return pictureToScreenFull_[pictureToScreenStart_ + std::size_t(d)];
    }

    // The windows as arrays for the renderer; null when empty.
    const std::int32_t* screenToPictureWindow() const;
    const std::int32_t* pictureToScreenWindow() const;

    std::span<const std::int32_t> screenToPictureFull() const { return screenToPictureFull_; }
    std::span<const std::int32_t> pictureToScreenFull() const { return pictureToScreenFull_; }

  private:
    void fillMagnified(double invFactor, std::int32_t pictureSize);
    void fillReduced(double factor, std::int32_t pictureSize);

    std::vector<std::int32_t> screenToPictureFull_;
    std::vector<std::int32_t> pictureToScreenFull_;
    std::size_t screenToPictureStart_ = 0;
    std::size_t pictureToScreenStart_ = 0;
    std::int32_t screenToPictureLength_ = 0;
    std::int32_t pictureToScreenLength_ = 0;
};

} // namespace quill
