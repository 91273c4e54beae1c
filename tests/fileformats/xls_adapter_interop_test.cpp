// The XLS adapter against independent implementations: workbooks written by xlwt, LibreOffice
// and ssconvert come into the sheets with the values xlrd reads from them, and the files the
// adapter writes read in xlrd without a warning and in LibreOffice and ssconvert with our values.
#include <gtest/gtest.h>

#include <cmath>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "fileformats/xls_adapter.h"
#include "fileformats/xls_formula_shared.h"
#include "formula/advspreadgrid.h"
#include "formula/value_reader.h"
#include "formula/workbook.h"
#include "interop_support.h"

namespace tabulon {
namespace {

using test::xlrdDump;

// Imports with the US English locale and expects every formula in the file to have become grid
// text, none replaced by its cached value. It then switches on automatic recalculation and
// recalculates each sheet, so formula cells hold the grid's own results.
std::unique_ptr<Workbook> importRecalculated(const QString& file) {
    auto book = std::make_unique<Workbook>(LocaleSettings::englishUS());
    TAdvGridExcelIO io(book.get());
    io.XLSImport(file);
    EXPECT_EQ(io.ReplacedFormulaCount(), 0);
    for (int i = 0; i < book->SheetCount(); ++i) {
        book->Sheet(i)->AutoRecalc = true;
        book->Sheet(i)->Recalc(false);
    }
    return book;
}

// The allowance is tolerance times the larger of 1 and |a|. With 1e-12, a = 1e6 may differ by
// 1e-6, while a = 0.001 may differ by only 1e-12.
bool near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance * std::max(1.0, std::fabs(a)); }

// Every cell xlrd reads holds the same value in the imported sheets (formulas calculated again,
// except where the file's writer cached no results).
void expectSameValuesAsXlrd(const QString& file, bool formulasCached) {
    const QJsonObject x = xlrdDump(file);
    ASSERT_FALSE(x.isEmpty());
    auto book = importRecalculated(file);
    const QJsonArray sheets = x[QStringLiteral("sheets")].toArray();
    // Sheet s of the dump is compared with sheet s of the import by position, so the counts must
    // match.
    ASSERT_EQ(book->SheetCount(), sheets.size());
    // For datemode 1, xlrd's date serials are 1462 below the grid's serials for the same day, so
    // that shift is added to each expected date. Datemode 0 needs none.
    const double dayShift = x[QStringLiteral("datemode")].toInt() == 1 ? 1462 : 0;
    int compared = 0;
    for (int s = 0; s < sheets.size(); ++s) {
        const QJsonObject sheet = sheets[s].toObject();
        TAdvSpreadGrid& grid = *book->Sheet(s);
        EXPECT_EQ(grid.SheetName(), sheet[QStringLiteral("name")].toString());
        for (const QJsonValue& v : sheet[QStringLiteral("cells")].toArray()) {
            const QJsonArray c = v.toArray();
            // xlrd counts from 0 and the grid from 1, and grid calls take the column first. An
            // entry [0, 2, ...] is row 1, column 3, that is C1.
            const int row = c[0].toInt() + 1, col = c[1].toInt() + 1, type = c[2].toInt();
            const std::string where = QStringLiteral("%1!%2").arg(grid.SheetName(), grid.CellToName(col, row)).toStdString();
            if (type == 0 || type == 6) continue;  // empty, blank
            // Without cached results xlrd has no value for a formula cell, so for such writers
            // only constants are compared.
            if (grid.HasFormula(col, row) && !formulasCached) continue;
            const CellValue value = grid.GetCellValue(col, row);
            // Counts only the cells actually checked, so the closing EXPECT_GT fails a run in
            // which every cell was skipped.
            ++compared;
            switch (type) {
            case 1: {
                QString expected = c[3].toString();
                // xlrd gives line breaks as LF while the grid keeps CRLF.
                expected.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
                // A text the grid reads as a number has a non-text value, so for it the cell's
                // shown text is compared instead.
                if (value.isText()) EXPECT_EQ(value.toText(), expected) << where;
                else EXPECT_EQ(grid.Cells(col, row), expected) << where;  // a text that reads as a number
                break;
            }
            case 2: EXPECT_TRUE(near(value.toDouble(), c[3].toDouble(), 1e-12)) << where << " " << value.toDouble(); break;
            case 3: {  // a date, as the grid reads its text; the grid keeps whole seconds
                // The grid holds a date as its shown text. That text is parsed back in US English
                // and compared with the shifted xlrd serial, with the looser 1e-5.
                const CellValue date = ReadPlainCellValue(grid.Cells(col, row), LocaleSettings::englishUS());
                EXPECT_TRUE(date.isDateTime()) << where;
                EXPECT_TRUE(near(date.toDouble(), c[3].toDouble() + dayShift, 1e-5)) << where << " " << date.toDouble();
                break;
            }
            case 4: EXPECT_EQ(grid.Cells(col, row), c[3].toInt() ? QStringLiteral("TRUE") : QStringLiteral("FALSE")) << where; break;
            case 5:
                // A constant error must show the text xlsErrorText gives for xlrd's code. A
                // formula's error is calculated again by the grid, so only its error state is
                // checked.
                if (!grid.HasFormula(col, row)) EXPECT_EQ(grid.Cells(col, row), xlsErrorText(quint8(c[3].toInt()))) << where;
                else EXPECT_EQ(grid.CellCalcState(col, row), CalcState::Error) << where;
                break;
            default: ADD_FAILURE() << where << " type " << type;
            }
        }
    }
    EXPECT_GT(compared, 0);
}

// Fields of a CSV line written by another program (quotes doubled inside quoted fields).
QList<QStringList> parseCsv(const QByteArray& bytes) {
    // A leading byte-order mark is dropped so it does not become part of the first field.
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote gives one quote character and both are consumed. A
            // single quote ends the quoting, but the field runs on to the next comma or line end.
            if (ch == u'"' && i + 1 < text.size() && text[i + 1] == u'"') field += u'"', ++i;
            else if (ch == u'"') quoted = false;
            else field += ch;
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u',') {
            row << field;
            field.clear();
        } else if (ch == u'\n' || ch == u'\r') {
            // CRLF ends one row, not two. A lone CR or LF also ends a row, and an empty line gives
            // a row with one empty field.
            if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            row << field;
            field.clear();
            rows << row;
            row.clear();
        } else {
            field += ch;
        }
    }
    // A last line without a line end still becomes a row. After a final line end both are empty,
    // so no extra row appears.
    if (!field.isEmpty() || !row.isEmpty()) rows << (row << field);
    return rows;
}

