#include "app/MainWindow.h"

#include <QCheckBox>
#include <QSlider>

// Layer panel handlers. Those without a body yet are connected to their controls and do nothing.
namespace quill {

// The view starts empty (a single pixel), with unsynchronised layer sizes, and the mouse only
// moves and resizes layers.
void MainWindow::formActivate()
{
    LayerView& view = layerView();
    view.blank();
    view.setLayersSync(false);
    view.setMouseInteract(interactionBit(Interaction::MoveLayers) |
                          interactionBit(Interaction::ResizeLayers));
}

void MainWindow::thumbnailGridItemSelect(int /*index*/) {}
void MainWindow::buttonAddClick() {}
void MainWindow::buttonInsClick() {}
void MainWindow::buttonDelClick() {}
void MainWindow::buttonMergeClick() {}
void MainWindow::buttonUpClick() {}
void MainWindow::buttonDownClick() {}
void MainWindow::buttonRotClick() {}
void MainWindow::sliderTranspChange() {}
void MainWindow::checkBoxVisibleClick() {}
void MainWindow::checkBoxCropClick() {}
void MainWindow::checkBoxVisBoxClick() {}
void MainWindow::checkBoxLockClick() {}
void MainWindow::comboBoxOperChange() {}
void MainWindow::checkBoxMagnClick() {}
void MainWindow::sliderMagnChange() {}
void MainWindow::comboBoxMagnChange() {}

// The view options: the view repaints itself when a value changes.
void MainWindow::checkBoxShowBoxClick()
{
    layerView().setLayersDrawBox(checkBoxShowBox->isChecked());
}

void MainWindow::sliderZoomChange()
{
    layerView().setZoom(double(sliderZoom->value()));
}

void MainWindow::checkBoxQualClick()
{
    layerView().setZoomFilter(checkBoxQual->isChecked() ? Resampling::Triangle : Resampling::None);
}

void MainWindow::checkBoxAlphaClick()
{
    layerView().setEnableAlphaChannel(checkBoxAlpha->isChecked());
}

void MainWindow::layerViewLayerNotify(int /*layer*/, LayerEvent /*event*/) {}

} // namespace quill
