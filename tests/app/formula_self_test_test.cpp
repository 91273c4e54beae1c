/*
 * Checks the formula self-test. The self-test looks for a header row marked by colour that holds
 * RESULT over TARGET. It then compares each computed result with the bracketed expectation beside
 * it and reports passes and failures. The fixture builds one sheet in a workbook and runs the
 * self-test through run(). run() supplies each cell's colour and the grid's own colour, and
 * collects every shown failure message in shown. Each test sets cells, changes headerCol,
 * headerRow or colorOf, calls run() and compares the counts, the messages and the report texts.
 */
#include <gtest/gtest.h>

#include "app/formula_self_test.h"
#include "app_test_support.h"
#include "formula/advspreadgrid.h"
#include "formula/workbook.h"

namespace tabulon {
namespace {

// Serves both as the colour colorOf gives by default and as the grid's own colour, so a RESULT
// cell painted kWhite does not count as a header.
constexpr unsigned kWhite = 0xFFFFFF;

class FormulaSelfTest : public ::testing::Test {
protected:
    void SetUp() override {
        grid = workbook.AddSheet(QStringLiteral("Tests"));
        grid->SetColCount(10);
        // Ten columns and sixty rows leave room for headers up to column 9 and for the probe in
        // row 30.
        grid->SetRowCount(60);
    }
    SelfTestResult run() {
        // Only the cell at headerCol, headerRow gets kSelfTestHeaderColor; every other cell's
        // colour comes from colorOf, so tests mark further headers by replacing colorOf.
        return RunFormulaSelfTest(
            *grid, [this](int col, int row) { return col == headerCol && row == headerRow ? kSelfTestHeaderColor : colorOf(col, row); },
            kWhite, [this](const QString& message) { shown << message; });
    }
    std::function<unsigned(int, int)> colorOf = [](int, int) { return kWhite; };
    Workbook workbook;
    TAdvSpreadGrid* grid = nullptr;
    int headerCol = 2;
    int headerRow = 3;
    QStringList shown;
};

TEST_F(FormulaSelfTest, ComparesNumbersByHundredthsAndTextsExactly) {
    grid->SetCellEx(2, 3, QStringLiteral("result"));
    grid->SetCellEx(3, 3, QStringLiteral("Target"));
    struct Row {
        const char* formula;
        const char* target;
    };
    const Row rows[] = {
        {"=1.004", "[1.00]"},          // pass: hundredths
        {"=0.125", "[0.12]"},          // pass: the half goes to the even hundredth
        {"=0.135", "[0.14]"},          // pass
        {"=2", "[3]"},                 // numbers fail
        {"=\"abc\"", "[ abc ]extra"},  // pass: trimmed between the brackets
        {"=\"abc\"", "[ABC]"},         // texts fail: case counts
        {"=1/0", "[ERR]"},             // an error's value 0 matches ERR
        {"=5", "5"},                   // no brackets: not a test
        {"=5", "[]"},                  // an empty expectation: fails
        {"=5", "[5"},                  // no closing bracket: not a test
    };
    // Row i lands on sheet row 4 + i, so the three failures fall on rows 7, 9 and 12, which the
    // messages name as B7, B9 and B12.
    for (int i = 0; i < int(std::size(rows)); ++i) {
        grid->SetCellEx(2, 4 + i, QString::fromUtf8(rows[i].formula));
        grid->SetCellEx(3, 4 + i, QString::fromUtf8(rows[i].target));
    }
    // Text that is not a formula is left untested, even with a bracketed target beside it.
    grid->SetCellEx(2, 30, QStringLiteral("plain text, not a formula"));
    grid->SetCellEx(3, 30, QStringLiteral("[x]"));

    const SelfTestResult result = run();
    EXPECT_TRUE(result.hasTestData);
    EXPECT_EQ(result.testedColumns, 1);
    // The passes are 1.004, 0.125, 0.135, the trimmed abc and the error; the unbracketed and
    // unclosed rows count as neither pass nor failure.
    EXPECT_EQ(result.passes, 5);
    EXPECT_EQ(result.failures, 3);
    EXPECT_EQ(shown, (QStringList{"Fail at B7 (2 and 3) - numbers", "Fail at__ B9 (abc and ABC)", "Fail at__ B12 (5 and )"}));
    EXPECT_EQ(SheetSelfTestReport(QStringLiteral("Tests"), result),
              QStringLiteral("Sheet: Tests\r\r5 items in 1 column tested okay (3 failed)"));
}

TEST_F(FormulaSelfTest, OnlyTenFailuresAreShownButAllAreCounted) {
    grid->SetCellEx(2, 3, QStringLiteral("RESULT"));
    grid->SetCellEx(3, 3, QStringLiteral("TARGET"));
    // Twelve failing rows, 4 to 15, are more than the ten messages that are shown.
    for (int r = 4; r < 16; ++r) {
        grid->SetCellEx(2, r, QStringLiteral("=1"));
        grid->SetCellEx(3, r, QStringLiteral("[2]"));
    }
    const SelfTestResult result = run();
    EXPECT_EQ(result.failures, 12);
    EXPECT_EQ(shown.size(), 10);
}

TEST_F(FormulaSelfTest, HeaderRowAndTestedColumns) {
    // A yellow RESULT below row 8 marks nothing.
    headerRow = 9;
    grid->SetCellEx(2, 9, QStringLiteral("RESULT"));
    grid->SetCellEx(3, 9, QStringLiteral("TARGET"));
    EXPECT_FALSE(run().hasTestData);
    EXPECT_EQ(SheetSelfTestReport(QStringLiteral("S"), run()), QStringLiteral("Sheet: S\r\rSheet does not have test data to verify."));

    // A second RESULT column counts only when it is coloured and followed by TARGET.
    headerRow = 3;
    grid->SetCellEx(2, 3, QStringLiteral("RESULT"));
    grid->SetCellEx(3, 3, QStringLiteral("TARGET"));
    grid->SetCellEx(5, 3, QStringLiteral("RESULT"));
    grid->SetCellEx(6, 3, QStringLiteral("TARGET"));
    grid->SetCellEx(8, 3, QStringLiteral("RESULT"));
    grid->SetCellEx(9, 3, QStringLiteral("other"));
    colorOf = [](int col, int) { return col == 8 ? 0x00FF00u : kWhite; };
    for (int col : {2, 5, 8}) {
        grid->SetCellEx(col, 4, QStringLiteral("=1"));
        grid->SetCellEx(col + 1, 4, QStringLiteral("[1]"));
    }
    SelfTestResult result = run();
    EXPECT_EQ(result.testedColumns, 1);  // column 5 has the grid's colour, column 8 no TARGET
    EXPECT_EQ(result.passes, 1);
    // With every cell green, column 5 joins the header in column 2 as a tested column; column 8
    // still lacks TARGET.
    colorOf = [](int, int) { return 0x00FF00u; };
    result = run();
    EXPECT_EQ(result.testedColumns, 2);
    EXPECT_EQ(SheetSelfTestReport(QStringLiteral("S"), result), QStringLiteral("Sheet: S\r\rAll items tested okay (2 items in 2 columns)"));
}

TEST(FormulaSelfTestReport, AllSheets) {
    // The arguments read as items, failures and sheets: one item in one sheet takes the singular
    // words, and zero failures gives the all-okay wording.
    EXPECT_EQ(AllSheetsSelfTestReport(1, 0, 1), QStringLiteral("Tested all sheets:\r\rAll items tested okay (1 item in 1 sheet)"));
    EXPECT_EQ(AllSheetsSelfTestReport(7, 2, 3), QStringLiteral("Tested all sheets:\r\r7 items in 3 sheets tested okay (2 failed)"));
}

}  // namespace
}  // namespace tabulon
