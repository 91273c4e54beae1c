// What a formula cell keeps in the store through recalculations and edits: its text result, the
// mark of an error in its text and the parse it shares with other cells.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "formula/cell_display.h"
#include "test_support.h"

namespace tabulon {
namespace {

using test::SheetFixture;

TEST(FormulaCellResults, EachCellKeepsItsOwnTextResultThroughReuse) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    for (int r = 1; r <= 60; ++r) {
        g.SetCellEx(1, r, QStringLiteral("t%1").arg(r));
        g.SetCellEx(3, r, QStringLiteral("u%1").arg(r));
    }
    // Text results, numbers and formulas of other results written over each other, so that the
    // places of released texts are taken again by other cells.
    for (int r = 1; r <= 60; ++r) g.SetCellEx(2, r, QStringLiteral("=A%1").arg(r));
    for (int r = 1; r <= 60; r += 2) g.SetCellEx(2, r, QString::number(r));
    for (int r = 1; r <= 60; r += 4) g.SetCellEx(2, r, QStringLiteral("=C%1").arg(r));
    for (int r = 3; r <= 60; r += 4) g.SetCellEx(2, r, QStringLiteral("=ROW()/2"));
    g.SetCellEx(4, 1, QStringLiteral("=NOW()"));
    g.SetCellEx(4, 2, QStringLiteral("=\"\""));
    for (int r = 1; r <= 60; ++r) {
        SCOPED_TRACE(r);
        const CellValue expected = r % 4 == 1   ? CellValue::text(QStringLiteral("u%1").arg(r))
                                   : r % 4 == 3 ? CellValue::number(r / 2.0)
                                                : CellValue::text(QStringLiteral("t%1").arg(r));
        EXPECT_EQ(g.GetCalculatedValue(2, r), expected);
        ASSERT_TRUE(g.CalcRecordOf(2, r));
        EXPECT_EQ(g.CalcRecordOf(2, r)->value, expected);
    }
    EXPECT_TRUE(g.GetCalculatedValue(4, 1).isDateTime());
    EXPECT_EQ(g.GetCalculatedValue(4, 2), CellValue::text(QString()));
}

TEST(FormulaCellResults, TextResultsReplacedThousandsOfTimesDoNotGrowTheStore) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    // B1's result turns from a text to a number and back as A1 changes; C1, a formula with a text
    // result, is written over by a number and back. The texts are new ones each time.
    g.SetCellEx(1, 1, QStringLiteral("start"));
    g.SetCellEx(2, 1, QStringLiteral("=A1"));
    g.SetCellEx(3, 1, QStringLiteral("=A1"));
    const std::size_t before = g.store().memoryBytes();
    for (int k = 1; k <= 5000; ++k) {
        const QString text = QStringLiteral("pos%1").arg(k);
        g.SetCellEx(1, 1, k % 2 ? QString::number(-k) : text);
        g.Recalc();
        ASSERT_EQ(g.GetCalculatedValue(2, 1), k % 2 ? CellValue::number(-k) : CellValue::text(text));
        g.SetCellEx(1, 1, text);
        g.SetCellEx(3, 1, QString::number(k));
        g.SetCellEx(3, 1, QStringLiteral("=A1"));
        ASSERT_EQ(g.GetCalculatedValue(3, 1), CellValue::text(text));
    }
    // Only the character buffer's garbage, compacted past 4096 characters, is left over.
    EXPECT_LE(g.store().memoryBytes(), before + 4 * 4096 + 256);
}

