#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

// Receivers of the tests listen in a folder of their own, never in the user's.
int main(int argc, char** argv) {
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    qunsetenv("TABULON_DIALOG_ANSWERS");
    qunsetenv("TABULON_DIALOG_LOG");
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
