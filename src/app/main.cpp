#include "app/Application.h"
#include "app/MainWindow.h"

int main(int argc, char** argv)
{
    quill::Application app(argc, argv);
    try {
        QApplication::setApplicationDisplayName(QStringLiteral("Quillmoor"));
        quill::MainWindow mainWindow;
        mainWindow.showMaximized();
        return QApplication::exec();
    } catch (...) {
        quill::Application::showErrorMessage(quill::Application::currentExceptionMessage());
        return 1;
    }
}
