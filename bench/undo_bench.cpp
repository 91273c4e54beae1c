// The undo history's snapshots of a sheet of 100,000 filled cells (5,000 rows x 20 columns of
// numbers, short texts and formulas): taking a pair, restoring one, and the memory of a
// history of 100 commands.
#include <benchmark/benchmark.h>

#include "platform/mystreamcompress.h"
#include "platform/ustreamundoredo.h"
#include "fileformats/sheet_snapshot.h"
#include "fileformats/tbbin_writer.h"
#include "formula/advspreadgrid.h"
#include "formula/workbook.h"

namespace {

using namespace tabulon;

constexpr int kColumns = 20;
constexpr int kRows = 5000;

struct FilledSheet {
    Workbook workbook;
    TAdvSpreadGrid* grid;
    TStreamUndoRedo history;

    FilledSheet() : grid(workbook.AddSheet(QStringLiteral("Sheet1"))) {
        grid->AutoRecalc = false;
        grid->SetColCount(kColumns + 1);
        grid->SetRowCount(kRows + 1);
        for (int r = 1; r <= kRows; ++r) {
            for (int c = 1; c <= kColumns; ++c) {
                if (c % 5 == 0) grid->SetCellEx(c, r, QStringLiteral("=A%1*2").arg(r));
                else if (c % 2) grid->SetCells(c, r, QString::number(r * 0.25 + c));
                else grid->SetCells(c, r, QStringLiteral("item %1").arg(r % 997));
            }
        }
        for (int i = 0; i < 20; ++i) grid->CellNameArr.push_back({QStringLiteral("name%1").arg(i), GridRect{1, i + 1, 1, i + 1}});
        grid->Recalc();
        history.SetGrid(SheetSnapshotAccess(*grid));
    }
};

void BM_UndoSnapshotPair(benchmark::State& state) {
    FilledSheet sheet;
    for (auto _ : state) {
        sheet.history.StartSequence();
        sheet.grid->SetCells(2, 2, QStringLiteral("changed"));
        sheet.history.StopSequence();
        state.PauseTiming();
        sheet.history.Reset();
        state.ResumeTiming();
    }
}

// One Undo: decompresses the "before" snapshot, loads the grid and names, compresses it again.
void BM_UndoRestore(benchmark::State& state) {
    FilledSheet sheet;
    sheet.history.StartSequence();
    sheet.grid->SetCells(2, 2, QStringLiteral("changed"));
    sheet.history.StopSequence();
    for (auto _ : state) {
        sheet.history.Undo();
        state.PauseTiming();
        sheet.history.Level = 2;
        state.ResumeTiming();
    }
}

void BM_UndoHistoryOf100Commands(benchmark::State& state) {
    FilledSheet sheet;
    qint64 bytes = 0;
    qint64 total = 0;
    for (auto _ : state) {
        sheet.history.Reset();
        for (int command = 0; command < 100; ++command) {
            sheet.history.StartSequence();
            sheet.grid->SetCells(3, command + 1, QStringLiteral("command %1").arg(command));
            sheet.history.StopSequence();
        }
        bytes = sheet.history.StoredBytes();
        total = sheet.history.TotalSize();
    }
    // MB: what the history holds in memory; listed_MB: the sum over all 200 snapshots.
    state.counters["MB"] = double(bytes) / 1e6;
    state.counters["listed_MB"] = double(total) / 1e6;
}

// The two halves of one snapshot: writing the grid, and compressing what was written.
void BM_UndoSnapshotWrite(benchmark::State& state) {
    FilledSheet sheet;
    qint64 size = 0;
    for (auto _ : state) size = SaveToBinStream(*sheet.grid).size();
    state.counters["MB"] = double(size) / 1e6;
}

void BM_UndoSnapshotCompress(benchmark::State& state) {
    FilledSheet sheet;
    const QByteArray bytes = SaveToBinStream(*sheet.grid);
    qint64 size = 0;
    for (auto _ : state) size = CompressStream(bytes).size();
    state.counters["MB"] = double(size) / 1e6;
}

BENCHMARK(BM_UndoSnapshotWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoSnapshotCompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoSnapshotPair)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoRestore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoHistoryOf100Commands)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