// The workbook the adapter writes for the checks by other programs; its first sheet's cells
// with the texts other programs show for them.
struct OurCell {
    int col, row;
    const char* typed;
    const char* shown;  // as a number when it reads as one, else the exact text; "|" between alternatives
};
// Results follow from the other cells: C2 = 42*2 = 84, A3 = 42 + -0.25 = 41.75, B3 gives yes
// because B1 is not zero, and B4 is Second!A1, which holds 7, plus 1.
const OurCell kOurCells[] = {
    {1, 1, "Name", "Name"},
    {2, 1, "42", "42"},
    {3, 1, "3.14159", "3.14159"},
    {1, 2, "two words", "two words"},
    {2, 2, "-0.25", "-0.25"},
    {3, 2, "=B1*2", "84"},
    {1, 3, "=SUM(B1:B2)", "41.75"},
    {2, 3, "=IF(B1,\"yes\",\"no\")", "yes"},
    {3, 3, "TRUE", "TRUE|1"},  // LibreOffice writes a Boolean as 1
    {1, 4, "123456789.125", "123456789.125"},
    {2, 4, "=Second!A1+1", "8"},
};

// Builds First, 6 by 8, from kOurCells, plus A6, which is bold, filled, noted and spanning one
// extra column. It also adds Second, whose A1 of 7 feeds B4. Recalculation runs after both sheets
// exist, so every formula has a result to cache.
std::unique_ptr<Workbook> ourWorkbook() {
    auto book = std::make_unique<Workbook>(LocaleSettings::englishUS());
    TAdvSpreadGrid* s = book->AddSheet(QStringLiteral("First"));
    s->SetColCount(6);
    s->SetRowCount(8);
    for (const OurCell& c : kOurCells) s->SetCells(c.col, c.row, QString::fromUtf8(c.typed));
    CellProperties p;
    p.FontStyle = fsBold;
    p.BrushColor = 0x00FFFF;
    p.Comment = QStringLiteral("a note");
    p.CellSpanX = 1;
    s->SetCellProps(1, 6, p);
    s->SetCells(1, 6, QStringLiteral("merged"));
    TAdvSpreadGrid* t = book->AddSheet(QStringLiteral("Second"));
    t->SetCells(1, 1, QStringLiteral("7"));
    for (int i = 0; i < book->SheetCount(); ++i) book->Sheet(i)->Recalc(false);
    return book;
}

