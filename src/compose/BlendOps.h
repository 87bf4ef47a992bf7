#pragma once

#include "compose/BlendRow.h"
#include "compose/KernelLevel.h"
#include "pixels/PixelTypes.h"

#include <array>

namespace quill {

// b = op(a, b) for one pixel.
using BlendPixelFn = Rgb (*)(Rgb a, Rgb b) noexcept;

// The three row forms of one operation (BlendRow.h).
struct BlendRowRoutines {
    KernelPair<BlendRowFn> inPlace;
    KernelPair<BlendRowToFn> to;
    BlendRowGatherFn gather = nullptr;
    KernelPair<BlendRowMixFn> mix;
};

// One blend operation: its caption in the Operation list, its row routines and its pixel routine.
struct BlendOpEntry {
    BlendOp op;
    const char* caption;
    BlendRowRoutines rows;
    BlendPixelFn pixel;
};

// Every operation in BlendOp value order; blend, the row functions and the captions all read it.
const std::array<BlendOpEntry, blendOpCount>& blendOpTable() noexcept;

} // namespace quill
