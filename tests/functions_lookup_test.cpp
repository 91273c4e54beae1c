/*
 * Checks the lookup and reference functions and the bounded edit distance behind MATCH's closest
 * mode. Each test fills a fresh SheetFixture with fillColumn or SetCellEx and compares evaluated
 * formulas with expected values or errors. Two tests recalculate whole sheets of formulas. One
 * edits cells to show that cells reached indirectly are dependencies. The other compares formulas
 * that share one range with the same formulas evaluated alone in fresh fixtures.
 */
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formula/functions/conditions.h"
#include "function_cases.h"

namespace tabulon {
namespace {

using test::checkFunctionCases;
using test::err;
using test::num;
using test::SheetFixture;
using test::txt;

// Fills rows 1, 2, and so on of one column. An empty text leaves its cell unset but still takes a
// row, so a blank sits between the values.
void fillColumn(TAdvSpreadGrid& g, int col, std::initializer_list<const char*> texts) {
    int row = 1;
    for (const char* t : texts) {
        if (*t) g.SetCellEx(col, row, QString::fromUtf8(t));
        ++row;
    }
}

TEST(LookupFunctions, Match) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    fillColumn(g, 1, {"apple", "Banana", "berry", "", "12", "3/15/2024", "cherry"});  // A1:A7
    fillColumn(g, 2, {"kitten", "sitting", "", "mitten"});                           // B1:B4
    // Matching ignores case and accepts "*" and "?", and no match gives -1 rather than an error.
    // ">10" finds apple in A1:A7, since a text and a number compare as texts. "&" joins parts that
    // must all hold, and "^" joins parts of which one must hold. So "<10^>=cherry" takes A7 by its
    // second part and the blank A4 by its first. In closest mode, "smitten" is one edit from
    // mitten and two from kitten. A single cell given as the range finds nothing.
    checkFunctionCases(fx, {
        num("=MATCH(\"b*\", A1:A7)", 2), num("=MATCH(\"B*\", A1:A7, 0)", 2), num("=MATCH(\"zzz\", A1:A7)", -1),
        num("=MATCH(\"berry\", A1:A7)", 3), num("=MATCH(\"BERRY\", A1:A7)", 3), num("=MATCH(12, A1:A7)", 5),
        num("=MATCH(\"?pple\", A1:A7)", 1), num("=MATCH(\"*rr*\", A1:A7)", 3), num("=MATCH(\"\", A1:A7)", 4),
        num("=MATCH(\"!apple\", A1:A7)", 2),  // "!" negates
        num("=MATCH(\"b\"\"erry\", A1:A7)", 3),  // double quotes are removed from the value
        // Comparison parts: as numbers or dates when both sides read as such, else as texts.
        num("=MATCH(\">10\", A5:A7)", 1), num("=MATCH(\">10\", A1:A7)", 1), num("=MATCH(\">=c\", A1:A7)", 7),
        num("=MATCH(\">3/1/2024&<4/1/2024\", A1:A7)", 6), num("=MATCH(\"<10^>=cherry\", A5:A7)", 3),
        num("=MATCH(\"<10^>=cherry\", A1:A7)", 4),  // the blank cell's empty text is below "10"
        // Closest mode: the smallest edit distance, the first of equals; an empty text is as far as the length.
        num("=MATCH(\"smitten\", B1:B4, 1)", 4), num("=MATCH(\"kitchen\", B1:B4, 1)", 1),
        num("=MATCH(\"\", B1:B4, 1)", 3), num("=MATCH(\"xy\", B3:B4, 1)", 1),
        num("=MATCH(\"apple\", A1, 0)", -1),
        err("=MATCH(\"apple\")", kErrInvalidParameterCount), err("=MATCH(1, A1:A7, 0, 1)", kErrInvalidParameterCount),
        err("=MATCH(\"apple\", A1:A7, 2)", kErrInvalidValue, "in MATCH: param 3 must be TRUE (1) or FALSE (0)"),
        err("=MATCH(\"apple\", A1:ZZ999)", kErrInvalidRangeReference, "in MATCH: \"A1:ZZ999\""),
    });
}

TEST(LookupFunctions, ClosestMatchMeasuresBoundedTexts) {
    // Texts are measured on their first few thousand characters, so a huge cell costs no more.
    EXPECT_EQ(functions::EditDistance(QString(100000, u'a'), QString(100000, u'b'), 1 << 30),
              functions::kMaxMeasuredLength);
    EXPECT_EQ(functions::EditDistance(u"KITTEN", u"SITTING", 100), 3);
    EXPECT_EQ(functions::EditDistance(u"", u"ABC", 100), 3);
    EXPECT_EQ(functions::EditDistance(u"ABC", u"", 100), 3);
    EXPECT_GE(functions::EditDistance(u"ABCDEF", u"UVWXYZ", 2), 2);  // gives up once it cannot win
    // Below the bound it is the full distance: checked against the plain table on random short texts.
    auto plain = [](const std::string& a, const std::string& b) {
        std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
        for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = int(i);
        for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = int(j);
        for (std::size_t i = 1; i <= a.size(); ++i) {
            for (std::size_t j = 1; j <= b.size(); ++j) {
                // This takes the cheapest of three steps: a substitution, which costs nothing on
                // equal characters, a deletion or an insertion.
                d[i][j] = std::min({d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1), d[i - 1][j] + 1, d[i][j - 1] + 1});
            }
        }
        return d[a.size()][b.size()];
    };
    // Seed 5 makes the 2000 rounds the same on every run. Texts of up to 8 characters drawn from
    // three letters share many characters, and the bounds run from 1 to 10.
    std::mt19937 rng(5);
    for (int round = 0; round < 2000; ++round) {
        std::string a(rng() % 9, 'a'), b(rng() % 9, 'a');
        for (char& ch : a) ch = char('a' + rng() % 3);
        for (char& ch : b) ch = char('a' + rng() % 3);
        const int expected = plain(a, b);
        const qsizetype bound = qsizetype(rng() % 10) + 1;
        const qsizetype got = functions::EditDistance(QString::fromStdString(a), QString::fromStdString(b), bound);
        // Below the bound the result must be exact; at or above it, any value not below the bound
        // is accepted.
        if (expected < bound) EXPECT_EQ(got, expected) << a << " / " << b << " below " << bound;
        else EXPECT_GE(got, bound) << a << " / " << b << " below " << bound;
    }
}

