#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace tabulon::test {

// The outcome of an outside program run by a test.
struct ToolRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray output;  // standard output and standard error
};

// Runs a program with a time limit; it is killed when the limit passes.
ToolRun runTool(const QString& program, const QStringList& arguments, int timeoutSeconds = 120,
                const QString& workingDirectory = QString());
// Debian's python3 (the one that has olefile and xlwt), running a script of tests/fileformats/tools.
ToolRun runPythonTool(const QString& script, const QStringList& arguments);
// LibreOffice headless with a fresh profile under profileDirectory: converts file into outDirectory.
ToolRun convertWithLibreOffice(const QString& file, const QString& filter, const QString& outDirectory,
                               const QString& profileDirectory);

// True when Debian's python3 imports the modules ("xlrd", "xlrd, xlwt").
bool pythonHas(const char* modules);
// What tools/xlrd_dump.py prints for a workbook file, as JSON; a failure of the script fails the test.
QJsonObject xlrdDump(const QString& file);

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);
QString sha256(const QByteArray& bytes);

// A BIFF record of a workbook stream.
struct BiffRecord {
    quint16 id;
    QByteArray body;
};
QList<BiffRecord> biffRecords(const QByteArray& stream);

}  // namespace tabulon::test

// Skips the test when python3 lacks a module it needs.
#define REQUIRE_PYTHON(modules)                                                            \
    do {                                                                                   \
        if (!::tabulon::test::pythonHas(modules)) GTEST_SKIP() << "python3 without " << modules; \
    } while (0)
