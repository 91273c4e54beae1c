// Full recalculation of a column of text or date formulas filled down over numbers: TEXT with a
// number format, DATE, and TEXT with a date-time format.
#include <benchmark/benchmark.h>

#include "formula/advspreadgrid.h"
#include "formula/workbook.h"

namespace tabulon {
namespace {

const char* const kFormulas[] = {
    "=TEXT(A%1,\"#,##0.00\")",
    "=DATE(2024,1,A%1)",
    "=TEXT(45000+A%1,\"dddd d mmmm yyyy\")",
};

// rows numbers in A (1 to 28, so that every DATE is valid) and the formula of the kind in B.
void filledDown(benchmark::State& state) {
    const int rows = int(state.range(0));
    const char* formula = kFormulas[state.range(1)];
    Workbook workbook;
    TAdvSpreadGrid* grid = workbook.AddSheet(QStringLiteral("Sheet1"));
    grid->SetColCount(4);
    grid->SetRowCount(rows + 2);
    grid->AutoRecalc = false;
    for (int r = 1; r <= rows; ++r) {
        grid->SetCells(1, r, QString::number(r % 28 + 1 + (state.range(1) == 0 ? r * 1000.125 : 0)));
        grid->SetCells(2, r, QString::fromLatin1(formula).arg(r));
    }
    grid->Recalc();
    for (auto _ : state) {
        grid->InvalidateDependencies();
        grid->Recalc();
    }
    benchmark::DoNotOptimize(grid->GetCalculatedValue(2, rows));
    state.SetItemsProcessed(state.iterations() * rows);
}

BENCHMARK(filledDown)->Name("TextFunctions/TEXT number format")->Args({100000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(filledDown)->Name("TextFunctions/DATE")->Args({100000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(filledDown)->Name("TextFunctions/TEXT date format")->Args({100000, 2})->Unit(benchmark::kMillisecond);

// A small version that the test suite runs to prove the benchmark still works.
BENCHMARK(filledDown)->Name("Smoke/TextFunctions")->Args({100, 0});

}  // namespace
}  // namespace tabulon
