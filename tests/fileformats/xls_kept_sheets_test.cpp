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

namespace tabulon {
namespace {

QByteArray u16s(std::initializer_list<int> values) {
    QByteArray out;
    for (const int v : values) le::append16(out, quint16(v));
    return out;
}

QByteArray bofBody(int type) {
    return u16s({0x0600, type}) + QByteArray(12, '\0');
}

// A chart's link to its data: kind 0 title, 1 values, 2 categories; a reference when tokens are given.
QByteArray aiBody(int kind, const QByteArray& tokens) {
    QByteArray b;
    b.append(char(kind));
    b.append(char(tokens.isEmpty() ? 1 : 2));
    b += u16s({0, 0, int(tokens.size())}) + tokens;
    return b;
}

QByteArray formulaBody(int row, int col, const QByteArray& tokens) {
    return u16s({row, col, 15}) + QByteArray(8, '\0') + u16s({0}) + QByteArray(4, '\0') + u16s({int(tokens.size())}) +
           tokens;
}

QByteArray ref3d(int ref, int row, int col) {
    return QByteArray(1, char(0x3A)) + u16s({ref, row, col});
}

QByteArray area3d(int ref, int r0, int r1, int c0, int c1) {
    return QByteArray(1, char(0x3B)) + u16s({ref, r0, r1, c0, c1});
}

// The sheets a file lists: name, type and visibility of each BOUNDSHEET, in order.
QStringList sheetList(const QString& file) {
    TXLSFile f;
    f.OpenFile(file);
    QStringList out;
    for (const auto& s : f.workbook().globals.sheets) out << QStringLiteral("%1/%2/%3").arg(s.name).arg(s.type).arg(s.visibility);
    return out;
}

// The formulas of a kept sheet's records as text: chart links and formula cells, in record order.
QStringList keptFormulas(const QString& file, const QString& sheetName) {
    TXLSFile f;
    f.OpenFile(file);
    const TWorkbook& book = f.workbook();
    QStringList out;
    for (size_t i = 0; i < book.globals.sheets.size(); ++i) {
        if (book.globals.sheets[i].name != sheetName) continue;
        const XlsFormulaReader reader(book.globals.formulaWorkbook);
        for (const XlsRecord& r : static_cast<const TFlxChart&>(*book.sheets[i]).records) {
            if (r.id == xlsid::ChartAi && le::u16(r.body.constData() + 6) > 0) out << reader.decode(r.body.mid(6)).text;
            if (r.id == xlsid::Formula) out << reader.decode(r.body.mid(20)).text;
            if (r.id == xlsid::Label) out << QStringLiteral("label");
            if (r.id == xlsid::LabelSst) out << QStringLiteral("sst");
        }
    }
    return out;
}

QStringList nameFormulas(const QString& file) {
    TXLSFile f;
    f.OpenFile(file);
    const TWorkbook& book = f.workbook();
    const XlsFormulaReader reader(book.globals.formulaWorkbook);
    QStringList out;
    for (size_t i = 0; i < book.globals.names.size(); ++i) {
        const QByteArray& body = book.globals.names[i].body;
        const int tokensAt = 15 + quint8(body[3]);
        out << book.globals.formulaWorkbook.names[qsizetype(i)] + u' ' +
                   reader.decode(body.mid(4, 2) + body.mid(tokensAt)).text;
    }
    return out;
}

class XlsKeptSheets : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }

