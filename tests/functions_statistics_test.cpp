/*
 * Checks the counting, conditional and statistical functions. Columns of the fixture's sheet are
 * filled, formulas are evaluated against them, and the wildcard matcher from conditions.h is also
 * called directly. The criteria tests cover numeric, text, wildcard and regular-expression
 * conditions, and the length caps that bound regular expressions and wildcard patterns. Other
 * tests check that each function of the family is found in the built-in table, and that for odd
 * argument lists an error from evaluation agrees with the error state of the cell.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "formula/functions/conditions.h"
#include "formula/functions/function_table.h"
#include "function_cases.h"

namespace tabulon {
namespace {

using test::checkFunctionCases;
using test::err;
using test::num;
using test::SheetFixture;
using test::txt;

// Fills column col from row 1 down; an empty text leaves the cell blank.
void fillColumn(TAdvSpreadGrid& g, int col, std::initializer_list<const char*> texts) {
    // The row advances even for an empty text, so a blank entry still takes its row and later
    // texts keep their positions.
    int row = 1;
    for (const char* t : texts) {
        if (*t) g.SetCellEx(col, row, QString::fromUtf8(t));
        ++row;
    }
}

// A1:A5 = 1, 2, 3, x, blank, so >2 counts only the 3. TIM* picks Timothy and TIMBER regardless of
// case, summing 10 + 30 = 40. Over D1:D5, the wildcard A*C takes all five cells because the star
// also matches nothing, and a?c takes all but AC.
TEST(ConditionalAggregates, DocumentedEdgeCases) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    fillColumn(g, 1, {"1", "2", "3", "x", ""});                   // A1:A5
    fillColumn(g, 2, {"", "Timothy", "bob", "TIMBER"});           // B2:B4
    fillColumn(g, 3, {"", "10", "20", "30"});                     // C2:C4
    fillColumn(g, 4, {"ABC", "AXC", "A*C", "abc", "AC"});         // D1:D5
    checkFunctionCases(fx, {
        num("=COUNTIF(A1:A5, >2)", 1),
        num("=COUNTIF(A1:A5, !=\"\")", 4),
        num("=COUNTIF(A1:A5, =\"\")", 1),
        num("=SUMIF(B2:B4, =\"TIM*\", C2:C4)", 40),
        // The dot keeps its regular-expression meaning; a backslash makes the star itself.
        num("=COUNTIF(D1:D5, =A.C)", 4),
        num("=COUNTIF(D1:D5, =A\\*C)", 1),
        num("=COUNTIF(D1:D5, \"A*C\")", 5),
        num("=COUNTIF(D1:D5, \"a?c\")", 4),
        err("=SUMIFS(C2:C4, B2:B3, \"bob\")", kErrInvalidValue, "Ranges of different sizes"),
        err("=SUMIF(B2:B4, \"bob\", C2:C3)", kErrInvalidValue, "Ranges of different sizes"),
    });
}

// A1:A10 = 5, 10, 2.5, Paul, paul, blank, 007, 12a, Bananas, and a single space. 007 is read as 7,
// so >=2.5 finds four cells. B2 holds >=5 and acts as the whole condition, matching 5, 10 and 007.
TEST(ConditionalAggregates, ConditionLanguage) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    fillColumn(g, 1, {"5", "10", "2.5", "Paul", "paul", "", "007", "12a", "Bananas", " "});  // A1:A10
    g.SetCellEx(2, 1, QStringLiteral("10"));      // B1: a condition taken from a cell
    g.SetCellEx(2, 2, QStringLiteral(">=5"));     // B2
    checkFunctionCases(fx, {
        num("=COUNTIF(A1:A10, 10)", 1), num("=COUNTIF(A1:A10, \"10\")", 1), num("=COUNTIF(A1:A10, =10)", 1),
        num("=COUNTIF(A1:A10, >=2.5)", 4),  // 5, 10, 2.5 and 007
        num("=COUNTIF(A1:A10, <5)", 1),
        num("=COUNTIF(A1:A10, <=5)", 2),
        // A numeric condition never holds for a text, not even "different from".
        num("=COUNTIF(A1:A10, <>5)", 3),
        num("=COUNTIF(A1:A10, !=5)", 3),
        num("=COUNTIF(A1:A10, Paul)", 2), num("=COUNTIF(A1:A10, \"<>Bananas\")", 8),
        num("=COUNTIF(A1:A10, \"=paul\")", 2),
        // Texts are ordered as texts, case ignored.
        num("=COUNTIF(A1:A10, >\"PAUL\")", 0), num("=COUNTIF(A1:A10, >=\"PAUL\")", 2), num("=COUNTIF(A1:A10, <b)", 6),  // numbers compare by their texts here
        // A cell, a name or a call supplies its value.
        num("=COUNTIF(A1:A10, B1)", 1), num("=COUNTIF(A1:A10, B2)", 3), num("=COUNTIF(A1:A10, MAX(4, 5))", 1),
        // A text of spaces counts as empty for the empty operand.
        num("=COUNTIF(A1:A10, \"\")", 2), num("=COUNTIF(A1:A10, !=\"\")", 8),
        // The regular expression keeps its meaning: digits, classes, alternatives; case is ignored.
        num("=COUNTIF(A1:A10, \"=\\d+\")", 3),  // 5, 10 and 007 (read as 7); not 2.5
        num("=COUNTIF(A1:A10, \"=\\d+a\")", 1), num("=COUNTIF(A1:A10, \"=p(au|xx)l\")", 2),
        num("=COUNTIF(A1:A10, \"=[A-Z]+\")", 3), num("=COUNTIF(A1:A10, \"<>[A-Z]+\")", 6),
        // An expression that does not compile matches nothing.
        num("=COUNTIF(A1:A10, \"=pa(ul\")", 0), num("=COUNTIF(A1:A10, \"<>pa(ul\")", 9),
    });
    // The whole text must match, so \d+ takes 123 and 4567 but neither 12a nor a1, giving 2.
    fillColumn(g, 5, {"123", "4567", "12a", "a1"});
    checkFunctionCases(fx, {num("=COUNTIF(E1:E4, \"=\\d+\")", 2)});
}

// Both nested patterns must count only A2 (aaa); the 40 letters a followed by ! in A1 must fail.
TEST(ConditionalAggregates, RegularExpressionsStayBounded) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    // Nested repetition over a text that almost matches: without limits this takes 2^40 steps.
    g.SetCellEx(1, 1, QString(40, u'a') + u'!');
    g.SetCellEx(1, 2, QStringLiteral("aaa"));
    checkFunctionCases(fx, {
        num("=COUNTIF(A1:A2, \"=(a|aa)+(a|aa)+\")", 1),
        num("=COUNTIF(A1:A2, \"=(a+)+\")", 1),
    });
    // A pattern longer than the cap matches nothing, even where it would.
    const QString longPattern = QStringLiteral("(a)") + QString(1200, u'?');
    g.SetCellEx(1, 3, QString(1203, u'a'));
    EXPECT_EQ(fx.eval(QStringLiteral("=COUNTIF(A3, \"=") + longPattern + QStringLiteral("\")")).value.toDouble(), 0);
    // Wildcards alone never go through a regular expression: long texts of stars are linear.
    g.SetCellEx(1, 4, QString(5000, u'a') + u'b');
    EXPECT_EQ(fx.eval(QStringLiteral("=COUNTIF(A4, \"") + QString(500, u'*') + QStringLiteral("a*c\")")).value.toDouble(), 0);
    EXPECT_EQ(fx.eval(QStringLiteral("=COUNTIF(A4, \"*a*a*a*b\")")).value.toDouble(), 1);
    EXPECT_EQ(fx.eval(QStringLiteral("=COUNTIF(A4, \"*?a*ab\")")).value.toDouble(), 1);
    // Wildcard patterns are capped like regular expressions.
    EXPECT_EQ(fx.eval(QStringLiteral("=COUNTIF(A4, \"") + QString(1001, u'*') + QStringLiteral("\")")).value.toDouble(), 0);
    // The wildcard cap lies between 1000 and 1001 characters. 1001 stars make MATCH report -1,
    // meaning not found, while 1000 stars match A4 at position 1.
    EXPECT_EQ(fx.eval(QStringLiteral("=MATCH(\"") + QString(1001, u'*') + QStringLiteral("\", A4:A5)")).value.toDouble(), -1);
    EXPECT_EQ(fx.eval(QStringLiteral("=MATCH(\"") + QString(1000, u'*') + QStringLiteral("\", A4:A5)")).value.toDouble(), 1);
}

// A condition written as it is names a text, not a cell; filled down, each formula keeps its own.
TEST(ConditionalAggregates, ConditionsWrittenAsTheyAreInFormulasFilledDown) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    // Automatic recalculation is off, so all three formulas are in place before the single Recalc.
    // A1:A4 holds the texts B1, B1, B2 and B3, and each =B<n> condition counts that text rather
    // than the cell, giving 2, 1 and 1.
    g.AutoRecalc = false;
    fillColumn(g, 1, {"B1", "B1", "B2", "B3"});
    for (int r = 1; r <= 3; ++r) g.SetCellEx(3, r, QStringLiteral("=COUNTIF($A$1:$A$4, =B%1)").arg(r));
    g.Recalc();
    EXPECT_EQ(g.GetCalculatedValue(3, 1).toDouble(), 2);
    EXPECT_EQ(g.GetCalculatedValue(3, 2).toDouble(), 1);
    EXPECT_EQ(g.GetCalculatedValue(3, 3).toDouble(), 1);
}

TEST(ConditionalAggregates, EveryFunctionOfTheFamilyIsKnown) {
    for (const char* name : {"ADDRESS", "AVERAGE", "AVERAGEIF", "AVERAGEIFS", "COLRANGE", "COLUMNS", "COUNT", "COUNTA",
                             "COUNTBLANK", "COUNTIF", "COUNTIFS", "DEVSQ", "INDEX", "INDIRECT", "IRR", "LARGE", "LOOKUP",
                             "MATCH", "MAX", "MAXIFS", "MEDIAN", "MIN", "MINIFS", "MODE", "NPV", "OFFSET", "ROWS", "SMALL",
                             "STDEV", "STDEVP", "STDEVS", "SUMIF", "SUMIFS", "SUMPRODUCT", "VAR"}) {
        EXPECT_NE(FindBuiltinFunction(QString::fromLatin1(name)), nullptr) << name;
    }
}

// Odd arguments give a value or an error of the cell, never a crash or a hang.
TEST(ConditionalAggregates, OddArgumentsGiveValuesOrErrors) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    fillColumn(g, 1, {"1", "x", "", "=\"\"", "-2"});
    fillColumn(g, 2, {"A1:A2", "b", "3"});
    const char* names[] = {"ADDRESS", "AVERAGEIF", "AVERAGEIFS", "COLRANGE", "COLUMNS", "COUNT", "COUNTA", "COUNTBLANK",
                           "COUNTIF", "COUNTIFS", "DEVSQ", "INDEX", "INDIRECT", "IRR", "LARGE", "LOOKUP", "MATCH",
                           "MAXIFS", "MEDIAN", "MINIFS", "MODE", "NPV", "OFFSET", "ROWS", "SMALL", "STDEV", "STDEVP",
                           "SUMIF", "SUMIFS", "SUMPRODUCT", "VAR"};
    // Each of the 31 names is tried with all 14 lists. The lists cover empty and missing
    // arguments, huge numbers, an unknown sheet, an unbalanced regular expression, a reversed
    // range and too many arguments.
    const char* argumentLists[] = {"()", "(,)", "(\"\")", "(A1:A5)", "(A1:A5, A1)", "(A1:A5, >0, B1:B5)",
                                   "(A1:B5, 1E300, -1E300)", "(B1, 2, 3, 4, 5, 6)", "(Nowhere!A1:A2, 1, 1)",
                                   "(A1:A5, \"=(\", A1:A5, \"\\\")", "(\"*|A1:A2\", 0, 0, 1, 1)",
                                   "(A5:A1, 1)", "(-1, -1, -1)", "(A1:A5, A1:A5, A1:A5, A1:A5, A1:A5, \"/\")"};
    for (const char* name : names) {
        for (const char* args : argumentLists) {
            const QString formula = u'=' + QString::fromLatin1(name) + QString::fromLatin1(args);
            SCOPED_TRACE(formula.toStdString());
            const test::Evaluation e = fx.eval(formula);
            // An error reported by the evaluation must go with the error state of the cell at
            // column 12, row 90, and no error must go with any other state.
            EXPECT_EQ(e.errorType != 0, fx.sheet().CellCalcState(12, 90) == CalcState::Error);
        }
    }
}

// The pattern must cover the whole text, and ? takes exactly one character, so ?*? rejects A.
// AB*BA rejects ABA because the prefix and the suffix cannot share the middle B.
TEST(ConditionalAggregates, WildcardMatcher) {
    struct Case { const char* pattern; const char* text; bool matches; };
    const Case cases[] = {
        {"", "", true}, {"", "A", false}, {"*", "", true}, {"*", "ABC", true}, {"A*", "ABC", true},
        {"*C", "ABC", true}, {"*B*", "ABC", true}, {"A?C", "ABC", true}, {"A?C", "AC", false},
        {"A*B*C", "AXXBYYC", true}, {"A*B*C", "ACB", false}, {"AB*BA", "ABA", false}, {"AB*BA", "ABBA", true},
        {"*A*A", "AAA", true}, {"?*?", "A", false}, {"??", "AB", true}, {"A**C", "AC", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(functions::WildcardMatch(QString::fromLatin1(c.pattern), QString::fromLatin1(c.text)), c.matches)
            << c.pattern << " / " << c.text;
    }
}

// North is in rows 1, 3 and 4, apple in rows 1, 2 and 4, and the amounts are 10, 20, 30, blank,
// 50, 60. North and apple meet at rows 1 and 4, so SUMIFS gives 10. The pear average is (30 + 50 +
// 60) / 3. Among date, plum and lime, text comparison gives plum as the maximum and date as the
// minimum.
TEST(ConditionalAggregates, SeveralConditions) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    fillColumn(g, 1, {"north", "south", "north", "north", "south", ""});   // A1:A6 region
    fillColumn(g, 2, {"apple", "apple", "pear", "apple", "pear", "pear"});  // B1:B6 fruit
    fillColumn(g, 3, {"10", "20", "30", "", "50", "60"});                   // C1:C6 amount
    fillColumn(g, 4, {"kiwi", "fig", "date", "", "plum", "lime"});          // D1:D6 texts
    // 129 repeated pairs plus the closing pair make 130 criteria, which must raise the Too many
    // criteria error.
    QString tooMany = QStringLiteral("=COUNTIFS(");
    for (int k = 0; k < 129; ++k) tooMany += QStringLiteral("A1:A6, \"north\", ");
    tooMany += QStringLiteral("A1:A6, \"north\")");
    checkFunctionCases(fx, {
        num("=SUMIFS(C1:C6, A1:A6, \"north\", B1:B6, \"apple\")", 10),
        num("=SUMIFS(C1:C6, A1:A6, \"north\")", 40),
        num("=COUNTIFS(A1:A6, \"north\", B1:B6, \"apple\")", 2),
        num("=COUNTIFS(A1:A6, \"\", B1:B6, \"pear\")", 1),
        num("=COUNTIFS(A1:A6, \"\")", 1),
        num("=AVERAGEIFS(C1:C6, B1:B6, \"pear\")", 140.0 / 3),
        num("=AVERAGEIFS(C1:C6, A1:A6, \"north\")", 40.0 / 3),  // the blank amount counts in the average as 0
        num("=MAXIFS(C1:C6, B1:B6, \"pear\")", 60), num("=MINIFS(C1:C6, B1:B6, \"pear\")", 30),
        num("=MAXIFS(C1:C6, A1:A6, \"east\")", 0),
        // The blank value counts for MAXIFS and is passed over by MINIFS.
        num("=MINIFS(C1:C6, A1:A6, \"north\")", 10),
        txt("=MAXIFS(D1:D6, B1:B6, \"pear\")", "plum"), txt("=MINIFS(D1:D6, B1:B6, \"pear\")", "date"),
        err("=AVERAGEIFS(C1:C6, A1:A6, \"east\")", kErrDivisionByZero),
        err("=SUMIFS(C1:C6, A1:A6, \"north\", B1:B6)", kErrInvalidValue, "in SUMIFS at \"B1:B6\" (Missing criteria)"),
        err("=COUNTIFS(A1:A6)", kErrInvalidValue, "in COUNTIFS at \"A1:A6\" (Missing criteria)"),
        err("=COUNTIFS()", kErrInvalidValue, "The count range is empty"),
        err("=SUMIFS(C1:C6, A1:A5, \"north\")", kErrInvalidValue, "Ranges of different sizes"),
        err("=COUNTIFS(A1:A6, \"north\", B1:B5, \"pear\")", kErrInvalidValue, "Ranges of different sizes"),
        err("=SUMIFS(C1:C6)", kErrInvalidParameterCount, "in SUMIFS"),
        err("=SUMIFS(C1:C6, 5, \"x\")", kErrInvalidRangeReference, "in SUMIFS: \"5\""),
    });
    checkFunctionCases(fx, {err(tooMany.toUtf8().constData(), kErrInvalidParameterCount, "Too many criteria")});
}

// A holds 1, 2, 3, 4, x and B holds 10, 20, blank, 40, 50. The condition >2 picks rows 3 and 4,
// giving 3 + 4 = 7 from A, and their B average is (0 + 40) / 2 = 20. Over A1:B5 only B3 is blank.
TEST(ConditionalAggregates, OneCondition) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    fillColumn(g, 1, {"1", "2", "3", "4", "x"});
    fillColumn(g, 2, {"10", "20", "", "40", "50"});
    checkFunctionCases(fx, {
        num("=SUMIF(A1:A5, >2)", 7), num("=SUMIF(A1:A5, >2, B1:B5)", 40), num("=SUMIF(A1:A5, \"x\", B1:B5)", 50),
        num("=AVERAGEIF(A1:A5, >=1)", 2.5), num("=AVERAGEIF(A1:A5, >2, B1:B5)", 20),
        num("=SUMIF(A1:B5, \"\")", 0), num("=COUNTIF(A1:B5, \"\")", 1), num("=COUNTIF(A1, 1)", 1),
        err("=AVERAGEIF(A1:A5, >9)", kErrDivisionByZero),
        err("=COUNTIF(A1:A5)", kErrPrematureEnd), err("=COUNTIF(A1:A5, 1, B1:B5)", kErrInvalidParameterCount),
        err("=COUNTIF(A1:ZZZ5, 1)", kErrInvalidRangeReference),
    });
}

// COUNT takes 1, 3.5 and the result of =1+1, and from its direct arguments 7 and the text 8 but
// not x, for 5. COUNTBLANK takes the blank cell and the empty-text result, and an empty-text
// argument adds one more. B1:C10 is 20 empty cells.
TEST(Counting, CountsAndBlanks) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    fillColumn(g, 1, {"1", "two", "", "=\"\"", "3.5", "=1+1"});  // A1:A6
    checkFunctionCases(fx, {
        num("=COUNT(A1:A6)", 3), num("=COUNT(A1:A6, 7, \"8\", \"x\")", 5), num("=COUNT(0)", 1),
        // A formula whose result is the empty text is counted by both.
        num("=COUNTA(A1:A6)", 5), num("=COUNTBLANK(A1:A6)", 2), num("=COUNTA(A1:A6, \"\")", 5),
        num("=COUNTBLANK(A1:A6, \"\")", 3), num("=COUNTBLANK(B1:C10)", 20), num("=COUNTA(A3)", 0),
        err("=COUNT()", kErrInvalidParameterCount), err("=COUNTA(A1:ZZZ1)", kErrInvalidRangeReference),
    });
}

// AVERAGE counts the blank as 0: 16 / 5. STDEV and DEVSQ use only 2, 4, 4 and 6, whose mean is 4
// and whose squared deviations are 4 + 0 + 0 + 4 = 8, giving a DEVSQ of 8 and a STDEV of sqrt(8 /
// 3). SMALL ranks those same four numbers, so a rank of 5 is an error. The blank B9 counts as 0 in
// B9+2.
TEST(Statistics, AveragesAndSpread) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    fillColumn(g, 1, {"2", "4", "", "x", "4", "6"});  // A1:A6
    fillColumn(g, 2, {"1000000000", "1000000001", "1000000002"});
    checkFunctionCases(fx, {
        num("=AVERAGE(A1:A6)", 16.0 / 5), num("=MIN(A1:A6)", 2), num("=MAX(A1:A6, 9)", 9), num("=MIN(A3)", 0),
        num("=MEDIAN(A1:A6)", 4), num("=MEDIAN(1, 2, 3, 4)", 2.5), num("=MODE(A1:A6)", 4), num("=MODE(3, 1, 2)", 1),
        num("=MODE(5, 5, 1, 1, 9)", 1),
        num("=STDEV(2, 4, 4, 4, 5, 5, 7, 9)", std::sqrt(32.0 / 7)), num("=STDEVS(2, 4)", std::sqrt(2.0)),
        num("=STDEVP(2, 4)", 1), num("=STDEVP(5)", 0), num("=STDEV(A1:A6)", std::sqrt(8.0 / 3)),
        // Large values with a small spread.
        num("=STDEV(B1:B3)", 1), num("=STDEV(1E9, 1E9+1, 1E9+2)", 1), num("=STDEVP(1E15, 1E15+2)", 1),
        num("=VAR(1E9, 1E9+1, 1E9+2)", 1),
        // VAR counts the blank cell as 0, STDEV skips it.
        num("=VAR(A1:A3)", 4), num("=STDEV(A1:A3)", std::sqrt(2.0)),
        num("=DEVSQ(A1:A6)", 8), num("=DEVSQ(1E9, 1E9+2)", 2),
        num("=SMALL(A1:A6, 1)", 2), num("=SMALL(A1:A6, 3)", 4), num("=LARGE(A1:A6, 1)", 6), num("=LARGE(A1:A6, B9+2)", 4),
        num("=LARGE(A1:A2, A5:A6, 2)", 4),
        err("=STDEV(5)", kErrInvalidParameterCount), err("=STDEVS(A3)", kErrInvalidParameterCount),
        err("=VAR(1)", kErrInvalidParameterCount), err("=MEDIAN(A3:A4)", kErrInvalidParameterCount),
        err("=AVERAGE(A3:A3)", kErrInvalidParameterCount),
        err("=SMALL(A1:A6, 5)", kErrInvalidValue, "Parameter is greater than range size"),
        err("=LARGE(A1:A6, 0)", kErrInvalidValue), err("=SMALL(A1:A6)", kErrInvalidParameterCount),
    });
}

// NPV discounts its first value by one period, and at rate 0 it is the plain sum 20. IRR solves
// for x = 1 / (1 + r), giving r ≈ 0.1307 with or without the 0.5 guess. A rate of -1 makes 1 + r
// zero, which is reported as an overflow.
TEST(Statistics, NetPresentValueAndInternalRate) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    fillColumn(g, 1, {"-100", "60", "60"});        // A1:A3
    fillColumn(g, 2, {"-100", "-50"});             // B1:B2: never repaid
    fillColumn(g, 3, {"100", "60"});               // C1:C2: starts positive
    // x = 1 / (1 + r) solves 60x² + 60x − 100 = 0.
    const double irr = 120 / (-60 + std::sqrt(3600.0 + 24000)) - 1;
    checkFunctionCases(fx, {
        num("=NPV(0.1, A2:A3)", 60 / 1.1 + 60 / 1.21), num("=NPV(0, A1:A3)", 20),
        num("=IRR(A1:A3)", irr), num("=IRR(A1:A3, 0.5)", irr), num("=NPV(IRR(A1:A3), A2:A3) + A1", 0),
        err("=NPV(0.1, 5)", kErrInvalidValue), err("=NPV(-1, A2:A3)", kErrOverflow),
        err("=IRR(B1:B2)", kErrInvalidValue),  // does not converge
        err("=IRR(C1:C2)", kErrInvalidValue), err("=IRR(A1:A3, -0.5)", kErrInvalidValue),
        err("=IRR(A1)", kErrInvalidParameterCount), err("=IRR(A1:A3, 0.1, 1)", kErrInvalidParameterCount),
    });
}

// The default product gives 4 + 10 + 18 = 32, and + gives 21. With C1:C3 = 2, blank, x, only row 1
// is nonzero: 1 × 4 × 2 = 8. Dividing A by C fails on the blank C2.
TEST(Statistics, SumProduct) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    fillColumn(g, 1, {"1", "2", "3"});
    fillColumn(g, 2, {"4", "5", "6"});
    fillColumn(g, 3, {"2", "", "x"});
    checkFunctionCases(fx, {
        num("=SUMPRODUCT(A1:A3, B1:B3)", 32), num("=SUMPRODUCT(A1:A3, B1:B3, \"*\")", 32),
        num("=SUMPRODUCT(A1:A3, B1:B3, \"x\")", 32), num("=SUMPRODUCT(A1:A3, B1:B3, \"+\")", 21),
        num("=SUMPRODUCT(B1:B3, A1:A3, \"-\")", 9), num("=SUMPRODUCT(B1:B3, A1:A3, \"/\")", 4 + 2.5 + 2),
        num("=SUMPRODUCT(A1:A3, B1:B3, C1:C3)", 8), num("=SUMPRODUCT(A1:A3, B1:B3, C1:C3, A1:A3)", 8),
        err("=SUMPRODUCT(A1:A3, C1:C3, \"/\")", kErrDivisionByZero),
        err("=SUMPRODUCT(1, 2)", kErrInvalidValue), err("=SUMPRODUCT()", kErrInvalidValue, "No range specified"),
        err("=SUMPRODUCT(A1:A3)", kErrPrematureEnd, "No second range specified"),
        err("=SUMPRODUCT(A1:A3, B1:B2)", kErrInvalidValue, "Ranges of different sizes"),
        err("=SUMPRODUCT(A1:A3, B1:B3, \"%\")", kErrInvalidValue),
        err("=SUMPRODUCT(A1:A3, B1:B3, A1:A3, B1:B3, A1:A3)", kErrInvalidParameterCount),
    });
}

}  // namespace
}  // namespace tabulon
