/*
 * Exercises the formula-editing helpers and the status-bar selection statistics without a window.
 * Most tests are tables of cases run in a loop, and each failure message names the input text, so
 * a failing row can be found. CompletionPrefix, MatchingBracket, PickedCellInsertion and
 * HintWordAt take a text and a caret index. TextIsNumber is checked under an English-US and a
 * German locale. The SelectionStatisticsTest fixture gives each test a fresh workbook with one
 * 10-column, 100-row sheet. Its fill helper writes texts down a column before SelectionStatistics
 * reads a rectangle back.
 */
#include <gtest/gtest.h>

#include "app/edit_rules.h"
#include "app/function_list.h"
#include "app_test_support.h"
#include "formula/advspreadgrid.h"
#include "formula/workbook.h"

namespace tabulon::test {
namespace {

// The prefix is the upper-cased name being typed, with the typed character appended at the end of
// the text. For example, "=SUM(A1)+co" with the caret at 11 and 'u' typed gives "COU". Only a text
// that starts with "=" after trimming gets a prefix. A result that would be only the one typed
// character, as with "" plus '=', gives an empty prefix.
TEST(CompletionPrefix, NameBeingTypedAtTheCaret) {
    struct Case {
        const char* text;
        int caret;
        char typed;
        const char* prefix;
    };
    // The row "=SUM(A1)" with the caret at 2 shows that the typed character goes after the end of
    // the text, not at the caret. Digits are not filtered out, so "=1+" plus '2' gives "2".
    const Case cases[] = {
        {"=s", 2, 'u', "SU"},
        {"=", 1, 's', "S"},
        {"=SUM(A1)+co", 11, 'u', "COU"},
        {"=floor", 6, '.', "FLOOR."},
        {"=a_b", 4, 'c', "A_BC"},
        {"  =su", 3, 'm', "SUM"},  // trimmed first, the caret counts in the trimmed text
        {"=1+", 3, 'x', "X"},
        {"=1+", 3, '2', "2"},              // from the caret to the end, whatever it is
        {"su", 2, 'm', ""},                // not a formula
        {"", 0, '=', ""},                  // one character only
        {"=SUM(A1)", 2, 'x', "SUM(A1)X"},  // the prefix runs from the caret's name to the end
        {"=su", 99, 'm', "SUM"},           // the caret is clamped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompletionPrefix(QString::fromLatin1(c.text), c.caret, QChar::fromLatin1(c.typed)),
                  QString::fromLatin1(c.prefix))
            << c.text << " + " << c.typed;
    }
    // After a deletion nothing is appended.
    EXPECT_EQ(CompletionPrefix(QStringLiteral("=ab"), 3, QChar()), QStringLiteral("AB"));
    EXPECT_EQ(CompletionPrefix(QStringLiteral("=a("), 3, QChar()), QString());
}

// The caret index must point at a bracket character itself. The match skips nested pairs in either
// direction. In "=IF(GT(A1,2),(1),3)", index 3 is the "(" after IF, which pairs with the ")" at
// 18, past "(GT...)" and "(1)". Index 11 is a ")", which pairs backwards with the "(" at 6.
TEST(MatchingBracket, ForwardAndBackwardOverNestedPairs) {
    struct Case {
        const char* text;
        int caret;
        int match;  // -1: no pair
    };
    const Case cases[] = {
        {"=SUM(A1)", 4, 7},
        {"=SUM(A1)", 7, 4},
        {"=IF(GT(A1,2),(1),3)", 3, 18},
        {"=IF(GT(A1,2),(1),3)", 11, 6},
        {"=IF(GT(A1,2),(1),3)", 18, 3},
        {"=SUM(A1", 4, -1},   // never closed
        {"=A1)", 3, -1},      // never opened
        {"=SUM(A1)", 2, -1},  // no bracket after the caret
        {"=SUM(A1)", 8, -1},  // the caret at the end
        {"", 0, -1},
    };
    for (const Case& c : cases) {
        const std::optional<BracketPair> pair = MatchingBracket(QString::fromLatin1(c.text), c.caret);
        if (c.match < 0) {
            EXPECT_FALSE(pair.has_value()) << c.text << " @" << c.caret;
        } else {
            // ASSERT stops this test before pair is dereferenced when no pair was found.
            ASSERT_TRUE(pair.has_value()) << c.text << " @" << c.caret;
            // The result also reports which bracket was taken, and that is always the one at the
            // caret.
            EXPECT_EQ(pair->caretBracket, c.caret);
            EXPECT_EQ(pair->match, c.match) << c.text << " @" << c.caret;
        }
    }
}

// The inserted text is ":" plus the picked name when the text before the caret ends in a digit and
// holds a "(" anywhere before it. That turns the picked cell into a range end; "=SUM(A1" at 7 with
// B5 gives ":B5". Otherwise the plain name is inserted. A text without "=", or a name that is
// empty or not a cell name, inserts nothing.
TEST(PickedCellInsertion, NameOrRangeEnd) {
    struct Case {
        const char* text;
        int caret;
        const char* name;
        const char* inserted;
    };
    const Case cases[] = {
        {"=SUM(A1", 7, "B5", ":B5"},
        {"=SUM(", 5, "B5", "B5"},
        {"=A1+", 4, "C3", "C3"},
        {"=A1", 3, "C3", "C3"},            // a digit but no bracket
        {"=SUM(A1)+B2", 11, "C3", ":C3"},  // a bracket anywhere before the caret counts
        {"=SUM(A1", 2, "B5", "B5"},
        {"text", 4, "B5", ""},     // no formula
        {" x = ", 5, "B5", "B5"},  // any "=" will do
        {"=", 1, "?1", ""},        // not a real name
        {"=", 1, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PickedCellInsertion(QString::fromLatin1(c.text), c.caret, QString::fromLatin1(c.name)),
                  QString::fromLatin1(c.inserted))
            << c.text;
    }
}

// "+", "=" and "(" do not split a word on its right side, while spaces, commas and "(" bound it.
// ")" stays part of a word, so the caret at 15 gives "2)".
TEST(HintWordAt, StopsAtSeparators) {
    const QString text = QStringLiteral("=A1+ROUND(B2, 2) * max(C1;C2)");
    // Index 6 is inside ROUND. The word runs left past "+" to the "=" and stops right at "(".
    EXPECT_EQ(HintWordAt(text, 6), QStringLiteral("A1+ROUND"));
    EXPECT_EQ(HintWordAt(text, 11), QStringLiteral("B2"));
    EXPECT_EQ(HintWordAt(text, 15), QStringLiteral("2)"));
    EXPECT_EQ(HintWordAt(text, 20), QStringLiteral("max"));
    EXPECT_EQ(HintWordAt(text, 0), QStringLiteral("=A1+ROUND"));  // "=" stops only on the left
    // Indexes outside the text, including one equal to its length, give an empty word.
    EXPECT_EQ(HintWordAt(text, -1), QString());
    EXPECT_EQ(HintWordAt(text, int(text.size())), QString());
}

// The whole trimmed text must be a number. An exponent is accepted only after a leading digit, and
// grouping separators are rejected, so "1,000" fails in English-US. Under the German settings a
// comma is the decimal mark and a dot is refused.
TEST(TextIsNumber, WholeDecimalNumbersInTheLocale) {
    struct Case {
        const char* text;
        bool german;
        bool number;
        double value;
    };
    const Case cases[] = {
        {"5", false, true, 5},      {"-4.25", false, true, -4.25}, {" 7 ", false, true, 7},  {"1e3", false, true, 1000},
        {"E5", false, false, 0},    {"e5", false, false, 0},       {"", false, false, 0},    {"1,000", false, false, 0},
        {"12abc", false, false, 0}, {"3/4/2024", false, false, 0}, {"4,5", true, true, 4.5}, {"4.5", true, false, 0},
    };
    for (const Case& c : cases) {
        // The value is compared only for texts that count as numbers.
        double value = 0;
        const LocaleSettings locale = c.german ? LocaleSettings::german() : LocaleSettings::englishUS();
        EXPECT_EQ(TextIsNumber(QString::fromLatin1(c.text), locale, value), c.number) << c.text;
        if (c.number) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
}

// The list holds exactly 215 entries, from SUM to E. Exactly six of them carry the withoutBracket
// flag, in the list's order.
TEST(FunctionList, HoldsTheOfferedNamesInOrder) {
    const auto entries = FunctionListEntries();
    ASSERT_EQ(entries.size(), 215u);
    EXPECT_STREQ(entries.front().name, "SUM");
    EXPECT_STREQ(entries.back().name, "E");
    QStringList withoutBracket;
    for (const FunctionListEntry& entry : entries) {
        if (entry.withoutBracket) withoutBracket << QString::fromLatin1(entry.name);
    }
    EXPECT_EQ(withoutBracket, (QStringList{"TODAY", "NOW", "TRUE", "FALSE", "PI", "E"}));
}

// ---- selection statistics ----------------------------------------------------------------------

class SelectionStatisticsTest : public ::testing::Test {
protected:
    // Each test gets its own workbook, so cells never carry over. grid stays null until this has
    // run.
    void SetUp() override {
        grid = workbook.AddSheet(QStringLiteral("Sheet1"));
        grid->SetColCount(10);
        grid->SetRowCount(100);
    }
    // The texts go into consecutive rows from row, all in column col.
    void fill(int col, int row, std::initializer_list<const char*> texts) {
        for (const char* text : texts) grid->SetCellEx(col, row++, QString::fromUtf8(text));
    }

    Workbook workbook;
    TAdvSpreadGrid* grid = nullptr;
};

TEST_F(SelectionStatisticsTest, NumbersOfAColumnOrARow) {
    // The empty third cell is not counted, so the average is 3 / 2 = 1.50. The last argument is
    // the number of decimals.
    fill(1, 1, {"1", "2", ""});
    EXPECT_EQ(SelectionStatistics(*grid, {1, 1, 1, 3}, 2),
              QStringLiteral(" Av:  1.50   Cnt: 2   Min: 1.00   Max: 2.00   Sum: 3.00"));
    EXPECT_EQ(SelectionStatistics(*grid, {1, 1, 1, 3}, 0),
              QStringLiteral(" Av:  2   Cnt: 2   Min: 1   Max: 2   Sum: 3"));

    // Formula results count, texts and errors do not; thousands are grouped.
    fill(2, 1, {"1234.5", "=B1*2", "text", "=1/0", "  ", "=\"abc\"", "-3"});
    // The numbers are 1234.5, =B1*2 → 2469, and -3. The text, the division error, the blank and
    // the string formula are skipped, giving a sum of 3700.5, an average of 1233.5 and a count of
    // 3.
    EXPECT_EQ(SelectionStatistics(*grid, {2, 1, 2, 7}, 2),
              QStringLiteral(" Av:  1,233.50   Cnt: 3   Min: -3.00   Max: 2,469.00   Sum: 3,700.50"));

    // One row high, many columns.
    fill(3, 20, {"4"});
    fill(5, 20, {"6"});
    EXPECT_EQ(SelectionStatistics(*grid, {1, 20, 9, 20}, 1),
              QStringLiteral(" Av:  5.0   Cnt: 2   Min: 4.0   Max: 6.0   Sum: 10.0"));
}

TEST_F(SelectionStatisticsTest, BlocksAndSelectionsWithoutNumbersShowNothing) {
    fill(1, 1, {"1", "2"});
    fill(2, 1, {"3", "4"});
    // A block of more than one row and more than one column gives an empty text, even when it
    // holds numbers. So does a single column without numbers.
    EXPECT_EQ(SelectionStatistics(*grid, {1, 1, 2, 2}, 2), QString());
    fill(4, 1, {"a", "", "b"});
    EXPECT_EQ(SelectionStatistics(*grid, {4, 1, 4, 5}, 2), QString());
    EXPECT_EQ(SelectionStatistics(*grid, {6, 1, 6, 99}, 2), QString());
}

TEST_F(SelectionStatisticsTest, DatesBeforeAnyNumberGiveDateStatistics) {
    fill(1, 1, {"", "3/15/2024", "note", "3/1/2024 10:30 AM", "=TODAY", "3/16/2024", "12"});
    // The dates are 3/15, 3/1 10:30 and 3/16. Since the first value met is a date, the number 12
    // is left out. The range from 3/1 10:30 to 3/16 is 14.56 days and shows as 14, so the fraction
    // is dropped rather than rounded. Exactly one day is written "day".
    EXPECT_EQ(SelectionStatistics(*grid, {1, 1, 1, 7}, 2),
              QStringLiteral(" Min:  3/1/24 10:30 AM   Max: 3/16/24   Range: 14 days   Cnt: 3"));
    fill(2, 1, {"3/15/2024", "3/16/2024"});
    EXPECT_EQ(SelectionStatistics(*grid, {2, 1, 2, 2}, 2),
              QStringLiteral(" Min:  3/15/24   Max: 3/16/24   Range: 1 day   Cnt: 2"));
    // A number counted first keeps the number statistics; the dates are then skipped.
    fill(3, 1, {"5", "3/15/2024", "7"});
    EXPECT_EQ(SelectionStatistics(*grid, {3, 1, 3, 3}, 0),
              QStringLiteral(" Av:  6   Cnt: 2   Min: 5   Max: 7   Sum: 12"));
}

TEST_F(SelectionStatisticsTest, AWholeColumnOfAMillionRowsVisitsOnlyItsCells) {
    grid->SetRowCount(1000000);
    // Rows 999990 and 999991 hold 10 and 20, and row 3 holds 30, so the whole column gives a sum
    // of 60 over 3 cells.
    fill(1, 999990, {"10", "20"});
    fill(1, 3, {"30"});
    EXPECT_EQ(SelectionStatistics(*grid, {1, 1, 1, 999999}, 0),
              QStringLiteral(" Av:  20   Cnt: 3   Min: 10   Max: 30   Sum: 60"));
    // The rectangle's bounds are inclusive. Rows 4 to 999990 take in only the 10, leaving out row
    // 3 and row 999991.
    EXPECT_EQ(SelectionStatistics(*grid, {1, 4, 1, 999990}, 0),
              QStringLiteral(" Av:  10   Cnt: 1   Min: 10   Max: 10   Sum: 10"));
}

}  // namespace
}  // namespace tabulon::test
