#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "formula/cell_display.h"
#include "formula/formula_errors.h"
#include "test_support.h"

namespace tabulon {
namespace {

using test::SheetFixture;

double value(TAdvSpreadGrid& g, int col, int row) { return g.GetCalculatedValue(col, row).toDouble(); }

TEST(Recalc, OneRecalcGivesFinalValuesWhateverTheLayout) {
    struct Layout { const char* a1; const char* b1; const char* c1; };
    const Layout layouts[] = {
        {"=B1+1", "=C1+1", "1"},       // each cell reads the one to its right
        {"1", "=A1+1", "=B1+1"},       // left to right
        {"=C1*2", "=A1+C1", "=5"},     // mixed
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.a1);
        SheetFixture fx;
        TAdvSpreadGrid& g = fx.sheet();
        g.AutoRecalc = false;
        g.SetCellEx(1, 1, QString::fromLatin1(l.a1));
        g.SetCellEx(2, 1, QString::fromLatin1(l.b1));
        g.SetCellEx(3, 1, QString::fromLatin1(l.c1));
        g.Recalc();
        // Evaluate the same cells one by one, by hand, in dependency order, for the expected values.
        SheetFixture ref;
        ref.sheet().AutoRecalc = false;
        for (int c = 1; c <= 3; ++c) ref.sheet().SetCellEx(c, 1, g.GetCellsEx(c, 1));
        for (int pass = 0; pass < 3; ++pass) {
            for (int c = 1; c <= 3; ++c) ref.sheet().RecalcCell(c, 1);
        }
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(g.GetCalculatedValue(c, 1), ref.sheet().GetCalculatedValue(c, 1)) << c;
    }
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    g.AutoRecalc = false;
    g.SetCellEx(1, 1, QStringLiteral("=B1+1"));
    g.SetCellEx(2, 1, QStringLiteral("=C1+1"));
    g.SetCellEx(3, 1, QStringLiteral("=1"));
    g.Recalc();
    EXPECT_EQ(value(g, 1, 1), 3);
    EXPECT_EQ(g.CellCalcState(1, 1), CalcState::Calculated);
}

TEST(Recalc, SelfReferenceIsReportedAndStillEvaluated) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    g.AutoRecalc = false;
    std::vector<std::tuple<int, int, int>> reports;  // type, position, param
    g.OnFormulaErrorInfo = [&](TAdvSpreadGrid*, int, int, const QString&, int param, int pos, int type) {
        reports.emplace_back(type, pos, param);
    };
    g.SetCellEx(1, 1, QStringLiteral("=A1+1"));
    g.SetCellEx(2, 1, QStringLiteral("=SUM(A1:B2)"));
    g.Recalc();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], std::make_tuple(int(kErrCircularReference), 1, 1));
    EXPECT_EQ(reports[1], std::make_tuple(int(kErrCircularReference), 1, 1));
    EXPECT_TRUE(g.GetCalculatedValue(1, 1).isText());  // it read its own formula text
}

TEST(Recalc, LongerCyclesEndWithoutError) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    g.AutoRecalc = false;
    int reports = 0;
    g.OnFormulaError = [&](TAdvSpreadGrid*, int, int, const QString&) { ++reports; };
    g.SetCellEx(1, 1, QStringLiteral("=B1"));
    g.SetCellEx(2, 1, QStringLiteral("=A1"));
    g.Recalc();
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(g.GetCalculatedValue(1, 1).isText());
    EXPECT_TRUE(g.GetCalculatedValue(2, 1).isText());
}

