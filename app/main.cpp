/*
 * Chooses one of three paths from the command line: --help or -h prints the usage text, --convert
 * runs a file conversion without a window under a QCoreApplication, and anything else starts the
 * spreadsheet window from a separately loaded module. main scans the arguments in order and acts
 * on the first of --help, -h or --convert it meets, so a --help written before --convert wins.
 * Conversion gathers its options into ConvertOptions and passes both file names to ConvertFile,
 * then reports notes and errors on standard error. The window path first checks that some display
 * is configured, then finds the module beside the executable and calls its entry point with the
 * arguments unchanged.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocale>

#include "fileformats/converter.h"
#include "fileformats/format_error.h"

namespace {

// Printed to standard output only for --help or -h. A conversion with the wrong arguments prints
// just the one --convert line, to standard error.
const char kUsage[] =
    "Usage: tabulon [file | SAFEMODE]\n"
    "       tabulon --convert IN OUT [--values | --display] [--delimiter C] [--sheet N|NAME] [--force]\n"
    "\n"
    "Starts the Tabulon spreadsheet window.\n"
    "  file       the document to open instead of the last one\n"
    "  SAFEMODE   (any letter case) do not reopen the last file, and keep formulas\n"
    "             from reading other sheets\n"
    "\n"
    "Converts a file without a window: reads IN by its extension (.XLS, .TBBIN, .CSV,\n"
    ".XML), recalculates, and writes OUT by its extension (.XLS, .TBBIN, .CSV, .TXT).\n"
    "An .XLS output gets every sheet; the others get one sheet.\n"
    "  --values   write each formula cell's computed value instead of its formula\n"
    "             (numbers with \".\" as decimal point, in plain notation from 0.0001 to\n"
    "             below 1e16 and as 1e-05 or 1e+16 beyond, an error as its error value\n"
    "             (#DIV/0!, #VALUE!, #REF!, #NAME?, #NUM!, #N/A, #NULL!), or as #ERR: and\n"
    "             its type where none fits)\n"
    "  --display  write the text each cell shows\n"
    "  --delimiter C\n"
    "             the field separator of CSV input and output: one character, or the word\n"
    "             tab (without it the separator of an input is detected, and output uses \",\")\n"
    "  --sheet N|NAME\n"
    "             the sheet written to a one-sheet OUT: its number from 1 or its name\n"
    "             (without it, the sheet the input opens on)\n"
    "  OUT with %n or %s\n"
    "             one file per sheet: %n is the sheet's number from 1, %s its name\n"
    "             (\"/\" written as \"_\"), e.g. 'out_%n.csv'\n"
    "  --force    write OUT even when it is IN itself (under any name); without it that is\n"
    "             refused, as it would replace the only copy. An OUT that is a folder, FIFO\n"
    "             or device is always refused.\n"
    "Errors go to standard error, with exit code 1 (2 for wrong arguments).\n"
    "\n"
    "Environment:\n"
    "  TABULON_DIALOG_ANSWERS  a file of answers for the program's dialogs, one a line\n"
    "                          ([Kind:] OK|Cancel|Yes|No|None [value]); no dialog waits for a person\n"
    "  TABULON_DIALOG_LOG      a file to which every dialog shown is appended\n";

// The character named by --delimiter: one character, or "tab"; a null QChar for anything else.
QChar delimiterOf(const QString& word) {
    // The word tab matches in any letter case, so Tab or TAB also give a tab character.
    if (word.compare(QStringLiteral("tab"), Qt::CaseInsensitive) == 0) return u'\t';
    // Empty and longer words are refused, and so are a double quote and the line-break characters,
    // since those would clash with CSV quoting and record ends. The null QChar tells the caller to
    // fail, while any other single character, such as ';', is returned as it is.
    if (word.size() != 1 || word[0] == u'"' || word[0] == u'\r' || word[0] == u'\n') return QChar();
    return word[0];
}

// tabulon --convert IN OUT [--values | --display] [--delimiter C] [--sheet N|NAME] [--force]
int convert(int argc, char** argv) {
    // Only QtCore is set up here, and the arguments are read back through QCoreApplication so that
    // they arrive as QStrings.
    QCoreApplication app(argc, argv);
    // mid(1) drops the program name. The --convert word itself stays in the list and is skipped in
    // the loop wherever it stands.
    const QStringList args = QCoreApplication::arguments().mid(1);
    QStringList files;
    tabulon::ConvertOptions options;
    // The converter starts from the system locale's number settings.
    options.Locale = tabulon::LocaleSettings::fromQLocale(QLocale::system());
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QStringLiteral("--convert")) continue;
        if (arg == QStringLiteral("--delimiter")) {
            // The value is taken with ++i. A --delimiter at the very end of the list yields a null
            // QChar and so the same error as a bad value.
            options.Delimiter = i + 1 < args.size() ? delimiterOf(args[++i]) : QChar();
            if (options.Delimiter.isNull()) {
                std::fputs("tabulon: --delimiter takes one character (not a quote or line break) or the word tab\n",
                           stderr);
                return 2;
            }
        } else if (arg == QStringLiteral("--sheet")) {
            // Only a missing or empty next argument is refused; a next argument that starts with
            // -- is still taken as the sheet name.
            if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
                std::fputs("tabulon: --sheet takes a sheet number from 1 or a sheet name\n", stderr);
                return 2;
            }
            options.Sheet = args[++i];
        } else if (arg == QStringLiteral("--values")) options.Mode = tabulon::ConvertMode::Values;
        else if (arg == QStringLiteral("--display")) options.Mode = tabulon::ConvertMode::Display;
        else if (arg == QStringLiteral("--force")) options.Force = true;
        else if (arg.startsWith(QStringLiteral("--"))) {
            std::fprintf(stderr, "tabulon: unknown option %s\n", qPrintable(arg));
            return 2;
        } else files << arg;
    }
    // Exactly two plain words are needed, IN then OUT; one or three of them give exit code 2 like
    // any other argument error.
    if (files.size() != 2) {
        std::fputs("Usage: tabulon --convert IN OUT [--values | --display] [--delimiter C] [--sheet N|NAME] [--force]\n",
                   stderr);
        return 2;
    }
    try {
        // ConvertFile throws on failure. On success the report counts the formulas that could not
        // be written as formulas and lists notes from reading the input.
        const tabulon::ConvertReport report = tabulon::ConvertFile(files[0], files[1], options);
        // Written, but not as they were: the user is told how many.
        const auto tell = [](int count, const char* what) {
            // A count of 0 prints nothing, 1 prints the singular line, and e.g. 3 prints the
            // plural line with the number.
            if (count == 1) std::fprintf(stderr, "tabulon: 1 formula could not be written as a formula: %s\n", what);
            if (count > 1) std::fprintf(stderr, "tabulon: %d formulas could not be written as formulas: %s\n", count, what);
        };
        tell(report.FormulasAsTexts, "kept as texts beginning with \"//=\", read back as formulas by tabulon");
        tell(report.FormulasAsValues, "written as their values");
        // Notes from reading the input come after the two counts, one line each; none of them
        // changes the exit code 0.
        for (const QString& note : report.ReadNotes) std::fprintf(stderr, "tabulon: %s\n", qPrintable(note));
    } catch (const tabulon::FormatError& e) {
        std::fprintf(stderr, "tabulon: %s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tabulon: %s\n", e.what());
        return 1;
    }
    return 0;
}

// Without a window system Qt would stop with a long message about its plugins.
bool hasDisplay(int argc, char** argv) {
    // Any one of these set to a non-empty value counts as a display. QT_QPA_PLATFORM also covers
    // platforms such as offscreen that need no screen at all.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    for (int i = 1; i < argc; ++i) {
        // A -platform argument picks Qt's platform directly, so it is accepted as well; its value
        // is not checked.
        if (std::strcmp(argv[i], "-platform") == 0) return true;
    }
    return false;
}

// The window lives in a module beside this program, so that converting loads QtCore alone and not
// the widget, print and chart libraries. It is looked for only next to the program's own file.
int runWindow(int argc, char** argv) {
    char self[4096];
    // readlink does not end the text with a null, so one byte is held back and the returned length
    // is used instead.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string module;
    if (length > 0) {
        module.assign(self, std::size_t(length));
        // The path is cut after its last slash, so only the folder with its trailing slash remains
        // for the module name to be appended to.
        module.erase(module.find_last_of('/') + 1);
    }
    module += "libtabulon_window.so";
    // RTLD_NOW resolves every symbol at load time, so a module with unresolved dependencies fails
    // here with dlerror's text rather than later. RTLD_LOCAL keeps its symbols out of the global
    // namespace.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "tabulon: cannot load the window module: %s\n", dlerror());
        return 1;
    }
    using Entry = int (*)(int, char**);
    // The entry point is looked up by its plain C name and is called with main's own signature.
    auto entry = reinterpret_cast<Entry>(dlsym(handle, "tabulon_window_main"));
    if (!entry) {
        std::fprintf(stderr, "tabulon: %s has no window entry point\n", module.c_str());
        return 1;
    }
    // The module's return value becomes the program's exit code.
    return entry(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before any window system is needed, so that it works on a machine without a display.
    for (int i = 1; i < argc; ++i) {
        // Only exact words match, and the loop stops at the first of these three it finds.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--convert") == 0) return convert(argc, argv);
    }
    // Reached only when no --help, -h or --convert was given.
    if (!hasDisplay(argc, argv)) {
        std::fputs("tabulon: no display to show the window on (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are "
                   "unset); start it under xvfb-run, or use --convert\n",
                   stderr);
        return 1;
    }
    return runWindow(argc, argv);
}
