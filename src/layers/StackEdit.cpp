/*
 * Records one change to a layer stack so that it can be undone and redone. The constructor
 * snapshots the stack's layer pointers, current index, canvas and each layer's settings.
 * keepPicture collects pictures before they change, and finish compares the stack afterwards with
 * that snapshot, keeping only the records that still differ. exchange then swaps every recorded
 * value with the live one, so successive calls alternate between the two states. absorb merges
 * settings-only edits, and bytes estimates what the records hold.
 */
#include "layers/StackEdit.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace quill {

namespace {

// Borrows the stack's layers as addresses in stack order; the stack keeps the entries, and every
// comparison in this file identifies a layer by its address.
std::vector<Layer*> layersOf(const LayerStack& stack)
{
    std::vector<Layer*> layers;
    layers.reserve(stack.size());
    for (const auto& entry : stack)
        layers.push_back(entry.get());
    return layers;
}

bool holds(const std::vector<Layer*>& layers, const Layer* layer)
{
    return std::find(layers.begin(), layers.end(), layer) != layers.end();
}

// A new bitmap that carries the picture's minimum file size and location as well as what assign
// copies, so the kept picture can stand in for the layer's buffer later.
std::unique_ptr<Bitmap> copyOf(const Bitmap& picture)
{
    auto copy = std::make_unique<Bitmap>();
    copy->setMinFileSize(picture.getMinFileSize());
    copy->setLocation(picture.getLocation());
    copy->assign(picture);
    return copy;
}

// Compares pixel content only: dimensions and format first, then each row up to its last used bit.
bool sameRows(const Bitmap& a, const Bitmap& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight() ||
        a.getPixelFormat() != b.getPixelFormat())
        return false;
    // Whole bytes, then the used bits of a last partial byte (bits run from the high end); the
    // row padding holds nothing.
    const std::int64_t bits = std::int64_t(a.getWidth()) * bitsPerPixel(a.getPixelFormat());
    const auto wholeBytes = std::size_t(bits / 8);
    const int restBits = int(bits % 8);
    // Example: a 5-pixel row at 1 bit per pixel gives bits 5, wholeBytes 0, restBits 5 and mask
    // 0xF8, so only the top five bits of byte 0 are compared.
    const auto restMask = std::uint8_t(0xFF << (8 - restBits));
    // Rows are fetched one by one through getScanLine rather than compared as one block, because
    // the padding between rows may differ.
    for (int y = 0; y < a.getHeight(); ++y) {
        const std::uint8_t* rowA = a.getScanLine(y);
        const std::uint8_t* rowB = b.getScanLine(y);
        if (std::memcmp(rowA, rowB, wholeBytes) != 0)
            return false;
        if (restBits != 0 && ((rowA[wholeBytes] ^ rowB[wholeBytes]) & restMask) != 0)
            return false;
    }
    return true;
}

} // namespace

// Example: row length 12, height 10 and no palette give 120 bytes, plus the alpha plane's rows
// when there is one.
std::int64_t pictureBytes(const Bitmap& picture)
{
    std::int64_t bytes = std::int64_t(picture.getRowLen()) * picture.getHeight() +
                         std::int64_t(picture.getPaletteLen()) * std::int64_t(sizeof(Rgb));
    if (const Bitmap* alpha = picture.getAlphaChannelIfAny())
        bytes += std::int64_t(alpha->getRowLen()) * alpha->getHeight();
    return bytes;
}

// Pixels and alpha rows are checked with sameRows, the palette entry by entry. An alpha plane on
// one side only counts as a difference.
bool samePicture(const Bitmap& a, const Bitmap& b)
{
    if (!sameRows(a, b) || a.getPaletteLen() != b.getPaletteLen() ||
        a.getDisplaySettings() != b.getDisplaySettings())
        return false;
    for (int i = 0; i < a.getPaletteLen(); ++i)
        if (a.getPalette(i) != b.getPalette(i))
            return false;
    const Bitmap* alphaA = a.getAlphaChannelIfAny();
    const Bitmap* alphaB = b.getAlphaChannelIfAny();
    return bool(alphaA) == bool(alphaB) && (!alphaA || sameRows(*alphaA, *alphaB));
}

// startSettings_ runs parallel to order_, index by index; finish pairs them up by position.
StackEdit::StackEdit(const LayerStack& stack)
    : order_(layersOf(stack)), current_(stack.current()), canvas_(stack.canvas())
{
    startSettings_.reserve(order_.size());
    for (const Layer* layer : order_)
        startSettings_.push_back(settingsOf(*layer));
}

StackEdit::~StackEdit() = default;
StackEdit::StackEdit(StackEdit&&) noexcept = default;
StackEdit& StackEdit::operator=(StackEdit&&) noexcept = default;

bool StackEdit::wasInStack(const Layer& layer) const
{
    return holds(order_, &layer);
}

// Only the first call for a layer is kept, so the record holds the picture from before the
// command's first change to it.
void StackEdit::keepPicture(Layer& layer)
{
    if (!wasInStack(layer))
        return;
    for (const PictureRecord& record : pictures_)
        if (record.layer == &layer)
            return;
    pictures_.push_back({&layer, copyOf(layer.getBitmap())});
}

// On an early return, `before` is destroyed with the call, so a null, duplicate or foreign picture
// is simply discarded.
void StackEdit::keepPicture(Layer& layer, std::unique_ptr<Bitmap> before)
{
    if (!before || !wasInStack(layer))
        return;
    for (const PictureRecord& record : pictures_)
        if (record.layer == &layer)
            return;
    pictures_.push_back({&layer, std::move(before)});
}