TEST(Recalc, ErrorsAreRecordedAndEventsWrapTheRecalculation) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    QStringList events;
    g.OnBeforeRecalc = [&](TAdvSpreadGrid*) { events << "before"; };
    g.OnAfterRecalc = [&](TAdvSpreadGrid*) { events << "after"; };
    g.OnFormulaErrorInfo = [&](TAdvSpreadGrid*, int col, int row, const QString& text, int, int pos, int) {
        events << QStringLiteral("%1 at %2 Pos %3").arg(text, g.CellToName(col, row)).arg(pos);
    };
    g.Recalc();
    EXPECT_EQ(events, (QStringList{"before", "after"}));  // an empty grid
    events.clear();
    g.AutoRecalc = false;
    g.SetCellEx(2, 2, QStringLiteral("=1/0"));
    g.Recalc();
    EXPECT_EQ(events, (QStringList{"before", "Division by zero at B2 Pos 4", "after"}));
    EXPECT_EQ(g.CellCalcState(2, 2), CalcState::Error);
    EXPECT_TRUE(g.HasError(2, 2));
}

TEST(Recalc, LongChainsNeedNoRecursion) {
    for (bool upward : {false, true}) {
        SCOPED_TRACE(upward ? "upward" : "downward");
        SheetFixture fx;
        TAdvSpreadGrid& g = fx.sheet();
        const int n = 100000;
        g.SetRowCount(n + 2);
        g.AutoRecalc = false;
        g.RecalcTimeLimitMs = std::numeric_limits<int>::max();  // about depth, not time: a busy machine must not cut it short
        for (int r = 1; r <= n; ++r) {
            const int source = upward ? r + 1 : r - 1;
            g.SetCells(1, r, (upward ? r == n : r == 1) ? QStringLiteral("=1") : QStringLiteral("=A%1+1").arg(source));
        }
        g.Recalc();
        EXPECT_EQ(value(g, 1, upward ? 1 : n), n);
        EXPECT_EQ(value(g, 1, n / 2), upward ? n - n / 2 + 1 : n / 2);
    }
}

// Every formula reads a range of formula cells still to be calculated: the ranges below it (each
// waits for all the cells under it), or the whole column it stands in (a cycle through every cell).
TEST(Recalc, FormulasOverRangesOfStaleFormulasGetTheirValuesInOrder) {
    const int n = 300;
    struct Shape {
        const char* name;
        bool cycle;
    };
    for (const Shape shape : {Shape{"ranges below", false}, Shape{"whole column", true}}) {
        SCOPED_TRACE(shape.name);
        SheetFixture fx;
        TAdvSpreadGrid& g = fx.sheet();
        g.SetRowCount(n + 2);
        g.AutoRecalc = false;
        std::vector<int> selfReports;
        g.OnFormulaErrorInfo = [&](TAdvSpreadGrid*, int, int row, const QString&, int, int, int type) {
            if (type == kErrCircularReference) selfReports.push_back(row);
        };
        for (int r = 1; r <= n; ++r) {
            if (shape.cycle) g.SetCells(1, r, QStringLiteral("=SUM(A1:A%1)+1").arg(n));
            else g.SetCells(1, r, r == n ? QStringLiteral("1") : QStringLiteral("=SUM(A%1:A%2)").arg(r + 1).arg(n));
        }
        g.Recalc();
        // Below: A(n-1) = 1 and each cell the sum of all below it. Whole column: the last cell is
        // evaluated first, reading the others in progress as texts, and each cell above it adds up
        // the ones done after it.
        for (int r = 1; r < n; ++r) {
            const double expected = std::ldexp(1.0, shape.cycle ? n - r : n - 1 - r);
            ASSERT_DOUBLE_EQ(value(g, 1, r), expected) << r;
        }
        if (shape.cycle) {
            EXPECT_EQ(value(g, 1, n), 1);
            EXPECT_EQ(selfReports.size(), std::size_t(n));  // each cell reads itself
        } else {
            EXPECT_TRUE(selfReports.empty());
            // An edit of the last number: every formula waits again for the ranges below it.
            g.SetCellEx(1, n, QStringLiteral("3"));
            g.Recalc();
            for (int r = 1; r < n; ++r) ASSERT_DOUBLE_EQ(value(g, 1, r), 3 * std::ldexp(1.0, n - 1 - r)) << r;
        }
    }
}

