/*
 * Runs outside programs under time limits, reads and writes whole files, hashes bytes and splits a
 * BIFF stream into records for interoperability tests. Every program run goes through runTool,
 * which merges standard output and standard error into one buffer. The Python and LibreOffice
 * helpers only fix the program, arguments and limit.
 */
#include "interop_support.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QFile>
#include <QProcess>

#include "fileformats/byte_order.h"

namespace tabulon::test {

ToolRun runTool(const QString& program, const QStringList& arguments, int timeoutSeconds,
                const QString& workingDirectory) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    ToolRun run;
    // If the program does not start within 30 seconds, the result keeps ToolRun's defaults:
    // finished false and exitCode -1.
    if (!process.waitForStarted(30000)) {
        run.output = "could not start " + program.toUtf8();
        return run;
    }
    // On timeout the process is killed and given 5 seconds to end. What it printed is kept with a
    // marker, and finished stays false.
    if (!process.waitForFinished(timeoutSeconds * 1000)) {
        process.kill();
        process.waitForFinished(5000);
        run.output = process.readAll() + "\n(timed out)";
        return run;
    }
    // A crashed program counts as not finished, though its exit code is still recorded.
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.output = process.readAll();
    return run;
}

ToolRun runPythonTool(const QString& script, const QStringList& arguments) {
    // The script path is the TABULON_TEST_TOOLS directory joined with the script name, and the
    // default 120-second limit applies.
    return runTool(QStringLiteral("/usr/bin/python3"),
                   QStringList{QStringLiteral(TABULON_TEST_TOOLS "/") + script} + arguments);
}

ToolRun convertWithLibreOffice(const QString& file, const QString& filter, const QString& outDirectory,
                               const QString& profileDirectory) {
    // Each run uses the user profile under profileDirectory, and a conversion gets 180 seconds.
    return runTool(QStringLiteral("soffice"),
                   {QStringLiteral("-env:UserInstallation=file://") + profileDirectory, QStringLiteral("--headless"),
                    QStringLiteral("--norestore"), QStringLiteral("--convert-to"), filter, QStringLiteral("--outdir"),
                    outDirectory, file},
                   180);
}

bool pythonHas(const char* modules) {
    // The modules go into one import statement, so a list such as "xlrd, xlwt" succeeds only when
    // every module imports.
    const ToolRun run =
        runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import %1").arg(modules)});
    return run.finished && run.exitCode == 0;
}

QJsonObject xlrdDump(const QString& file) {
    const ToolRun run = runPythonTool(QStringLiteral("xlrd_dump.py"), {file});
    // The output is parsed even after a failed run; output that is not a JSON object yields an
    // empty object.
    EXPECT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
    return QJsonDocument::fromJson(run.output).object();
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, just like an empty file.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed open writes nothing and reports nothing.
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QList<BiffRecord> biffRecords(const QByteArray& stream) {
    QList<BiffRecord> records;
    qsizetype pos = 0;
    // Each record is a 2-byte id and a 2-byte length, both little-endian, followed by length bytes
    // of body. The loop stops at a zero id with zero length, at a record that runs past the end,
    // or when fewer than 4 bytes remain.
    while (pos + 4 <= stream.size()) {
        const quint16 id = le::u16(stream.constData() + pos);
        const quint16 length = le::u16(stream.constData() + pos + 2);
        if (id == 0 && length == 0) break;  // padding after the last record
        if (pos + 4 + length > stream.size()) break;
        records.append({id, stream.mid(pos + 4, length)});
        pos += 4 + length;
    }
    return records;
}

}  // namespace tabulon::test
