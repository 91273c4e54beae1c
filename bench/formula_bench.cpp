// Formula evaluation over a filled sheet: the cost of one cached-parse evaluation,
// and of the first evaluation that parses.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "formula/advspreadgrid.h"
#include "formula/grid_formula.h"
#include "formula/workbook.h"

namespace tabulon {
namespace {

const char* const kShapes[] = {"=A%1*2+1", "=SUM(A%1:A%2)", "=IF(B%1-100,B%1/2,B%1+1)"};

// A sheet with numbers in A and B and one formula of each shape per row in C, D and E.
struct FilledSheet {
    explicit FilledSheet(int rows) : rows(rows) {
        sheet = workbook.AddSheet(QStringLiteral("Sheet1"));
        sheet->SetColCount(6);
        sheet->SetRowCount(rows + 11);
        sheet->AutoRecalc = false;
        for (int r = 1; r <= rows + 10; ++r) {
            sheet->SetCells(1, r, QString::number(r % 1000));
            sheet->SetCells(2, r, QString::number((r * 7) % 300));
        }
        for (int r = 1; r <= rows; ++r) {
            sheet->SetCells(3, r, QString::fromLatin1(kShapes[0]).arg(r));
            sheet->SetCells(4, r, QString::fromLatin1(kShapes[1]).arg(r).arg(r + 9));
            sheet->SetCells(5, r, QString::fromLatin1(kShapes[2]).arg(r));
        }
    }
    void evaluateAll() {
        for (int r = 1; r <= rows; ++r) {
            for (int c = 3; c <= 5; ++c) sheet->RecalcCell(c, r);
        }
    }
    int rows;
    Workbook workbook;
    TAdvSpreadGrid* sheet;
};

void evaluateCached(benchmark::State& state) {
    FilledSheet fx(int(state.range(0)));
    fx.evaluateAll();  // parses once
    for (auto _ : state) fx.evaluateAll();
    state.SetItemsProcessed(state.iterations() * fx.rows * 3);
    benchmark::DoNotOptimize(fx.sheet->GetCalculatedValue(5, fx.rows));
}

void parseAndEvaluate(benchmark::State& state) {
    FilledSheet fx(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        fx.workbook.SetLocale(fx.workbook.locale());  // drops every cached parse
        state.ResumeTiming();
        fx.evaluateAll();
    }
    state.SetItemsProcessed(state.iterations() * fx.rows * 3);
}

// The evaluator alone on one parsed formula, moved from row to row.
void evaluatorOnly(benchmark::State& state) {
    FilledSheet fx(1000);
    TGridFormula& evaluator = fx.sheet->Formula();
    const auto parsed = fx.workbook.formulaCache().getForCell(QStringLiteral("IF(B1-100,B1/2,B1+1)"), 3, 1,
                                                               fx.workbook.locale(), fx.sheet->LibBinder());
    evaluator.SetParsed(parsed);
    evaluator.FCol = 3;
    CellValue value;
    int row = 1;
    for (auto _ : state) {
        evaluator.FRow = row;
        evaluator.Calc(value);
        benchmark::DoNotOptimize(value);
        row = row == 1000 ? 1 : row + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// Memory of a dense sheet of numbers: bytes per cell as a counter.
void denseNumbersMemory(benchmark::State& state) {
    const int rows = int(state.range(0));
    for (auto _ : state) {
        CellStore store;
        for (int c = 1; c <= 20; ++c) {
            for (int r = 1; r <= rows; ++r) store.setText(c, r, QString::number(r * 0.25 + c));
        }
        state.counters["bytes_per_cell"] = double(store.memoryBytes()) / (20.0 * rows);
    }
    state.SetItemsProcessed(state.iterations() * rows * 20);
}

BENCHMARK(evaluateCached)->Name("EvaluateCached/1M formulas")->Arg(333334)->Unit(benchmark::kMillisecond);
BENCHMARK(parseAndEvaluate)->Name("ParseAndEvaluate/1M formulas")->Arg(333334)->Unit(benchmark::kMillisecond);
BENCHMARK(evaluatorOnly)->Name("EvaluatorOnly/IF");
BENCHMARK(denseNumbersMemory)->Name("DenseNumbers/1M rows x 20")->Arg(1048576)->Iterations(1)->Unit(benchmark::kMillisecond);

// Small versions that the test suite runs to prove the benchmarks still work.
BENCHMARK(evaluateCached)->Name("Smoke/EvaluateCached")->Arg(100);
BENCHMARK(parseAndEvaluate)->Name("Smoke/ParseAndEvaluate")->Arg(100);
BENCHMARK(denseNumbersMemory)->Name("Smoke/DenseNumbers")->Arg(200)->Iterations(1);

}  // namespace
}  // namespace tabulon
