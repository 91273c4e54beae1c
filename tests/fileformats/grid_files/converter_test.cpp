/*
 * Tests ConvertFile between CSV, TXT, XML, TBBIN and XLS files in a temporary folder. The fixture
 * writes an input, converts it, and returns the output bytes to compare exactly. Output is kept as
 * formulas unless Values or Display mode is set, and every CSV and TXT output starts with a UTF-8
 * BOM. Other tests cover failed conversions that must leave an existing output alone, sheet choice
 * and per-sheet names in XLS workbooks, number notation, delimiters, locales, and a recalculation
 * that must finish whatever the time limit.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "fileformats/converter.h"
#include "fileformats/format_error.h"
#include "fileformats/tbbin_reader.h"
#include "fileformats/tbbin_writer.h"
#include "grid_files_support.h"

namespace tabulon {
namespace {

using test::errorOf;
using test::readBytes;
using test::Sheet;
using test::writeBytes;

class Converter : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }
    // Writes `input` as IN, converts to OUT and returns OUT's bytes.
    QByteArray convert(const QString& in, const QByteArray& input, const QString& out, ConvertMode mode = ConvertMode::Formulas) {
        // Each call writes its input again, so tests can reuse a name with new content.
        writeBytes(path(in), input);
        ConvertOptions options;
        options.Mode = mode;
        ConvertFile(path(in), path(out), options);
        return readBytes(path(out));
    }

    QTemporaryDir dir_;
};

// UTF-8 byte order mark.
const QByteArray kBom = "\xEF\xBB\xBF";

TEST_F(Converter, ACsvConvertsToItself) {
    // Holds a quoted comma, doubled quotes, an empty quoted text and a quoted line break. The
    // output must keep each of them byte for byte.
    const QByteArray csv = kBom + "name,\"a,b\",\"say \"\"hi\"\"\"\r\n1.5,=A2*2,\"\"\r\n\"\",x,\"two\r\nlines\"\r\n";
    EXPECT_EQ(convert("in.csv", csv, "out.csv"), csv);
}

TEST_F(Converter, ValuesReplaceFormulasByWhatTheyCompute) {
    const QByteArray csv = "2,=A1/3,=\"x\",=1/0,=B1*3,=\"\",=1E+20*5,=-A1\r\n";
    // With A1 = 2, =A1/3 gives 0.6666666666666666 and =B1*3 gives 2. An empty-text result is
    // written as "", and 1E+20*5 is written as 5e+20.
    EXPECT_EQ(convert("in.csv", csv, "values.csv", ConvertMode::Values),
              kBom + "2,0.6666666666666666,x,#DIV/0!,2,\"\",5e+20,-2\r\n");
    // Without a mode the formulas stay.
    EXPECT_EQ(convert("in.csv", csv, "formulas.csv"),
              kBom + "2,=A1/3,\"=\"\"x\"\"\",=1/0,=B1*3,\"=\"\"\"\"\",=1E+20*5,=-A1\r\n");
}

// A text kept as a text by its apostrophe (an ID, a ZIP code) is written with --values as the text
// it shows, not with its mark; an apostrophe before words is part of the text.
TEST_F(Converter, ValuesWriteMarkedTextsAsTheTextsTheyShow) {
    const QByteArray csv = "'00123,'=1+1,'TRUE,'quoted,=A1\r\n";
    // The apostrophe is dropped before 00123, =1+1 and TRUE, which would otherwise read as a
    // number, a formula or a truth value. It stays before quoted, and =A1 shows the text 00123.
    EXPECT_EQ(convert("in.csv", csv, "values.csv", ConvertMode::Values), kBom + "00123,=1+1,TRUE,'quoted,00123\r\n");
    // In TXT each value is followed by a space.
    EXPECT_EQ(convert("in.csv", csv, "values.txt", ConvertMode::Values), kBom + "00123 =1+1 TRUE 'quoted 00123 \r\n");
    // Kept with their marks where formulas are kept, so they read back as texts.
    EXPECT_EQ(convert("in.csv", csv, "formulas.csv"), kBom + csv);
}

TEST_F(Converter, DisplayWritesWhatTheCellsShow) {
    const QByteArray csv = "3.14159,=A1*2,text\r\n";
    // The value of =A1*2 is 6.28318, but it is written as 6.28, as the cell shows it.
    EXPECT_EQ(convert("in.csv", csv, "shown.csv", ConvertMode::Display), kBom + "3.14159,6.28,text\r\n");
}

TEST_F(Converter, ABinaryGridCarriesCellsAndPropertiesThroughACsvRoundTrip) {
    // CSV -> TBBIN -> CSV gives the same file; TBBIN -> TBBIN keeps every property.
    const QByteArray csv = kBom + "a,b\r\n\"\",=A1&B1\r\n";
    convert("in.csv", csv, "mid.tbbin");
    // Without options, the TBBIN file is converted back to the same CSV bytes, formulas included.
    ConvertFile(path("mid.tbbin"), path("back.csv"));
    EXPECT_EQ(readBytes(path("back.csv")), csv);

    const QByteArray fixture = readBytes(test::dataFile("tbbin_header_labels.tbbin"));
    const QByteArray copied = convert("labels.tbbin", fixture, "copy.tbbin");
    // Both sheets start with the same size and locale, so any difference comes from the loaded
    // bytes.
    Sheet original(LocaleSettings::englishUS(), 2, 2), copy(LocaleSettings::englishUS(), 2, 2);
    LoadFromBinStream(original.grid(), fixture);
    LoadFromBinStream(copy.grid(), copied);
    EXPECT_EQ(test::cellTexts(copy.grid(), 0, 0, 2, 2), test::cellTexts(original.grid(), 0, 0, 2, 2));
    // The fixture gives cell (2, 2) properties, and the copy must keep them.
    ASSERT_NE(copy->CellProps(2, 2), nullptr);
    EXPECT_EQ(*copy->CellProps(2, 2), *original->CellProps(2, 2));
    EXPECT_EQ(copy->ColWidths(2), 100);
    // Converted once more, not a byte changes.
    EXPECT_EQ(convert("copy2.tbbin", copied, "copy3.tbbin"), copied);
}

TEST_F(Converter, XmlAndTextAreConvertedToo) {
    const QByteArray xml = "<r><row><n>a</n><v>=1+1</v></row><row><n>bb</n><v>3</v></row></r>";
    // Each row element becomes a row and each child a cell. In values mode, =1+1 becomes 2.
    EXPECT_EQ(convert("in.xml", xml, "out.csv", ConvertMode::Values), kBom + "a,2\r\nbb,3\r\n");
    // In TXT each column is padded to its longest text, so "a" takes two characters before the
    // separating space.
    EXPECT_EQ(convert("in.xml", xml, "out.txt", ConvertMode::Values), kBom + "a  2 \r\nbb 3 \r\n");
    ConvertOptions headers;
    headers.WithHeaders = true;
    ConvertFile(path("in.xml"), path("headers.csv"), headers);
    // With headers, the first row holds column letters after an empty corner, and each row starts
    // with its number.
    EXPECT_EQ(readBytes(path("headers.csv")), kBom + "\"\",A,B\r\n1,a,=1+1\r\n2,bb,3\r\n");
}

TEST_F(Converter, FailsClearlyAndLeavesTheOutputAlone) {
    writeBytes(path("in.csv"), "a,b\r\n");
    writeBytes(path("out.csv"), "previous");
    writeBytes(path("bad.tbbin"), "TPF0 but then nothing sensible");
    writeBytes(path("text.xls"), "no workbook");
    struct Case {
        QString in, out;
        QString messageStart;
    };
    // Each case must fail before out.csv is touched: for a missing or invalid input, an unknown
    // extension on either side, a damaged TBBIN file, or a folder that does not exist.
    const Case cases[] = {
        {"missing.xls", "out.csv", "File not found: "},
        {"text.xls", "out.csv", "The file "},
        {"in.csv", "out.doc", "File name to save must have an extension of either .CSV"},
        {"in.doc", "out.csv", "File to load must be .XLS (Excel) or .CSV"},
        {"missing.csv", "out.csv", "File not found: "},
        {"bad.tbbin", "out.csv", "Stream read error"},
        {"in.csv", "no/such/folder/out.csv", "Cannot create file"},
    };
    for (const Case& c : cases) {
        const QString message = errorOf([&] { ConvertFile(path(c.in), path(c.out)); });
        EXPECT_TRUE(message.startsWith(c.messageStart)) << message.toStdString();
        // After each failure out.csv still holds "previous".
        EXPECT_EQ(readBytes(path("out.csv")), "previous") << c.in.toStdString();
    }
}

TEST_F(Converter, XlsWorkbooksConvertWithEverySheet) {
    // Two sheets, the second reading the first; the .XLS file holds both with their formulas.
    writeBytes(path("first.csv"), "1,2\r\n=A1+B1,x\r\n");
    // Converting to XLS and back keeps the formula =A1+B1 as a formula.
    ConvertFile(path("first.csv"), path("one.xls"));
    ConvertFile(path("one.xls"), path("one.csv"));
    EXPECT_EQ(readBytes(path("one.csv")), kBom + "1,2\r\n=A1+B1,x\r\n");

    Workbook book;
    TAdvSpreadGrid* a = book.AddSheet(QStringLiteral("Inputs"));
    a->SetColCount(3);
    a->SetRowCount(3);
    a->SetCells(1, 1, QStringLiteral("20"));
    TAdvSpreadGrid* b = book.AddSheet(QStringLiteral("Out/Put"));
    b->SetColCount(3);
    b->SetRowCount(3);
    // The second sheet reads the first, so its value 40 needs both sheets to be in the file.
    b->SetCells(1, 1, QStringLiteral("=Inputs!A1*2"));
    SaveWorkbookFile(book, path("two.xls"));

    const struct {
        const char* sheet;  // --sheet
        const char* out;
        const char* expected;
    } cases[] = {
        {"", "active.csv", "20\r\n"},
        {"2", "second.csv", "40\r\n"},
        {"Out_Put", "named.csv", "40\r\n"},  // "/" is no character of a sheet name in the file
        {"inputs", "case.csv", "20\r\n"},
    };
    for (const auto& c : cases) {
        ConvertOptions options;
        options.Mode = ConvertMode::Values;
        options.Sheet = QString::fromUtf8(c.sheet);
        ConvertFile(path("two.xls"), path(QString::fromUtf8(c.out)), options);
        EXPECT_EQ(readBytes(path(QString::fromUtf8(c.out))), kBom + c.expected) << c.sheet;
    }
    ConvertOptions values;
    values.Mode = ConvertMode::Values;
    // %n takes the sheet's number and %s its name as written in the file, so one file is written
    // for each sheet.
    ConvertFile(path("two.xls"), path("each_%n_%s.csv"), values);
    EXPECT_EQ(readBytes(path("each_1_Inputs.csv")), kBom + "20\r\n");
    EXPECT_EQ(readBytes(path("each_2_Out_Put.csv")), kBom + "40\r\n");

    // "3" is past the two sheets, "0" is below the first, and "Nowhere" matches no name. No output
    // file is created in any of these cases.
    for (const char* wrong : {"3", "0", "Nowhere"}) {
        ConvertOptions options;
        options.Sheet = QString::fromUtf8(wrong);
        const QString message = errorOf([&] { ConvertFile(path("two.xls"), path("wrong.csv"), options); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("There is no sheet")) || message.startsWith(QStringLiteral("Invalid sheet name")))
            << message.toStdString();
        EXPECT_FALSE(QFile::exists(path("wrong.csv")));
    }
}

TEST_F(Converter, ValuesAreWrittenInPlainNotationForUsualMagnitudes) {
    const QByteArray csv = "100000,=A1*1,=1/10000,=1/100000,=10^15,=10^16,=-1/3\r\n";
    // 1/10000 is written as 0.0001 but 1/100000 as 1e-05, and 10^15 is written in full but 10^16
    // as 1e+16.
    EXPECT_EQ(convert("in.csv", csv, "values.csv", ConvertMode::Values),
              kBom + "100000,100000,0.0001,1e-05,1000000000000000,1e+16,-0.3333333333333333\r\n");
}

TEST(ConverterRecalculation, BringsEveryFormulaUpToDateWhateverTheTimeLimit) {
    // A limit of 0 stops the window's recalculation after the first few hundred cells.
    const int rows = 1500;
    Sheet s(LocaleSettings::englishUS(), 3, rows + 1);
    s->SetCells(1, 1, QStringLiteral("1"));
    // Column A counts up: A1 = 1 and each row adds 1, so A_r = r. Column B doubles it, so B_r =
    // 2r.
    for (int r = 2; r <= rows; ++r) s->SetCells(1, r, QStringLiteral("=A%1+1").arg(r - 1));
    for (int r = 1; r <= rows; ++r) s->SetCells(2, r, QStringLiteral("=A%1*2").arg(r));
    s->RecalcTimeLimitMs = 0;
    s->Recalc(false);  // as the converter recalculates
    // Rows 2, 750 and 1500 are all well past the first few hundred cells for the last one, so a
    // stopped recalculation would leave them uncalculated.
    for (int r : {2, rows / 2, rows}) {
        EXPECT_EQ(s->CellCalcState(1, r), CalcState::Calculated) << r;
        EXPECT_EQ(s->CellCalcState(2, r), CalcState::Calculated) << r;
        EXPECT_EQ(s->GetCalculatedValue(2, r).toDouble(), 2.0 * r) << r;
    }
    EXPECT_EQ(s->RecalcTimeLimitMs, 0);  // the sheet's own limit is kept
}

TEST_F(Converter, TakesTheCsvDelimiterForInputAndOutput) {
    ConvertOptions semicolon;
    semicolon.Delimiter = u';';
    // One column whose texts hold commas: read as it is, not split.
    writeBytes(path("one.csv"), "name\r\nSmith, J.\r\nDoe, A.\r\n");
    ConvertFile(path("one.csv"), path("one_out.csv"), semicolon);
    EXPECT_EQ(readBytes(path("one_out.csv")), kBom + "name\r\nSmith, J.\r\nDoe, A.\r\n");
    ConvertOptions tab;
    tab.Delimiter = u'\t';
    tab.Mode = ConvertMode::Values;
    // With a tab delimiter, B1 = 2 and C1 = =B1*3, which gives 6. The comma stays inside A1.
    writeBytes(path("tab.csv"), "a,b\t2\t=B1*3\r\n");
    ConvertFile(path("tab.csv"), path("tab_out.csv"), tab);
    EXPECT_EQ(readBytes(path("tab_out.csv")), kBom + "a,b\t2\t6\r\n");
}

TEST_F(Converter, ReadsNumbersInTheGivenLocaleAndWritesThemLocaleFree) {
    // In German, 1,5 is 1.5, so =A1*2 gives 3. The output uses a decimal point and commas.
    writeBytes(path("de.csv"), "1,5;2;=A1*2\r\nx;y;z\r\n");
    ConvertOptions german;
    german.Locale = LocaleSettings::german();
    german.Mode = ConvertMode::Values;
    ConvertFile(path("de.csv"), path("de_out.csv"), german);
    EXPECT_EQ(readBytes(path("de_out.csv")), kBom + "1.5,2,3\r\nx,y,z\r\n");
}

}  // namespace
}  // namespace tabulon
