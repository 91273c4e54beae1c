// Reading and writing whole sheets as binary grid files and CSV: a generated sheet of
// `rows` rows x 20 columns of numbers and short texts, in memory and through files.
#include <benchmark/benchmark.h>

#include <memory>

#include <QFile>
#include <QTemporaryDir>

#include "fileformats/csv_reader.h"
#include "fileformats/csv_writer.h"
#include "fileformats/tbbin_reader.h"
#include "fileformats/tbbin_writer.h"
#include "fileformats/text_writer.h"
#include "formula/advspreadgrid.h"
#include "formula/workbook.h"

namespace {

using namespace tabulon;

// Sheets get kColumns + 1 columns and rows + 1 rows, with cells filled from index 1, so index 0 of
// each stays empty.
constexpr int kColumns = 20;

struct GeneratedSheet {
    Workbook workbook;
    TAdvSpreadGrid* grid;

    explicit GeneratedSheet(int rows) : grid(workbook.AddSheet(QStringLiteral("Sheet1"))) {
        grid->AutoRecalc = false;
        grid->SetColCount(kColumns + 1);
        grid->SetRowCount(rows + 1);
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= kColumns; ++c) {
                // Odd columns hold numbers and even columns hold texts. For example, r = 3, c = 1
                // gives "1.75", and r = 1000, c = 2 gives "item 3" because 1000 % 997 = 3.
                if (c % 2) grid->SetCells(c, r, QString::number(r * 0.25 + c));
                else grid->SetCells(c, r, QStringLiteral("item %1").arg(r % 997));
            }
        }
    }
};

// A fresh sheet to read into, as the window opens a file into a new sheet.
struct EmptySheet {
    Workbook workbook;
    // Members are initialized in declaration order, so workbook already exists when this
    // initializer runs.
    TAdvSpreadGrid* grid = workbook.AddSheet(QStringLiteral("Sheet1"));
    EmptySheet() { grid->AutoRecalc = false; }
};

void BM_TbbinSave(benchmark::State& state) {
    const GeneratedSheet sheet(int(state.range(0)));
    std::size_t bytes = 0;
    // The counter reports the size of the last save in decimal megabytes.
    for (auto _ : state) bytes = SaveToBinStream(*sheet.grid).size();
    state.counters["MB"] = double(bytes) / 1e6;
}

