// Any bytes as a compound document: reading the workbook stream and rewriting it
// must either work or fail with the container's message, and a rewritten document
// must read back with the new stream.
#include <cstdint>
#include <cstdlib>

#include "fileformats/compound_document_reader.h"
#include "fileformats/compound_document_writer.h"
#include "fileformats/format_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tabulon;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        CompoundDocumentReader reader(bytes, QStringLiteral("fuzz.xls"));
        (void)reader.streamPaths();
        reader.SelectStream(QStringLiteral("Workbook"));
        QByteArray chunk(1000, '\0');
        while (!reader.NextEof(1000)) reader.ReadMem(chunk.data(), 1000);
        const QByteArray content("new stream content");
        const QByteArray rewritten = CompoundDocumentWriter::replaceStream(reader, QStringLiteral("Workbook"), content);
        CompoundDocumentReader again(rewritten);
        if (again.readStream(QStringLiteral("Workbook")).left(content.size()) != content) std::abort();
    } catch (const FormatError&) {
    }
    return 0;
}
