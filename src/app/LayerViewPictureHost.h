#pragma once

#include "processing/PictureHost.h"

namespace quill {

class LayerView;

// The layer view as the processing components see it: the current picture is the current
// layer's, a picture's owner is its layer, and a change reaches the stack as a Picture change of
// the current layer (which the window follows) and repaints the view.
class LayerViewPictureHost : public PictureHost {
  public:
    LayerViewPictureHost(LayerView& view, QWidget* window) : view_(view), window_(window) {}

    Bitmap& currentPicture() override;
    const void* currentPictureOwner() const override;
    Bitmap* pictureOf(const void* owner) override;
    void pictureChanged() override;
    QWidget* dialogParent() const override { return window_; }

  private:
    LayerView& view_;
    QWidget* window_;
};

} // namespace quill
