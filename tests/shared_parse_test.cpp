#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "formula/cell_address.h"
#include "formula/formula_cache.h"
#include "formula/formula_errors.h"
#include "formula/formula_parser.h"
#include "test_support.h"

namespace tabulon {
namespace {

using test::SheetFixture;

TEST(SharedParse, KeysMatchOnlyForTheSameRelativeFormula) {
    const LocaleSettings en = LocaleSettings::englishUS();
    auto key = [&](const char* text, int col, int row) { return RelativeFormulaKey(QString::fromLatin1(text), col, row, en); };
    struct Case { const char* a; int colA, rowA; const char* b; int colB, rowB; bool same; };
    const Case cases[] = {
        {"A1*2+1", 3, 1, "A2*2+1", 3, 2, true},
        {"SUM(A1:A10)", 3, 1, "SUM(B5:B14)", 4, 5, true},
        {"SUM($A$1:A1)", 3, 1, "SUM($A$1:A7)", 3, 7, true},
        {"$A1", 3, 1, "$A2", 9, 2, true},
        {"A$1", 3, 1, "A$2", 3, 2, false},           // an absolute row does not move
        {"\"A1\"&A1", 3, 1, "\"A2\"&A2", 3, 2, false},  // texts are compared as written
        {"A1!B1", 3, 1, "A2!B2", 3, 2, false},        // a qualifier is a sheet name, not a reference
        {"LOG10(A1)", 3, 1, "LOG10(A2)", 3, 2, true},
        {"1E5+A1", 3, 1, "1E6+A2", 3, 2, false},
        {"A1B+1", 3, 1, "A2B+1", 3, 2, false},
        {"A1*2", 3, 1, "A1*2", 3, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(key(c.a, c.colA, c.rowA) == key(c.b, c.colB, c.rowB), c.same);
    }
}

// The cache looks formulas up cell after cell down a column; whatever shortcut it takes, two
// cells share an id exactly when their keys are equal.
TEST(SharedParse, CacheIdsDownAColumnFollowTheKeys) {
    const LocaleSettings en = LocaleSettings::englishUS();
    struct Step { const char* text; int col, row; };
    const std::vector<std::vector<Step>> runs = {
        {{"A8+1", 2, 9}, {"A9+1", 2, 10}, {"A10+1", 2, 11}, {"A11+1", 2, 12}},       // digits grow
        {{"SUM($A$1:A98)", 3, 98}, {"SUM($A$1:A99)", 3, 99}, {"SUM($A$1:A100)", 3, 100}},
        {{"A1:B2", 3, 1}, {"A2:B3", 3, 2}, {"A2:B4", 3, 3}},                            // one end left behind
        {{"A$1*A1", 3, 1}, {"A$1*A2", 3, 2}, {"A$2*A3", 3, 3}},                         // an absolute row stays
        {{"a1+b1", 3, 1}, {"a2+b2", 3, 2}, {"A3+B3", 3, 3}},                             // letters as typed
        {{"LOG10(A1)", 3, 1}, {"LOG10(A2)", 3, 2}, {"LOG11(A3)", 3, 3}},
        {{"1E5+A1", 3, 1}, {"1E5+A2", 3, 2}, {"1E6+A3", 3, 3}},
        {{"\"A1\"&A1", 3, 1}, {"\"A1\"&A2", 3, 2}, {"\"A3\"&A3", 3, 3}},             // texts stay as written
        {{"Sheet1!A1*2", 3, 1}, {"Sheet1!A2*2", 3, 2}, {"Sheet2!A3*2", 3, 3}},
        {{"A1+1", 3, 1}, {"A2+1", 4, 2}, {"A2+1", 4, 4}, {"A3+1", 4, 5}},               // not the cell below
        {{"A1048575+1", 3, 1048575}, {"A1048576+1", 3, 1048576}},                       // the last row
        {{"A 1+1", 3, 1}, {"A 2+1", 3, 2}},                                             // spaced: not shared
    };
    for (const auto& run : runs) {
        FormulaCache cache;
        std::vector<std::uint32_t> ids;
        std::vector<QString> keys;
        for (const Step& step : run) {
            const QString text = QString::fromLatin1(step.text);
            ids.push_back(cache.idForCell(text, step.col, step.row, en, nullptr));
            keys.push_back(RelativeFormulaKey(text, step.col, step.row, en));
        }
        for (std::size_t a = 0; a < run.size(); ++a) {
            for (std::size_t b = 0; b < a; ++b) {
                SCOPED_TRACE(std::string(run[a].text) + " / " + run[b].text);
                EXPECT_EQ(ids[a] == ids[b], keys[a] == keys[b]);
            }
        }
    }
}

// The cells a parse reads, in the order of its nodes: col, row, col2, row2 (-1 for a single cell).
std::vector<std::array<int, 4>> referencesOf(const QString& expression, int dCol = 0, int dRow = 0) {
    const auto parsed = ParseFormula(expression, LocaleSettings::englishUS());
    std::vector<std::array<int, 4>> refs;
    for (const Node& n : parsed->nodes) {
        auto moved = [](int v, bool absolute, int d) { return absolute ? v : v + d; };
        if (n.type == NodeType::CellRef) {
            refs.push_back({moved(n.col, n.absolute & kAbsCol, dCol), moved(n.row, n.absolute & kAbsRow, dRow), -1, -1});
        } else if (n.type == NodeType::Range) {
            refs.push_back({moved(n.col, n.absolute & kAbsCol, dCol), moved(n.row, n.absolute & kAbsRow, dRow),
                            moved(n.col2, n.absolute & kAbsCol2, dCol), moved(n.row2, n.absolute & kAbsRow2, dRow)});
        }
    }
    return refs;
}

TEST(SharedParse, ParserShiftingAndKeysAgreeOnWhatIsAReference) {
    const LocaleSettings en = LocaleSettings::englishUS();
    const char* const formulas[] = {
        "1E5+A5", "A1*1E3", "2.5E1+A1", "1e+5-A2*2E-3", "SUM(A1:B3,1E5,C$2)", "LOG10(A5)+A5B",
        "\"A5\"+A5", "\"x\"\"B2\"&C3", "$A$1+$B2+C$3", "Sheet1!A1+'Sheet1'!B2:C3", "A 1+B 2",
        "CEILING.MATH(A5)", "AAA5+A5", "ROUND(A1,2)",
    };
    const int dCol = 1, dRow = 2;
    for (const char* formula : formulas) {
        SCOPED_TRACE(formula);
        const QString text = QString::fromLatin1(formula);
        const QString moved = ModifyFormula(u'=' + text, ShiftParams{0, 0, dCol, dRow, dCol, dRow}, QStringLiteral("Sheet1")).mid(1);
        // What the parser reads in the moved text is what it read before, moved.
        EXPECT_EQ(referencesOf(moved), referencesOf(text, dCol, dRow)) << moved.toStdString();
        // And the moved formula shares the parse of the original at its new place (a reference
        // written with spaces is not shared).
        if (text.contains(u' ')) continue;
        EXPECT_EQ(RelativeFormulaKey(moved, 3 + dCol, 4 + dRow, en), RelativeFormulaKey(text, 3, 4, en))
            << moved.toStdString();
    }
}

TEST(SharedParse, FilledDownFormulasShareOneParseAndGiveTheirOwnValues) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    for (int r = 1; r <= 50; ++r) {
        g.SetCellEx(1, r, QString::number(r));
        g.SetCellEx(2, r, QStringLiteral("=A%1*2+SUM($A$1:A%1)").arg(r));
    }
    for (int r = 1; r <= 50; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(g.GetCalculatedValue(2, r).toDouble(), r * 2 + r * (r + 1) / 2);
    }
    EXPECT_EQ(g.store().formula(2, 1)->parseId, g.store().formula(2, 50)->parseId);
}

TEST(SharedParse, ErrorsAreReportedFromTheCellsOwnText) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    g.SetCellEx(1, 1, QStringLiteral("1"));
    g.SetCellEx(2, 1, QStringLiteral("=A1/C1"));  // C1 is empty: division by zero
    g.SetCellEx(1, 10, QStringLiteral("1"));
    const test::Evaluation e = fx.evalIn(g, QStringLiteral("=A10/C10"), 2, 10);
    EXPECT_EQ(e.errorType, kErrDivisionByZero);
    EXPECT_EQ(e.errorPos, 8);  // after "A10/C10", not after the shorter "A1/C1"
    EXPECT_EQ(g.CalcRecordOf(2, 1)->errorPosition, 6);
    const test::Evaluation r = fx.evalIn(g, QStringLiteral("=SUM(A10:A200)"), 3, 10);
    EXPECT_EQ(r.errorType, kErrInvalidRangeReference);
    EXPECT_EQ(r.extra, "in SUM: \"A10:A200\"");
}

// A formula filled down keeps one text for the run; every cell still reads back its own text,
// across the rows where the numbers gain a digit, after edits in the run and rows put in.
TEST(SharedParse, FilledDownFormulasKeepOneTextAndReadBackTheirOwn) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    const auto text = [](int r) { return QStringLiteral("=A%1*2+SUM($A$1:A%1)+A$2").arg(r); };
    g.SetRowCount(200);
    for (int r = 1; r <= 120; ++r) g.SetCellEx(2, r, text(r));
    g.SetCellEx(2, 121, QStringLiteral("=A121 *2+SUM($A$1:A121)+A$2"));  // not the same text moved down
    for (int r = 1; r <= 120; ++r) g.SetCellEx(1, r, QString::number(r));
    g.Recalc();
    for (int r = 1; r <= 120; ++r) {
        SCOPED_TRACE(r);
        EXPECT_TRUE(g.store().sharesFormulaText(2, r));
        EXPECT_EQ(g.Cells(2, r), text(r));
        EXPECT_EQ(g.GetCalculatedValue(2, r).toDouble(), r * 2 + r * (r + 1) / 2 + 2);
    }
    EXPECT_FALSE(g.store().sharesFormulaText(2, 121));
    EXPECT_EQ(g.Cells(2, 121), "=A121 *2+SUM($A$1:A121)+A$2");

