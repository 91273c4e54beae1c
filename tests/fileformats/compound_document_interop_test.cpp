// Checks of the compound document reader and writer against independent
// implementations: Python's olefile and xlwt, libgsf's gsf tool and LibreOffice.
#include <gtest/gtest.h>

#include <cstring>

#include <QDir>
#include <QMap>
#include <QTemporaryDir>

#include "fileformats/byte_order.h"
#include "fileformats/compound_document_reader.h"
#include "fileformats/compound_document_writer.h"
#include "interop_support.h"

namespace tabulon {
namespace {

using test::readFile;
using test::sha256;
using test::writeFile;

// Gives repeatable test bytes. Each byte is bits 16 to 23 of a 32-bit value that is seeded from
// seed and stepped once per byte, with unsigned overflow wrapping, so the same size and seed
// always give the same bytes.
QByteArray pattern(qsizetype size, int seed) {
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 7;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = char(x >> 16);
    }
    return b;
}

struct StreamInfo {
    // The size olefile reports and its hash text, which is compared with sha256 of our bytes.
    qsizetype size;
    QString hash;
};

// Every stream of a document as olefile reads it, by path.
QMap<QString, StreamInfo> olefileStreams(const QString& file) {
    // EXPECT rather than ASSERT: when the script fails, the caller still gets a map, possibly
    // empty, and its own checks fail.
    const test::ToolRun run = test::runPythonTool(QStringLiteral("olefile_streams.py"), {file});
    EXPECT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
    QMap<QString, StreamInfo> streams;
    for (const QByteArray& line : run.output.split('\n')) {
        // Each line holds path, size and hash separated by tabs. Any other line, such as the empty
        // one after the final newline, is skipped.
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() == 3) streams.insert(QString::fromUtf8(parts[0]), {parts[1].toLongLong(), QString::fromLatin1(parts[2])});
    }
    return streams;
}

// A document made by gsf from a folder tree: storages with streams big and small,
// the root's workbook stream spelt in capitals, and another "Workbook" inside a storage.
class GsfDocument : public ::testing::Test {
protected:
    // The files are written under src with "/" marking a storage, then packed by gsf. The
    // 30000-byte WORKBOOK goes into regular sectors, while the streams of a few hundred bytes,
    // such as SummaryInformation, go into the mini stream.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString src = dir.filePath(QStringLiteral("src"));
        const QMap<QString, QByteArray> files = {
            {QStringLiteral("WORKBOOK"), pattern(30000, 1)},
            {QStringLiteral("SummaryInformation"), pattern(200, 2)},
            {QStringLiteral("_VBA_PROJECT_CUR/PROJECT"), pattern(300, 3)},
            {QStringLiteral("_VBA_PROJECT_CUR/VBA/Module1"), pattern(5000, 4)},
            {QStringLiteral("_VBA_PROJECT_CUR/VBA/dir"), pattern(100, 5)},
            {QStringLiteral("Embedded/Workbook"), pattern(6000, 6)},
        };
        for (auto it = files.begin(); it != files.end(); ++it) {
            const QString path = src + u'/' + it.key();
            // Creates folders such as _VBA_PROJECT_CUR/VBA before writing the files inside them.
            QDir().mkpath(QFileInfo(path).path());
            writeFile(path, it.value());
        }
        // The expected bytes are kept under the same slash-separated paths that olefileStreams
        // returns, so later tests look them up by its keys.
        contents = files;
        file = dir.filePath(QStringLiteral("source.xls"));
        // gsf runs with src as its working folder, so the relative names it is given resolve to
        // the files just written.
        const test::ToolRun run = test::runTool(
            QStringLiteral("gsf"),
            {QStringLiteral("createole"), file, QStringLiteral("WORKBOOK"), QStringLiteral("SummaryInformation"),
             QStringLiteral("_VBA_PROJECT_CUR"), QStringLiteral("Embedded")},
            60, src);
        ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
    }

    // Owns the temporary folder holding the source tree and every file a test writes, and removes
    // it when the fixture is destroyed.
    QTemporaryDir dir;
    QString file;
    QMap<QString, QByteArray> contents;
};

