#pragma once

#include "layers/LayerSettings.h"
#include "layers/LayerStack.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quill {

// One change to a stack, recorded so that it can be taken back and made again.
//
// Recording starts from the stack as it is (the constructor notes the order, the current layer,
// the canvas and every layer's settings). The command then changes the stack, handing over
// beforehand each picture it is about to change in place (keepPicture); finish() works out what
// changed. From then on the edit holds the other state of whatever the change touched, and
// exchange() swaps that with the stack: the first call takes the change back, the next one makes
// it again. Nothing is copied on the way: layers are told apart by identity, a removed layer is
// kept whole, a picture is kept as the buffer the layer held, and settings are plain values.
class StackEdit {
  public:
    explicit StackEdit(const LayerStack& stack);
    ~StackEdit();
    StackEdit(StackEdit&&) noexcept;
    StackEdit& operator=(StackEdit&&) noexcept;

    // Before a command changes a layer's picture in place: keeps a copy of it. Only the first call
    // for a layer counts; layers the stack did not hold when the recording started are left out.
    void keepPicture(Layer& layer);
    // The same with the picture as it was, handed over by whoever changed the layer.
    void keepPicture(Layer& layer, std::unique_ptr<Bitmap> before);

    // Ends the recording: `stack` as the command left it, `removed` the layers that left it
    // meanwhile (LayerStack::takeRemovedLayers). Kept pictures equal to the layer's picture now are
    // dropped. False when nothing changed but perhaps the current layer. Throws std::logic_error
    // when a layer of the stack is gone without having been handed over.
    bool finish(const LayerStack& stack, std::vector<LayerStack::Entry> removed);

    // Swaps the recorded state with the stack's: takes the change back, or makes it again. The
    // stack raises Replaced, then a Properties or Picture change for each layer swapped in place.
    void exchange(LayerStack& stack);

    // Takes a later edit into this one, so that both are taken back at once. Only edits of settings
    // alone join; false (nothing happens) otherwise.
    bool absorb(StackEdit& later);
    // Nothing is left to take back: the settings came back to where they were.
    bool isEmpty() const;

    // Bytes held: kept layers and pictures whole, settings, the order.
    std::int64_t bytes() const;

  private:
    struct SettingsRecord {
        Layer* layer;
        LayerSettings other;
    };
    struct PictureRecord {
        Layer* layer;
        std::unique_ptr<Bitmap> other;
    };
    bool wasInStack(const Layer& layer) const;
    void dropSettledSettings();

    std::vector<Layer*> order_;
    std::int32_t current_ = -1;
    // While recording: each layer's settings at the start, in the order of order_.
    std::vector<LayerSettings> startSettings_;
    std::vector<LayerStack::Entry> spare_;
    std::vector<SettingsRecord> settings_;
    std::vector<PictureRecord> pictures_;
    bool orderChanged_ = false;
    // The stack's canvas at the start, then the other one.
    std::optional<CanvasSize> canvas_;
    bool canvasChanged_ = false;
};

// Bytes of a picture's rows, its alpha plane's rows and its palette.
std::int64_t pictureBytes(const Bitmap& picture);
// Same shape, format, pixels, palette, display settings and alpha plane.
bool samePicture(const Bitmap& a, const Bitmap& b);

} // namespace quill
