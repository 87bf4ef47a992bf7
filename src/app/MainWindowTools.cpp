#include "app/MainWindow.h"

#include "pixels/Bitmap.h"
#include "processing/Adjustment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScopeGuard>

// "&Tools" commands other than "Add Text Layer", and the layer panel's "Rotate". The processors
// report a changed picture to the stack (LayerViewPictureHost), which the thumbnail follows. Each is
// one step of the history (pictureCommand); the processor hands the picture as it was to the
// step through the host (keepPictureBefore).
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
    pictureHost_ = std::make_unique<LayerViewPictureHost>(
        layerView(), this, [this](Layer& layer, std::unique_ptr<Bitmap> before) {
            keepPictureBefore(layer, std::move(before));
        });
    processor = std::make_unique<PictureProcessor>(*pictureHost_);
    viewProcessor_ = std::make_unique<PictureProcessor>(*pictureHost_);
}

// Noise removal works on black and white only; a picture of grey or colour loses them for good,
// so the user is asked before (Cancel, the default, leaves it as it is).
void MainWindow::removeNoiseClick()
{
    const Bitmap& picture = layerView().getWorkBitmap();
    if (!picture.isEmpty() && picture.getPixelFormat() != PixelFormat::Gray1) {
        QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(),
                        QStringLiteral("Remove Noise turns the picture into black and white."),
                        QMessageBox::Ok | QMessageBox::Cancel, this);
        box.setObjectName(QStringLiteral("blackAndWhiteBox"));
        box.setInformativeText(QStringLiteral("Its greys and colours are lost. Go on?"));
        box.button(QMessageBox::Ok)->setText(QStringLiteral("Turn black and white"));
        box.setDefaultButton(QMessageBox::Cancel);
        if (box.exec() != QMessageBox::Ok)
            return;
    }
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
    attachProcessors();
    Layer& layer = layerView().stack().currentLayer();
    const bool hadAlpha = layer.getBitmap().getHasAlphaChannel();
    // The rotation turns the alpha plane along, so the layer gets one (opaque) first. The step
    // keeps the picture without it, and a cancelled or failed rotation takes it away again.
    layerView().getWorkBitmap().getAlphaChannel();
    bool rotated = false;
    alphaPlaneAddedTo_ = hadAlpha ? nullptr : &layer;
    const auto done = qScopeGuard([&] {
        alphaPlaneAddedTo_ = nullptr;
        if (!rotated && !hadAlpha && &layerView().stack().currentLayer() == &layer)
            layer.getBitmap().setAlphaChannel(nullptr);
    });
    viewProcessor_->setPreviewOptions(previewOptionBit(PreviewOption::LockPreview));
    rotated = viewProcessor_->showPreviews(previewPageBit(PreviewPage::Rotate), true, -1, -1, -1, -1);
}

} // namespace quill
