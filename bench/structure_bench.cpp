// Rows inserted and removed at the top of a big sheet of formulas (cells moved, every formula
// rewritten, the sheet recalculated), and blocks of cells read and written as a paste does.
#include <benchmark/benchmark.h>

#include <vector>

#include "formula/advspreadgrid.h"
#include "formula/workbook.h"

namespace tabulon {
namespace {

// rows x 10 columns: A a number, B =A*2+1, C..J numbers and texts.
struct FormulaSheet {
    explicit FormulaSheet(int rows) {
        grid = workbook.AddSheet(QStringLiteral("Sheet1"));
        grid->SetColCount(11);
        grid->SetRowCount(rows + 1);
        grid->AutoRecalc = false;
        for (int r = 1; r <= rows; ++r) {
            grid->SetCells(1, r, QString::number(r % 500));
            grid->SetCells(2, r, QStringLiteral("=A%1*2+1").arg(r));
            for (int c = 3; c <= 10; ++c) {
                grid->SetCells(c, r, c % 2 ? QString::number(r * c) : QStringLiteral("t%1").arg(r));
            }
        }
        grid->Recalc();
        grid->AutoRecalc = true;
    }
    Workbook workbook;
    TAdvSpreadGrid* grid;
};

// One row inserted at the top, then removed again: each iteration is both, with recalculation.
void insertAndRemoveTopRow(benchmark::State& state) {
    FormulaSheet s(int(state.range(0)));
    for (auto _ : state) {
        s.grid->InsertRows(1, 1);
        s.grid->RemoveRows(1, 1);
    }
    state.counters["ms_per_operation"] =
        benchmark::Counter(double(state.iterations()) * 2, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 10,000 x 10 cells read as texts and written elsewhere with their formulas moved, as a paste does.
void copyAndPasteBlock(benchmark::State& state) {
    const int rows = int(state.range(0));
    FormulaSheet s(rows);
    s.grid->AutoRecalc = false;
    s.grid->SetColCount(21);
    for (auto _ : state) {
        std::vector<QString> texts;
        texts.reserve(std::size_t(rows) * 10);
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= 10; ++c) texts.push_back(s.grid->GetCellsEx(c, r));
        }
        std::size_t i = 0;
        for (int r = 1; r <= rows; ++r) {
            for (int c = 11; c <= 20; ++c) {
                const QString& text = texts[i++];
                s.grid->SetCells(c, r, text.startsWith(u'=') ? s.grid->ModifyFormula(text, 0, 0, 10, 0, 10, 0) : text);
            }
        }
        s.grid->Recalc();
    }
}

BENCHMARK(insertAndRemoveTopRow)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(copyAndPasteBlock)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(insertAndRemoveTopRow)->Name("Smoke/insertAndRemoveTopRow")->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tabulon
