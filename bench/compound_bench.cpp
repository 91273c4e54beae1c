// Reading the Workbook stream of a 20 MB compound document, the way the workbook
// layer does: whole, and record by record (4-byte header, then the body).
#include <benchmark/benchmark.h>

#include <QByteArray>

#include "fileformats/compound_document_reader.h"
#include "fileformats/compound_document_writer.h"

namespace {

using namespace tabulon;

// A stream of BIFF-like records of mixed sizes, inside a document our writer made.
QByteArray documentWithRecords(qsizetype streamSize) {
    // Each record is the type bytes 0x03 0x02, a little-endian 16-bit length, then that many
    // filler bytes. The loop stops only after a record reaches streamSize, so the stream can run
    // past it by up to 52 bytes.
    QByteArray records;
    records.reserve(streamSize);
    quint32 x = 12345;
    while (records.size() < streamSize) {
        // The seed is fixed, so every run builds the same stream.
        x = x * 1103515245u + 12345u;
        // (x >> 16) % 40 is 0 to 39, so bodies are 10 to 49 bytes long; a high half of 85 gives 10
        // + 5 = 15.
        const quint16 length = quint16(10 + (x >> 16) % 40);
        records.append(char(0x03)).append(char(0x02));
        records.append(char(length & 0xFF)).append(char(length >> 8));
        records.append(QByteArray(length, char(x >> 8)));
    }
    const CompoundDocumentReader source(cfb::minimalCompoundDocument(QStringLiteral("Workbook")));
    return CompoundDocumentWriter::replaceStream(source, QStringLiteral("Workbook"), records);
}

// Both statics are built on the first call, whatever size it asks for. Any size above 64 KiB gets
// the 20 MB document.
const QByteArray& document(qsizetype size) {
    static QByteArray big = documentWithRecords(20 * 1024 * 1024);
    static QByteArray small = documentWithRecords(64 * 1024);
    return size > 64 * 1024 ? big : small;
}

void readWhole(benchmark::State& state, qsizetype size) {
    const QByteArray& doc = document(size);
    QByteArray out;
    for (auto _ : state) {
        // The reader is built inside the loop, so opening the document is timed on every pass.
        CompoundDocumentReader reader(doc);
        reader.SelectStream(QStringLiteral("Workbook"));
        out.resize(reader.streamSize());
        reader.ReadMem(out.data(), reader.streamSize());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * out.size());
}

void readRecords(benchmark::State& state, qsizetype size) {
    const QByteArray& doc = document(size);
    // Generated bodies are at most 49 bytes, well inside this buffer.
    char body[8224];
    qint64 bytes = 0;
    for (auto _ : state) {
        CompoundDocumentReader reader(doc);
        reader.SelectStream(QStringLiteral("Workbook"));
        unsigned char header[4];
        while (!reader.NextEof(4)) {
            reader.ReadMem(header, 4);
            // The length is little-endian in header bytes 2 and 3: 0x1F 0x00 gives 31.
            const int length = header[2] | (header[3] << 8);
            if (reader.NextEof(length)) break;
            reader.ReadMem(body, length);
            benchmark::DoNotOptimize(body);
        }
        // The whole stream is counted, however many records the pass read.
        bytes = reader.streamSize();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

void BM_CompoundReadWorkbook20MB(benchmark::State& state) { readWhole(state, 20 * 1024 * 1024); }
void BM_CompoundReadWorkbookRecords20MB(benchmark::State& state) { readRecords(state, 20 * 1024 * 1024); }
void BM_CompoundReadWorkbookSmoke(benchmark::State& state) { readRecords(state, 64 * 1024); }

}  // namespace

BENCHMARK(BM_CompoundReadWorkbook20MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompoundReadWorkbookRecords20MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompoundReadWorkbookSmoke)->Unit(benchmark::kMicrosecond);
