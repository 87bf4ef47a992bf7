#include "app/MainWindow.h"

// "&File" and "&Edit" commands other than "&Exit". Inert until the
// layer view and the picture I/O are attached: each is connected to its menu item and does nothing yet.
namespace quill {

void MainWindow::openClick() {}
void MainWindow::saveClick() {}
void MainWindow::loadAllLayersClick() {}
void MainWindow::saveAllLayersClick() {}
void MainWindow::saveMergedLayersClick() {}
void MainWindow::copyClick() {}
void MainWindow::pasteClick() {}

} // namespace quill
