// The message box of tabsend, loaded by it only when it has something to report.
#include <QApplication>
#include <QMessageBox>

extern "C" __attribute__((visibility("default"))) int tabsend_show_message(const char* caption, const char* text) {
    int argc = 1;
    char name[] = "tabsend";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(caption), QString::fromUtf8(text), QMessageBox::Ok);
    box.exec();
    return 0;
}