TEST(LookupFunctions, Lookup) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    fillColumn(g, 1, {"red", "green", "blue"});
    fillColumn(g, 2, {"1", "2.5", "three"});
    TAdvSpreadGrid* other = fx.addSheet(QStringLiteral("Prices"));
    other->SetCellEx(1, 1, QStringLiteral("tea"));
    other->SetCellEx(2, 1, QStringLiteral("4"));
    // LOOKUP gives the text at the same position in the result range. It gives the empty text when
    // the key is missing, when the result range is too short, or when the search range is a single
    // cell. "BL*" finds blue regardless of case, and ranges may lie on another sheet.
    checkFunctionCases(fx, {
        txt("=LOOKUP(\"green\", A1:A3, B1:B3)", "2.5"), txt("=LOOKUP(\"BL*\", A1:A3, B1:B3)", "three"),
        txt("=LOOKUP(\"pink\", A1:A3, B1:B3)", ""), txt("=LOOKUP(\"blue\", A1:A3, B1:B2)", ""),
        txt("=LOOKUP(\"red\", A1, B1:B3)", ""), txt("=LOOKUP(\"tea\", Prices!A1:A2, Prices!B1:B2)", "4"),
        err("=LOOKUP(\"red\", A1:A3)", kErrInvalidParameterCount),
        err("=LOOKUP(\"red\", A1:ZZ999, B1:B3)", kErrInvalidRangeReference, "in LOOKUP: \"A1:ZZ999\""),
    });
}

