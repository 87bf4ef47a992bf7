#pragma once

#include "app/Application.h"

#include <QTemporaryDir>
#include <QTest>

// Entry point of the Qt Test programs that build the real main window. The settings and the user's
// data (recovery copies) must go to throw-away folders, which have to be chosen before the
// application exists; `prepare` runs once the application does (for example to store settings the
// window reads).
template <typename Test, typename Prepare>
int runWindowTest(int argc, char** argv, Prepare prepare)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir configDir;
    qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8());
    QTemporaryDir dataDir;
    qputenv("XDG_DATA_HOME", dataDir.path().toUtf8());
    quill::Application app(argc, argv);
    prepare();
    Test test;
    return QTest::qExec(&test, argc, argv);
}

template <typename Test>
int runWindowTest(int argc, char** argv)
{
    return runWindowTest<Test>(argc, argv, [] {});
}
