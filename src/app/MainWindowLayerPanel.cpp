#include "app/MainWindow.h"

// Layer panel handlers. Inert until the layer view is attached: each is connected to its control
// and does nothing yet.
namespace quill {

void MainWindow::formActivate() {}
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
void MainWindow::checkBoxShowBoxClick() {}
void MainWindow::sliderZoomChange() {}
void MainWindow::checkBoxQualClick() {}
void MainWindow::checkBoxAlphaClick() {}
void MainWindow::layerViewLayerNotify(int /*layer*/, LayerEvent /*event*/) {}

} // namespace quill
