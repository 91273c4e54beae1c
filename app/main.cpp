#include <cstdio>
#include <cstring>

#include <QApplication>

#include "app/mainform.h"

namespace {

const char kUsage[] =
    "Usage: tabulon [file | SAFEMODE]\n"
    "\n"
    "Starts the Tabulon spreadsheet window.\n"
    "  file       the document to open instead of the last one\n"
    "  SAFEMODE   (any letter case) do not reopen the last file, and keep formulas\n"
    "             from reading other sheets\n"
    "\n"
    "Environment:\n"
    "  TABULON_DIALOG_ANSWERS  a file of answers for the program's dialogs, one a line\n"
    "                          ([Kind:] OK|Cancel|Yes|No|None [value]); no dialog waits for a person\n"
    "  TABULON_DIALOG_LOG      a file to which every dialog shown is appended\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered before any window system is needed, so that it works on a machine without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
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
