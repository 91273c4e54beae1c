#include <gtest/gtest.h>

#include "fileformats/csv_reader.h"
#include "fileformats/csv_writer.h"
#include "fileformats/grid_file_shared.h"
#include "fileformats/tbbin_reader.h"
#include "fileformats/tbbin_writer.h"
#include "grid_files_support.h"

namespace tabulon {
namespace {

using test::Sheet;

struct SeparatorCase {
    bool german;
    const char* typed;    // the cell's text
    const char* written;  // the text in the file ("." decimal point, no groups)
    const char* readBack; // the cell's text after loading in the same locale
};

// Only separators in groups of three before the decimal separator make a number; any other
// text is written and read back byte for byte.
const SeparatorCase kSeparatorCases[] = {
    {false, "1,2", "1,2", "1,2"},
    {false, "10,5", "10,5", "10,5"},
    {false, "1.234,5", "1.234,5", "1.234,5"},
    {false, "1,0000", "1,0000", "1,0000"},
    {false, "2024,12", "2024,12", "2024,12"},
    {false, ",123", ",123", ",123"},
    {false, "1,234,56", "1,234,56", "1,234,56"},
    {false, "1234,567", "1234,567", "1234,567"},
    {false, "1,234.5", "1234.5", "1234.5"},
    {false, "-12,345,678.25", "-12345678.25", "-12345678.25"},
    {false, "999,999", "999999", "999999"},
    {true, "1.234,5", "1234.5", "1234,5"},
    {true, "1.234", "1234", "1234"},
    {true, "1.234.567", "1234567", "1234567"},
    {true, "-0,25", "-0.25", "-0,25"},
    {true, "1.2", "1.2", "1,2"},  // no German number, but in the file "1.2" is the number 1.2
    {true, "1.2.3", "1.2.3", "1.2.3"},
    {true, "1,2.5", "1,2.5", "1,2.5"},
    {true, "12.34,5", "12.34,5", "12.34,5"},
};

LocaleSettings localeOf(const SeparatorCase& c) {
    return c.german ? LocaleSettings::german() : LocaleSettings::englishUS();
}

TEST(NumberTextRoundTrip, BinaryGridKeepsSeparatorsOutsideGroupsOfThree) {
    for (const SeparatorCase& c : kSeparatorCases) {
        Sheet s(localeOf(c), 3, 3);
        s->SetCells(1, 1, QString::fromUtf8(c.typed));
        const QByteArray bytes = SaveToBinStream(s.grid());
        const QByteArray written(c.written);
        EXPECT_TRUE(bytes.contains(QByteArray("\x04" "Cell\x06") + char(written.size()) + written)) << c.typed;
        Sheet back(localeOf(c), 2, 2);
        LoadFromBinStream(back.grid(), bytes);
        EXPECT_EQ(back->Cells(1, 1), QString::fromUtf8(c.readBack)) << c.typed;
    }
}

TEST(NumberTextRoundTrip, CsvKeepsSeparatorsOutsideGroupsOfThree) {
    for (const SeparatorCase& c : kSeparatorCases) {
        Sheet s(localeOf(c), 2, 2);
        s->SetCells(1, 1, QString::fromUtf8(c.typed));
        s->SaveFixedCells = false;
        const QByteArray bytes = CsvBytes(s.grid());
        const QString field = CsvField(QString::fromUtf8(c.written), u',', CsvSettings());
        EXPECT_EQ(bytes, "\xEF\xBB\xBF" + field.toUtf8() + "\r\n") << c.typed;
        Sheet back(localeOf(c), 2, 2);
        back->SaveFixedCells = false;
        LoadFromCSVBytes(back.grid(), bytes);
        EXPECT_EQ(back->Cells(1, 1), QString::fromUtf8(c.readBack)) << c.typed;
    }
}

TEST(NumberTextRoundTrip, FilesWrittenElsewhereKeepTheirTexts) {
    struct Case {
        const char* inFile;
        const char* german;  // the text a German sheet reads
    };
    const Case cases[] = {
        {"1234.5", "1234,5"},
        {"1,234.5", "1234,5"},       // an English grouped number becomes the German one
        {"1.234,5", "1.234,5"},      // no number in the file's notation: kept
        {"1.234.567", "1.234.567"},
        {"1,500", "1,500"},          // without a "." it may be the locale's own 1.5
        {"1,5.25", "1,5.25"},
    };
    for (const Case& c : cases) {
        Sheet german(LocaleSettings::german(), 2, 2);
        german->SaveFixedCells = false;
        LoadFromCSVBytes(german.grid(), QByteArray("\"") + c.inFile + "\"\r\n");
        EXPECT_EQ(german->Cells(1, 1), QString::fromUtf8(c.german)) << c.inFile;
        Sheet english(LocaleSettings::englishUS(), 2, 2);
        english->SaveFixedCells = false;
        LoadFromCSVBytes(english.grid(), QByteArray("\"") + c.inFile + "\"\r\n");
        EXPECT_EQ(english->Cells(1, 1), QString::fromUtf8(c.inFile)) << c.inFile;
    }
}

}  // namespace
}  // namespace tabulon
