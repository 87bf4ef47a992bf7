#pragma once

#include "compose/Render.h"
#include "view/LayerView.h"
#include "view/TargetRows.h"

#include <optional>

namespace quill {

// What one composition draws into and how far it has got.
struct LayerView::PaintPass {
    TargetRows rows;
    // The update rectangle as the renderer takes it (right and bottom included), if any.
    std::optional<RenderRect> renderRect;
    // The part of the target drawn (right and bottom excluded).
    IntRect clip;
    bool withBackground = false;
    bool withFrames = false;
    bool firstLayer = true;
    // The background was filled with one colour in this pass.
    bool backgroundPainted = false;
};

} // namespace quill
