// The same formula gives the same value on both sides of an .xls file, checked with LibreOffice:
// a workbook it writes shows its values here, and one we write shows ours there.
#include <gtest/gtest.h>

#include <cmath>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "fileformats/xls_adapter.h"
#include "formula/advspreadgrid.h"
#include "formula/workbook.h"
#include "interop_support.h"

namespace tabulon {
namespace {

constexpr const char* kCsvFilter = "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,false,false,false";

bool haveLibreOffice() { return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty(); }

// The first column of a CSV of numbers and error texts, one per line.
QStringList column(const QByteArray& csv) {
    QStringList lines = QString::fromUtf8(csv).split(u'\n');
    for (QString& line : lines) line = line.trimmed();
    while (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    return lines;
}

// A value as LibreOffice shows it; a percentage (a formula with "%" is formatted as one) as its number.
double number(QString text) {
    const bool percent = text.endsWith(u'%');
    if (percent) text.chop(1);
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? (percent ? v / 100 : v) : std::nan("");
}

// A file of LibreOffice, written as .xls by it: each row's formula comes in as ours and computes
// what LibreOffice computed.
TEST(XlsFormulaMeaningInterop, LibreOfficeWorkbookShowsItsValuesHere) {
    if (!haveLibreOffice()) GTEST_SKIP() << "no LibreOffice";
    struct Case {
        const char* theirs;  // in LibreOffice's own syntax
        const char* ours;
    };
    const Case cases[] = {
        {"2^3^2", "=(2^3)^2"},
        {"-2^2", "=(-2)^2"},
        {"2^(3^2)", "=2^(3^2)"},
        {"ROUND(-2.5;0)", "=ROUND.AWAY(-2.5,0)"},
        {"MOD(-7;3)", "=MOD.FLOOR(-7,3)"},
        {"1+&quot;abc&quot;", "=1+VALUE(\"abc\")"},
        {"1+&quot;2&quot;", "=1+VALUE(\"2\")"},
        {"DB(10000;1000;5;3)", "=DB.DECLINING(10000,1000,5,3)"},
        {"50%+TRUNC(-1.25;1)", "=50/100+ROUNDDOWN(-1.25,1)"},
        {"FACT(4.6)", "=FACT(TRUNC(4.6))"},
        // Finance: the text in our argument order (the values need the finance functions).
        {"PMT(0.1;2;1000)", "=PMT(-1000,0.1,2)"},
        {"SYD(10000;1000;5;3)", "=DB(10000,1000,5,3)"},
        {"RATE(10;-100;800;0;0;0.1)", "=RATE(10,-100,800,0,0)"},
    };
    QString rows;
    for (const Case& c : cases) {
        rows += QStringLiteral("<table:table-row><table:table-cell table:formula=\"of:=%1\"/></table:table-row>\n")
                    .arg(QString::fromUtf8(c.theirs));
    }
    const QByteArray fods = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" office:version=\"1.2\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">\n"
        "<office:body><office:spreadsheet><table:table table:name=\"Sheet1\">\n%1"
        "</table:table></office:spreadsheet></office:body></office:document>\n").arg(rows).toUtf8();
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("theirs.fods"));
    test::writeFile(source, fods);
    const QString profile = dir.filePath(QStringLiteral("profile"));
    test::ToolRun run = test::convertWithLibreOffice(source, QStringLiteral("xls:MS Excel 97"), dir.path(), profile);
    ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
    run = test::convertWithLibreOffice(source, QString::fromLatin1(kCsvFilter), dir.path(), profile);
    ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
    const QStringList theirValues = column(test::readFile(dir.filePath(QStringLiteral("theirs.csv"))));
    ASSERT_EQ(theirValues.size(), qsizetype(std::size(cases)));

    Workbook book;
    TAdvGridExcelIO io(&book);
    io.XLSImport(dir.filePath(QStringLiteral("theirs.xls")));
    ASSERT_GE(book.SheetCount(), 1);
    TAdvSpreadGrid& sheet = *book.Sheet(0);
    sheet.Recalc(false);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.theirs);
        EXPECT_EQ(sheet.GetCellsEx(1, i + 1).toStdString(), c.ours);
        const QString name = sheet.GetCellsEx(1, i + 1).mid(1, 3);
        if (name == u"PMT" || name == u"RAT" || name == u"DB(") continue;  // the finance library's
        const double theirs = number(theirValues[i]);
        if (std::isnan(theirs)) {
            EXPECT_EQ(sheet.CellCalcState(1, i + 1), CalcState::Error) << theirValues[i].toStdString();
        } else {
            EXPECT_NEAR(sheet.GetCellValue(1, i + 1).toDouble(), theirs, 1e-9 * std::max(1.0, std::fabs(theirs)));
        }
    }
    // LibreOffice's own value of the loan payment, as the report of the difference measured it.
    EXPECT_NEAR(number(theirValues[10]), -576.190476190476, 1e-9);
}

// Our formulas written to .xls: LibreOffice computes our values from them.
TEST(XlsFormulaMeaningInterop, OurWorkbookShowsOurValuesThere) {
    if (!haveLibreOffice()) GTEST_SKIP() << "no LibreOffice";
    struct Case {
        const char* ours;
        double value;  // NaN: ours computes it (the function is in this program)
    };
    const double computed = std::nan("");
    const Case cases[] = {
        {"=2^3^2", computed},
        {"=-2^2", computed},
        {"=(-2)^3+2^-1", computed},
        {"=ROUND(-2.5)+ROUND(3.5)*10+ROUND(0.125,2)*100", computed},
        {"=ROUND.AWAY(-2.5,0)", computed},
        {"=MOD(-7,3)+(7.9%-2.5)*10", computed},
        {"=MOD.FLOOR(-7,3)", computed},
        {"=DB.DECLINING(10000,1000,5,6,7)", computed},
        {"=1-(2-3)*4/(5*2)", computed},
        // Values of the finance functions of our language, as their definitions give them.
        {"=PMT(1000,0.1,2)", 576.190476190476},
        {"=DB(10000,1000,5,3)", 1800},
        {"=PV(0.1,12,-100)", 681.369182289643},
    };
    Workbook book;
    TAdvSpreadGrid& sheet = *book.AddSheet(QStringLiteral("Sheet1"));
    sheet.SetRowCount(int(std::size(cases)) + 1);
    for (int i = 0; i < int(std::size(cases)); ++i) sheet.SetCells(1, i + 1, QString::fromUtf8(cases[i].ours));
    sheet.Recalc(false);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ours.xls"));
    ASSERT_TRUE(TAdvGridExcelIO(&book).XLSExport(file));
    const test::ToolRun run = test::convertWithLibreOffice(file, QString::fromLatin1(kCsvFilter), dir.path(),
                                                           dir.filePath(QStringLiteral("profile")));
    ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
    const QByteArray csv = test::readFile(dir.filePath(QStringLiteral("ours.csv")));
    const QStringList theirs = column(csv);
    ASSERT_EQ(theirs.size(), qsizetype(std::size(cases))) << csv.constData();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.ours);
        const double expected = std::isnan(c.value) ? sheet.GetCellValue(1, i + 1).toDouble() : c.value;
        if (std::isnan(c.value)) {
            ASSERT_EQ(sheet.CellCalcState(1, i + 1), CalcState::Calculated);
        }
        EXPECT_NEAR(number(theirs[i]), expected, 1e-9 * std::max(1.0, std::fabs(expected))) << theirs[i].toStdString();
    }
}

}  // namespace
}  // namespace tabulon
