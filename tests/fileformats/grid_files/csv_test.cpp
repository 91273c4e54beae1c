/*
 * Tests the grid's CSV writer and reader against each other and against outside tools. The writer
 * cases cover how one field is quoted, how a whole sheet is written, and that the direct and hook
 * paths give the same bytes. The reader cases cover field splitting, delimiter detection,
 * encodings, line ends and limits. readCsv and dataCells wrap the loader and the cell dump, so
 * each case is just input bytes and the expected "|"-joined cells. The interop tests run python3
 * and LibreOffice when they are found, and skip otherwise.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "fileformats/csv_reader.h"
#include "fileformats/csv_writer.h"
#include "fileformats/format_error.h"
#include "grid_files_support.h"

namespace tabulon {
namespace {

using test::cellTexts;
using test::errorOf;
using test::Sheet;

// Reads CSV text into a new sheet from A1 (as the window opens a CSV file).
void readCsv(Sheet& s, const QByteArray& bytes, const CsvSettings& settings = {}, int maxRows = -1, int ignoreRows = -1) {
    // Cleared so the loader puts the first field in column 1, row 1 of the data rather than using
    // the file for the header row and column; the same flag decides whether the writer emits
    // headers.
    s->SaveFixedCells = false;
    // maxRows and ignoreRows of -1 read every line. EmptyFilesAndLimits passes 10 and 5: the first
    // 5 lines are skipped and the next 10 are read.
    LoadFromCSVBytes(s.grid(), bytes, maxRows, ignoreRows, settings);
}

// The data cells of a sheet, one row per line, "|" between cells.
QString dataCells(const TAdvStringGrid& g) { return cellTexts(g, 1, 1, g.ColCount() - 1, g.RowCount() - 1); }

TEST(CsvWriter, QuotesFieldsAsTheReaderNeedsThem) {
    struct Case {
        QString text;
        QString field;
    };
    // The writer puts 0x0B in place of a line break when multi-line fields are off, and the reader
    // turns it back into CR LF, as the "one\x0btwo" split case shows.
    const QString vt(QChar(0x0B));
    // A field is quoted when it holds the delimiter, a quote or a line break, starts with a space,
    // or is empty. Inner quotes are doubled, and plain non-ASCII text such as "café" stays bare.
    const Case cases[] = {
        {"a", "a"},
        {"b,c", "\"b,c\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"", "\"\""},
        // Line breaks of any kind stay inside the quotes, as they are.
        {"line1\r\nline2", "\"line1\r\nline2\""},
        {"line1\nline2", "\"line1\nline2\""},
        {"line1\rline2", "\"line1\rline2\""},
        {"ends\r\n", "\"ends\r\n\""},
        {"q\"\r\nz", "\"q\"\"\r\nz\""},
        {"a,b\nc", "\"a,b\nc\""},
        {"a,\"b\"", "\"a,\"\"b\"\"\""},
        {" padded", "\" padded\""},  // the reader would trim it otherwise
        {"caf\u00e9", "caf\u00e9"},
    };
    // CsvField works on one field with the given delimiter and settings; the default settings
    // allow multi-line fields. The streamed text names the failing case.
    for (const Case& c : cases) EXPECT_EQ(CsvField(c.text, u',', CsvSettings()), c.field) << c.text.toStdString();

    // Without multi-line fields a break is written as 0x0B, and never splits the row.
    CsvSettings oneLine;
    oneLine.Multilinecells = false;
    EXPECT_EQ(CsvField("line1\r\nline2", u',', oneLine), "\"line1" + vt + "line2\"");
    EXPECT_EQ(CsvField("line1\rline2", u',', oneLine), "\"line1" + vt + "line2\"");
    EXPECT_EQ(CsvField("q\"\r\nz", u',', oneLine), "\"q\"\"\nz\"");

    // Java mode uses "^" for an empty field and "~" for a line break, and leaves the comma in
    // "a,b" unquoted.
    CsvSettings java;
    java.JavaCSV = true;
    EXPECT_EQ(CsvField("", u',', java), "^");
    EXPECT_EQ(CsvField("a,b\r\nc", u',', java), "a,b~c");
    CsvSettings always;
    always.AlwaysQuotes = true;
    EXPECT_EQ(CsvField("x", u',', always), "\"x\"");
}

TEST(CsvWriter, WritesTheRowsWithAByteOrderMarkAndCrLf) {
    // Five columns and four rows include the header row and column. Data column 4 and data row 3
    // stay empty and are not written, which leaves three fields on each of two lines.
    Sheet s(LocaleSettings::englishUS(), 5, 4);
    s->SetCells(1, 1, QStringLiteral("a"));
    s->SetCells(2, 1, QStringLiteral("b,c"));
    s->SetCells(3, 1, QStringLiteral("say \"hi\""));
    // The formula is written as its stored text and quoted only because it contains quotes.
    s->SetCells(1, 2, QStringLiteral("=A1&\"x\""));
    // With the header row and column, as the window writes a sheet; empty trailing rows and
    // columns are not written.
    EXPECT_EQ(CsvBytes(s.grid()),
              QByteArray("\xEF\xBB\xBF\"\",A,B,C\r\n1,a,\"b,c\",\"say \"\"hi\"\"\"\r\n2,\"=A1&\"\"x\"\"\",\"\",\"\"\r\n"));
    // Without fixed cells the header line "",A,B,C and the row numbers vanish. The empty B2 and C2
    // are still written as "" because they lie inside the used range and empty cells are quoted by
    // default.
    s->SaveFixedCells = false;
    EXPECT_EQ(CsvBytes(s.grid(), false), QByteArray("a,\"b,c\",\"say \"\"hi\"\"\"\r\n\"=A1&\"\"x\"\"\",\"\",\"\"\r\n"));
}

TEST(CsvWriter, PlainCellsAreWrittenAsTheGeneralPathWritesThem) {
    // Number and text cells are written straight from the store; any hook on every cell takes
    // the general path. Both must give the same bytes for every kind of awkward cell.
    struct Settings {
        const char* name;
        CsvSettings csv;
    };
    // With "." as the delimiter, texts such as "12.5" and "0.1" contain it and must be quoted on
    // both paths alike.
    std::vector<Settings> variants(6);
    variants[0].name = "default";
    variants[1].name = "empty cells unquoted";
    variants[1].csv.QuoteEmptyCells = false;
    variants[2].name = "semicolon";
    variants[2].csv.Delimiter = u';';
    variants[3].name = "point as delimiter";
    variants[3].csv.Delimiter = u'.';
    variants[4].name = "always quotes";
    variants[4].csv.AlwaysQuotes = true;
    variants[5].name = "java";
    variants[5].csv.JavaCSV = true;
    // The 13 texts mix numbers in both locale styles, a leading space, quotes, both delimiters, a
    // line break, non-ASCII, a formula, an empty text and "x.y".
    const QStringList texts = {QStringLiteral("12.5"), QStringLiteral("-3"), QStringLiteral("1,234"),
                               QStringLiteral("1.234,5"), QStringLiteral(" lead"), QStringLiteral("say \"hi\""),
                               QStringLiteral("a;b"), QStringLiteral("two\r\nlines"), QStringLiteral("caf\u00e9"),
                               QStringLiteral("=A1*2"), QString(), QStringLiteral("0.1"), QStringLiteral("x.y")};
    // Both locales are run because a locale changes which texts are stored as numbers; German
    // "1.234,5" is written as 1234.5 in GermanNumbersStayNumbers.
    for (const LocaleSettings& locale : {LocaleSettings::englishUS(), LocaleSettings::german()}) {
        Sheet s(locale, 5, 6);
        s->SaveFixedCells = true;  // the header row and column take the general path too
        // k % 4 and k / 4 spread the texts over columns 1–4 and rows 1–4; for example k = 12 lands
        // in column 1, row 4.
        for (int k = 0; k < texts.size(); ++k) s->SetCells(1 + k % 4, 1 + k / 4, texts[k]);
        for (const Settings& v : variants) {
            SCOPED_TRACE(v.name);
            GridFileOptions general;
            // An identity hook on every cell forces the general path without changing any text, so
            // equal bytes show that the direct path matches it.
            general.SavedText = [](int, int, const QString& saved) { return saved; };
            EXPECT_EQ(CsvBytes(s.grid(), true, v.csv), CsvBytes(s.grid(), true, v.csv, general));
            // A hook for formulas only leaves the other cells to the direct path.
            GridFileOptions formulasOnly;
            formulasOnly.SavedText = [](int, int, const QString& saved) {
                return saved.startsWith(u'=') ? QStringLiteral("value") : saved;
            };
            // Copied before SavedTextForFormulasOnly is set, so everyCell applies the same hook to
            // every cell.
            GridFileOptions everyCell = formulasOnly;
            formulasOnly.SavedTextForFormulasOnly = true;
            EXPECT_EQ(CsvBytes(s.grid(), false, v.csv, formulasOnly), CsvBytes(s.grid(), false, v.csv, everyCell));
            // A number a formula cell appends straight onto the line reads as the hook's text would
            // (where the line cannot take it as it is, the writer asks the hook).
            GridFileOptions asText = everyCell;
            asText.SavedText = [](int, int, const QString& saved) {
                return saved.startsWith(u'=') ? QStringLiteral("2.5e-07") : saved;
            };
            GridFileOptions appended = asText;
            appended.SavedTextForFormulasOnly = true;
            // The appender writes the number straight onto the line and returns true. Where the
            // line cannot take it as it is, for example when "." is the delimiter and 2.5e-07
            // would need quotes, the writer uses the hook's text instead, so the bytes must equal
            // those of asText.
            appended.AppendFormulaText = [](int, int, QString& line) {
                line.append(QStringLiteral("2.5e-07"));
                return true;
            };
            EXPECT_EQ(CsvBytes(s.grid(), false, v.csv, appended), CsvBytes(s.grid(), false, v.csv, asText));
        }
    }
}

TEST(CsvReader, SplitsFieldsAsTheWriterQuotesThem) {
    struct Case {
        QByteArray line;
        QString cells;  // columns 1.. of row 1
    };
    // Text after a closing quote is dropped, an unterminated quote keeps the rest of the line,
    // leading spaces are trimmed and 0x0B becomes CR LF. Missing fields up to column 4 read as
    // empty, so "a," gives "a|||".
    const Case cases[] = {
        {"a,\"b,c\",\"say \"\"hi\"\"\"", "a|b,c|say \"hi\"|"},
        {"\"x\"y,z", "x|z||"},                       // text after the closing quote is dropped
        {"\"\",\"\"", "|||"},
        {"a,\"open,field", "a|open,field||"},           // an unterminated quote keeps its text
        {"\"only open", "only open|||"},
        {"  a,  b", "a|b||"},
        {"a,", "a|||"},
        {"\"a\"\"b\",c", "a\"b|c||"},
        {"one\x0btwo,x", "one\r\ntwo|x||"},
        {"\"say \"\"hi\"\"\"", "say \"hi\"|||"},
        {"\"a,b\"", "a,b|||"},
        {"\"a,b\"junk", "a,b|||"},
    };
    for (const Case& c : cases) {
        Sheet s(LocaleSettings::englishUS(), 5, 3);
        // The delimiter is set explicitly so that detection plays no part in these splits.
        CsvSettings comma;
        comma.Delimiter = u',';
        readCsv(s, c.line, comma);
        EXPECT_EQ(cellTexts(s.grid(), 1, 1, 4, 1), c.cells) << c.line.toStdString();
    }
}

TEST(CsvReader, DetectsTheDelimiterFromTheFirstTwoLines) {
    struct Case {
        const char* first;
        const char* second;
        QChar expected;
    };
    // Counts are taken outside quotes. A sign before a digit, and "@" or "&" between letters, are
    // not counted. A character seen in one line only is accepted just for ",", ";", tab or "|".
    // For example, "a|b|c" and "d|e" give unequal counts of 2 and 1, and pass 3 still picks "|".
    const Case cases[] = {
        {"a;b;c", "", u';'},                                   // one line: pass 3
        {"1;2;\"x,y\"", "3;4;\"z,w\"", u';'},                   // commas only inside quotes
        {"a\tb", "c\td", u'\t'},
        {"a|b|c", "d|e", u'|'},                                // unequal counts: pass 3 takes the larger
        {"a,b;c", "d,e;f", u','},                              // a tie keeps the earlier candidate
        {"'x,y';z", "'u,v';w", u';'},
        {"plain", "text", QChar()},
        {"\"a,b\"", "\"c,d\"", u','},                         // pass 2: plain counts equal
        // A sign before a digit and "@" or "&" between letters are part of a field.
        {"date", "2024-01-15", QChar()},
        {"amount", "-5", QChar()},
        {"delta", "+7", QChar()},
        {"contact", "ann@example.org", QChar()},
        {"R&D", "Q&A", QChar()},
        {"1;-5", "2;-7", u';'},
        {"a-b-c", "d-e-f", u'-'},                              // a dash between letters still separates
        {"a @ b", "c @ d", u'@'},
        // A character in one line only is taken for ",", ";", tab or "|" alone.
        {"a*b", "c", QChar()},
        {"1-2-3", "x", QChar()},
        {"a&b", "", QChar()},
        {"a|b", "c", u'|'},
    };
    for (const Case& c : cases) {
        // A null QChar means no delimiter was found, so each line is one field.
        EXPECT_EQ(DetectCsvDelimiter(QString::fromUtf8(c.first), QString::fromUtf8(c.second)), c.expected) << c.first;
    }
}

TEST(CsvReader, OneColumnFilesStayOneColumn) {
    struct Case {
        const char* file;
        const char* cells;
    };
    const Case cases[] = {
        {"date\r\n2024-01-15\r\n2024-02-01\r\n", "date\n2024-01-15\n2024-02-01"},
        {"amount\r\n-5\r\n-7\r\n", "amount\n-5\n-7"},
        {"change\r\n+5\r\n-7.5\r\n", "change\n+5\n-7.5"},
        {"mail\r\nann@example.org\r\nbob@example.org\r\n", "mail\nann@example.org\nbob@example.org"},
        {"team\r\nR&D\r\nSales*\r\n", "team\nR&D\nSales*"},
    };
    for (const Case& c : cases) {
        Sheet s(LocaleSettings::englishUS(), 2, 2);
        readCsv(s, c.file);
        // Two columns are the header column plus one data column, which shows that no character in
        // the values was taken as a separator.
        EXPECT_EQ(s->ColCount(), 2) << c.file;
        EXPECT_EQ(dataCells(s.grid()), QString::fromUtf8(c.cells)) << c.file;
    }
}

TEST(CsvReader, ReadsEveryEncodingAndLineEnd) {
    const QString expected = QStringLiteral("caf\u00e9|1\nx|\u4e2d");
    const QString text = QStringLiteral("caf\u00e9,1\r\nx,\u4e2d\r\n");
    // Each file is built by hand as the byte order mark followed by each UTF-16 code unit in the
    // named byte order. Every character here is a single code unit.
    QByteArray utf16le("\xFF\xFE"), utf16be("\xFE\xFF");
    for (QChar c : text) {
        utf16le += char(c.unicode() & 0xFF);
        utf16le += char(c.unicode() >> 8);
        utf16be += char(c.unicode() >> 8);
        utf16be += char(c.unicode() & 0xFF);
    }
    // All six inputs differ only in mark, encoding or line end, and each must give the same cells.
    const QByteArray inputs[] = {
        "\xEF\xBB\xBF" + text.toUtf8(),
        text.toUtf8(),                                  // no mark, valid UTF-8
        utf16le,
        utf16be,
        QStringLiteral("caf\u00e9,1\nx,\u4e2d").toUtf8(),   // line feeds, no final break
        QStringLiteral("caf\u00e9,1\rx,\u4e2d\r").toUtf8(), // carriage returns
    };
    for (const QByteArray& input : inputs) {
        Sheet s(LocaleSettings::englishUS(), 3, 3);
        readCsv(s, input);
        EXPECT_EQ(dataCells(s.grid()), expected) << input.toHex().toStdString();
    }
    Sheet latin1(LocaleSettings::englishUS(), 3, 2);
    // The lone byte 0xE9 is not valid UTF-8, so the reader falls back to Latin-1, where that byte
    // is é.
    readCsv(latin1, "caf\xe9,1");  // not UTF-8: read as Latin-1
    EXPECT_EQ(dataCells(latin1.grid()), QStringLiteral("caf\u00e9|1"));
}

TEST(CsvReader, JoinsLinesOfAQuotedMultiLineField) {
    Sheet s(LocaleSettings::englishUS(), 3, 3);
    readCsv(s, "\"first\nsecond\",x\r\ny,z\r\n");
    // The LF inside quotes comes back as CR LF. Three rows means the header row plus two, so the
    // quoted break did not start a new record.
    EXPECT_EQ(dataCells(s.grid()), "first\r\nsecond|x\ny|z");
    EXPECT_EQ(s->RowCount(), 3);
}

TEST(CsvReader, EmptyFilesAndLimits) {
    Sheet untouched(LocaleSettings::englishUS(), 3, 3);
    untouched->SetCells(1, 1, QStringLiteral("kept"));
    // Zero bytes return before anything is read, so the existing cell keeps its text.
    readCsv(untouched, QByteArray());  // 0 bytes: not read at all
    EXPECT_EQ(untouched->Cells(1, 1), "kept");
    Sheet marked(LocaleSettings::englishUS(), 3, 3);
    // A file holding only the UTF-8 mark has no content and raises "File is empty" instead.
    EXPECT_EQ(errorOf([&] { readCsv(marked, "\xEF\xBB\xBF"); }), "File is empty");

    QByteArray many;
    // The loop builds 2500 lines, "0,x" through "2499,x", so the sheet must grow well past its 3
    // starting rows.
    for (int i = 0; i < 2500; ++i) many += QByteArray::number(i) + ",x\r\n";
    Sheet big(LocaleSettings::englishUS(), 3, 3);
    readCsv(big, many);
    EXPECT_EQ(big->RowCount(), 2501);
    EXPECT_EQ(big->Cells(1, 2500), "2499");

    Sheet limited(LocaleSettings::englishUS(), 3, 3);
    // Lines "0" to "4" are skipped and "5" to "14" are read, which gives 10 data rows plus the
    // header row, a count of 11.
    readCsv(limited, many, CsvSettings(), 10, 5);
    EXPECT_EQ(limited->RowCount(), 11);
    EXPECT_EQ(limited->Cells(1, 1), "5");
    CsvSettings noFirst;
    // LoadFirstRow off drops the first line, so only "1,2" is read.
    noFirst.LoadFirstRow = false;
    Sheet skipped(LocaleSettings::englishUS(), 3, 3);
    readCsv(skipped, "head,er\r\n1,2\r\n", noFirst);
    EXPECT_EQ(dataCells(skipped.grid()), "1|2");

    // Rows past the last row a sheet can have fail clearly instead of wrapping or growing on.
    Sheet deep(LocaleSettings::englishUS(), 3, kMaxRowCount);
    deep->SetFixedRows(kMaxRowCount - 3);
    EXPECT_EQ(errorOf([&] { readCsv(deep, "1\r\n2\r\n3\r\n4\r\n"); }), TooManyRowsMessage());
    EXPECT_EQ(deep->Cells(1, kMaxRowIndex), "3");

    QByteArray wide;
    // There are kMaxColCount + 5 fields on one line, more than a sheet can hold, so the read fails
    // instead of truncating the line.
    for (int i = 0; i < kMaxColCount + 5; ++i) wide += "x,";
    Sheet tooWide(LocaleSettings::englishUS(), 3, 3);
    EXPECT_EQ(errorOf([&] { readCsv(tooWide, wide); }), TooManyColumnsMessage());
}

TEST(CsvReader, AnUnbalancedQuoteDoesNotSwallowTheFileQuadratically) {
    // One stray quote joins every following line into one record; it must still read in one pass.
    QByteArray text = "\"";
    // The opening quote never closes, so all 200000 lines become one field that the reader must
    // gather in linear time.
    for (int i = 0; i < 200000; ++i) text += "abc,def,ghi\r\n";
    Sheet s(LocaleSettings::englishUS(), 3, 3);
    readCsv(s, text);
    // The header row plus one data row holds the entire joined record.
    EXPECT_EQ(s->RowCount(), 2);
    EXPECT_TRUE(s->Cells(1, 1).startsWith("abc,def,ghi\r\nabc"));
}

TEST(CsvRoundTrip, HardTextsComeBackAsTheyWere) {
    const QStringList texts = {
        "plain", "with,comma", "with \"quotes\"", "\"quoted\"", "", "a;b", "line\r\nbreak", "lf\nonly", "ends\r\n", "\r\n",
        " leading", "trailing ", "caf\u00e9 \u4e2d\u6587", "^", "~", "'single'", "=1+2", "-5", "0012", "'", "\"",
        ",", "\"\"", "tab\there",
    };
    // Column 2 holds "x" in every row, so a text that swallowed its delimiter or the line end
    // would show up as a wrong second cell.
    Sheet s(LocaleSettings::englishUS(), 4, int(texts.size()) + 1);
    for (int i = 0; i < texts.size(); ++i) {
        s->SetCells(1, i + 1, texts[i]);
        s->SetCells(2, i + 1, QStringLiteral("x"));
    }
    s->SaveFixedCells = false;
    const QByteArray bytes = CsvBytes(s.grid());
    Sheet back(LocaleSettings::englishUS(), 2, 2);
    readCsv(back, bytes);
    for (int i = 0; i < texts.size(); ++i) {
        // A line break inside a field is read as CR LF, the sheet's own.
        QString expected = texts[i];
        // CR LF is first folded to LF, then every LF becomes CR LF. "line\r\nbreak" therefore
        // stays as it is and "lf\nonly" becomes "lf\r\nonly".
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
        EXPECT_EQ(back->Cells(1, i + 1), expected) << texts[i].toStdString();
        EXPECT_EQ(back->Cells(2, i + 1), "x") << texts[i].toStdString();
    }
    EXPECT_EQ(back->RowCount(), texts.size() + 1);
}

TEST(CsvRoundTrip, GermanNumbersStayNumbers) {
    Sheet german(LocaleSettings::german(), 3, 2);
    german->SetCells(1, 1, QStringLiteral("1.234,5"));
    german->SaveFixedCells = false;
    const QByteArray bytes = CsvBytes(german.grid());
    // A stored number is written in the neutral form, with a point and no grouping, so it needs no
    // quotes even with a comma delimiter.
    EXPECT_EQ(bytes, "\xEF\xBB\xBF" "1234.5\r\n");
    Sheet back(LocaleSettings::german(), 2, 2);
    readCsv(back, bytes);
    // Read back in the German locale, the number shows with a decimal comma and keeps its value of
    // 1234.5.
    EXPECT_EQ(back->Cells(1, 1), "1234,5");
    EXPECT_EQ(back->GetCellValue(1, 1).toDouble(), 1234.5);
}

TEST(CsvReader, ReadsTheFixtures) {
    Sheet s(LocaleSettings::englishUS(), 2, 2);
    s->SaveFixedCells = false;
    LoadFromCSV(s.grid(), test::dataFile("csv_semicolon_bom.csv"));
    EXPECT_EQ(dataCells(s.grid()), QStringLiteral("name|amount|note\n"
                                                  "Smith, J.|1234,5|said \"hi\"\n"
                                                  "M\u00fcller|-7|two\r\nlines\n"
                                                  "padded||open"));
    Sheet q(LocaleSettings::englishUS(), 2, 2);
    q->SaveFixedCells = false;
    LoadFromCSV(q.grid(), test::dataFile("csv_quotes.csv"));
    EXPECT_EQ(dataCells(q.grid()), "a|b|c\n1|2|3\nx|z|");
    // Only the first 16 characters are compared, so the rest of the message is not fixed by this
    // test.
    EXPECT_EQ(errorOf([&] { LoadFromCSV(q.grid(), test::dataFile("no_such_file.csv")); }).left(16), "Cannot open file");
}

// Python's csv module, run on a script; empty when python3 is missing.
QByteArray runPython(const QString& script, const QStringList& args) {
    QProcess p;
    // stderr is kept apart so that only the script's JSON is read from stdout.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + args);
    // If python3 cannot start within 10 s, the empty result tells callers to skip.
    if (!p.waitForStarted(10000)) return {};
    // The exit status is not checked; whatever reached stdout is returned.
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

const QStringList kInteropTexts = {
    "plain", "with,comma", "with \"quotes\"", "", "semi;colon", " lead", "caf\u00e9 \u4e2d", "-3.5", "=1+2", "'x'",
};

TEST(CsvInterop, PythonReadsWhatWeWriteAndWeReadWhatPythonWrites) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Sheet s(LocaleSettings::englishUS(), 4, int(kInteropTexts.size()) + 1);
    for (int i = 0; i < kInteropTexts.size(); ++i) {
        s->SetCells(1, i + 1, kInteropTexts[i]);
        // Numbers go in column 3 and column 2 stays empty, so each row Python reads is [text, "",
        // i].
        s->SetCells(3, i + 1, QString::number(i));
    }
    s->SaveFixedCells = false;
    const QString ours = dir.filePath("ours.csv");
    SaveToCSV(s.grid(), ours);
    // The utf-8-sig codec drops our byte order mark. newline='' leaves quoted line breaks to the
    // csv module.
    const QByteArray read = runPython(
        "import csv,sys,json\n"
        "print(json.dumps(list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline='')))))",
        {ours});
    if (read.isEmpty()) GTEST_SKIP() << "python3 is not available";
    QStringList expectedRows;
    for (int i = 0; i < kInteropTexts.size(); ++i) {
        QString t = kInteropTexts[i];
        // Backslashes and quotes are escaped as json.dumps writes them, so the expected text
        // matches Python's output character for character.
        t.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        expectedRows.append(QStringLiteral("[\"%1\", \"\", \"%2\"]").arg(t).arg(i));
    }
    EXPECT_EQ(QString::fromUtf8(read).trimmed(),
              QString("[" + expectedRows.join(", ") + "]").replace(QStringLiteral("caf\u00e9 \u4e2d"),
                                                                    QStringLiteral("caf\\u00e9 \\u4e2d")));

    // Every quoting mode of Python's writer reads back as the same cells.
    const char* modes[] = {"QUOTE_MINIMAL", "QUOTE_ALL", "QUOTE_NONNUMERIC", "QUOTE_NONE"};
    for (const char* mode : modes) {
        const QString theirs = dir.filePath(QStringLiteral("%1.csv").arg(mode));
        // QUOTE_NONE cannot write a comma or a quote without an escape character, so that mode
        // gets plain texts and an escapechar.
        const bool none = QByteArray(mode) == "QUOTE_NONE";
        // The result is ignored. Python's numbers 1.5, -2 and 0 are written without quotes in most
        // modes and must still read as the same text.
        runPython(QStringLiteral("import csv,sys\n"
                                 "rows=[['name','text','n'],['a b','%1',1.5],['x','%2',-2],['','y',0]]\n"
                                 "with open(sys.argv[1],'w',newline='',encoding='utf-8') as f:\n"
                                 "    csv.writer(f,quoting=csv.%3%4).writerows(rows)\n")
                      .arg(none ? "no specials" : "with, comma", none ? "plain" : "say \"hi\"")
                      .arg(QString::fromLatin1(mode), none ? ",escapechar='\\\\'" : ""),
                  {theirs});
        Sheet back(LocaleSettings::englishUS(), 2, 2);
        back->SaveFixedCells = false;
        LoadFromCSV(back.grid(), theirs);
        const QString expected = none ? "name|text|n\na b|no specials|1.5\nx|plain|-2\n|y|0"
                                      : "name|text|n\na b|with, comma|1.5\nx|say \"hi\"|-2\n|y|0";
        EXPECT_EQ(cellTexts(back.grid(), 1, 1, 3, 4), expected) << mode;
    }
}

TEST(CsvInterop, LibreOfficeReadsWhatWeWrite) {
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) GTEST_SKIP() << "no LibreOffice";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Sheet s(LocaleSettings::englishUS(), 4, int(kInteropTexts.size()) + 1);
    for (int i = 0; i < kInteropTexts.size(); ++i) {
        s->SetCells(1, i + 1, kInteropTexts[i]);
        s->SetCells(2, i + 1, QString::number(i));
    }
    s->SaveFixedCells = false;
    const QString ours = dir.filePath("ours.csv");
    SaveToCSV(s.grid(), ours);
    // LibreOffice opens our file as UTF-8 comma-separated text, keeps every cell a text, and
    // writes it again as CSV; we read that back.
    QDir().mkpath(dir.filePath("out"));
    // A profile directory under the temporary directory keeps the conversion away from any user
    // installation.
    QProcess p;
    p.start(QStringLiteral("soffice"),
            {QStringLiteral("-env:UserInstallation=file://") + dir.filePath("profile"), "--headless", "--norestore",
             "--infilter=CSV:44,34,76,1,1/2/2/2", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true",
             "--outdir", dir.filePath("out"), ours});
    // The conversion may take up to three minutes.
    ASSERT_TRUE(p.waitForFinished(180000));
    const QString converted = dir.filePath("out/ours.csv");
    // The process output is printed to explain why the converted file is missing.
    ASSERT_TRUE(QFile::exists(converted)) << p.readAll().toStdString();
    Sheet back(LocaleSettings::englishUS(), 2, 2);
    back->SaveFixedCells = false;
    LoadFromCSV(back.grid(), converted);
    for (int i = 0; i < kInteropTexts.size(); ++i) {
        EXPECT_EQ(back->Cells(1, i + 1), kInteropTexts[i]) << i;
        EXPECT_EQ(back->Cells(2, i + 1), QString::number(i)) << i;
    }
}

}  // namespace
}  // namespace tabulon