// Row c.row - 1 and field c.col - 1 of the other program's output. With '|' in the expectation,
// one alternative must match exactly. Otherwise two numbers compare with near() and anything else
// must match exactly.
void expectOurFirstSheet(const QList<QStringList>& rows, const char* program) {
    for (const OurCell& c : kOurCells) {
        ASSERT_GE(rows.size(), c.row) << program;
        const QStringList& row = rows[c.row - 1];
        ASSERT_GE(row.size(), c.col) << program << " " << c.typed;
        const QString got = row[c.col - 1];
        QString expected = QString::fromUtf8(c.shown);
        if (expected.contains(u'|')) {
            const QStringList choices = expected.split(u'|');
            EXPECT_TRUE(choices.contains(got)) << program << " " << c.typed << ": " << got.toStdString();
            continue;
        }
        bool a = false, b = false;
        const double x = got.toDouble(&a), y = expected.toDouble(&b);
        if (a && b) EXPECT_TRUE(near(x, y, 1e-12)) << program << " " << c.typed << ": " << got.toStdString();
        else EXPECT_EQ(got, expected) << program << " " << c.typed;
    }
}

TEST(XlsAdapterInterop, XlwtWorkbooksComeInWithXlrdsValues) {
    REQUIRE_PYTHON("xlrd, xlwt");
    QTemporaryDir dir;
    // Each script writes its workbook to the path it is given, and must exit with 0. Its output is
    // shown otherwise.
    for (const char* script : {"xlwt_styled.py", "xlwt_workbook.py"}) {
        const QString file = dir.filePath(QString::fromUtf8(script) + QStringLiteral(".xls"));
        const test::ToolRun run = test::runPythonTool(QString::fromUtf8(script), {file});
        ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
        SCOPED_TRACE(script);
        expectSameValuesAsXlrd(file, false);  // xlwt caches no formula results
    }
}

TEST(XlsAdapterInterop, LibreOfficeAndSsconvertWorkbooksComeInWithXlrdsValues) {
    REQUIRE_PYTHON("xlrd");
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("source.csv"));
    // One CSV feeds both converters: a quoted comma, dates and an empty one, a TRUE, a division by
    // zero and formulas over B2:B3.
    test::writeFile(csv, "Item,Amount,Date,Twice\n"
                         "apples,12.5,2024-01-15,=B2*2\n"
                         "pears,-3,2023-12-31,=B3*2\n"
                         "\"comma, inside\",1e-3,,=SUM(B2:B3)\n"
                         "TRUE,=1/0,x,=B2+B3\n");
    bool ran = false;
    // Each converter runs only when its program is found, and the test is skipped only when
    // neither is.
    if (!QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) {
        const QString out = dir.filePath(QStringLiteral("lo"));
        QDir().mkpath(out);
        // LibreOffice writes source.xls into out with its Excel 97 filter, using a profile
        // directory inside the temporary one.
        const test::ToolRun run = test::convertWithLibreOffice(csv, QStringLiteral("xls:MS Excel 97"), out,
                                                               dir.filePath(QStringLiteral("profile")));
        ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
        SCOPED_TRACE("LibreOffice");
        expectSameValuesAsXlrd(out + QStringLiteral("/source.xls"), true);
        ran = true;
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("ssconvert")).isEmpty()) {
        const QString out = dir.filePath(QStringLiteral("ssconvert.xls"));
        const test::ToolRun run = test::runTool(QStringLiteral("ssconvert"), {csv, out});
        ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
        SCOPED_TRACE("ssconvert");
        expectSameValuesAsXlrd(out, true);
        ran = true;
    }
    if (!ran) GTEST_SKIP() << "neither LibreOffice nor ssconvert";
}