TEST(FormulaCellErrors, MarksStayThroughRecalculationsAndGoWithTheError) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    CellDisplayOptions options;
    options.ErrorDisplay = ErrorDisplayMode::edErrorText;
    g.SetCellEx(1, 2, QStringLiteral("3"));
    g.SetCellEx(2, 2, QStringLiteral("=5+A2/C2"));  // C2 is empty: division by zero
    g.SetCellEx(2, 3, QStringLiteral("=1+1"));
    g.SetCellEx(2, 4, QStringLiteral("=7"));
    const std::optional<CalcRecord> first = g.CalcRecordOf(2, 2);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->hasError());
    EXPECT_GT(first->errorPosition, 0);

    const std::pair<const char*, std::function<void()>> recalculations[] = {
        {"a full recalculation", [&] { g.InvalidateDependencies(); g.Recalc(); }},
        {"an edit of a cell it reads", [&] { g.SetCellEx(1, 2, QStringLiteral("4")); g.Recalc(); }},
        {"the cell alone", [&] { g.RecalcCell(2, 2); }},
        {"a neighbour rewritten", [&] { g.SetCellEx(2, 3, QStringLiteral("=2+2")); }},
    };
    for (const auto& [name, recalculate] : recalculations) {
        SCOPED_TRACE(name);
        recalculate();
        const std::optional<CalcRecord> record = g.CalcRecordOf(2, 2);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->errorPosition, first->errorPosition);
        EXPECT_EQ(record->errorLength, first->errorLength);
        EXPECT_TRUE(g.HasError(2, 2));
        EXPECT_EQ(g.CellCalcState(2, 2), CalcState::Error);
        EXPECT_EQ(CellDisplayText(g, 2, 2, options), options.ErrorText);
        EXPECT_FALSE(g.HasError(2, 3));
    }

    // Fixed by giving C2 a value: the mark is gone with the error, and comes back with it.
    g.SetCellEx(3, 2, QStringLiteral("2"));
    g.Recalc();
    std::optional<CalcRecord> record = g.CalcRecordOf(2, 2);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->errorPosition, 0);
    EXPECT_EQ(record->errorLength, 0);
    EXPECT_EQ(record->value.toDouble(), 7);
    EXPECT_FALSE(g.HasError(2, 2));
    EXPECT_EQ(g.CellCalcState(2, 2), CalcState::Calculated);
    EXPECT_EQ(CellDisplayText(g, 2, 2, options), CellDisplayText(g, 2, 4, options));
    g.SetCellEx(3, 2, QStringLiteral("0"));
    g.Recalc();
    EXPECT_TRUE(g.HasError(2, 2));
    EXPECT_EQ(g.CalcRecordOf(2, 2)->errorPosition, first->errorPosition);

    // A formula written over one with an error starts without a mark.
    g.SetCellEx(2, 2, QStringLiteral("=A2"));
    EXPECT_FALSE(g.HasError(2, 2));
    EXPECT_EQ(g.CellCalcState(2, 2), CalcState::Calculated);
}

TEST(FormulaCellErrors, MarksOfCellsWrittenOverAreReleased) {
    CellStore store;
    store.setText(9, 0, QStringLiteral("kept"));  // the store never empties, so nothing is dropped wholesale
    std::size_t afterFirstRound = 0;
    for (int round = 0; round < 10; ++round) {
        for (int r = 1; r <= 200; ++r) {
            const int row = round * 200 + r;
            store.setText(1, row, QStringLiteral("=1/0"));
            store.setErrorMark(1, row, ErrorMark{3, 1});
        }
        for (int r = 1; r <= 200; ++r) {
            const int row = round * 200 + r;
            EXPECT_EQ(store.errorMark(1, row).position, 3);
            if (r % 2) store.setText(1, row, QStringLiteral("=2/1"));
            EXPECT_EQ(store.errorMark(1, row).position, r % 2 ? 0 : 3);
            store.clearCell(1, row);
        }
        if (round == 0) afterFirstRound = store.memoryBytes();
    }
    EXPECT_LE(store.memoryBytes(), afterFirstRound + 4 * 4096 + 256);
}

