// Reading and writing a workbook of 65,536 rows × 20 columns, half numbers and half
// short texts, through the compound document: load (every record parsed into the
// sheet's cells) with every value read back, and save.
#include <benchmark/benchmark.h>

#include <QByteArray>

#include "fileformats/xls_file.h"

namespace {

using namespace tabulon;

QByteArray workbookOf(int rows) {
    TXLSFile file;
    file.NewFile(1);
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= 20; ++c) {
            if (c % 2) {
                file.SetCellValue(r, c, TXlsCellValue::Number(r * 0.25 + c));
            } else {
                file.SetCellValue(r, c, TXlsCellValue::Text(QStringLiteral("t%1").arg((r * 20 + c) % 5000)));
            }
        }
    }
    return file.SaveToDocument();
}

// Built on first use, so the smoke run never builds the big one.
const QByteArray& document(int rows) {
    if (rows > 500) {
        static const QByteArray big = workbookOf(65536);
        return big;
    }
    static const QByteArray small = workbookOf(500);
    return small;
}

void readWorkbook(benchmark::State& state) {
    const int rows = int(state.range(0));
    const QByteArray& doc = document(rows);
    double sum = 0;
    for (auto _ : state) {
        TXLSFile file;
        file.OpenDocument(doc);
        const auto& sheet = static_cast<const TWorkSheet&>(*file.workbook().sheets[0]);
        for (const XlsRow& row : sheet.rows) {
            for (const XlsCell& cell : row.cells) sum += cell.kind == XlsCellKind::Number ? cell.number : cell.index;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * rows * 20);
}

void writeWorkbook(benchmark::State& state) {
    const int rows = int(state.range(0));
    TXLSFile file;
    file.OpenDocument(document(rows));
    qsizetype size = 0;
    for (auto _ : state) size += file.SaveToDocument().size();
    benchmark::DoNotOptimize(size);
    state.SetItemsProcessed(int64_t(state.iterations()) * rows * 20);
}

}  // namespace

BENCHMARK(readWorkbook)->Name("XlsWorkbook/Read")->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(writeWorkbook)->Name("XlsWorkbook/Write")->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(readWorkbook)->Name("Smoke/XlsWorkbookRead")->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(writeWorkbook)->Name("Smoke/XlsWorkbookWrite")->Arg(500)->Unit(benchmark::kMillisecond);