void BM_TbbinLoad(benchmark::State& state) {
    // The temporary sheet lives until the end of this full expression, so its grid is still valid
    // while it is saved. Only the bytes are kept.
    const QByteArray bytes = SaveToBinStream(*GeneratedSheet(int(state.range(0))).grid);
    for (auto _ : state) {
        // Building and destroying the target sheet are paused out of the timing, so each measured
        // span is LoadFromBinStream alone.
        state.PauseTiming();
        auto target = std::make_unique<EmptySheet>();
        state.ResumeTiming();
        LoadFromBinStream(*target->grid, bytes);
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
}

void BM_CsvSave(benchmark::State& state) {
    GeneratedSheet sheet(int(state.range(0)));
    // Every CSV sheet here, source and target, gets this same setting before it is saved or
    // loaded.
    sheet.grid->SaveFixedCells = false;
    std::size_t bytes = 0;
    for (auto _ : state) bytes = CsvBytes(*sheet.grid).size();
    state.counters["MB"] = double(bytes) / 1e6;
}

void BM_CsvLoad(benchmark::State& state) {
    GeneratedSheet sheet(int(state.range(0)));
    sheet.grid->SaveFixedCells = false;
    const QByteArray bytes = CsvBytes(*sheet.grid);
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<EmptySheet>();
        target->grid->SaveFixedCells = false;
        state.ResumeTiming();
        LoadFromCSVBytes(*target->grid, bytes);
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
}

// Whole files: built in memory, written through a temporary file and renamed; read in one piece.
void BM_TbbinFileRoundTrip(benchmark::State& state) {
    const GeneratedSheet sheet(int(state.range(0)));
    // The path is reused, so each save overwrites the file of the previous iteration.
    // QTemporaryDir removes the directory when it is destroyed.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sheet.tbbin"));
    for (auto _ : state) {
        SaveToBinFile(*sheet.grid, path);
        // Unlike BM_TbbinLoad, building and destroying the target are timed here.
        EmptySheet target;
        LoadFromBinFile(*target.grid, path);
    }
}

void BM_CsvFileRoundTrip(benchmark::State& state) {
    GeneratedSheet sheet(int(state.range(0)));
    sheet.grid->SaveFixedCells = false;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sheet.csv"));
    for (auto _ : state) {
        SaveToCSV(*sheet.grid, path);
        EmptySheet target;
        target.grid->SaveFixedCells = false;
        LoadFromCSV(*target.grid, path);
    }
}

// A sheet of the largest size holding a few cells: the cost follows the cells, not the rows
// (what remains is the row heights list the format asks for, one entry per row).
void BM_TbbinSaveMillionRowsFewCells(benchmark::State& state) {
    Workbook workbook;
    TAdvSpreadGrid* grid = workbook.AddSheet(QStringLiteral("Sheet1"));
    grid->SetColCount(14);
    // With 1048577 rows, row 1048576 is the last one that can hold a cell, and it is filled below.
    // The other cell sits in row 1.
    grid->SetRowCount(1048577);
    grid->SetCells(1, 1, QStringLiteral("top"));
    grid->SetCells(13, 1048576, QStringLiteral("bottom"));
    for (auto _ : state) benchmark::DoNotOptimize(SaveToBinStream(*grid));
}

void BM_CsvSaveMillionRowsFewCells(benchmark::State& state) {
    Workbook workbook;
    TAdvSpreadGrid* grid = workbook.AddSheet(QStringLiteral("Sheet1"));
    grid->SetColCount(14);
    grid->SetRowCount(1048577);
    grid->SetCells(1, 1, QStringLiteral("top"));
    // The cells are at rows 1 and 20, but the sheet still has 1048577 rows.
    grid->SetCells(3, 20, QStringLiteral("last"));
    for (auto _ : state) benchmark::DoNotOptimize(CsvBytes(*grid));
}

// One field of `mb` million characters: a file read as one line, stored and written back as CSV
// and as text.
void BM_CsvOneLongField(benchmark::State& state) {
    // range(0) = 20 gives 20,000,000 bytes of 'x' with no line break.
    const QByteArray bytes(qsizetype(state.range(0)) * 1000000, 'x');
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("field.csv"));
    QFile file(path);
    // If the file cannot be written, the run is reported as skipped with this error.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) state.SkipWithError("cannot write");
    file.close();
    for (auto _ : state) {
        EmptySheet target;
        target.grid->SaveFixedCells = false;
        LoadFromCSV(*target.grid, path);
        // The CSV is saved back to the same path, so the next iteration reads the file this one
        // wrote.
        SaveToCSV(*target.grid, path);
    }
}

void BM_TextOneLongField(benchmark::State& state) {
    EmptySheet sheet;
    // A1 gets range(0) million UTF-16 characters, and B1 gets "next", so a second field follows
    // the long one on the row.
    sheet.grid->SetCells(1, 1, QString(qsizetype(state.range(0)) * 1000000, u'x'));
    sheet.grid->SetCells(2, 1, QStringLiteral("next"));
    sheet.grid->SaveFixedCells = false;
    for (auto _ : state) benchmark::DoNotOptimize(TextBytes(*sheet.grid).size());
}

void BM_TextSave(benchmark::State& state) {
    GeneratedSheet sheet(int(state.range(0)));
    sheet.grid->SaveFixedCells = false;
    for (auto _ : state) benchmark::DoNotOptimize(TextBytes(*sheet.grid).size());
}

void BM_GridFilesSmoke(benchmark::State& state) {
    GeneratedSheet sheet(200);
    for (auto _ : state) {
        EmptySheet target;
        // The binary load runs with the default SaveFixedCells. The setting is turned off only
        // before the CSV load into the same grid.
        LoadFromBinStream(*target.grid, SaveToBinStream(*sheet.grid));
        target.grid->SaveFixedCells = false;
        LoadFromCSVBytes(*target.grid, CsvBytes(*sheet.grid));
    }
}

// The sizes 65536, 100000 and 131072 rows are the same for the save and load benchmarks of both
// formats, so their times compare directly.
BENCHMARK(BM_TbbinSave)->Arg(65536)->Arg(100000)->Arg(131072)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TbbinLoad)->Arg(65536)->Arg(100000)->Arg(131072)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvSave)->Arg(65536)->Arg(100000)->Arg(131072)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvLoad)->Arg(65536)->Arg(100000)->Arg(131072)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TbbinFileRoundTrip)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvFileRoundTrip)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TbbinSaveMillionRowsFewCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvSaveMillionRowsFewCells)->Unit(benchmark::kMillisecond);
// This uses 20 million characters, as traced in BM_CsvOneLongField.
BENCHMARK(BM_CsvOneLongField)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextOneLongField)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextSave)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridFilesSmoke)->Unit(benchmark::kMillisecond);

}  // namespace