TEST(LookupFunctions, Index) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    fillColumn(g, 1, {"a1", "a2", "a3", "a4", "a5", "a6"});
    fillColumn(g, 2, {"1", "22", "x", "", "5", "66"});
    // INDEX counts from 1 inside the range, so (2, 2) is B2, and the blank B4 reads as 0. With a
    // single index it needs a one-column range. Past the end of the range it reads the cell at
    // that offset, B6, while row 1000 gives a cell reference error.
    checkFunctionCases(fx, {
        num("=INDEX(A1:B5, 2, 2)", 22), txt("=INDEX(A1:B5, 3, 1)", "a3"), num("=INDEX(B1:B5, 5)", 5),
        num("=INDEX(B1:B5, 6)", 66),  // beyond the range: the cell at that offset
        num("=INDEX(A1:B5, 4, 2)", 0), num("=INDEX(A1:B5, MATCH(\"a5\", A1:A5), 2)", 5),
        err("=INDEX(A1:B5, 2)", kErrInvalidParameterCount, "param 3 (Column) required for the given range"),
        err("=INDEX(A1:B5, 0, 1)", kErrInvalidValue, "in INDEX: row must be greater than 0"),
        err("=INDEX(A1:B5, 1, 0)", kErrInvalidValue, "in INDEX: column must be greater than 0"),
        err("=INDEX(A1:B5)", kErrInvalidParameterCount, "in INDEX"),
        err("=INDEX(A1:ZZ999, 1, 1)", kErrInvalidRangeReference, "in INDEX: \"A1:ZZ999\""),
        err("=INDEX(A1:B5, 1000, 1)", kErrInvalidCellReference),
    });
}

TEST(LookupFunctions, OffsetIndirectAddressRowsColumns) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    for (int r = 1; r <= 6; ++r) g.SetCellEx(8, r, QString::number(r * 10));  // H1:H6
    g.SetCellEx(1, 1, QStringLiteral("7"));
    g.SetCellEx(2, 2, QStringLiteral("B2 text"));
    g.SetCellEx(3, 1, QStringLiteral("H1:H2"));
    TAdvSpreadGrid* other = fx.addSheet(QStringLiteral("Data"));
    other->SetCellEx(1, 1, QStringLiteral("5"));
    other->SetCellEx(1, 2, QStringLiteral("6"));
    // OFFSET shifts by rows and then columns, and it may resize. C1:C6 moved five columns is
    // H1:H6, summing to 210. H1 moved down one and made three high is H2:H4, summing to 90. A1
    // moved down one and right seven, two by one, is H2:H3, summing to 50. Its shifts must be
    // whole numbers, and height and width must be at least 1. INDIRECT trims spaces, reads R1C1
    // when param 2 is 0, and follows C1's range text H1:H2, summing to 30. ADDRESS fails at column
    // 703, one past ZZ (26 + 26 × 26 = 702).
    checkFunctionCases(fx, {
        num("=SUM(OFFSET(C1:C6, 0, 5))", 210), num("=SUM(OFFSET(H1:H1, 1, 0, 3))", 90),
        num("=SUM(OFFSET(A1:A1, 1, 7, 2, 1))", 50), txt("=OFFSET(C1:C6, 0, 5)", "H1:H6"),
        txt("=OFFSET(Data!A1:A2, 1, 1)", "Data!B2:B3"), num("=SUM(OFFSET(Data!A1:A1, 0, 0, 2))", 11),
        err("=OFFSET(C1, 0, 5)", kErrInvalidRangeReference, "param 1"),
        err("=OFFSET(C1:ZZ999, 0, 5)", kErrInvalidRangeReference, "in OFFSET, \"C1:ZZ999\""),
        err("=OFFSET(C1:C6, 0.5, 5)", kErrInvalidValue, "param2 - \"0.5\""),
        err("=OFFSET(C1:C6, 0, \"x\")", kErrInvalidValue, "param3 - \"x\""),
        err("=OFFSET(C1:C6, 0, 0, 0)", kErrInvalidValue, "param4 - \"0\""),
        err("=OFFSET(C1:C6, 0, 0, 1, -1)", kErrInvalidValue, "param5 - \"-1\""),
        err("=OFFSET(C1:C6, -1, 0)", kErrInvalidValue, "Offset values go out of range"),
        err("=OFFSET(C1:C6, 0, 20)", kErrInvalidValue, "Offset values go out of range"),
        err("=OFFSET(C1:C6, 0)", kErrInvalidParameterCount),
        num("=INDIRECT(\"A1\")", 7), txt("=INDIRECT(\" B2 \")", "B2 text"), num("=INDIRECT(\"R1C1\", 0)", 7),
        num("=INDIRECT(\"Data!A2\")", 6), num("=SUM(INDIRECT(\"H1:H3\"))", 60), num("=SUM(INDIRECT(C1))", 30),
        num("=INDIRECT(\"A1\", TRUE)", 7),
        err("=INDIRECT(\"A1\", 2)", kErrInvalidValue, "in INDIRECT, param 2 - \"2\" - Must be TRUE or FALSE (1 or 0)"),
        err("=INDIRECT(\"hello\")", kErrInvalidValue, "in INDIRECT, param 1 - \"hello\""),
        err("=INDIRECT(\"R0C1\", 0)", kErrInvalidValue, "in INDIRECT, param 1 - \"R0C1\""),
        err("=INDIRECT(\"A1000\")", kErrInvalidValue), err("=INDIRECT(\"Nowhere!A1\")", kErrInvalidValue),
        txt("=ADDRESS(2, 3)", "$C$2"), txt("=ADDRESS(10, 28)", "$AB$10"), err("=ADDRESS(0, 3)", kErrInvalidValue),
        err("=ADDRESS(1, 703)", kErrInvalidValue), err("=ADDRESS(1)", kErrPrematureEnd),
        num("=ROWS(A1:C5)", 5), num("=COLUMNS(A1:C5)", 3), num("=ROWS(B7)", 1), num("=COLUMNS(OFFSET(A1:A1, 0, 0, 1, 4))", 4),
        err("=ROWS(5)", kErrInvalidValue, "in ROWS. Param must be a valid cell reference or range"),
        err("=COLUMNS(\"x\")", kErrInvalidValue, "in COLUMNS. Param must be a valid cell reference or range"),
    });
}