TEST(FormulaCellParses, ALocaleChangeParsesEveryFormulaAgain) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    // With "," as decimal separator "1,5" is a number; otherwise two arguments.
    for (int r = 1; r <= 20; ++r) g.SetCellEx(2, r, QStringLiteral("=ROW()+SUM(1,5;2)"));
    g.SetCellEx(3, 1, QStringLiteral("=SUM(1,5;2)"));
    const std::pair<LocaleSettings, double> locales[] = {
        {LocaleSettings::englishUS(), 8}, {LocaleSettings::german(), 3.5}, {LocaleSettings::englishUS(), 8}};
    for (const auto& [locale, sum] : locales) {
        SCOPED_TRACE(sum);
        fx.workbook().SetLocale(locale);
        g.InvalidateDependencies();
        g.Recalc();
        for (int r = 1; r <= 20; ++r) EXPECT_EQ(g.GetCalculatedValue(2, r).toDouble(), r + sum) << r;
        EXPECT_EQ(g.GetCalculatedValue(3, 1).toDouble(), sum);
        EXPECT_NE(g.store().formula(2, 1)->parseId, 0u);
        EXPECT_EQ(g.store().formula(2, 1)->parseId, g.store().formula(2, 20)->parseId);
    }
}

// Inserts (by 1) or deletes (by -1) the row `at` as the row commands do: references from that row
// on shift, the cells below move, and each cell is written in place over what was there.
void shiftRows(TAdvSpreadGrid& g, int at, int by) {
    std::map<std::pair<int, int>, QString> before;
    std::map<std::pair<int, int>, QString> after;
    g.store().forEachCell([&](int c, int r, const CellSlot&) {
        if (c >= g.FixedCols() && r >= g.FixedRows()) before[{c, r}] = g.GetCellsEx(c, r);
    });
    for (const auto& [place, text] : before) {
        const auto [c, r] = place;
        if (by < 0 && r == at) continue;
        const QString moved =
            text.startsWith(u'=') ? g.ModifyFormula(text, 0, by > 0 ? at : at + 1, 0, by, 0, by) : text;
        after[{c, r >= at ? r + by : r}] = moved;
    }
    for (const auto& [place, text] : before) {
        if (!after.count(place)) g.SetCells(place.first, place.second, QString());
    }
    for (const auto& [place, text] : after) g.SetCells(place.first, place.second, text);
}

TEST(FormulaCellParses, SharedParsesStayRightWhenRowsAreInsertedAndDeleted) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    g.AutoRecalc = false;
    for (int r = 1; r <= 40; ++r) {
        g.SetCells(1, r, QString::number(r * 3));
        g.SetCells(2, r, QStringLiteral("=A%1*2+SUM($A$1:A%1)").arg(r));  // one shared parse
        g.SetCells(3, r, QStringLiteral("=B%1+%1").arg(r));               // a parse per row
        g.SetCells(4, r, QStringLiteral("=A%1-C%2").arg(r + 1).arg(r));
    }
    g.Recalc();
    const std::pair<int, int> edits[] = {{10, 1}, {3, 1}, {20, -1}, {1, -1}, {41, 1}, {30, -1}};
    for (const auto& [at, by] : edits) {
        SCOPED_TRACE(testing::Message() << (by > 0 ? "insert " : "delete ") << at);
        shiftRows(g, at, by);
        g.Recalc();
        // The same texts in a workbook of their own, evaluated from scratch.
        SheetFixture fresh;
        TAdvSpreadGrid& expected = fresh.sheet();
        expected.AutoRecalc = false;
        g.store().forEachCell([&](int c, int r, const CellSlot&) { expected.SetCells(c, r, g.GetCellsEx(c, r)); });
        expected.Recalc();
        int formulas = 0;
        g.store().forEachCell([&](int c, int r, const CellSlot& slot) {
            if (slot.kind != CellKind::Formula) return;
            ++formulas;
            EXPECT_EQ(g.GetCalculatedValue(c, r), expected.GetCalculatedValue(c, r))
                << g.CellToName(c, r).toStdString() << " " << g.GetCellsEx(c, r).toStdString();
        });
        EXPECT_GT(formulas, 100);
    }
}

}  // namespace
}  // namespace tabulon
