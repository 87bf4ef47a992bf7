/*
 * Maps the processing components' opaque picture owners onto layers of the view's stack. Each
 * owner is looked up again on every call, so a layer that has left the stack yields null.
 */
#include "app/LayerViewPictureHost.h"

#include "app/BackgroundTask.h"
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

Layer* LayerViewPictureHost::layerOf(const void* owner)
{
    // The owner is only compared as a pointer; a negative index means no layer in the stack
    // matches it.
    const std::int32_t index = view_.stack().indexOf(static_cast<const Layer*>(owner));
    return index < 0 ? nullptr : &view_.stack().at(index);
}

Bitmap* LayerViewPictureHost::pictureOf(const void* owner)
{
    Layer* layer = layerOf(owner);
    return layer ? &layer->getBitmap() : nullptr;
}

void LayerViewPictureHost::pictureChanged()
{
    view_.pictureChanged();
}

void LayerViewPictureHost::runWork(const QString& label, std::int64_t bytes, std::function<void()> work)
{
    runLongWork(window_, label, bytes, std::move(work));
}

void LayerViewPictureHost::keepBefore(std::unique_ptr<Bitmap> before, const void* owner)
{
    // Without a receiver the copy is dropped.
    if (Layer* layer = layerOf(owner); layer && receiver_)
        receiver_(*layer, std::move(before));
}

} // namespace quill