TEST(XlsAdapterInterop, WhatWeWriteXlrdReadsWithoutWarningsAndWithOurValues) {
    REQUIRE_PYTHON("xlrd");
    QTemporaryDir dir;
    auto book = ourWorkbook();
    const QString file = dir.filePath(QStringLiteral("ours.xls"));
    TAdvGridExcelIO(book.get()).XLSExport(file);
    const QJsonObject x = xlrdDump(file);
    EXPECT_EQ(x[QStringLiteral("warnings")].toString(), QString());
    const QJsonArray sheets = x[QStringLiteral("sheets")].toArray();
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0].toObject()[QStringLiteral("name")].toString(), QStringLiteral("First"));
    EXPECT_EQ(sheets[1].toObject()[QStringLiteral("name")].toString(), QStringLiteral("Second"));
    // A6 gives the one note, from its comment, and the one merged range, from its span.
    EXPECT_EQ(sheets[0].toObject()[QStringLiteral("notes")].toArray().size(), 1);
    EXPECT_EQ(sheets[0].toObject()[QStringLiteral("merged")].toArray().size(), 1);
    // The cached results of our formulas are what xlrd reads.
    QList<QStringList> rows(8, QStringList(6));
    // Fills a 0-based 8 by 6 table with what xlrd read. Texts go in as they are and Booleans as
    // TRUE or FALSE. Other values use 17 significant digits so nothing is lost before near().
    for (const QJsonValue& v : sheets[0].toObject()[QStringLiteral("cells")].toArray()) {
        const QJsonArray c = v.toArray();
        const int type = c[2].toInt();
        rows[c[0].toInt()][c[1].toInt()] = type == 1 ? c[3].toString()
                                           : type == 4 ? (c[3].toInt() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))
                                                       : QString::number(c[3].toDouble(), 'g', 17);
    }
    expectOurFirstSheet(rows, "xlrd");
    // The adapter's own import of the same file must agree with xlrd too.
    expectSameValuesAsXlrd(file, true);
}

TEST(XlsAdapterInterop, LibreOfficeAndSsconvertReadWhatWeWrite) {
    QTemporaryDir dir;
    auto book = ourWorkbook();
    const QString file = dir.filePath(QStringLiteral("ours.xls"));
    TAdvGridExcelIO(book.get()).XLSExport(file);
    bool ran = false;
    if (!QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) {
        const QString out = dir.filePath(QStringLiteral("lo"));
        QDir().mkpath(out);
        // The CSV holds the first sheet and is checked against the first sheet's expectations.
        const test::ToolRun run = test::convertWithLibreOffice(file, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"),
                                                               out, dir.filePath(QStringLiteral("profile")));
        ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
        expectOurFirstSheet(parseCsv(test::readFile(out + QStringLiteral("/ours.csv"))), "LibreOffice");
        ran = true;
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("ssconvert")).isEmpty()) {
        const QString out = dir.filePath(QStringLiteral("ssconvert.csv"));
        const test::ToolRun run = test::runTool(QStringLiteral("ssconvert"), {file, out});
        ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
        expectOurFirstSheet(parseCsv(test::readFile(out)), "ssconvert");
        ran = true;
    }
    if (!ran) GTEST_SKIP() << "neither LibreOffice nor ssconvert";
}

}  // namespace
}  // namespace tabulon