    // The first cell of the run and one in the middle take texts of their own.
    g.SetCellEx(2, 1, QString());
    g.SetCellEx(2, 50, QStringLiteral("=A50*3"));
    g.InsertRows(10, 2);  // rows 10 and 11 are new; the cells below move down and follow
    g.Recalc();
    for (int r = 2; r <= 122; ++r) {
        SCOPED_TRACE(r);
        const int was = r >= 10 ? r - 2 : r;
        if (r == 10 || r == 11) {
            EXPECT_EQ(g.Cells(2, r), QString());
        } else if (was == 50) {
            EXPECT_EQ(g.Cells(2, r), "=A52*3");
        } else if (was <= 120) {
            const QString moved = was >= 10 ? QStringLiteral("=A%1*2+SUM($A$1:A%1)+A$2").arg(r) : text(r);
            EXPECT_EQ(g.Cells(2, r), moved);
        }
    }
    EXPECT_EQ(g.Cells(2, 1), QString());
}

// A first cell written with a leading zero keeps it; the cells after it read as typed.
TEST(SharedParse, ARunKeepsTheFirstTextAsTyped) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    g.SetCellEx(1, 1, QStringLiteral("4"));
    g.SetCellEx(1, 2, QStringLiteral("5"));
    g.SetCellEx(2, 1, QStringLiteral("=A01+1"));
    g.SetCellEx(2, 2, QStringLiteral("=A2+1"));
    g.Recalc();
    EXPECT_EQ(g.Cells(2, 1), "=A01+1");
    EXPECT_EQ(g.Cells(2, 2), "=A2+1");
    EXPECT_EQ(g.GetCalculatedValue(2, 2).toDouble(), 6);
}

TEST(SharedParse, RangeTextsFollowTheCell) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    g.SetCellEx(3, 1, QStringLiteral("=A1:$B2"));
    g.SetCellEx(3, 5, QStringLiteral("=A5:$B6"));
    EXPECT_EQ(g.GetCalculatedValue(3, 5).toText(), "A5:$B6");
}

}  // namespace
}  // namespace tabulon
