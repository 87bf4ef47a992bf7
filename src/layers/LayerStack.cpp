/*
 * Keeps a picture's layers as owned entries in stack order and carries out every list operation on
 * them. Each operation edits layers_, fixes current_ through selectFrom or sets it directly,
 * passes leaving layers to retire, and then calls raise once, so the observer only sees a finished
 * change. Mask pairs stay adjacent through insert, remove, move and replaceMerged. While
 * keepRemoved_ is set, retire parks leaving layers in removed_, and restoreOrder can later rebuild
 * a recorded order from the stack and a spare list.
 */
#include "layers/LayerStack.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

namespace quill {

namespace {

[[noreturn]] void throwIndexError(std::int32_t index)
{
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

} // namespace

LayerStack::LayerStack(LayerStack&& other) noexcept
    : layers_(std::move(other.layers_)), current_(other.current_), canvas_(other.canvas_),
      observer_(std::move(other.observer_))
{
    // The moved-from stack is left empty, with no current layer and no canvas.
    other.layers_.clear();
    other.current_ = -1;
    other.canvas_.reset();
}

LayerStack& LayerStack::operator=(LayerStack&& other) noexcept
{
    if (this != &other) {
        layers_ = std::move(other.layers_);
        current_ = other.current_;
        canvas_ = std::exchange(other.canvas_, std::nullopt);
        observer_ = std::move(other.observer_);
        other.layers_.clear();
        other.current_ = -1;
    }
    return *this;
}

LayerStack::~LayerStack() = default;

Layer& LayerStack::at(std::int32_t index) const
{
    if (index < 0 || index >= count())
        throwIndexError(index);
    return *layers_[std::size_t(index)];
}

std::int32_t LayerStack::indexOf(const Layer* layer) const
{
    for (std::size_t i = 0; i < layers_.size(); ++i)
        if (layers_[i].get() == layer)
            return std::int32_t(i);
    return -1;
}

bool LayerStack::hasMaskAbove(std::int32_t index) const
{
    // Checks index + 1 against count first, so the top layer and a bad index both give false
    // without reading outside the list.
    return index >= 0 && index + 1 < count() && layers_[std::size_t(index) + 1]->mask;
}

std::vector<const Layer*> LayerStack::pointers() const
{
    std::vector<const Layer*> all;
    all.reserve(layers_.size());
    for (const auto& layer : layers_)
        all.push_back(layer.get());
    return all;
}

void LayerStack::raise(StackChange change) const
{
    // With no observer set, changes are made silently.
    if (observer_)
        observer_(*this, change);
}

// --- List operations -------------------------------------------------------------------------------

void LayerStack::push_back(Entry layer)
{
    layers_.push_back(std::move(layer));
    // Only the first layer of an empty stack becomes current; later appends leave the selection
    // alone.
    if (current_ < 0)
        current_ = 0;
    raise({StackChange::Kind::Inserted, count() - 1, 1});
}

std::int32_t LayerStack::add(Entry layer)
{
    layers_.push_back(std::move(layer));
    const std::int32_t index = count() - 1;
    // selectFrom may walk down past an unselectable new layer, so the returned index is not always
    // the current one.
    selectFrom(index);
    raise({StackChange::Kind::Inserted, index, 1});
    return index;
}

void LayerStack::insert(std::int32_t index, Entry layer)
{
    // Called only for its bounds check; an index equal to count is rejected as well, so insert
    // never appends.
    at(index); // the list's index error outside the list
    // Go below a mask's owner instead of between the owner and its mask.
    if (index > 0 && layers_[std::size_t(index)]->mask)
        --index;
    // Example: in [A, B, Bm], an index of 2 names the mask Bm and drops to 1, so the new layer
    // lands between A and B. Index 0 never shifts.
    layers_.insert(layers_.begin() + index, std::move(layer));
    selectFrom(index);
    raise({StackChange::Kind::Inserted, index, 1});
}

LayerStack::Removal LayerStack::remove(std::int32_t index)
{
    const std::int32_t before = count();
    // A lone layer is never removed, so a stack that had layers keeps at least one.
    if (before == 1 || index < 0 || index >= before)
        return Removal::Ignored;
    // The check looks above index, so removing a mask itself takes only that one layer.
    const std::int32_t removed = hasMaskAbove(index) ? 2 : 1;
    retire(layers_.begin() + index, layers_.begin() + index + removed);
    Removal result = Removal::CurrentKept;
    // Any current layer at or above index counts as Reselected, even a survivor that only changed
    // index. Example: in [A, B, Bm, C] with C current, remove(1) drops B and Bm, and current goes
    // from 3 to 3 - 2 = 1, still C; had Bm been current, it becomes min(1, 1) = 1, now C.
    if (current_ >= index) {
        // A removed current layer hands over to the layer now at its place (or the new top).
        selectFrom(current_ < index + removed ? std::min(index, count() - 1) : current_ - removed);
        result = Removal::Reselected;
    }
    raise({StackChange::Kind::Removed, index, removed});
    return result;
}

bool LayerStack::move(std::int32_t from, std::int32_t to)
{
    const std::int32_t total = count();
    if (to < 0 || to >= total || from < 0 || from >= total)
        return false;
    // The current layer is remembered by pointer because its index can change during the moves
    // below.
    const Layer* current = current_ >= 0 ? layers_[std::size_t(current_)].get() : nullptr;
    const Layer* moved = layers_[std::size_t(from)].get();
    const Layer* ownMask = hasMaskAbove(from) ? layers_[std::size_t(from) + 1].get() : nullptr;
    // One step up with a mask means over the next layer that is not the own mask. A pair on top
    // cannot go higher: the destination stops at the top.
    if (ownMask && to == from + 1)
        to = std::min(from + 2, total - 1);
    // Example: [A, B, Bm, C] with from 1 and to 2 gives to 3; moveEntry makes [A, Bm, C, B], and
    // placeMaskAboveOwner puts Bm back above B: [A, C, B, Bm].
    moveEntry(from, to);
    if (ownMask)
        placeMaskAboveOwner(ownMask, moved);
    keepForeignPairTogether(moved, ownMask != nullptr, from);
    selectFrom(current ? indexOf(current) : 0);
    raise({StackChange::Kind::Moved, indexOf(moved), ownMask ? 2 : 1, from});
    return true;
}

// Remove the entry, then insert it at `to` of the shortened list.
void LayerStack::moveEntry(std::int32_t from, std::int32_t to)
{
    // `to` is below the original count, so after the erase it is at most the new size and
    // inserting there is valid; to equal to count - 1 appends.
    auto entry = std::move(layers_[std::size_t(from)]);
    layers_.erase(layers_.begin() + from);
    layers_.insert(layers_.begin() + to, std::move(entry));
}

void LayerStack::placeMaskAboveOwner(const Layer* mask, const Layer* owner)
{
    // Looked up by pointer because moveEntry has shifted the indexes of both the mask and its
    // owner.
    const std::int32_t maskIndex = indexOf(mask);
    auto entry = std::move(layers_[std::size_t(maskIndex)]);
    layers_.erase(layers_.begin() + maskIndex);
    layers_.insert(layers_.begin() + indexOf(owner) + 1, std::move(entry));
}

// A layer that lands between another layer and that layer's mask would take over the mask. The
// moved layer (with its own mask) steps past the pair instead, in the direction it was moving.
void LayerStack::keepForeignPairTogether(const Layer* moved, bool withOwnMask, std::int32_t from)
{
    // A moved mask is left wherever it lands.
    if (moved->mask)
        return;
    const std::int32_t first = indexOf(moved);
    const std::int32_t last = withOwnMask ? first + 1 : first;
    // Nothing to do at the bottom, when the layer ended where it started, or when the layer above
    // the moved block is not a mask.
    if (first == 0 || first == from || !hasMaskAbove(last))
        return;
    const auto begin = layers_.begin();
    // Moving up, the foreign mask just above the block is rotated below it: B moved up from 1 in
    // [A, C, B, Cm] ends as [A, C, Cm, B]. Moving down, the foreign owner just below is rotated
    // above the block: B moved down from 3 in [A, C, B, Cm] ends as [A, B, C, Cm].
    if (first > from)
        std::rotate(begin + first, begin + last + 1, begin + last + 2);
    else
        std::rotate(begin + first - 1, begin + first, begin + last + 1);
}

bool LayerStack::resetToBottom()
{
    if (count() <= 1)
        return false;
    retire(layers_.begin() + 1, layers_.end());
    selectFrom(0);
    layers_.front()->setDefaults();
    raise({StackChange::Kind::Replaced, 0, 1});
    return true;
}

bool LayerStack::setCurrent(std::int32_t index)
{
    // Ignored calls raise nothing.
    if (index < 0 || index >= count() || index == current_)
        return false;
    selectFrom(index);
    // Reports current_ after the walk, which can be lower than the index asked for.
    raise({StackChange::Kind::Current, current_, 1});
    return true;
}

// Walks down to a selectable layer; layer 0 becomes current even when it is not selectable.
void LayerStack::selectFrom(std::int32_t index)
{
    // An index of -1, from an empty stack, passes through unchanged.
    while (index > 0 && !layers_[std::size_t(index)]->selectable)
        --index;
    current_ = index;
}

void LayerStack::replaceMerged(std::int32_t lo, std::int32_t hi, bool removeUpper, Entry merged)
{
    std::int32_t removed = 1;
    if (removeUpper) {
        // Erasing above lo first keeps lo's index valid as long as hi lies above lo.
        const std::int32_t upperCount = hasMaskAbove(hi) ? 2 : 1;
        retire(layers_.begin() + hi, layers_.begin() + hi + upperCount);
        removed += upperCount;
    }
    // The old layer at lo is swapped out whole and retired; removed counts it plus the upper
    // layers, so lo 1 and hi 3 with a mask gives 3.
    retire(std::exchange(layers_[std::size_t(lo)], std::move(merged)));
    selectFrom(lo);
    raise({StackChange::Kind::Replaced, lo, removed});
}

void LayerStack::replaceAll(LayerStack other)
{
    // Checked before anything changes, so a throw leaves this stack as it was.
    if (other.empty())
        throw std::invalid_argument("A stack needs at least one layer");
    // After the swap, `other` holds the former layers, which the loop below sets aside or
    // destroys.
    layers_.swap(other.layers_);
    canvas_ = other.canvas_;
    for (Entry& former : other.layers_)
        retire(std::move(former));
    // Set directly: the top layer is current even when it is not selectable.
    current_ = count() - 1;
    raise({StackChange::Kind::Replaced, 0, count()});
}

void LayerStack::keepBottomOnly()
{
    // The canvas is dropped even for a single layer, and then no change is raised.
    canvas_.reset();
    if (count() <= 1)
        return;
    retire(layers_.begin() + 1, layers_.end());
    current_ = 0;
    raise({StackChange::Kind::Replaced, 0, 1});
}

void LayerStack::swap(LayerStack& other) noexcept
{
    layers_.swap(other.layers_);
    std::swap(current_, other.current_);
    std::swap(canvas_, other.canvas_);
    // Clamped because the two stacks may differ in size: current 5 arriving in a three-layer stack
    // becomes 2, and an empty stack gets -1. Observers and the keep-removed state stay with each
    // object.
    current_ = std::min(current_, count() - 1);
    other.current_ = std::min(other.current_, other.count() - 1);
}

void LayerStack::layerChanged(std::int32_t index, StackChange::Kind kind)
{
    raise({kind, index, 1});
}

// --- Taking changes back ----------------------------------------------------------------------------

void LayerStack::keepRemovedLayers(bool keep)
{
    keepRemoved_ = keep;
    // Turning keeping off destroys every layer set aside so far.
    if (!keep)
        removed_.clear();
}

void LayerStack::retire(std::vector<Entry>::iterator first, std::vector<Entry>::iterator last)
{
    // Entries are moved out before the erase, which then drops only emptied slots; without
    // keeping, the erase destroys the layers.
    if (keepRemoved_)
        std::move(first, last, std::back_inserter(removed_));
    layers_.erase(first, last);
}

void LayerStack::retire(Entry layer)
{
    // An empty entry is never set aside; without keeping, the layer is destroyed when this
    // parameter goes out of scope.
    if (keepRemoved_ && layer)
        removed_.push_back(std::move(layer));
}

void LayerStack::restoreOrder(std::span<Layer* const> order, std::vector<Entry>& spare, std::int32_t current)
{
    // This check and the lookup below run before any entry moves, so a throw leaves both the stack
    // and spare untouched.
    if (current < 0 || current >= std::int32_t(order.size()))
        throw std::invalid_argument("The current layer must be one of the restored layers");
    const auto findIn = [](std::vector<Entry>& entries, const Layer* layer) {
        return std::find_if(entries.begin(), entries.end(), [layer](const Entry& e) { return e.get() == layer; });
    };
    for (Layer* layer : order)
        if (findIn(layers_, layer) == layers_.end() && findIn(spare, layer) == spare.end())
            throw std::invalid_argument("A restored layer is neither in the stack nor set aside");
    std::vector<Entry> restored;
    restored.reserve(order.size());
    spare.reserve(spare.size() + layers_.size());
    for (Layer* layer : order) {
        auto found = findIn(layers_, layer);
        // The stack is searched first, then spare; taking an entry leaves an empty one at its
        // source.
        Entry& source = found != layers_.end() ? *found : *findIn(spare, layer);
        restored.push_back(std::move(source));
    }
    for (Entry& left : layers_)
        if (left)
            spare.push_back(std::move(left));
    // Clears the empty entries left in spare by the layers taken from it.
    std::erase(spare, nullptr);
    layers_ = std::move(restored);
    current_ = current;
    raise({StackChange::Kind::Replaced, 0, count()});
}

// --- Picture size ----------------------------------------------------------------------------------

std::int32_t LayerStack::pictureWidth(bool largest) const
{
    if (empty())
        return 0;
    // Without largest, the canvas wins over layer 0; with largest, the canvas is ignored and every
    // buffer is compared.
    if (canvas_ && !largest)
        return canvas_->width;
    std::int32_t width = layers_.front()->getBitmap().getWidth();
    for (std::size_t i = 1; largest && i < layers_.size(); ++i)
        width = std::max(width, layers_[i]->getBitmap().getWidth());
    return width;
}

std::int32_t LayerStack::pictureHeight(bool largest) const
{
    if (empty())
        return 0;
    if (canvas_ && !largest)
        return canvas_->height;
    std::int32_t height = layers_.front()->getBitmap().getHeight();
    for (std::size_t i = 1; largest && i < layers_.size(); ++i)
        height = std::max(height, layers_[i]->getBitmap().getHeight());
    return height;
}

LayersExtent LayerStack::layersExtent() const
{
    if (empty())
        return {};
    const Layer& bottom = *layers_.front();
    // 64-bit sums keep origin plus size from overflowing; layer 0 seeds the extent even when it is
    // cropped.
    std::int64_t right = std::int64_t(bottom.originX) + bottom.getWidth();
    std::int64_t lowest = std::int64_t(bottom.originY) + bottom.getHeight();
    // Cropped layers are cut to layer 0's area when painted, so they never enlarge the picture.
    for (const Entry& layer : layers_) {
        if (layer->cropped)
            continue;
        right = std::max(right, std::int64_t(layer->originX) + layer->getWidth());
        lowest = std::max(lowest, std::int64_t(layer->originY) + layer->getHeight());
    }
    // Example: layer 0 at origin -200 with width 100 ends at -100, which clamps to width 0.
    return {std::max<std::int64_t>(right, 0), std::max<std::int64_t>(lowest, 0)};
}

LayersExtent LayerStack::flattenedExtent() const
{
    if (canvas_)
        return {canvas_->width, canvas_->height};
    return layersExtent();
}

void LayerStack::resizeAll(std::int32_t width, std::int32_t height, Color background)
{
    const auto differs = [&](const Bitmap& b) { return b.getWidth() != width || b.getHeight() != height; };
    std::vector<std::int32_t> resized;
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        Bitmap& bitmap = layers_[i]->getBitmap();
        // Only buffers whose size differs are resized, so an unchanged layer raises no change.
        if (!differs(bitmap))
            continue;
        bitmap.getAlphaChannel();
        bitmap.resize(width, height, double(background), 0, HAlign::Left, VAlign::Top);
        resized.push_back(std::int32_t(i));
    }
    // A second pass resizes alpha planes whose size still differs, even where the buffer already
    // matched, filling new area with 0.
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        Bitmap* alpha = layers_[i]->getBitmap().getAlphaChannelIfAny();
        if (alpha && differs(*alpha)) {
            alpha->resize(width, height, 0.0, 0, HAlign::Left, VAlign::Top);
            // A layer listed by the first pass is not listed again, so each layer raises at most
            // one Picture change.
            if (std::find(resized.begin(), resized.end(), std::int32_t(i)) == resized.end())
                resized.push_back(std::int32_t(i));
        }
    }
    for (const std::int32_t index : resized)
        raise({StackChange::Kind::Picture, index, 1});
}

} // namespace quill