TEST(LookupFunctions, ColRange) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    fillColumn(g, 2, {"", "x", "x", "x", "", "", "y", "y"});  // B2:B4 and B7:B8
    // COLRANGE takes the block of filled rows in the first column around the given row and gives
    // those rows in the second column. A row on a blank moves down to the next block, and 8.4
    // counts as row 8. Column letters may be lower case. Having no block below row 20 is an error.
    checkFunctionCases(fx, {
        txt("=COLRANGE(3, \"B\", \"C\")", "C2:C4"), txt("=COLRANGE(2, \"b\", \"c\")", "C2:C4"),
        txt("=COLRANGE(5, \"B\", \"D\")", "D7:D8"),  // down past the blanks first
        txt("=COLRANGE(8.4, \"B\", \"B\")", "B7:B8"), num("=SUM(COLRANGE(3, \"B\", \"H\"))", 0),
        err("=COLRANGE(0, \"B\")", kErrInvalidValue, "in COLRANGE : \"0\" - invalid row number"),
        err("=COLRANGE(3, \"B1\")", kErrInvalidValue, "in COLRANGE : \"B1\" (not an alphabetic string)"),
        err("=COLRANGE(3, \"ZZ\")", kErrInvalidValue, "in COLRANGE : \"ZZ\" - invalid column"),
        err("=COLRANGE(20, \"B\", \"C\")", kErrInvalidValue, "in COLRANGE"),  // nothing below row 20
    });
    // Without columns, the formula's own column, whose own cell counts as blank.
    g.SetCellEx(5, 1, QStringLiteral("a"));
    g.SetCellEx(5, 2, QStringLiteral("b"));
    g.SetCellEx(5, 4, QStringLiteral("c"));
    // Evaluated at E3 (column 5, row 3), which counts as blank, so the block holding row 1 ends at
    // E2.
    EXPECT_EQ(fx.eval(QStringLiteral("=COLRANGE(1)"), 5, 3).value.toText(), QStringLiteral("E1:E2"));
}

