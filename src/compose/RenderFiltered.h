#pragma once

#include "compose/Render.h"
#include "compose/RenderArea.h"

// The filtered path of a layer drawing: a 1-bit or 24-bit source drawn at another size with a
// resampling filter is resampled into a temporary picture of the destination size first, which is
// then drawn 1:1.
namespace quill::render {

// Whether a drawing of `source` over `area` goes through a filter.
bool takesFilteredPath(const Bitmap& source, const RenderParams& params, const ClippedArea& area);

void renderFiltered(Bitmap& source, Bitmap& destination, const RenderParams& params, const ClippedArea& area);

} // namespace quill::render