// Must be called once, after the command; the settings comparison depends on startSettings_, which
// it then clears.
bool StackEdit::finish(const LayerStack& stack, std::vector<LayerStack::Entry> removed)
{
    const std::vector<Layer*> now = layersOf(stack);
    // Layers made and removed within the command go with `removed`; the stack's former ones stay.
    for (auto& entry : removed)
        if (wasInStack(*entry))
            spare_.push_back(std::move(entry));
    // Every layer in the starting order must now be either in the stack or in spare_; otherwise
    // exchange would have nothing to put back.
    for (const Layer* layer : order_) {
        const bool kept = std::any_of(spare_.begin(), spare_.end(), [layer](const auto& e) { return e.get() == layer; });
        if (!kept && !holds(now, layer))
            throw std::logic_error("A layer left the stack without being kept for undo");
    }
    // A settings record is made only for layers whose settings differ; the start value is moved
    // in, so the record holds the other state.
    for (std::size_t i = 0; i < order_.size(); ++i)
        if (settingsOf(*order_[i]) != startSettings_[i])
            settings_.push_back({order_[i], std::move(startSettings_[i])});
    startSettings_.clear();
    // A kept picture equal to the current one has nothing to swap and is dropped.
    std::erase_if(pictures_, [](const PictureRecord& r) { return samePicture(*r.other, r.layer->getBitmap()); });
    // Comparing the pointer sequences catches added, removed and reordered layers alike.
    orderChanged_ = order_ != now;
    canvasChanged_ = canvas_ != stack.canvas();
    // current_ is not part of isEmpty, so a change of the current layer alone yields false.
    return !isEmpty();
}

void StackEdit::exchange(LayerStack& stack)
{
    // The live state is read before anything is restored; it becomes what the next call brings
    // back.
    std::vector<Layer*> live = layersOf(stack);
    const std::int32_t liveCurrent = stack.current();
    // Before the order's change is raised, so that whoever hears of it sees the canvas too.
    const std::optional<CanvasSize> liveCanvas = stack.canvas();
    stack.setCanvas(canvas_);
    canvas_ = liveCanvas;
    stack.restoreOrder(order_, spare_, current_);
    // From here on, order_ and current_ hold the state the next exchange restores.
    order_ = std::move(live);
    current_ = liveCurrent;
    // For each record, the live settings are read, the recorded ones applied, and the live ones
    // stored in the record.
    for (SettingsRecord& record : settings_) {
        LayerSettings now = settingsOf(*record.layer);
        applySettings(*record.layer, record.other);
        record.other = std::move(now);
    }
    // The layer takes the recorded buffer, and the buffer it hands back becomes the record; no
    // pixels are copied.
    for (PictureRecord& record : pictures_)
        record.other = record.layer->replaceBitmap(std::move(record.other));
    // The order's change was raised by restoreOrder; settings and pictures swap in place.
    for (const SettingsRecord& record : settings_)
        stack.layerChanged(stack.indexOf(record.layer), StackChange::Kind::Properties);
    // Index lookups run after restoreOrder, so they match the order just put in place.
    for (const PictureRecord& record : pictures_)
        stack.layerChanged(stack.indexOf(record.layer), StackChange::Kind::Picture);
}

// Merges only edits that touched settings alone, since settings records can be combined layer by
// layer.
bool StackEdit::absorb(StackEdit& later)
{
    const auto settingsAlone = [](const StackEdit& edit) {
        return !edit.orderChanged_ && !edit.canvasChanged_ && edit.pictures_.empty();
    };
    if (!settingsAlone(*this) || !settingsAlone(later))
        return false;
    // Where both edits touched a layer, this edit's record is the older one and is kept; the later
    // record for it is dropped.
    for (SettingsRecord& record : later.settings_) {
        const bool known = std::any_of(settings_.begin(), settings_.end(),
                                       [&](const SettingsRecord& mine) { return mine.layer == record.layer; });
        if (!known)
            settings_.push_back(std::move(record));
    }
    later.settings_.clear();
    // After merging, a layer may be back where it started, e.g. opacity 50 to 80 and then back to
    // 50; such records are removed.
    dropSettledSettings();
    return true;
}

// Records whose layer is back at the recorded settings have nothing left to take back.
void StackEdit::dropSettledSettings()
{
    std::erase_if(settings_, [](const SettingsRecord& r) { return settingsOf(*r.layer) == r.other; });
}

bool StackEdit::isEmpty() const
{
    return !orderChanged_ && !canvasChanged_ && settings_.empty() && pictures_.empty();
}

std::int64_t StackEdit::bytes() const
{
    // An estimate: the object, the order's pointer array, each settings record, each kept picture
    // with its bitmap object, and each kept layer.
    std::int64_t bytes = std::int64_t(sizeof(StackEdit)) + std::int64_t(order_.capacity() * sizeof(Layer*));
    for (const SettingsRecord& record : settings_)
        bytes += settingsBytes(record.other);
    for (const PictureRecord& record : pictures_)
        bytes += std::int64_t(sizeof(Bitmap)) + pictureBytes(*record.other);
    // A kept layer: its settings as a record of them counts them, plus the rest of the layer.
    for (const auto& layer : spare_)
        bytes += std::int64_t(sizeof(Layer) - sizeof(LayerSettings)) + settingsBytes(*layer) +
                 std::int64_t(sizeof(Bitmap)) + pictureBytes(layer->getBitmap());
    return bytes;
}

} // namespace quill
