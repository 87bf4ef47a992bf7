#include "app/MainWindow.h"

#include "processing/Adjustment.h"
#include "processing/UndoHistory.h"

// "&Tools" commands other than "Add Text Layer", and the layer panel's "Rotate". None of them
// refreshes the panel or the thumbnail list: the view shows the changed picture at once. Each is
// one step of the history (pictureCommand), which takes over the processor's copy of the picture
// as it was.
namespace quill {

namespace {

constexpr PreviewPageSet colorAdjustPages =
    previewPageBit(PreviewPage::Contrast) | previewPageBit(PreviewPage::Hsv) | previewPageBit(PreviewPage::Hsl) |
    previewPageBit(PreviewPage::Rgb) | previewPageBit(PreviewPage::Equalize) | previewPageBit(PreviewPage::Fft) |
    previewPageBit(PreviewPage::Gamma) | previewPageBit(PreviewPage::Sharpen);

constexpr PreviewPageSet effectsPages = previewPageBit(PreviewPage::UserFilter) | previewPageBit(PreviewPage::BumpMap) |
                                        previewPageBit(PreviewPage::Lens) | previewPageBit(PreviewPage::Wave) |
                                        previewPageBit(PreviewPage::Morph) | previewPageBit(PreviewPage::Rotate);

} // namespace

void MainWindow::attachProcessors()
{
    if (processor)
        return;
    pictureHost_ = std::make_unique<LayerViewPictureHost>(layerView(), this);
    const auto history = std::make_shared<UndoHistory>();
    processor = std::make_unique<PictureProcessor>(*pictureHost_, history);
    viewProcessor_ = std::make_unique<PictureProcessor>(*pictureHost_, history);
}

void MainWindow::removeNoiseClick()
{
    attachProcessors();
    processCurrentLayer(*processor, [this] { processor->removeNoise(2, false); });
}

void MainWindow::colorAdjustClick()
{
    attachProcessors();
    processCurrentLayer(*processor, [this] { processor->showPreviews(colorAdjustPages, true, -1, -1, -1, -1); });
}

void MainWindow::effectsClick()
{
    attachProcessors();
    processCurrentLayer(*processor, [this] { processor->showPreviews(effectsPages, true, -1, -1, -1, -1); });
}

void MainWindow::negativeImageClick()
{
    attachProcessors();
    processCurrentLayer(*processor, [this] { processor->negative(); });
}

void MainWindow::buttonRotClick()
{
    attachProcessors();
    processCurrentLayer(*viewProcessor_, [this] {
        // The rotation turns the alpha plane along, so the layer gets one (opaque) first.
        layerView().getWorkBitmap().getAlphaChannel();
        viewProcessor_->setPreviewOptions(previewOptionBit(PreviewOption::LockPreview));
        viewProcessor_->showPreviews(previewPageBit(PreviewPage::Rotate), true, -1, -1, -1, -1);
    });
}

} // namespace quill