// A sheet of numbers and formulas of several shapes, made from a seed.
void fillRandomSheet(TAdvSpreadGrid& g, std::mt19937& rng) {
    std::uniform_int_distribution<int> row(1, 60), col(1, 8), pick(0, 5), number(-50, 50);
    for (int i = 0; i < 300; ++i) {
        const int c = col(rng), r = row(rng);
        const QString a = g.CellToName(col(rng), row(rng));
        const QString b = g.CellToName(col(rng), row(rng));
        QString text;
        switch (pick(rng)) {
        case 0: text = QString::number(number(rng)); break;
        case 1: text = QStringLiteral("=%1+%2*2").arg(a, b); break;
        case 2: text = QStringLiteral("=SUM(%1:%2)").arg(g.CellToName(std::min(c, 4), 1), b); break;
        case 3: text = QStringLiteral("=IF(%1-3,%2,1)").arg(a, b); break;
        case 4: text = QStringLiteral("=AVERAGE(%1,%2,7)").arg(a, b); break;
        default: text = QString::number(number(rng) * 0.5); break;
        }
        g.SetCells(c, r, text);
    }
}

TEST(Recalc, IncrementalAfterEditsMatchesAFullRecalculation) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        SheetFixture fx;
        TAdvSpreadGrid& g = fx.sheet();
        g.AutoRecalc = false;
        fillRandomSheet(g, rng);
        g.Recalc();
        std::uniform_int_distribution<int> row(1, 60), col(1, 8), number(-9, 9);
        for (int round = 0; round < 5; ++round) {
            for (int e = 0; e < 4; ++e) {
                const int c = col(rng), r = row(rng);
                if (!g.HasFormula(c, r)) g.SetCellEx(c, r, QString::number(number(rng)));
            }
            if (round == 3) g.SetCellEx(2, 2, QStringLiteral("=A1*3"));  // a formula edit too
            g.Recalc();
            // The same texts in a fresh sheet, recalculated in full, must show the same values.
            SheetFixture ref;
            ref.sheet().AutoRecalc = false;
            g.store().forEachCell([&](int c, int r, const CellSlot&) { ref.sheet().SetCells(c, r, g.GetCellsEx(c, r)); });
            ref.sheet().Recalc();
            int compared = 0;
            g.store().forEachCell([&](int c, int r, const CellSlot& slot) {
                if (slot.kind != CellKind::Formula) return;
                ++compared;
                EXPECT_EQ(g.GetCalculatedValue(c, r), ref.sheet().GetCalculatedValue(c, r)) << g.CellToName(c, r).toStdString();
                EXPECT_EQ(g.CellCalcState(c, r), ref.sheet().CellCalcState(c, r)) << g.CellToName(c, r).toStdString();
            });
            EXPECT_GT(compared, 0);
        }
    }
}

TEST(Recalc, AnEditWithAutoRecalcUpdatesItsDependents) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    g.SetCellEx(1, 1, QStringLiteral("2"));
    g.SetCellEx(2, 1, QStringLiteral("=A1*10"));
    g.SetCellEx(3, 1, QStringLiteral("=B1+1"));
    g.SetCellEx(4, 1, QStringLiteral("=SUM(A1:C1)"));
    g.Recalc();
    EXPECT_EQ(value(g, 4, 1), 2 + 20 + 21);
    g.SetCellEx(1, 1, QStringLiteral("3"));
    g.RecalcCell(2, 1);  // what the grid does after a committed edit
    EXPECT_EQ(value(g, 3, 1), 31);
    EXPECT_EQ(value(g, 4, 1), 3 + 30 + 31);
}

TEST(Recalc, VolatileFunctionsAreEvaluatedEveryTime) {
    auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2024, 1, 1), QTime(12, 0)));
    Workbook wb(LocaleSettings::englishUS(), clock);
    TAdvSpreadGrid* g = wb.AddSheet(QStringLiteral("Sheet1"));
    g->SetColCount(5);
    g->SetRowCount(5);
    g->SetCellEx(1, 1, QStringLiteral("=TODAY()"));
    g->SetCellEx(2, 1, QStringLiteral("=A1+1"));
    g->Recalc();
    const double first = g->GetCalculatedValue(2, 1).toDouble();
    clock->set(QDateTime(QDate(2024, 1, 2), QTime(12, 0)));
    g->Recalc();  // no edit in between
    EXPECT_EQ(g->GetCalculatedValue(2, 1).toDouble(), first + 1);
}

