// Chart, macro and dialog sheets of an .XLS file: kept in their places through the converter and
// the workbook, with their references following the sheets they point at, and read the same by
// other programs before and after.
#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "fileformats/byte_order.h"
#include "fileformats/converter.h"
#include "fileformats/xls_adapter.h"
#include "fileformats/xls_file.h"
#include "fileformats/xls_formula_reader.h"
#include "formula/advspreadgrid.h"
#include "formula/workbook.h"
#include "interop_support.h"
#include "kept_sheets_fixture.h"

namespace tabulon {
namespace {

using namespace test;

class XlsKeptSheets : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }

    QString fixture() {
        const QString file = path(QStringLiteral("kept.xls"));
        WriteKeptSheetsFixture(file);
        return file;
    }

    std::unique_ptr<Workbook> importBook(const QString& file) {
        auto book = std::make_unique<Workbook>(LocaleSettings::englishUS());
        TAdvGridExcelIO io(book.get());
        io.XLSImport(file);
        return book;
    }

    void exportBook(Workbook& book, const QString& file) {
        TAdvGridExcelIO io(&book);
        EXPECT_TRUE(io.XLSExport(file));
    }

    QTemporaryDir dir_;
};

TEST_F(XlsKeptSheets, TheFixtureHoldsWhatTheChecksCompareWith) {
    const QString file = fixture();
    EXPECT_EQ(sheetList(file), kSheets);
    EXPECT_EQ(keptFormulas(file, QStringLiteral("Chart1")), kChart);
    EXPECT_EQ(keptFormulas(file, QStringLiteral("Macro1")),
              (QStringList{QStringLiteral("=Total"), QStringLiteral("='Data'!$A$1"), QStringLiteral("sst")}));
    TXLSFile f;
    f.OpenFile(file);
    EXPECT_EQ(f.workbook().sheets[4]->kind(), TSheet::Kind::Other);  // the dialog sheet is no worksheet
}

// The converter writes the sheets back in their places, with their series on the same cells and
// the names and strings they use numbered as the new file numbers them.
TEST_F(XlsKeptSheets, TheConverterWritesThemBackInTheirPlacesPointingAtTheSameCells) {
    const QString in = fixture();
    const QString out = path(QStringLiteral("out.xls"));
    const ConvertReport report = ConvertFile(in, out, ConvertOptions());
    EXPECT_EQ(report.ReadNotes,
              QStringList{QStringLiteral("The sheets \"Chart1\", \"Macro1\", \"Dialog1\" are chart, macro or dialog "
                                         "sheets, which this program cannot show: they are kept and written back when "
                                         "the workbook is saved as an .XLS file, but not in .TBBIN, .CSV or .TXT files.")});
    EXPECT_EQ(sheetList(out), kSheets);
    EXPECT_EQ(keptFormulas(out, QStringLiteral("Chart1")), kChart);
    EXPECT_EQ(keptFormulas(out, QStringLiteral("Macro1")), kMacro);
    // The unused name stays behind; the two the kept sheets need come along, renumbered.
    EXPECT_EQ(nameFormulas(out), (QStringList{QStringLiteral("Total ='Data'!$B$1:$B$3"),
                                              QStringLiteral("Auto_Open ='Macro1'!$A$1")}));
    // A second round gives the same.
    const QString again = path(QStringLiteral("again.xls"));
    ConvertFile(out, again, ConvertOptions());
    EXPECT_EQ(sheetList(again), kSheets);
    EXPECT_EQ(keptFormulas(again, QStringLiteral("Chart1")), kChart);
    EXPECT_EQ(keptFormulas(again, QStringLiteral("Macro1")), kMacro);
}