// A cell reached through OFFSET, INDIRECT, INDEX or a condition is read by the formula: an edit of
// it brings the formula up to date.
TEST(LookupFunctions, CellsReachedAreDependencies) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    g.AutoRecalc = true;
    fillColumn(g, 1, {"1", "2", "3"});
    fillColumn(g, 2, {"a", "b", "c"});
    const char* formulas[] = {"=SUM(OFFSET(A1:A1, 1, 0, 2))", "=INDIRECT(\"A3\")", "=INDEX(A1:A3, 3)",
                              "=COUNTIF(A1:A3, >2)", "=MATCH(\"c\", B1:B3)", "=SUMIF(B1:B3, \"c\", A1:A3)",
                              "=LOOKUP(\"c\", B1:B3, A1:A3)"};
    // The seven formulas go to D1 to D7, one per row.
    for (int k = 0; k < 7; ++k) g.SetCellEx(4, k + 1, QString::fromLatin1(formulas[k]));
    g.Recalc();
    auto shown = [&](int row) {
        const CellValue v = g.GetCalculatedValue(4, row);
        return v.isText() ? v.toText() : QString::number(v.toDouble());
    };
    // OFFSET sums A2:A3 to 5, and COUNTIF finds only A3 above 2. MATCH, SUMIF and LOOKUP all find
    // "c" in B3.
    const char* before[] = {"5", "3", "3", "1", "3", "3", "3"};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(shown(k + 1), QLatin1String(before[k])) << formulas[k];
    g.SetCellEx(1, 3, QStringLiteral("30"));
    g.SetCellEx(2, 1, QStringLiteral("c"));
    g.Recalc();  // only what reads the edited cells is evaluated again
    // After A3 = 30 and B1 = "c", OFFSET gives 2 + 30 = 32 and COUNTIF still finds one. MATCH and
    // LOOKUP now find B1 first and give 1, and SUMIF adds A1 and A3 to get 31.
    const char* after[] = {"32", "30", "30", "1", "1", "31", "1"};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(shown(k + 1), QLatin1String(after[k])) << formulas[k];
}

// Formulas that look up the same range share what one of them read during a recalculation, and
// give what each gives alone.
TEST(LookupFunctions, SharedRangeGivesTheSameResults) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    // Without automatic recalculation, every value in this sheet comes from the explicit Recalc
    // calls, where the shared range is read.
    g.AutoRecalc = false;
    const char* keys[] = {"pear", "Apple", "fig", "apple", "", "12", "kiwi"};
    for (int r = 0; r < 7; ++r) {
        if (*keys[r]) g.SetCellEx(1, r + 1, QString::fromLatin1(keys[r]));
    }
    const char* wanted[] = {"apple", "FIG", "12", "", "plum", "ki*", "=\"kiwi\""};
    for (int r = 0; r < 7; ++r) {
        if (*wanted[r]) g.SetCellEx(3, r + 1, QString::fromLatin1(wanted[r]));
        // Column D holds MATCH and column E holds COUNTIF, each against the same absolute range
        // $A$1:$A$7.
        g.SetCellEx(4, r + 1, QStringLiteral("=MATCH(C%1, $A$1:$A$7, 0)").arg(r + 1));
        g.SetCellEx(5, r + 1, QStringLiteral("=COUNTIF($A$1:$A$7, C%1)").arg(r + 1));
    }
    g.Recalc();
    for (int r = 1; r <= 7; ++r) {
        // A fresh fixture for each row evaluates the formula alone, with nothing shared, to give
        // the value to compare against.
        SheetFixture alone;
        for (int k = 0; k < 7; ++k) {
            if (*keys[k]) alone.sheet().SetCellEx(1, k + 1, QString::fromLatin1(keys[k]));
            if (*wanted[k]) alone.sheet().SetCellEx(3, k + 1, QString::fromLatin1(wanted[k]));
        }
        EXPECT_EQ(g.GetCalculatedValue(4, r), alone.eval(QStringLiteral("=MATCH(C%1, $A$1:$A$7, 0)").arg(r)).value) << r;
        EXPECT_EQ(g.GetCalculatedValue(5, r), alone.eval(QStringLiteral("=COUNTIF($A$1:$A$7, C%1)").arg(r)).value) << r;
    }
    // Case is ignored, so apple finds Apple at 2, and the blank C4 finds the blank A5. plum gives
    // -1. Both ki* and the formula result kiwi find row 7.
    const double matches[] = {2, 3, 6, 5, -1, 7, 7};
    for (int r = 1; r <= 7; ++r) EXPECT_EQ(g.GetCalculatedValue(4, r).toDouble(), matches[r - 1]) << r;
    // Edited between recalculations, the range is read again.
    g.SetCellEx(1, 1, QStringLiteral("plum"));
    g.Recalc();
    // D5 looks up C5 = plum, which gave -1 before and now finds the new A1.
    EXPECT_EQ(g.GetCalculatedValue(4, 5).toDouble(), 1);
}

}  // namespace
}  // namespace tabulon