    // Worksheets Data and Summary with a chart sheet between them whose series reads Data, a
    // hidden macro sheet after them reading a name and a cell of Data, and a dialog sheet last.
    // The file numbers its references and names so that a writer numbering afresh must remap them.
    QString fixture() {
        TXLSFile f;
        f.NewFile(2);
        f.SetSheetNames({QStringLiteral("Data"), QStringLiteral("Summary")});
        f.SetActiveSheet(1);
        for (int r = 1; r <= 3; ++r) {
            f.SetCellValue(r, 1, TXlsCellValue::Number(r));
            f.SetCellValue(r, 2, TXlsCellValue::Number(10 * r));
        }
        f.SetCellValue(1, 3, TXlsCellValue::Text(QStringLiteral("hello")));
        const auto section = [&](int before, const QString& name, int type, int visibility, TSheet::Kind kind) {
            TWorkbookGlobals::BoundSheet bound;
            bound.name = name;
            bound.type = quint8(type);
            bound.visibility = quint8(visibility);
            f.InsertSheetSection(before, bound, std::make_unique<TFlxChart>(kind));
        };
        section(2, QStringLiteral("Chart1"), 2, 0, TSheet::Kind::Chart);
        section(4, QStringLiteral("Macro1"), 1, 1, TSheet::Kind::Other);
        section(5, QStringLiteral("Dialog1"), 0, 0, TSheet::Kind::Other);
        const int summaryRef = f.LocalExternSheet(2, 2);
        const int dataRef = f.LocalExternSheet(0, 0);
        EXPECT_EQ(dataRef, 1);
        f.SetActiveSheet(3);
        f.SetCellFormula(1, 1, QStringLiteral("=Data!A1+1"));
        f.SetActiveSheet(1);
        f.AddRange(QStringLiteral("Unused"), QStringLiteral("=Summary!$A$1"), false);
        f.AddRange(QStringLiteral("Total"), QStringLiteral("=Data!$B$1:$B$3"), false);
        f.AddRange(QStringLiteral("Auto_Open"), QStringLiteral("=Macro1!$A$1"), false);
        Q_UNUSED(summaryRef);

        auto& sheets = f.workbook().sheets;
        static_cast<TFlxChart&>(*sheets[1]).records = {
            XlsRecord(xlsid::Bof, bofBody(0x0020)),
            XlsRecord(0x1002, QByteArray(16, '\0')),
            XlsRecord(xlsid::ChartBegin, {}),
            XlsRecord(0x1003, u16s({1, 1, 3, 3, 1, 0})),
            XlsRecord(xlsid::ChartBegin, {}),
            XlsRecord(xlsid::ChartAi, aiBody(0, ref3d(dataRef, 0, 1))),
            XlsRecord(xlsid::ChartAi, aiBody(1, area3d(dataRef, 0, 2, 1, 1))),
            XlsRecord(xlsid::ChartAi, aiBody(2, area3d(dataRef, 0, 2, 0, 0))),
            XlsRecord(xlsid::ChartAi, aiBody(3, {})),
            XlsRecord(xlsid::ChartEnd, {}),
            XlsRecord(xlsid::ChartEnd, {}),
            XlsRecord(xlsid::Eof, {}),
        };
        static_cast<TFlxChart&>(*sheets[3]).records = {
            XlsRecord(xlsid::Bof, bofBody(0x0040)),
            XlsRecord(xlsid::Formula, formulaBody(0, 0, QByteArray(1, char(0x23)) + u16s({2, 0}))),  // =Total
            XlsRecord(xlsid::Formula, formulaBody(1, 0, ref3d(dataRef, 0, 0))),
            XlsRecord(xlsid::LabelSst, u16s({2, 0, 15}) + QByteArray(4, '\0')),  // "hello", string 0
            XlsRecord(xlsid::Eof, {}),
        };
        static_cast<TFlxChart&>(*sheets[4]).records = {
            XlsRecord(xlsid::Bof, bofBody(0x0010)),
            XlsRecord(xlsid::WsBool, u16s({0x0411})),  // a dialog sheet
            XlsRecord(xlsid::Window2, u16s({0x06B6, 0, 0, 0x40}) + QByteArray(10, '\0')),
            XlsRecord(xlsid::Eof, {}),
        };
        f.Save(path(QStringLiteral("kept.xls")));
        return path(QStringLiteral("kept.xls"));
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

const QStringList kSheets = {QStringLiteral("Data/0/0"), QStringLiteral("Chart1/2/0"), QStringLiteral("Summary/0/0"),
                             QStringLiteral("Macro1/1/1"), QStringLiteral("Dialog1/0/0")};
const QStringList kChart = {QStringLiteral("='Data'!$B$1"), QStringLiteral("='Data'!$B$1:$B$3"),
                            QStringLiteral("='Data'!$A$1:$A$3")};
const QStringList kMacro = {QStringLiteral("=Total"), QStringLiteral("='Data'!$A$1"), QStringLiteral("label")};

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
