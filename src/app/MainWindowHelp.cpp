#include "app/MainWindow.h"

#include "app/AboutDialog.h"
#include "app/Links.h"

// "Help" menu: the support mail, the product page and the about box.
namespace quill {

void MainWindow::emailUsClick()
{
    openLink(feedbackMailLink(m_versionString));
}

void MainWindow::webPageClick()
{
    openLink(webPageLink(m_versionString));
}

void MainWindow::aboutClick()
{
    AboutDialog aboutDialog(m_versionString, this);
    aboutDialog.exec();
}

} // namespace quill
