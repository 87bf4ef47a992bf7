#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// GoogleTest entry point shared by every engine test program. A QApplication exists for the
// platform-bitmap canvas and fonts; settings go to a throw-away config folder, never the user's.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir configDir;
    qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
