#include "app/MainWindow.h"

// "Help" menu. Inert until the about box and the links are attached.
namespace quill {

void MainWindow::emailUsClick() {}
void MainWindow::webPageClick() {}
void MainWindow::aboutClick() {}

} // namespace quill
