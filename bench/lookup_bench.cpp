// Full recalculations of sheets of conditional counts and exact lookups over one long column of
// texts: every formula reads the same 10,000 cells.
#include <benchmark/benchmark.h>

#include "formula/advspreadgrid.h"
#include "formula/workbook.h"

namespace tabulon {
namespace {

struct Sheet {
    explicit Sheet(int rows) {
        grid = workbook.AddSheet(QStringLiteral("Sheet1"));
        grid->SetColCount(6);
        grid->SetRowCount(rows + 2);
        grid->AutoRecalc = false;
    }
    Workbook workbook;
    TAdvSpreadGrid* grid;
};

// A text of the key column: a few start with "x", none repeats.
QString key(int row) { return (row % 7 == 0 ? QStringLiteral("x") : QStringLiteral("k")) + QString::number(row * 7919 % 100003); }

// `formulas` formulas =COUNTIF($A$1:$A$rows,"x*") over `rows` texts.
void countIfSheet(benchmark::State& state) {
    const int rows = int(state.range(0));
    const int formulas = int(state.range(1));
    Sheet s(rows);
    for (int r = 1; r <= rows; ++r) s.grid->SetCells(1, r, key(r));
    for (int r = 1; r <= formulas; ++r) s.grid->SetCells(2, r, QStringLiteral("=COUNTIF($A$1:$A$%1,\"x*\")").arg(rows));
    s.grid->Recalc();
    if (s.grid->GetCalculatedValue(2, formulas).toDouble() != rows / 7) state.SkipWithError("wrong count");
    for (auto _ : state) {
        s.grid->InvalidateDependencies();
        s.grid->Recalc();
    }
    benchmark::DoNotOptimize(s.grid->GetCalculatedValue(2, 1));
    state.SetItemsProcessed(state.iterations() * formulas);
}

// `rows` formulas =INDEX($B$1:$B$rows,MATCH(Ci,$A$1:$A$rows,0)): each looks up a key text of the
// column (in a scattered order) and gives the value beside it.
void indexMatchSheet(benchmark::State& state) {
    const int rows = int(state.range(0));
    Sheet s(rows);
    for (int r = 1; r <= rows; ++r) {
        s.grid->SetCells(1, r, key(r));
        s.grid->SetCells(2, r, QString::number(r));
        s.grid->SetCells(3, r, key(int(std::int64_t(r) * 37 % rows) + 1));
        s.grid->SetCells(4, r, QStringLiteral("=INDEX($B$1:$B$%1,MATCH(C%2,$A$1:$A$%1,0))").arg(rows).arg(r));
    }
    s.grid->Recalc();
    if (s.grid->GetCalculatedValue(4, rows).toDouble() != double(std::int64_t(rows) * 37 % rows + 1)) {
        state.SkipWithError("wrong lookup");
    }
    for (auto _ : state) {
        s.grid->InvalidateDependencies();
        s.grid->Recalc();
    }
    benchmark::DoNotOptimize(s.grid->GetCalculatedValue(4, 1));
    state.SetItemsProcessed(state.iterations() * rows);
}

BENCHMARK(countIfSheet)->Name("Lookup/1k COUNTIF x* over 10k texts")->Args({10000, 1000})->Unit(benchmark::kMillisecond);
BENCHMARK(indexMatchSheet)->Name("Lookup/10k INDEX MATCH over 10k texts")->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK(countIfSheet)->Name("Smoke/CountIf")->Args({50, 10});
BENCHMARK(indexMatchSheet)->Name("Smoke/IndexMatch")->Arg(50);

}  // namespace
}  // namespace tabulon
