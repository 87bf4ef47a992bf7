#include "app/MainWindow.h"

#include "app/AboutDialog.h"
#include "app/Links.h"

// "Help" menu: the support mail, the product page and the about box.
namespace quill {

void MainWindow::emailUsClick()
{
    openLink(feedbackMailLink(versionString_));
}

void MainWindow::webPageClick()
{
    openLink(webPageLink(versionString_));
}

void MainWindow::aboutClick()
{
    AboutDialog aboutDialog(versionString_, this);
    aboutDialog.exec();
}

} // namespace quill
