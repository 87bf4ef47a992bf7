#pragma once

#include "layers/Layer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quill {

// What one operation on a stack changed. Indexes are those after the change, except for Removed
// (where the layers were) and the `from` of Moved.
struct StackChange {
    enum class Kind : std::uint8_t {
        Inserted,   // count layers now at index (added on top, inserted, or a merge's result)
        Removed,    // count layers that were at index
        Moved,      // the layer at `from` (with its mask) now lies at index
        Replaced,   // every layer: a cleared, loaded or flattened stack
        Current,    // the current layer is now index
        Properties, // settings of the layer at index (position, size, opacity, ...)
        Picture,    // the pixels of the layer at index
    };
    Kind kind = Kind::Replaced;
    std::int32_t index = 0;
    std::int32_t count = 1;
    std::int32_t from = -1;
    friend bool operator==(const StackChange&, const StackChange&) = default;
};

// A picture area of the stack's own, from picture (0, 0) to (width, height): what another
// program's file set, kept through edits.
struct CanvasSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const CanvasSize&, const CanvasSize&) = default;
};

// From picture (0, 0) to the furthest right and bottom edge of layer 0 and of every layer not
// cropped to it, at least 0 x 0: what a flattening spans when the stack has no canvas of its own.
struct LayersExtent {
    std::int64_t width = 0;
    std::int64_t height = 0;
    friend bool operator==(const LayersExtent&, const LayersExtent&) = default;
};

class LayerStack;
using StackObserver = std::function<void(const LayerStack&, const StackChange&)>;

// The layers of a picture in stack order (index 0 is the bottom), the current layer and the
// pairing rule of masks: a layer with `mask` set limits the layer just below it, and the two
// travel together through every list operation. Each operation raises one change to the
// observer. A stack read from a file may be empty; a view's stack always holds layer 0.
class LayerStack {
  public:
    using Entry = std::unique_ptr<Layer>;

    LayerStack() = default;
    LayerStack(LayerStack&& other) noexcept;
    LayerStack& operator=(LayerStack&& other) noexcept;
    ~LayerStack();

    // --- Reading, vector-like ---------------------------------------------------------------
    std::size_t size() const { return layers_.size(); }
    std::int32_t count() const { return std::int32_t(layers_.size()); }
    bool empty() const { return layers_.empty(); }
    const Entry& operator[](std::size_t index) const { return layers_[index]; }
    const Entry& front() const { return layers_.front(); }
    const Entry& back() const { return layers_.back(); }
    auto begin() const { return layers_.cbegin(); }
    auto end() const { return layers_.cend(); }
    // Throws std::out_of_range "List index out of bounds (<index>)" outside the list.
    Layer& at(std::int32_t index) const;
    // The index of a layer of this stack, or -1.
    std::int32_t indexOf(const Layer* layer) const;
    // The layer above index is a mask (and so belongs to it).
    bool hasMaskAbove(std::int32_t index) const;
    std::vector<const Layer*> pointers() const;

    // -1 only while the stack is empty.
    std::int32_t current() const { return current_; }
    Layer& currentLayer() const { return at(current_); }

