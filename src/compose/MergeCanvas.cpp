#include "compose/MergeCanvas.h"

#include "compose/MergePass.h"
#include "layers/Layer.h"
#include "pixels/Bitmap.h"
#include "pixels/ParallelBands.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>

namespace quill {

namespace {

using merge::LayerBox;
using merge::LayerRows;
using merge::MergePass;
using merge::RectRows;

constexpr Rgb black{0, 0, 0};
constexpr int minBandRows = 16;

std::optional<LayerBox> maskBoxOf(const Layer* mask)
{
    if (!mask)
        return std::nullopt;
    return merge::boxOf(*mask);
}

// Runs work over the canvas rows in bands on every thread, or on this thread when the canvas lies
// in a temporary file (whose rows are mapped one window at a time).
void forEachCanvasBand(const Bitmap& canvas, const Bitmap& plane, int rows,
                       const std::function<void(int, int)>& work)
{
    if (canvas.getLocation() == Location::File || plane.getLocation() == Location::File)
        work(0, rows);
    else
        forEachBand(rows, minBandRows, work);
}

} // namespace

MergeCanvas::MergeCanvas(const Bitmap& bottom, const std::vector<const Layer*>& uppers) : bottom_(&bottom)
{
    const int width = bottom.getWidth(), height = bottom.getHeight();
    if (width > 0 && height > 0)
        current_ = {0, 0, width, height};
    // The union each merge makes; a layer without area counts with its origin alone.
    Rect rect = current_;
    for (const Layer* upper : uppers) {
        const LayerBox box = merge::boxOf(*upper);
        rect = {std::min(rect.left, box.x), std::min(rect.top, box.y), std::max(rect.right, box.x + box.width),
                std::max(rect.bottom, box.y + box.height)};
        // A result without area is a layer that covers nothing at all: the next merge would take it
        // at its origin alone, shrinking the picture.
        if (rect.right == rect.left || rect.bottom == rect.top)
            fits_ = false;
    }
    bounds_ = rect;
}

MergeCanvas::~MergeCanvas() = default;

void MergeCanvas::merge(const Layer& upper, const Layer* mask)
{
    if (!fits_)
        throw std::logic_error("The layers do not fit one merged picture");
    const LayerBox box = merge::boxOf(upper);
    const Rect merged{std::min(current_.left, box.x), std::min(current_.top, box.y),
                      std::max(current_.right, box.x + box.width), std::max(current_.bottom, box.y + box.height)};
    if (merged.left < bounds_.left || merged.top < bounds_.top || merged.right > bounds_.right ||
        merged.bottom > bounds_.bottom)
        throw std::logic_error("A layer was merged that was not planned");
    if (bottom_)
        mergeFromBottom(upper, mask, merged);
    else
        mergeInPlace(upper, mask, merged);
    current_ = merged;
}

// The first merge reads the bottom picture where it lies and writes the canvas: the bottom is
// never copied on its own.
void MergeCanvas::mergeFromBottom(const Layer& upper, const Layer* mask, const Rect& merged)
{
    const int bottomWidth = int(current_.right - current_.left);
    const int bottomHeight = int(current_.bottom - current_.top);
    const merge::Placement place =
        merge::place({0, 0, bottomWidth, bottomHeight}, merge::boxOf(upper), maskBoxOf(mask), true);
    const LayerRows lower(*bottom_, bottomWidth, bottomHeight, Resampling::None);
    const LayerRows upperRows(upper, Resampling::None);
    std::optional<merge::MaskRows> maskRows;
    if (mask)
        maskRows.emplace(*mask);

    canvas_ = std::make_unique<Bitmap>(int(bounds_.right - bounds_.left), int(bounds_.bottom - bounds_.top),
                                       PixelFormat::Rgb24);
    // Not filled: the merge and clearOutside write every value.
    auto plane = std::make_unique<Bitmap>();
    plane->setMinFileSize(canvas_->getMinFileSize());
    plane->allocate(canvas_->getWidth(), canvas_->getHeight(), PixelFormat::Gray8);
    canvas_->setAlphaChannel(std::move(plane));

    const MergePass<LayerRows> pass(place, lower, 255, {upperRows, upper.transparency, upper.operation},
                                    maskRows ? &*maskRows : nullptr, black, merge::Target::Separate);
    merge::runBanded(pass, place.height,
                     merge::OutRows(*canvas_, canvas_->getAlphaChannel(), int(merged.left - bounds_.left),
                                    int(merged.top - bounds_.top)));
    clearOutside(merged);
    bottom_ = nullptr;
}

// Later merges read the picture merged so far from the canvas and write their result over it.
// Outside what was merged so far the canvas holds black with alpha 0, which is what the merge
// reads there (the background row with the zero alpha row) and writes where neither layer is.
void MergeCanvas::mergeInPlace(const Layer& upper, const Layer* mask, const Rect& merged)
{
    const int width = int(current_.right - current_.left);
    const int height = int(current_.bottom - current_.top);
    const merge::Placement place =
        merge::place({current_.left, current_.top, width, height}, merge::boxOf(upper), maskBoxOf(mask), true);
    const RectRows lower(*canvas_, int(current_.left - bounds_.left), int(current_.top - bounds_.top), width,
                         height);
    const LayerRows upperRows(upper, Resampling::None);
    std::optional<merge::MaskRows> maskRows;
    if (mask)
        maskRows.emplace(*mask);
    const MergePass<RectRows> pass(place, lower, 255, {upperRows, upper.transparency, upper.operation},
                                   maskRows ? &*maskRows : nullptr, black, merge::Target::InPlace);
    merge::runBanded(pass, place.height,
                     merge::OutRows(*canvas_, canvas_->getAlphaChannel(), int(merged.left - bounds_.left),
                                    int(merged.top - bounds_.top)));
}

// Black with alpha 0 around `kept` (canvas coordinates from bounds_).
void MergeCanvas::clearOutside(const Rect& kept)
{
    Bitmap& plane = canvas_->getAlphaChannel();
    const int width = canvas_->getWidth();
    const int left = int(kept.left - bounds_.left), right = int(kept.right - bounds_.left);
    const int top = int(kept.top - bounds_.top), bottom = int(kept.bottom - bounds_.top);
    if (left == 0 && top == 0 && right == width && bottom == canvas_->getHeight())
        return;
    const auto clear = [&](int y, int from, int to) {
        if (from >= to)
            return;
        std::memset(canvas_->getScanLine(y) + 3 * std::size_t(from), 0, 3 * std::size_t(to - from));
        std::memset(plane.getScanLine(y) + from, 0, std::size_t(to - from));
    };
    for (int y = 0; y < canvas_->getHeight(); ++y) {
        if (y < top || y >= bottom) {
            clear(y, 0, width);
            continue;
        }
        clear(y, 0, left);
        clear(y, right, width);
    }
}

std::unique_ptr<Bitmap> MergeCanvas::flatten()
{
    if (!canvas_)
        throw std::logic_error("Nothing was merged onto the canvas");
    Bitmap& plane = canvas_->getAlphaChannel();
    const int width = canvas_->getWidth();
    const int height = canvas_->getHeight();
    std::atomic<bool> opaque{true};
    forEachCanvasBand(*canvas_, plane, height, [&](int first, int end) {
        for (int y = first; y < end && opaque.load(std::memory_order_relaxed); ++y) {
            const std::uint8_t* alpha = plane.getScanLine(y);
            std::uint8_t all = 255;
            for (int x = 0; x < width; ++x)
                all &= alpha[x];
            if (all != 255)
                opaque.store(false, std::memory_order_relaxed);
        }
    });
    if (opaque.load())
        canvas_->setAlphaChannel(nullptr);
    return std::move(canvas_);
}

} // namespace quill
