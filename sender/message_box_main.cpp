// tabsend_box caption text [why]: the message box of tabsend, started by it only when it has
// something to report, so that tabsend itself never loads the widget libraries.
#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return 2;
    // The texts are not the toolkit's options.
    int toolkitArgc = 1;
    QApplication app(toolkitArgc, argv);
    QMessageBox box(QMessageBox::NoIcon, QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                    QMessageBox::Ok);
    if (argc == 4) box.setInformativeText(QString::fromLocal8Bit(argv[3]));
    box.exec();
    return 0;
}
