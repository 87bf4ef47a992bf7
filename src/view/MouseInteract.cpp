#include "view/LayerView.h"

namespace quill {

void LayerView::setMouseInteract(InteractionSet value)
{
    if (value == mouseInteract_)
        return;
    mouseInteract_ = value;
    // Frames and grips of the current layer depend on the items.
    update();
}

} // namespace quill
