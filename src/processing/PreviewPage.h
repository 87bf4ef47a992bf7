#pragma once

#include <cstdint>

namespace quill {

// The pages of the processing component's preview dialog. All stands for every page.
enum class PreviewPage : std::uint8_t {
    All,
    Contrast,
    Hsv,
    Hsl,
    Rgb,
    UserFilter,
    Equalize,
    BumpMap,
    Lens,
    Wave,
    Morph,
    Rotate,
    Fft,
    Gamma,
    Sharpen,
};
inline constexpr int previewPageCount = 15;

// A set of pages: bit n for the page of value n.
using PreviewPageSet = std::uint32_t;

constexpr PreviewPageSet previewPageBit(PreviewPage page)
{
    return PreviewPageSet(1u) << unsigned(page);
}

constexpr bool holdsPreviewPage(PreviewPageSet set, PreviewPage page)
{
    return (set & (previewPageBit(page) | previewPageBit(PreviewPage::All))) != 0;
}

// Options of the preview dialog. LockPreview shows the result at the scale of the source, so that
// a change of the picture's size (a rotation growing the canvas) shows as such; without it the
// result is fitted to its pane.
enum class PreviewOption : std::uint8_t { LockPreview };

using PreviewOptionSet = std::uint32_t;

constexpr PreviewOptionSet previewOptionBit(PreviewOption option)
{
    return PreviewOptionSet(1u) << unsigned(option);
}

constexpr bool holdsPreviewOption(PreviewOptionSet set, PreviewOption option)
{
    return (set & previewOptionBit(option)) != 0;
}

} // namespace quill