TEST(Recalc, SheetsFollowEachOtherWithoutRunningAway) {
    SheetFixture fx;
    TAdvSpreadGrid& s1 = fx.sheet();
    TAdvSpreadGrid* s2 = fx.addSheet(QStringLiteral("Sheet2"));
    s2->SetCellEx(1, 1, QStringLiteral("5"));
    s1.SetCellEx(1, 1, QStringLiteral("=Sheet2!A1*2"));
    s1.Recalc();
    EXPECT_EQ(value(s1, 1, 1), 10);
    s2->SetCellEx(1, 1, QStringLiteral("6"));
    s1.Recalc();
    EXPECT_EQ(value(s1, 1, 1), 12);  // follows an edit of the other sheet
    // Two sheets reading each other end, and leave no sheet read counted.
    s2->SetCellEx(2, 1, QStringLiteral("=Sheet1!B1+1"));
    s1.SetCellEx(2, 1, QStringLiteral("=Sheet2!B1+1"));
    s1.Recalc();
    s2->Recalc();
    EXPECT_EQ(fx.workbook().SheetsFollowed, 0);
    // With automatic recalculation off, many reads of another sheet in one formula are fine.
    s1.AutoRecalc = false;
    const test::Evaluation e = fx.eval(QStringLiteral("=Sheet2!A1+Sheet2!A1+Sheet2!A1+Sheet2!A1+Sheet2!A1+Sheet2!A1+Sheet2!A1"));
    EXPECT_EQ(e.errorType, 0);
    EXPECT_EQ(e.value.toDouble(), 42);
}

TEST(Recalc, TimeLimitLeavesTheRestForTheNextRecalculation) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    g.SetRowCount(2000);
    g.AutoRecalc = false;
    for (int r = 1; r <= 1500; ++r) g.SetCells(1, r, QStringLiteral("=%1*2").arg(r));
    g.RecalcTimeLimitMs = 0;
    g.Recalc();
    EXPECT_EQ(g.CellCalcState(1, 1500), CalcState::NotCalculated);  // not reached
    EXPECT_EQ(value(g, 1, 1), 2);
    g.RecalcTimeLimitMs = 5000;
    g.Recalc();
    EXPECT_EQ(value(g, 1, 1500), 3000);
}

TEST(Recalc, CellsReadAfterACutShortRecalcAreBroughtUpToDateFirst) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    const int n = 1000;
    g.SetRowCount(n + 1);
    g.AutoRecalc = false;
    for (int r = 1; r <= n; ++r) {
        g.SetCells(1, r, QStringLiteral("=2*3"));
        g.SetCells(2, r, QStringLiteral("=A%1*10").arg(r));
        g.SetCells(3, r, r == 1 ? QStringLiteral("=B1") : QStringLiteral("=C%1+B%2").arg(r - 1).arg(r));
    }
    g.RecalcTimeLimitMs = 0;  // stops after the first few hundred cells
    g.Recalc();
    ASSERT_EQ(g.CellCalcState(1, n), CalcState::NotCalculated);
    ASSERT_EQ(g.CellCalcState(2, n), CalcState::NotCalculated);
    // Shown text and value of a cell not reached: what it reads is calculated first, never read as "=2*3".
    EXPECT_EQ(CellDisplayText(g, 2, n, CellDisplayOptions()), "60.00");
    const CellValue b = g.GetCellValue(2, n - 1);
    ASSERT_FALSE(b.isText()) << b.toText().toStdString();
    EXPECT_EQ(b.toDouble(), 60);
    // A chain through a thousand cells that were not reached.
    EXPECT_EQ(g.GetCellValue(3, n).toDouble(), 60.0 * n);
    EXPECT_EQ(value(g, 1, n - 1), 6);
}

}  // namespace
}  // namespace tabulon