    // --- Operations, one change each ----------------------------------------------------------
    // Appends a layer on top without touching the current layer (building a stack).
    void push_back(Entry layer);
    void reserve(std::size_t count) { layers_.reserve(count); }
    // Appends a layer on top and makes it current; returns its index.
    std::int32_t add(Entry layer);
    // Inserts a layer at the index (below a mask's owner when the index names a mask) and makes it
    // current. Throws the index error outside the list.
    void insert(std::int32_t index, Entry layer);
    // Removes a layer with its mask. The current layer stays current when it survived; a removed
    // current layer, or one above the removed layers, is chosen anew (Reselected): the layer now
    // at its place (or the new top), or the same layer at its new index. Ignored (nothing
    // changes) for the last layer or a bad index.
    enum class Removal : std::uint8_t { Ignored, CurrentKept, Reselected };
    Removal remove(std::int32_t index);
    // Moves a layer (and its mask) so that it lands at `to`, keeping other pairs together; the
    // same layer stays current (layer 0 if there was none). False for bad indexes.
    bool move(std::int32_t from, std::int32_t to);
    // Keeps layer 0 alone, with its settings reset, and current. False when it was alone already.
    bool resetToBottom();
    // Makes the layer current, walking down to the nearest selectable layer (layer 0 always
    // qualifies). False when ignored: out of range, or the current index itself.
    bool setCurrent(std::int32_t index);
    // Puts `merged` in place of layer lo, the layers above it up to hi (with hi's mask) leaving
    // when removeUpper; makes it current.
    void replaceMerged(std::int32_t lo, std::int32_t hi, bool removeUpper, Entry merged);
    // Takes over all layers of `other` (not empty) and its canvas, and makes the top one current,
    // even when it is not selectable.
    void replaceAll(LayerStack other);
    // Keeps the bottom layer alone without resetting it, and no canvas (a file of no layers).
    void keepBottomOnly();
    // Swaps the layers and canvases; the current index is kept within range.
    void swap(LayerStack& other) noexcept;

    // Settings or pixels of a layer changed outside the list operations.
    void layerChanged(std::int32_t index, StackChange::Kind kind);

    // --- Taking changes back -----------------------------------------------------------------
    // While kept, layers that leave the stack (removed, merged away, replaced by a load) are set
    // aside instead of destroyed, so that a record of the change can take them over whole.
    void keepRemovedLayers(bool keep);
    std::vector<Entry> takeRemovedLayers() { return std::exchange(removed_, {}); }
    // Puts the layers of `order` in that order, each taken from the stack or from `spare`; the
    // stack's layers that `order` leaves out go to `spare`. `current` is made current as it is
    // (no walk to a selectable layer). One Replaced change. Throws std::invalid_argument, changing
    // nothing, when a layer of `order` is in neither place or `current` is out of range.
    void restoreOrder(std::span<Layer* const> order, std::vector<Entry>& spare, std::int32_t current);

    // The observer sees every change after it was made; one observer at a time.
    void setObserver(StackObserver observer) { observer_ = std::move(observer); }

    // --- Picture size -------------------------------------------------------------------------
    // The picture the view shows: the canvas when the stack has one, else layer 0's buffer; with
    // `largest` the largest buffer.
    std::int32_t pictureWidth(bool largest) const;
    std::int32_t pictureHeight(bool largest) const;
    // The stack's own canvas, if any. It goes along with the layers (moves, swaps, replaceAll
    // take it over) and is set without a change being raised: the view reads it on its next
    // update. A new stack (LayerView::layersClear) and a file of no layers drop it.
    const std::optional<CanvasSize>& canvas() const { return canvas_; }
    void setCanvas(std::optional<CanvasSize> canvas) { canvas_ = canvas; }
    LayersExtent layersExtent() const;
    // What a flattened picture and a saved file span, from picture (0, 0): the canvas, else the
    // layers' extent.
    LayersExtent flattenedExtent() const;
    // Brings every buffer and alpha plane to the size: old pixels stay at the top-left, the added
    // area shows the background and is fully transparent. One Picture change per layer resized.
    void resizeAll(std::int32_t width, std::int32_t height, Color background);

  private:
    void raise(StackChange change) const;
    void moveEntry(std::int32_t from, std::int32_t to);
    void placeMaskAboveOwner(const Layer* mask, const Layer* owner);
    void keepForeignPairTogether(const Layer* moved, bool withOwnMask, std::int32_t from);
    void selectFrom(std::int32_t index);
    // Layers leaving the stack: set aside while kept, else destroyed.
    void retire(std::vector<Entry>::iterator first, std::vector<Entry>::iterator last);
    void retire(Entry layer);

    std::vector<Entry> layers_;
    std::int32_t current_ = -1;
    std::optional<CanvasSize> canvas_;
    StackObserver observer_;
    bool keepRemoved_ = false;
    std::vector<Entry> removed_;
};

} // namespace quill
