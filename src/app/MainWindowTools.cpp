#include "app/MainWindow.h"

#include "platform/Adjustment.h"
#include "platform/UndoHistory.h"

// "&Tools" commands other than "Add Text Layer", and the layer panel's "Rotate". None of them
// refreshes the panel or the thumbnail list: the view shows the changed picture at once.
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
    processor->removeNoise(2, false);
}

void MainWindow::colorAdjustClick()
{
    attachProcessors();
    processor->showPreviews(colorAdjustPages, true, -1, -1, -1, -1);
}

void MainWindow::effectsClick()
{
    attachProcessors();
    processor->showPreviews(effectsPages, true, -1, -1, -1, -1);
}

void MainWindow::negativeImageClick()
{
    attachProcessors();
    processor->negative();
}

void MainWindow::buttonRotClick()
{
    // The rotation turns the alpha plane along, so the layer gets one (opaque) first.
    layerView().getAlphaChannel();
    attachProcessors();
    viewProcessor_->setPreviewOptions(previewOptionBit(PreviewOption::LockPreview));
    viewProcessor_->showPreviews(previewPageBit(PreviewPage::Rotate), true, -1, -1, -1, -1);
}

} // namespace quill
