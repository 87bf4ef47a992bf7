#include "app/MainWindow.h"

// "&Tools" commands other than "Add Text Layer", and the layer panel's "Rotate". Inert until the
// processing component is attached.
namespace quill {

void MainWindow::removeNoiseClick() {}
void MainWindow::colorAdjustClick() {}
void MainWindow::effectsClick() {}
void MainWindow::negativeImageClick() {}
void MainWindow::buttonRotClick() {}

} // namespace quill
