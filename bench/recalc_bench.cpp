// Recalculation of generated sheets: full passes, chains, running totals, ranges of formulas that
// wait for each other, and one edit. The peak_MB counters are the growth of the process's peak
// resident memory: run such a benchmark alone (--benchmark_filter) for a meaningful figure.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>
#include <limits>

#include "formula/advspreadgrid.h"
#include "formula/workbook.h"

namespace tabulon {
namespace {

struct Sheet {
    explicit Sheet(int rows) {
        grid = workbook.AddSheet(QStringLiteral("Sheet1"));
        grid->SetColCount(10);
        grid->SetRowCount(rows + 2);
        grid->AutoRecalc = false;
        // The window's time limit would cut a run under callgrind short and leave cells unreached.
        grid->RecalcTimeLimitMs = std::numeric_limits<int>::max();
    }
    Workbook workbook;
    TAdvSpreadGrid* grid;
};

// 100,000 rows of B = A*2+1, C = B*B-A, D = IF(C-100, C/2, C+1): a full recalculation.
void flatSheet(benchmark::State& state) {
    const int rows = int(state.range(0));
    Sheet s(rows);
    for (int r = 1; r <= rows; ++r) {
        s.grid->SetCells(1, r, QString::number(r % 500));
        s.grid->SetCells(2, r, QStringLiteral("=A%1*2+1").arg(r));
        s.grid->SetCells(3, r, QStringLiteral("=B%1*B%1-A%1").arg(r));
        s.grid->SetCells(4, r, QStringLiteral("=IF(C%1-100,C%1/2,C%1+1)").arg(r));
    }
    s.grid->Recalc();
    for (auto _ : state) {
        s.grid->InvalidateDependencies();
        s.grid->Recalc();
    }
    state.SetItemsProcessed(state.iterations() * rows * 3);
}

// Each cell reads the one above (downward) or the one below (upward).
void chain(benchmark::State& state) {
    const int rows = int(state.range(0));
    const bool upward = state.range(1) != 0;
    Sheet s(rows);
    for (int r = 1; r <= rows; ++r) {
        const bool first = upward ? r == rows : r == 1;
        s.grid->SetCells(1, r, first ? QStringLiteral("=1") : QStringLiteral("=A%1+1").arg(upward ? r + 1 : r - 1));
    }
    for (auto _ : state) {
        s.grid->InvalidateDependencies();
        s.grid->Recalc();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// B(i) = SUM($A$1:A(i)).
void runningTotals(benchmark::State& state) {
    const int rows = int(state.range(0));
    Sheet s(rows);
    for (int r = 1; r <= rows; ++r) {
        s.grid->SetCells(1, r, QString::number(r));
        s.grid->SetCells(2, r, QStringLiteral("=SUM($A$1:A%1)").arg(r));
    }
    for (auto _ : state) {
        s.grid->InvalidateDependencies();
        s.grid->Recalc();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

std::int64_t peakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return std::int64_t(usage.ru_maxrss) * 1024;
}

// A(i) = SUM(A(i+1):A(n+1)) for n formulas: each waits for the range of formula cells below it.
// A(i) = SUM(A1:A(n)) for n formulas: each waits for the column it stands in, a cycle.
void rangesOfFormulas(benchmark::State& state) {
    const int rows = int(state.range(0));
    const bool cycle = state.range(1) != 0;
    const std::int64_t peakBefore = peakResidentBytes();
    Sheet s(rows);
    s.grid->SetCells(1, rows + 1, QStringLiteral("0"));
    for (int r = 1; r <= rows; ++r) {
        s.grid->SetCells(1, r, cycle ? QStringLiteral("=SUM(A1:A%1)").arg(rows)
                                     : QStringLiteral("=SUM(A%1:A%2)").arg(r + 1).arg(rows + 1));
    }
    for (auto _ : state) {
        s.grid->InvalidateDependencies();
        s.grid->Recalc();
    }
    for (int r : {1, rows}) {
        if (s.grid->GetCalculatedValue(1, r).toDouble() != 0) state.SkipWithError("wrong value");
    }
    state.counters["peak_MB"] = double(peakResidentBytes() - peakBefore) / 1e6;
    state.SetItemsProcessed(state.iterations() * rows);
}

// 100,000 formulas read A1; A1 is edited and the sheet brought up to date.
void oneEdit(benchmark::State& state) {
    const int rows = int(state.range(0));
    Sheet s(rows);
    s.grid->SetCells(1, 1, QStringLiteral("1"));
    for (int r = 1; r <= rows; ++r) s.grid->SetCells(2, r, QStringLiteral("=$A$1*%1").arg(r));
    for (int r = 2; r <= 1000; ++r) s.grid->SetCells(3, r, QStringLiteral("=A%1+1").arg(r));  // unrelated formulas
    s.grid->Recalc();
    int value = 1;
    for (auto _ : state) {
        s.grid->SetCellEx(1, 1, QString::number(++value));
        s.grid->Recalc();
    }
    if (s.grid->GetCalculatedValue(2, rows).toDouble() != double(value) * rows) state.SkipWithError("wrong value");
    state.SetItemsProcessed(state.iterations() * rows);
}

BENCHMARK(flatSheet)->Name("Recalc/flat 300k formulas")->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(chain)->Name("Recalc/chain down")->Args({100000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(chain)->Name("Recalc/chain up")->Args({100000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(runningTotals)->Name("Recalc/10k running totals")->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(oneEdit)->Name("Recalc/one edit, 100k dependents")->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(rangesOfFormulas)->Name("Recalc/10k sums of the formulas below")->Args({10000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(rangesOfFormulas)->Name("Recalc/10k sums of their own column")->Args({10000, 1})->Unit(benchmark::kMillisecond);

BENCHMARK(flatSheet)->Name("Smoke/RecalcFlat")->Arg(50);
BENCHMARK(chain)->Name("Smoke/RecalcChain")->Args({50, 1});
BENCHMARK(runningTotals)->Name("Smoke/RecalcRunningTotals")->Arg(50);
BENCHMARK(oneEdit)->Name("Smoke/RecalcOneEdit")->Arg(50);
BENCHMARK(rangesOfFormulas)->Name("Smoke/RecalcSumsBelow")->Args({50, 0});
BENCHMARK(rangesOfFormulas)->Name("Smoke/RecalcSumsOfOwnColumn")->Args({50, 1});

}  // namespace
}  // namespace tabulon
