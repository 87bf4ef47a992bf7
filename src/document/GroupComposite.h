#pragma once

#include "layers/Layer.h"

#include <memory>
#include <span>

namespace quill {

// Layers composed on their own, bottom first, onto a transparent picture spanning them all, as
// other programs compose an isolated group: where nothing lies below yet a layer is its own
// colour whatever its operation, elsewhere its operation's result, each with min(alpha,
// transparency) as its coverage (source over, colour and coverage together). Hidden layers are
// left out; layers are taken at their buffer's size at their origin. The result is a layer at the
// layers' top-left corner holding a 24-bit picture with an alpha plane (a 1 x 1 empty picture
// when no layer is shown); its other settings are the defaults. Layers not 24-bit are converted.
std::unique_ptr<Layer> composeIsolated(std::span<Layer* const> layers);

} // namespace quill