TEST(CompoundDocumentInterop, XlwtWorkbookReadsWithTheSameBytes) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("xlwt.xls"));
    const test::ToolRun run = test::runPythonTool(QStringLiteral("xlwt_workbook.py"), {file});
    ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
    // The xlwt script also saves the raw records it wrote to a ".biff" file beside the workbook.
    // They must exceed 4096 bytes, so the stream is not in the mini stream.
    const QByteArray biff = readFile(file + QStringLiteral(".biff"));
    ASSERT_GT(biff.size(), 4096);

    CompoundDocumentReader reader = CompoundDocumentReader::fromFile(file);
    const QByteArray stream = reader.readStream(QStringLiteral("Workbook"));
    // xlwt pads its stream with zeros; the records are the bytes it produced.
    EXPECT_EQ(stream.left(biff.size()), biff);
    EXPECT_EQ(stream.mid(biff.size()), QByteArray(stream.size() - biff.size(), '\0'));
    const auto streams = olefileStreams(file);
    ASSERT_TRUE(streams.contains(QStringLiteral("Workbook")));
    // olefile must hash the same bytes, padding included, so both readers agree on the stream's
    // length.
    EXPECT_EQ(streams[QStringLiteral("Workbook")].hash, sha256(stream));
}

TEST_F(GsfDocument, EveryStreamReadsLikeOlefileReadsIt) {
    CompoundDocumentReader reader = CompoundDocumentReader::fromFile(file);
    const auto streams = olefileStreams(file);
    ASSERT_EQ(streams.size(), contents.size());
    for (auto it = streams.begin(); it != streams.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QByteArray ours = reader.readStreamPath(it.key());
        EXPECT_EQ(sha256(ours), it.value().hash);
        EXPECT_EQ(ours, contents.value(it.key()));
    }
    // QMap keys come sorted, so streamPaths must list every stream in that same order.
    EXPECT_EQ(reader.streamPaths(), QStringList(streams.keys()));
    // The workbook is the root's own stream (spelt WORKBOOK), not the one inside "Embedded".
    EXPECT_EQ(reader.readStream(QStringLiteral("Workbook")), contents[QStringLiteral("WORKBOOK")]);
}

TEST_F(GsfDocument, StreamsOverwrittenByOlefileReadBack) {
    // These have the sizes of the streams they replace, 30000 and 200 bytes, so olefile can
    // overwrite them in place. The same data file is reused for both writes.
    const QByteArray workbook = pattern(30000, 11), summary = pattern(200, 12);
    const QString data = dir.filePath(QStringLiteral("data"));
    for (const auto& [path, bytes] : {std::pair{QStringLiteral("WORKBOOK"), workbook},
                                      std::pair{QStringLiteral("SummaryInformation"), summary}}) {
        writeFile(data, bytes);
        const test::ToolRun run = test::runPythonTool(QStringLiteral("olefile_overwrite.py"), {file, path, data});
        ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
    }
    CompoundDocumentReader reader = CompoundDocumentReader::fromFile(file);
    EXPECT_EQ(reader.readStream(QStringLiteral("Workbook")), workbook);
    EXPECT_EQ(reader.readStreamPath(QStringLiteral("SummaryInformation")), summary);  // in the mini stream
}

