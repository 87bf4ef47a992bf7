#include "app/LayerViewPictureHost.h"

#include "view/LayerView.h"

namespace quill {

Bitmap& LayerViewPictureHost::currentPicture()
{
    return view_.getWorkBitmap();
}

const void* LayerViewPictureHost::currentPictureOwner() const
{
    return &view_.getCurrentLayer();
}

Bitmap* LayerViewPictureHost::pictureOf(const void* owner)
{
    const std::int32_t index = view_.indexOfLayer(static_cast<const Layer*>(owner));
    return index < 0 ? nullptr : &view_.getLayer(index).getBitmap();
}

void LayerViewPictureHost::pictureChanged()
{
    view_.pictureChanged();
}

} // namespace quill
