#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

// The shell's tests run without a display, and never read or write the user's settings folder.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("TABULON_DIALOG_ANSWERS");
    qunsetenv("TABULON_DIALOG_LOG");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // Windows of the tests listen for other programs in a folder of their own, not the user's.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
