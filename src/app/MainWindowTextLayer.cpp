#include "app/MainWindow.h"

// "Add Text Layer". Inert until the text layer dialog and text objects are attached.
namespace quill {

void MainWindow::addTextLayerClick() {}

} // namespace quill
