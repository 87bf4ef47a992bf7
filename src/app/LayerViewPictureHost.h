#pragma once

#include "processing/PictureHost.h"
#include "processing/UndoSink.h"

#include <functional>
#include <memory>

namespace quill {

class Layer;
class LayerView;

// The layer view as the processing components see it: the current picture is the current
// layer's, a picture's owner is its layer, and a change reaches the stack as a Picture change of
// the current layer (which the window follows) and repaints the view. The picture as it was
// before an operation goes straight to the window (`keepBefore`), which makes it part of the
// operation's step in its own history.
class LayerViewPictureHost : public PictureHost, public UndoSink {
  public:
    using BeforeReceiver = std::function<void(Layer& layer, std::unique_ptr<Bitmap> before)>;

    LayerViewPictureHost(LayerView& view, QWidget* window, BeforeReceiver receiver)
        : view_(view), window_(window), receiver_(std::move(receiver))
    {
    }

    Bitmap& currentPicture() override;
    const void* currentPictureOwner() const override;
    Bitmap* pictureOf(const void* owner) override;
    void pictureChanged() override;
    QWidget* dialogParent() const override { return window_; }
    UndoSink* undoSink() override { return this; }
    // Large pictures are worked on in the background, behind the window's progress dialog.
    void runWork(const QString& label, std::int64_t bytes, std::function<void()> work) override;

    // A copy of a layer that has left the stack meanwhile is dropped.
    void keepBefore(std::unique_ptr<Bitmap> before, const void* owner) override;

  private:
    Layer* layerOf(const void* owner);

    LayerView& view_;
    QWidget* window_;
    BeforeReceiver receiver_;
};

} // namespace quill
