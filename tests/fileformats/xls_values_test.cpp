// Cell values through .xls files: a text stays a text whatever its characters read as, an error
// value stays an error, a date-time keeps its time and a date is written with a date format, as
// xlrd and LibreOffice read our files; unreadable records and older versions of the format.
#include <gtest/gtest.h>

#include <cmath>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "fileformats/compound_document_reader.h"
#include "fileformats/compound_document_shared.h"
#include "fileformats/compound_document_writer.h"
#include "fileformats/format_error.h"
#include "fileformats/tbbin_reader.h"
#include "fileformats/tbbin_writer.h"
#include "fileformats/xls_adapter.h"
#include "formula/advspreadgrid.h"
#include "formula/cell_display.h"
#include "formula/workbook.h"
#include "format_error_text.h"
#include "interop_support.h"

namespace tabulon {
namespace {

using test::errorOf;

// xlrd's cell types.
enum XlrdType { kText = 1, kNumber = 2, kDate = 3, kBoolean = 4, kError = 5 };

// A cell as xlrd reads it: its type and value (a text, or a number: a Boolean as 0 or 1, an
// error as its code).
struct XlrdCell {
    // One of the XlrdType values; it stays 0 only until a dump entry sets it.
    int type = 0;
    // Set only when the dumped value is a JSON string.
    QString text;
    // Left at 0 for a text cell, so sameCell compares text cells by their text alone.
    double number = 0;
};

// Reads the first sheet of the dump into a map keyed by 1-based (row, column), the grid's own
// numbering. For example, xlrd's row 0, column 0 becomes (1, 1).
std::map<std::pair<int, int>, XlrdCell> xlrdCells(const QString& file) {
    const QJsonObject dump = test::xlrdDump(file);
    std::map<std::pair<int, int>, XlrdCell> cells;
    for (const QJsonValue& v : dump[QStringLiteral("sheets")].toArray()[0].toObject()[QStringLiteral("cells")].toArray()) {
        const QJsonArray c = v.toArray();
        XlrdCell cell;
        cell.type = c[2].toInt();
        // The JSON type of the value, not the cell type, decides where it goes, so an error code
        // or a Boolean ends up in number.
        if (c[3].isString()) cell.text = c[3].toString();
        else cell.number = c[3].toDouble();
        // A second entry for the same place replaces the first.
        cells[{c[0].toInt() + 1, c[1].toInt() + 1}] = cell;
    }
    return cells;
}

// Seventeen significant digits print any double exactly, so a failure message shows the true
// value.
std::string describe(const XlrdCell& c) {
    return QStringLiteral("type %1 value %2").arg(c.type).arg(c.type == kText ? c.text : QString::number(c.number, 'g', 17)).toStdString();
}

// Cells match when their types match: texts exactly, numbers within a relative 1e-9 with a floor
// of 1. For 40293.531 the allowance is about 4e-5; for -0.5 it is 1e-9.
bool sameCell(const XlrdCell& a, const XlrdCell& b) {
    if (a.type != b.type) return false;
    if (a.type == kText) return a.text == b.text;
    return std::fabs(a.number - b.number) <= 1e-9 * std::max(1.0, std::fabs(a.number));
}

// A one-sheet book with 6 columns and 60 rows, enough room for every row the tests below fill.
std::unique_ptr<Workbook> newBook() {
    auto book = std::make_unique<Workbook>(LocaleSettings::englishUS());
    TAdvSpreadGrid* grid = book->AddSheet(QStringLiteral("Values"));
    grid->SetColCount(6);
    grid->SetRowCount(60);
    return book;
}

void exportBook(Workbook& book, const QString& file) {
    // Every sheet is recalculated first, so formula cells such as =DATE(...) and =TODAY() have
    // results to write.
    for (int i = 0; i < book.SheetCount(); ++i) book.Sheet(i)->Recalc(false);
    TAdvGridExcelIO io(&book);
    // ASSERT_TRUE here only leaves this helper; the calling test goes on to its own checks.
    ASSERT_TRUE(io.XLSExport(file));
}

// skipped, when given, receives the number of records the import passed over. It is read before
// the sheets are recalculated.
std::unique_ptr<Workbook> importBook(const QString& file, int* skipped = nullptr) {
    auto book = std::make_unique<Workbook>(LocaleSettings::englishUS());
    TAdvGridExcelIO io(book.get());
    io.XLSImport(file);
    if (skipped) *skipped = io.SkippedRecordCount();
    // Every sheet is recalculated, so imported formulas have values before the test reads them.
    for (int i = 0; i < book->SheetCount(); ++i) {
        book->Sheet(i)->AutoRecalc = true;
        book->Sheet(i)->Recalc(false);
    }
    return book;
}

// What a cell typed into the grid becomes in the file.
struct TypedCase {
    // The text entered into the grid through SetCellEx, as a user would type it.
    const char* typed;
    XlrdCell file;
};

// Shorthands for the expected file cells. number takes an xlrd type, so dates, Booleans and errors
// can use it too.
XlrdCell text(const char* t) { return XlrdCell{kText, QString::fromUtf8(t), 0}; }
XlrdCell number(double d, int type = kNumber) { return XlrdCell{type, QString(), d}; }

TEST(XlsValues, ACellIsWrittenAsWhatItShows) {
    REQUIRE_PYTHON("xlrd");
    // Each case goes into column A, one row each from row 1, in table order. Texts such as 00123
    // or 1,234 must stay texts. An apostrophe marks a text: ''00123 becomes the text '00123, while
    // 'quoted and ''quoted come out as typed. Dates carry serial numbers, such as 45306 for
    // 1/15/2024, and the date-time keeps its fraction .531.
    const TypedCase cases[] = {
        // Texts that only look like numbers: IDs, ZIP codes, phone numbers.
        {"00123", text("00123")},
        {"0000000000000000", text("0000000000000000")},
        {"+4773597287", text("+4773597287")},
        {"12345678901234567890", text("12345678901234567890")},
        {"1.", text("1.")},
        {".12", text(".12")},
        {" 24", text(" 24")},
        {"1e3", text("1e3")},
        {"175.000%", text("175.000%")},
        {"1,234", text("1,234")},
        {"$3.14", text("$3.14")},
        // A number's own writing is the number.
        {"123", number(123)},
        {"-0.5", number(-0.5)},
        {"1.2345678901234567e+19", number(1.2345678901234567e19)},
        // Marked texts stay texts, whatever they read as.
        {"'00123", text("00123")},
        {"'=1+1", text("=1+1")},
        {"'true", text("true")},
        {"'FALSE", text("FALSE")},
        {"'#DIV/0!", text("#DIV/0!")},
        {"''quoted", text("''quoted")},
        {"''00123", text("'00123")},
        {"'quoted", text("'quoted")},
        // Logical and error values.
        {"TRUE", number(1, kBoolean)},
        {"false", number(0, kBoolean)},
        {"#DIV/0!", number(0x07, kError)},
        {"#N/A", number(0x2A, kError)},
        // Dates and times, with their times.
        {"1/15/2024", number(45306, kDate)},
        {"4/25/2010 12:44:38.400", number(40293.531, kDate)},
        {"=DATE(2024,1,15)", number(45306, kDate)},
        {"=1+1", number(2)},
    };
    QTemporaryDir dir;
    auto book = newBook();
    TAdvSpreadGrid& grid = *book->Sheet(0);
    int row = 1;
    // row advances with each case, so the check loop below can find each case again by restarting
    // the same counter.
    for (const TypedCase& c : cases) grid.SetCellEx(1, row++, QString::fromUtf8(c.typed));
    // The values of =TODAY() and =NOW() change from day to day, so only their type is checked.
    // After the 30 cases, they land in rows 31 and 32.
    grid.SetCellEx(1, row, QStringLiteral("=TODAY()"));
    grid.SetCellEx(1, row + 1, QStringLiteral("=NOW()"));
    const QString file = dir.filePath(QStringLiteral("typed.xls"));
    exportBook(*book, file);
    // xlrd reads the file we wrote, so the check is on what another reader sees, not on our own
    // importer.
    const auto cells = xlrdCells(file);
    row = 1;
    for (const TypedCase& c : cases) {
        // A missing cell ends the test at once.
        const auto it = cells.find({row++, 1});
        ASSERT_NE(it, cells.end()) << c.typed;
        EXPECT_TRUE(sameCell(it->second, c.file)) << c.typed << ": " << describe(it->second) << ", not " << describe(c.file);
    }
    // After the loop, row is one past the last case, which is the row of =TODAY().
    EXPECT_EQ(cells.at({row, 1}).type, kDate) << "=TODAY()";
    EXPECT_EQ(cells.at({row + 1, 1}).type, kDate) << "=NOW()";
}

// A cell of a file made by another program, and what the sheet makes of it.
struct FileCase {
    const char* kind;  // as tools/xlwt_cells.py writes it
    // A string for text cells and a number for the others, handed to the script as it is.
    QJsonValue value;
    // A number format for the cell, or empty for none. Only the date and time cases set one.
    const char* format;
    const char* shown;  // nullptr: not checked
    int isText;         // ISTEXT of the cell; -1: not checked
    // 1 for the three error cases and 0 for all the others.
    int isError;        // ISERROR of the cell
};

// Case i is in row i + 1 of the sheet. Texts that read like numbers, formulas, Booleans, errors or
// dates must stay texts. The date-time and the time have no shown text to check. The error and
// Boolean cases do not check ISTEXT.
const FileCase kFileCases[] = {
    {"text", QStringLiteral("00123"), "", "00123", 1, 0},
    {"text", QStringLiteral("+4773597287"), "", "+4773597287", 1, 0},
    {"text", QStringLiteral("12345678901234567890"), "", "12345678901234567890", 1, 0},
    {"text", QStringLiteral("123"), "", "123", 1, 0},
    {"text", QStringLiteral("1,234"), "", "1,234", 1, 0},
    {"text", QStringLiteral("=1+1"), "", "=1+1", 1, 0},
    {"text", QStringLiteral("true"), "", "true", 1, 0},
    {"text", QStringLiteral("FALSE"), "", "FALSE", 1, 0},
    {"text", QStringLiteral("#N/A"), "", "#N/A", 1, 0},
    {"text", QStringLiteral("'quoted"), "", "'quoted", 1, 0},
    {"text", QStringLiteral("1/15/2024"), "", "1/15/2024", 1, 0},
    {"text", QStringLiteral("plain words"), "", "plain words", 1, 0},
    {"error", 0x07, "", "#DIV/0!", -1, 1},
    {"error", 0x2A, "", "#N/A", -1, 1},
    {"error", 0x17, "", "#REF!", -1, 1},
    {"number", 123, "", "123", 0, 0},
    {"number", 40293.531, "yyyy-mm-dd", nullptr, 0, 0},
    {"number", 45306, "yyyy-mm-dd", "1/15/2024", 0, 0},
    {"number", 0.75, "hh:mm", nullptr, 0, 0},
    {"bool", 1, "", "TRUE", -1, 0},
};

// Writes kFileCases into column A with xlwt.
QString writeFileCases(const QTemporaryDir& dir) {
    // Each entry is [row, column, kind, value, format], all 0-based, with column 0 being A.
    QJsonArray cells;
    int row = 0;
    for (const FileCase& c : kFileCases) {
        cells.append(QJsonArray{row++, 0, QString::fromLatin1(c.kind), c.value, QString::fromLatin1(c.format)});
    }
    const QString json = dir.filePath(QStringLiteral("cells.json"));
    test::writeFile(json, QJsonDocument(cells).toJson());
    const QString file = dir.filePath(QStringLiteral("source.xls"));
    // xlwt_cells.py gets the output file first, then the JSON file.
    const test::ToolRun run = test::runPythonTool(QStringLiteral("xlwt_cells.py"), {file, json});
    // A failed run is reported, but the path is still returned. An ASSERT is not usable in a
    // function that returns a value.
    EXPECT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
    return file;
}

TEST(XlsValues, ATextCellOfAFileStaysATextAndAnErrorCellAnError) {
    REQUIRE_PYTHON("xlrd, xlwt");
    QTemporaryDir dir;
    const QString source = writeFileCases(dir);
    auto book = importBook(source);
    TAdvSpreadGrid& grid = *book->Sheet(0);
    const int count = int(std::size(kFileCases));
    for (int i = 0; i < count; ++i) {
        const int row = i + 1;
        // Column B gets ISTEXT and column C gets ISERROR of the imported cell in the same row.
        grid.SetCellEx(2, row, QStringLiteral("=ISTEXT(A%1)").arg(row));
        grid.SetCellEx(3, row, QStringLiteral("=ISERROR(A%1)").arg(row));
    }
    grid.Recalc(false);
    for (int i = 0; i < count; ++i) {
        const FileCase& c = kFileCases[i];
        const int row = i + 1;
        const std::string where = QStringLiteral("%1 %2").arg(QString::fromLatin1(c.kind), c.value.toVariant().toString()).toStdString();
        // No imported cell becomes a formula, not even the text =1+1.
        EXPECT_FALSE(grid.HasFormula(1, row)) << where;
        // nullptr skips the display check for the date-time and time cases.
        if (c.shown) {
            EXPECT_EQ(CellDisplayText(grid, 1, row, CellDisplayOptions{}), QString::fromUtf8(c.shown)) << where;
        }
        // -1 skips the ISTEXT check for the error and Boolean cases.
        if (c.isText >= 0) {
            EXPECT_EQ(grid.GetCellValue(2, row).toDouble(), c.isText) << where << " ISTEXT";
        }
        EXPECT_EQ(grid.GetCellValue(3, row).toDouble(), c.isError) << where << " ISERROR";
        // Texts come back character for character, with leading zeros and apostrophes kept.
        if (c.isText == 1) {
            EXPECT_EQ(grid.GetCellValue(1, row).toText(), c.value.toString()) << where << " value";
        }
    }
}

// Every cell of the source comes back from our file as xlrd read it from the source.
void expectSameCells(const QString& source, const QString& ours) {
    // Cells are looked up by the places the source has; cells that appear only in our file are not
    // compared.
    const auto before = xlrdCells(source);
    const auto after = xlrdCells(ours);
    for (const auto& [place, cell] : before) {
        const auto it = after.find(place);
        // A cell missing from our file ends the comparison at once.
        ASSERT_NE(it, after.end()) << "row " << place.first;
        EXPECT_TRUE(sameCell(it->second, cell)) << "row " << place.first << ": " << describe(it->second) << ", not "
                                                << describe(cell);
    }
}

TEST(XlsValues, CellsKeepTheirKindAndValueFromFileToFileAndThroughABinaryGridFile) {
    REQUIRE_PYTHON("xlrd, xlwt");
    QTemporaryDir dir;
    const QString source = writeFileCases(dir);
    auto book = importBook(source);
    const QString again = dir.filePath(QStringLiteral("again.xls"));
    // Our first export of the imported book is compared with the source, as xlrd reads both.
    exportBook(*book, again);
    {
        SCOPED_TRACE(".xls to .xls");
        expectSameCells(source, again);
    }
    // The sheet through a binary grid file into a new workbook, then into an .xls file.
    const QByteArray grid = SaveToBinStream(*book->Sheet(0));
    auto second = newBook();
    LoadFromBinStream(*second->Sheet(0), grid);
    const QString throughGrid = dir.filePath(QStringLiteral("through_grid.xls"));
    exportBook(*second, throughGrid);
    // The trace stays in effect to the end of the test, labelling the second comparison.
    SCOPED_TRACE(".xls to .TBBIN to .xls");
    expectSameCells(source, throughGrid);
}

// A line of LibreOffice's CSV, its quotes taken off.
QStringList csvFields(const QString& line) {
    // A doubled quote inside a quoted field is one quote, and a comma splits fields only outside
    // quotes. For example, "a,""b""",c gives a,"b" and c.
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted && c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
            field += c;
            ++i;
        } else if (c == u'"') {
            // A quote that is not doubled opens or closes quoting and is dropped itself.
            quoted = !quoted;
        } else if (c == u',' && !quoted) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no comma after it, so it is added here. An empty line gives one empty
    // field.
    fields << field;
    return fields;
}

TEST(XlsValues, LibreOfficeShowsWhatTheSheetShowsAndReadsTheSameKindOfValue) {
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) GTEST_SKIP() << "no LibreOffice";
    // The kind of value LibreOffice writes to an .xlsx file: s text, n number, d date, e error.
    const struct {
        const char* typed;
        const char* shown;
        const char* kind;
        bool date;
    } cases[] = {
        {"00123", "00123", "s", false},
        {"+4773597287", "+4773597287", "s", false},
        {"'=1+1", "=1+1", "s", false},
        {"'true", "true", "s", false},
        {"#DIV/0!", "#DIV/0!", "e", false},
        {"'#N/A", "#N/A", "s", false},
        {"123", "123", "n", false},
        {"=DATE(2024,1,15)", "2024-01-15", "d", true},
        {"4/23/2010 12:44:38", "2010-04-23 12:44:38", "d", true},
    };
    QTemporaryDir dir;
    auto book = newBook();
    int row = 1;
    for (const auto& c : cases) book->Sheet(0)->SetCellEx(1, row++, QString::fromUtf8(c.typed));
    const QString file = dir.filePath(QStringLiteral("ours.xls"));
    exportBook(*book, file);
    const QString out = dir.filePath(QStringLiteral("lo"));
    QDir().mkpath(out);
    const QString profile = dir.filePath(QStringLiteral("profile"));
    // The filter string gives LibreOffice's CSV export its options, passed on unchanged.
    test::ToolRun run = test::convertWithLibreOffice(file, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"), out, profile);
    ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
    // Split on newlines only; each line is trimmed below to drop any carriage return.
    const QStringList lines = QString::fromUtf8(test::readFile(out + QStringLiteral("/ours.csv"))).split(u'\n');
    row = 0;
    for (const auto& c : cases) {
        // Too few lines means that some rows were not written.
        ASSERT_LT(row, lines.size());
        // Only the first field is checked, because column A is the only column filled.
        EXPECT_EQ(csvFields(lines[row++].trimmed()).value(0), QString::fromUtf8(c.shown)) << c.typed;
    }
    // The .xlsx half needs openpyxl. Without it, the test ends after the CSV checks and passes.
    if (!test::pythonHas("openpyxl")) return;
    run = test::convertWithLibreOffice(file, QStringLiteral("xlsx"), out, profile);
    ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
    run = test::runPythonTool(QStringLiteral("openpyxl_cells.py"), {out + QStringLiteral("/ours.xlsx")});
    ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
    std::map<int, QJsonArray> read;
    // openpyxl_cells.py prints a JSON array of cells. Each is keyed by its first entry, the
    // 1-based row; entry 2 is the kind letter and entry 4 the date flag.
    for (const QJsonValue& v : QJsonDocument::fromJson(run.output).array()) read[v.toArray()[0].toInt()] = v.toArray();
    row = 1;
    for (const auto& c : cases) {
        const QJsonArray cell = read[row++];
        EXPECT_EQ(cell[2].toString(), QString::fromLatin1(c.kind)) << c.typed;
        EXPECT_EQ(cell[4].toBool(), c.date) << c.typed;
    }
}

// The workbook stream of a file we wrote, and the same bytes in a document under another stream name.
QByteArray workbookStream(const QString& file) {
    // Reads the stream named Workbook from a compound document file that we wrote ourselves.
    CompoundDocumentReader reader(test::readFile(file), file);
    return reader.readStream(QStringLiteral("Workbook"));
}

QByteArray documentWithStream(const QString& name, const QByteArray& stream) {
    // Builds a near-empty compound document that already has a stream called name, then puts the
    // given bytes in its place. This lets the test choose both the name and the content of the
    // stream.
    const CompoundDocumentReader fresh(cfb::minimalCompoundDocument(name));
    return CompoundDocumentWriter::replaceStream(fresh, name, stream);
}

QByteArray recordsToStream(const QList<test::BiffRecord>& records) {
    QByteArray out;
    for (const test::BiffRecord& r : records) {
        // Each record is a 4-byte head, made of the id and then the body length as 16-bit values,
        // followed by the body.
        const quint16 head[2] = {r.id, quint16(r.body.size())};
        out.append(reinterpret_cast<const char*>(head), 4);
        out.append(r.body);
    }
    return out;
}

TEST(XlsValues, AWorkbookStreamInOtherLetterCaseAndAnUnreadableFormatRecordAreRead) {
    QTemporaryDir dir;
    auto book = newBook();
    book->Sheet(0)->SetCellEx(1, 1, QStringLiteral("00123"));
    book->Sheet(0)->SetCellEx(1, 2, QStringLiteral("4.5"));
    const QString ours = dir.filePath(QStringLiteral("ours.xls"));
    exportBook(*book, ours);
    // Splits our file's workbook stream into records, so that one can be inserted among them.
    QList<test::BiffRecord> records = test::biffRecords(workbookStream(ours));
    // The first FORMAT record marks where the empty one goes, just before it.
    const auto format = std::find_if(records.begin(), records.end(), [](const test::BiffRecord& r) { return r.id == 0x041E; });
    ASSERT_NE(format, records.end());
    records.insert(format, test::BiffRecord{0x041E, QByteArray()});  // a FORMAT record without its body

    // BOOK gets the unchanged stream, so no record is skipped. The other two names carry the extra
    // record, which must be skipped exactly once, whatever the letter case of Workbook.
    const struct {
        const char* name;
        QByteArray stream;
        int skipped;
    } cases[] = {
        {"BOOK", workbookStream(ours), 0},
        {"Workbook", recordsToStream(records), 1},
        {"WORKBOOK", recordsToStream(records), 1},
    };
    for (const auto& c : cases) {
        const QString file = dir.filePath(QStringLiteral("%1.xls").arg(QString::fromLatin1(c.name)));
        test::writeFile(file, documentWithStream(QString::fromLatin1(c.name), c.stream));
        // Starts at -1, so an import that never reports a count shows up in the check.
        int skipped = -1;
        std::unique_ptr<Workbook> read;
        // errorOf runs the import and gives the error's text, which must be the marker for no
        // error.
        EXPECT_EQ(errorOf([&] { read = importBook(file, &skipped); }), QStringLiteral("(no error)")) << c.name;
        // A failed import leaves read empty, and the checks below would dereference it.
        if (!read) continue;
        EXPECT_EQ(skipped, c.skipped) << c.name;
        // The text 00123 and the number 4.5 must be read despite the extra record.
        EXPECT_EQ(read->Sheet(0)->GetCellValue(1, 1).toText(), QStringLiteral("00123")) << c.name;
        EXPECT_EQ(read->Sheet(0)->GetCellValue(1, 2).toDouble(), 4.5) << c.name;
    }
}

TEST(XlsValues, AnOlderVersionOfTheFormatIsNamedInTheMessage) {
    QTemporaryDir dir;
    auto book = newBook();
    book->Sheet(0)->SetCellEx(1, 1, QStringLiteral("1"));
    const QString ours = dir.filePath(QStringLiteral("ours.xls"));
    exportBook(*book, ours);
    // Starts from a full stream of ours, so only the version bytes differ from a file we can read.
    QByteArray biff5 = workbookStream(ours);
    biff5[4] = 0x00;  // the BOF's version: 0x0500
    biff5[5] = 0x05;
    // A bare BIFF2 stream: BOF (version 2, worksheet), EOF.
    const QByteArray biff2 = QByteArray::fromHex("0900040002001000" "0a000000");
    const QByteArray biff4 = QByteArray::fromHex("0904060000001000" "0000" "0a000000");
    // The BIFF5 stream goes into a compound document under both stream names, Book and Workbook.
    // The BIFF2 and BIFF4 bytes are written bare, not inside a compound document.
    const struct {
        const char* file;
        QByteArray bytes;
        const char* version;
    } cases[] = {
        {"book.xls", documentWithStream(QStringLiteral("Book"), biff5), "BIFF5"},
        {"both.xls", documentWithStream(QStringLiteral("Workbook"), biff5), "BIFF5"},
        {"biff2.xls", biff2, "BIFF2"},
        {"biff4.xls", biff4, "BIFF4"},
    };
    for (const auto& c : cases) {
        const QString file = dir.filePath(QString::fromLatin1(c.file));
        test::writeFile(file, c.bytes);
        // Only the message thrown by the import is needed, not the book it would return.
        const QString message = errorOf([&] { importBook(file); });
        // The message must name the file, the file's version, and say that it is not supported.
        EXPECT_TRUE(message.contains(file)) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLatin1(c.version))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("not supported"))) << message.toStdString();
    }
}

}  // namespace
}  // namespace tabulon
