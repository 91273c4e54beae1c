// Cells longer than the pieces the CSV and text writers encode at a time, and CSV files whose
// last line is let go of while it is read: the texts arrive whole, pairs of UTF-16 surrogates
// unsplit, in every encoding.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "fileformats/csv_reader.h"
#include "fileformats/csv_shared.h"
#include "fileformats/csv_writer.h"
#include "fileformats/text_writer.h"
#include "grid_files_support.h"

namespace tabulon {
namespace {

using test::Sheet;

// A text of `length` characters with a surrogate pair across the first piece boundary, non-Latin
// characters after it, and `tail` at the end.
QString longText(qsizetype length, const QString& tail) {
    QString text(kEncodePiece - 1, u'a');
    text += QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
    text += QString::fromUtf8("\xC3\xA9\xE2\x82\xAC");
    text += QString(length - text.size() - tail.size(), u'b');
    return text + tail;
}

QString readBack(const QString& path, const CsvSettings& settings = {}) {
    Sheet back;
    back->SaveFixedCells = false;
    LoadFromCSV(back.grid(), path, -1, -1, settings);
    return back->Cells(1, 1) + u'|' + back->Cells(2, 1) + u'|' + back->Cells(1, 2);
}

TEST(LongFields, CsvFieldsLongerThanAPieceReadBackWhole) {
    struct Case {
        const char* name;
        QString tail;  // what the field ends with: nothing to quote, a delimiter, a quote
    };
    const Case cases[] = {{"plain", QStringLiteral("end")}, {"delimiter", QStringLiteral("x,y")},
                          {"quote", QStringLiteral("say \"hi\"")}};
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sheet s;
        const QString text = longText(kEncodePiece + 100, c.tail);
        s->SetCells(1, 1, text);
        s->SetCells(2, 1, QStringLiteral("next"));
        s->SetCells(1, 2, text.left(70000));
        s->SaveFixedCells = false;
        const QString path = dir.filePath(QStringLiteral("long.csv"));
        SaveToCSV(s.grid(), path);
        EXPECT_EQ(readBack(path), text + QStringLiteral("|next|") + text.left(70000));
        EXPECT_EQ(CsvBytes(s.grid()), test::readBytes(path));
    }
}

TEST(LongFields, AsciiCsvMarksWhatItCannotHoldInLongFields) {
    Sheet s;
    s->SetCells(1, 1, longText(kEncodePiece + 10, QString()));
    s->SaveFixedCells = false;
    const QByteArray bytes = CsvBytes(s.grid(), false);
    const QByteArray expected =
        QByteArray(kEncodePiece - 1, 'a') + "????" + QByteArray(7, 'b') + "\r\n";
    EXPECT_EQ(bytes, expected);
}

TEST(LongFields, TextLinesOfLongCellsAreWholeAndPadded) {
    Sheet s;
    const QString text = longText(kEncodePiece + 3, QStringLiteral("z"));
    s->SetCells(1, 1, text);
    s->SetCells(2, 1, QStringLiteral("b"));
    s->SetCells(1, 2, QStringLiteral("a"));
    s->SaveFixedCells = false;
    const qsizetype width = text.size();  // the surrogate pair counts two, as in the grid
    const QByteArray expected =
        "\xEF\xBB\xBF" + (text + QStringLiteral(" b \r\na") + QString(width, u' ') + QStringLiteral("  \r\n")).toUtf8();
    EXPECT_EQ(TextBytes(s.grid()), expected);
    QTemporaryDir dir;
    SaveToASCII(s.grid(), dir.filePath(QStringLiteral("long.txt")));
    EXPECT_EQ(test::readBytes(dir.filePath(QStringLiteral("long.txt"))), expected);
}

// The file's bytes go once the last line is read: lines read before, a quoted field continued
// over the last lines, and a file of one line must all still come whole.
TEST(LongFields, LastLinesOfACsvFileAreReadWhole) {
    struct Case {
        const char* name;
        QByteArray file;
        QString cells;
    };
    const QByteArray big(100000, 'q');
    const Case cases[] = {
        {"one line", big, QString::fromLatin1(big) + QStringLiteral("||")},
        {"one quoted line", "\"" + big + "\"\"x\"", QString::fromLatin1(big) + QStringLiteral("\"x||")},
        {"two lines", "a,b\r\n" + big, QString::fromLatin1("a|b|") + QString::fromLatin1(big)},
        {"continued last line", "a,b\r\n\"x\r\n" + big + "\",c", QString::fromLatin1("a|b|x\r\n") + QString::fromLatin1(big)},
        {"latin-1", "\xE9,b\r\n" + big + "\xE9", QString::fromUtf8("\xC3\xA9|b|") + QString::fromLatin1(big) + QChar(0xE9)},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("last.csv"));
        test::writeBytes(path, c.file);
        EXPECT_EQ(readBack(path), c.cells);
    }
}

}  // namespace
}  // namespace tabulon
