#include "app/LayerViewPictureHost.h"

#include "view/LayerView.h"

namespace quill {

Bitmap& LayerViewPictureHost::currentPicture()
{
    return view_.getWorkBitmap();
}

const void* LayerViewPictureHost::currentPictureOwner() const
{
    return &view_.stack().currentLayer();
}

Bitmap* LayerViewPictureHost::pictureOf(const void* owner)
{
    const std::int32_t index = view_.stack().indexOf(static_cast<const Layer*>(owner));
    return index < 0 ? nullptr : &view_.stack().at(index).getBitmap();
}

void LayerViewPictureHost::pictureChanged()
{
    view_.notifyBitmapChanged();
    view_.update();
}

} // namespace quill