TEST_F(GsfDocument, RewrittenDocumentKeepsEveryOtherStream) {
    const CompoundDocumentReader source = CompoundDocumentReader::fromFile(file);
    const auto before = olefileStreams(file);
    // A small stream, a regular one and an 8 MiB one, each rewritten to the same output path.
    for (qsizetype size : {qsizetype(100), qsizetype(12345), qsizetype(8 * 1024 * 1024)}) {
        SCOPED_TRACE(size);
        const QByteArray content = pattern(size, int(size));
        const QString out = dir.filePath(QStringLiteral("rewritten.xls"));
        writeFile(out, CompoundDocumentWriter::replaceStream(source, QStringLiteral("Workbook"), content));
        const auto after = olefileStreams(out);
        ASSERT_EQ(after.keys(), before.keys());
        for (auto it = before.begin(); it != before.end(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            // The key is spelt as in the file. It is skipped because its content was replaced, and
            // ASSERT_EQ on the keys already shows that the name is unchanged.
            if (it.key() == QLatin1String("WORKBOOK")) continue;
            EXPECT_EQ(after[it.key()].hash, it.value().hash);
        }
        QByteArray expected = content;
        // A stream shorter than 4096 bytes is read back zero-padded to 4096: for 100 bytes, 3996
        // zeros follow the content.
        if (expected.size() < 4096) expected.append(QByteArray(4096 - expected.size(), '\0'));
        EXPECT_EQ(after[QStringLiteral("WORKBOOK")].hash, sha256(expected));
        EXPECT_EQ(CompoundDocumentReader::fromFile(out).readStream(QStringLiteral("Workbook")), expected);
    }
}

// LibreOffice writes a workbook with summary streams in the mini stream; ours changes
// one number in its records, and LibreOffice must open the result and show it.
TEST(CompoundDocumentInterop, LibreOfficeOpensARewrittenWorkbook) {
    QTemporaryDir dir;
    // The profile folder lives in the temporary folder and is shared by both conversions.
    const QString profile = dir.filePath(QStringLiteral("profile"));
    const QString csv = dir.filePath(QStringLiteral("book.csv"));
    writeFile(csv, "1234.5678,hello\n2,world\n");
    test::ToolRun run = test::convertWithLibreOffice(csv, QStringLiteral("xls:MS Excel 97"), dir.path(), profile);
    const QString xls = dir.filePath(QStringLiteral("book.xls"));
    ASSERT_TRUE(run.finished && QFile::exists(xls)) << run.output.constData();

    const CompoundDocumentReader source = CompoundDocumentReader::fromFile(xls);
    // A second reader is used for readStream; source stays const and is only passed to
    // replaceStream.
    CompoundDocumentReader reading = CompoundDocumentReader::fromFile(xls);
    QByteArray records = reading.readStream(QStringLiteral("Workbook"));
    // Find the NUMBER record holding 1234.5678 and change its value.
    bool patched = false;
    // Walks records, each a 4-byte header holding a little-endian id and length, followed by
    // length bytes of body. The walk stops once a record is patched or no full header is left.
    for (qsizetype pos = 0; pos + 4 <= records.size() && !patched;) {
        const quint16 id = le::u16(records.constData() + pos);
        const quint16 length = le::u16(records.constData() + pos + 2);
        // The 14-byte body ends with the 8-byte number, which starts 10 bytes after the record
        // start: 4 header bytes plus 6 body bytes.
        if (id == 0x0203 && length == 14 && le::f64(records.constData() + pos + 10) == 1234.5678) {
            const double value = 8765.4321;
            std::memcpy(records.data() + pos + 10, &value, 8);
            patched = true;
        }
        pos += 4 + length;
    }
    ASSERT_TRUE(patched);
    const QString rewritten = dir.filePath(QStringLiteral("out/rewritten.xls"));
    // "out" must exist before writing. It is also the target folder of the second conversion, so
    // the CSV is named after rewritten.xls.
    QDir().mkpath(dir.filePath(QStringLiteral("out")));
    writeFile(rewritten, CompoundDocumentWriter::replaceStream(source, QStringLiteral("Workbook"), records));

    const auto before = olefileStreams(xls);
    const auto after = olefileStreams(rewritten);
    ASSERT_EQ(after.keys(), before.keys());
    EXPECT_GE(before.size(), 3);  // the summary streams beside the workbook
    for (auto it = before.begin(); it != before.end(); ++it) {
        // Comparing without case skips the workbook stream whatever its spelling in LibreOffice's
        // file.
        if (it.key().compare(QLatin1String("Workbook"), Qt::CaseInsensitive) != 0) {
            EXPECT_EQ(after[it.key()].hash, it.value().hash) << it.key().toStdString();
        }
    }

    run = test::convertWithLibreOffice(rewritten, QStringLiteral("csv"), dir.filePath(QStringLiteral("out")), profile);
    const QByteArray shown = readFile(dir.filePath(QStringLiteral("out/rewritten.csv")));
    ASSERT_TRUE(run.finished) << run.output.constData();
    // The CSV must show the new number, proving the patched record was read, and the untouched
    // text.
    EXPECT_TRUE(shown.contains("8765.4321")) << shown.constData();
    EXPECT_TRUE(shown.contains("hello")) << shown.constData();
}

}  // namespace
}  // namespace tabulon