// Worksheets renamed, deleted, inserted and moved: the kept sheets keep their places among the
// others, and their references follow the sheet or become #REF!, never another sheet's cells.
TEST_F(XlsKeptSheets, ReferencesFollowRenamedSheetsAndDieWithDeletedOnes) {
    const QString in = fixture();
    struct Case {
        const char* what;
        std::function<void(Workbook&)> edit;
        QStringList sheets;
        QStringList chart;
    };
    const Case cases[] = {
        {"renamed", [](Workbook& b) { EXPECT_TRUE(b.RenameSheet(0, QStringLiteral("Numbers"))); },
         {"Numbers/0/0", "Chart1/2/0", "Summary/0/0", "Macro1/1/1", "Dialog1/0/0"},
         {"='Numbers'!$B$1", "='Numbers'!$B$1:$B$3", "='Numbers'!$A$1:$A$3"}},
        {"deleted", [](Workbook& b) { EXPECT_TRUE(b.RemoveSheet(0)); },
         {"Chart1/2/0", "Summary/0/0", "Macro1/1/1", "Dialog1/0/0"},
         {"=#REF!", "=#REF!", "=#REF!"}},
        // A new sheet named as the deleted one was is another sheet: still no reference to it.
        {"deleted, a new one of its name",
         [](Workbook& b) {
             b.RemoveSheet(0);
             b.AddSheet(QStringLiteral("Data"));
         },
         {"Chart1/2/0", "Summary/0/0", "Data/0/0", "Macro1/1/1", "Dialog1/0/0"},
         {"=#REF!", "=#REF!", "=#REF!"}},
        {"inserted first", [](Workbook& b) { b.InsertSheet(0, QStringLiteral("New")); },
         {"New/0/0", "Data/0/0", "Chart1/2/0", "Summary/0/0", "Macro1/1/1", "Dialog1/0/0"}, kChart},
        {"moved to the end", [](Workbook& b) { b.MoveSheet(0, 1); },
         {"Chart1/2/0", "Summary/0/0", "Data/0/0", "Macro1/1/1", "Dialog1/0/0"}, kChart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto book = importBook(in);
        ASSERT_EQ(book->SheetCount(), 2);
        c.edit(*book);
        const QString out = path(QStringLiteral("edited.xls"));
        exportBook(*book, out);
        EXPECT_EQ(sheetList(out), c.sheets);
        EXPECT_EQ(keptFormulas(out, QStringLiteral("Chart1")), c.chart);
    }
}

TEST_F(XlsKeptSheets, WorksheetsCannotTakeTheNameOfAKeptSheet) {
    auto book = importBook(fixture());
    EXPECT_FALSE(book->RenameSheet(1, QStringLiteral("chart1")));
    EXPECT_EQ(book->Sheet(1)->SheetName(), QStringLiteral("Summary"));
    book->RenameSheet(1, QStringLiteral("Sheet3"));
    book->Kept.Sheets[0].Name = QStringLiteral("Sheet4");
    EXPECT_EQ(book->FreeSheetName(), QStringLiteral("Sheet5"));
}

// xlrd and LibreOffice list the same sheets for the file and for what the converter made of it.
TEST_F(XlsKeptSheets, OtherProgramsReadTheSameSheetListBeforeAndAfter) {
    REQUIRE_PYTHON("xlrd");
    const QString in = fixture();
    const QString out = path(QStringLiteral("out.xls"));
    ConvertFile(in, out, ConvertOptions());
    const auto xlrdList = [](const QString& file) {
        const test::ToolRun run = test::runPythonTool(QStringLiteral("sheet_lists.py"), {QStringLiteral("xlrd"), file});
        EXPECT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
        return QJsonDocument::fromJson(run.output).object();
    };
    const QJsonObject before = xlrdList(in), after = xlrdList(out);
    EXPECT_EQ(before[QStringLiteral("sheets")].toArray().size(), 5) << QJsonDocument(before).toJson().constData();
    EXPECT_EQ(after[QStringLiteral("sheets")], before[QStringLiteral("sheets")]);
    // xlrd resolves the name the chart uses to the same sheet and cells.
    EXPECT_EQ(after[QStringLiteral("names")].toObject()[QStringLiteral("Total")],
              (QJsonArray{QStringLiteral("Data"), 0, 3, 1, 2}));

    QTemporaryDir profile;
    const auto libreOfficeList = [&](const QString& file, const QString& outDir) {
        const test::ToolRun run =
            test::convertWithLibreOffice(file, QStringLiteral("ods"), outDir, profile.path());
        EXPECT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
        const QString ods = outDir + u'/' + QFileInfo(file).completeBaseName() + QStringLiteral(".ods");
        const test::ToolRun list = test::runPythonTool(QStringLiteral("sheet_lists.py"), {QStringLiteral("ods"), ods});
        EXPECT_TRUE(list.finished && list.exitCode == 0) << list.output.constData();
        return QJsonDocument::fromJson(list.output).object()[QStringLiteral("sheets")].toArray();
    };
    const QJsonArray libreBefore = libreOfficeList(in, path(QStringLiteral("lo_in")));
    const QJsonArray libreAfter = libreOfficeList(out, path(QStringLiteral("lo_out")));
    EXPECT_GE(libreBefore.size(), 3) << QJsonDocument(libreBefore).toJson().constData();
    EXPECT_EQ(libreAfter, libreBefore);
}

}  // namespace
}  // namespace tabulon
