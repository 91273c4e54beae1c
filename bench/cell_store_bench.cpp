// Memory of the cell store: bytes per cell, as counters, for the shapes sheets have —
// dense numbers, short texts, a formula filled down, and cells scattered over a full-height sheet.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "formula/advspreadgrid.h"
#include "formula/workbook.h"
#include "platform/cell_store.h"

namespace tabulon {
namespace {

void report(benchmark::State& state, const CellStore& store) {
    state.counters["bytes_per_cell"] = double(store.memoryBytes()) / double(store.cellCount());
    state.counters["cells"] = double(store.cellCount());
    state.counters["MB"] = double(store.memoryBytes()) / 1e6;
}

void denseNumbers(benchmark::State& state) {
    const int rows = int(state.range(0));
    for (auto _ : state) {
        CellStore store;
        for (int c = 1; c <= 20; ++c) {
            for (int r = 1; r <= rows; ++r) store.setText(c, r, QString::number(r * 0.25 + c));
        }
        report(state, store);
    }
}

// Texts of 4 to 7 characters: the goal is 24 bytes a cell besides the text's own bytes.
void shortTexts(benchmark::State& state) {
    const int rows = int(state.range(0));
    for (auto _ : state) {
        CellStore store;
        std::size_t textBytes = 0;
        for (int c = 1; c <= 20; ++c) {
            for (int r = 1; r <= rows; ++r) {
                const QString text = QStringLiteral("t") + QString::number((r * 31 + c) % 100000);
                textBytes += std::size_t(text.size()) * 2;
                store.setText(c, r, text);
            }
        }
        report(state, store);
        state.counters["text_bytes_per_cell"] = double(textBytes) / double(store.cellCount());
    }
}

// "=Ai*2+1" filled down one column: every cell shares one parse once calculated.
void sharedFormulas(benchmark::State& state) {
    const int rows = int(state.range(0));
    for (auto _ : state) {
        Workbook workbook;
        TAdvSpreadGrid* sheet = workbook.AddSheet(QStringLiteral("Sheet1"));
        sheet->SetColCount(4);
        sheet->SetRowCount(rows + 1);
        sheet->AutoRecalc = false;
        for (int r = 1; r <= rows; ++r) sheet->SetCells(2, r, QStringLiteral("=A%1*2+1").arg(r));
        sheet->Recalc();
        report(state, sheet->store());
    }
}

// Cells at random rows of a 1,048,576-row sheet, 20 columns: a cell alone in its rows.
void scatteredCells(benchmark::State& state) {
    const int cells = int(state.range(0));
    for (auto _ : state) {
        CellStore store;
        std::mt19937 random(11);
        std::uniform_int_distribution<int> row(1, 1048575);
        std::uniform_int_distribution<int> col(1, 20);
        for (int k = 0; k < cells; ++k) store.setText(col(random), row(random), QString::number(k));
        report(state, store);
    }
}

BENCHMARK(denseNumbers)->Name("StoreMemory/numbers 65536 x 20")->Arg(65536)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(shortTexts)->Name("StoreMemory/short texts 65536 x 20")->Arg(65536)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(sharedFormulas)->Name("StoreMemory/shared formulas 100000")->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(scatteredCells)->Name("StoreMemory/scattered 110000")->Arg(110000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK(scatteredCells)->Name("Smoke/StoreMemory scattered")->Arg(500)->Iterations(1);
BENCHMARK(sharedFormulas)->Name("Smoke/StoreMemory shared formulas")->Arg(200)->Iterations(1);

}  // namespace
}  // namespace tabulon
