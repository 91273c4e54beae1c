#include <QApplication>

#include "app/mainform.h"

// The window program: loaded by the tabulon executable when it is not converting.
extern "C" __attribute__((visibility("default"))) int tabulon_window_main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tabulon"));
    QCoreApplication::setOrganizationName(QStringLiteral("KestrandSoftware"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TABULON_VERSION));
    tabulon::StartOptions options;
    options.arguments = QCoreApplication::arguments().mid(1);
    tabulon::TForm1 form(options);
    form.show();
    return QApplication::exec();
}
