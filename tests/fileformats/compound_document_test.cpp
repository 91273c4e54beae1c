/*
 * Tests the compound-document reader and writer on a document whose root holds one Workbook
 * stream: the writer puts content into that stream, and the reader reads it back by name, whole,
 * as a view or in sequential pieces. The helpers assume 512-byte sectors, with sector n starting
 * at byte (n + 1) * 512 because the header fills the first 512 bytes. With them the tests can move
 * sectors or damage header, FAT and directory fields in place. The writer tests cover padding,
 * repeated rewrites, DIFAT placement in large files and the required order of PrepareForWrite,
 * writes and Finish. Every failure is checked through the message of the FormatError it throws.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QBuffer>

#include "fileformats/byte_order.h"
#include "fileformats/compound_document_reader.h"
#include "fileformats/compound_document_writer.h"
#include "fileformats/format_error.h"
#include "format_error_text.h"

namespace tabulon {
namespace {

using namespace cfb;

// Gives the same bytes for the same seed and different bytes for different seeds. A 32-bit state
// is advanced by a wrapping multiply and add for each byte, and bits 16 to 23 of the state become
// that byte, so a sector read from the wrong place gives different bytes.
QByteArray pattern(qsizetype size, int seed = 1) {
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = char(x >> 16);
    }
    return b;
}

// A document whose root holds one "Workbook" stream with the given content.
QByteArray documentWith(const QByteArray& content) {
    // The minimal document already holds a Workbook entry, which replaceStream fills with the
    // content and returns as a whole new document.
    const CompoundDocumentReader source(minimalCompoundDocument(QStringLiteral("Workbook")));
    return CompoundDocumentWriter::replaceStream(source, QStringLiteral("Workbook"), content);
}

using test::errorOf;

QByteArray readWorkbook(const QByteArray& document, const QString& name = QStringLiteral("Workbook")) {
    // Naming the reader t.xls lets the failure tests expect the exact message "The file \"t.xls\"
    // is invalid".
    CompoundDocumentReader reader(document, QStringLiteral("t.xls"));
    return reader.readStream(name);
}

// Header fields and FAT entries of a document, to damage it on purpose.
quint32 headerField(const QByteArray& d, int offset) { return le::u32(d.constData() + offset); }
void setHeaderField(QByteArray& d, int offset, quint32 v) { le::put32(d.data() + offset, v); }
// The header's FAT slots list FAT sectors, each holding 128 four-byte entries. For sector 300,
// slot 2 gives the FAT sector, and the entry is 300 % 128 = 44, at byte 176 of that sector. Only
// sectors whose FAT sector is listed in the header slots can be reached this way.
qsizetype fatEntryOffset(const QByteArray& d, quint32 sector) {
    const quint32 fatSector = headerField(d, header::kFatSlots + 4 * int(sector / 128));
    return (qsizetype(fatSector) + 1) * 512 + qsizetype(sector % 128) * 4;
}
void setFatEntry(QByteArray& d, quint32 sector, quint32 next) { le::put32(d.data() + fatEntryOffset(d, sector), next); }
// Entry 0 is the root and entry 1 is the Workbook stream. Indexes past the first directory sector
// are not followed through its chain.
qsizetype entryOffset(const QByteArray& d, int index) {
    return (qsizetype(headerField(d, header::kFirstDirectorySector)) + 1) * 512 + index * kDirectoryEntrySize;
}
quint32 workbookStart(const QByteArray& d) { return le::u32(d.constData() + entryOffset(d, 1) + entry::kStartSector); }

TEST(CompoundDocumentReader, ReadsTheStreamAcrossSectorsInAnyLetterCase) {
    const QByteArray content = pattern(10000);
    const QByteArray doc = documentWith(content);
    // The stream is found whatever the letter case of the name.
    for (const char* name : {"Workbook", "WORKBOOK", "workbook"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(readWorkbook(doc, QString::fromLatin1(name)), content);
    }
    // Sequential reads in odd pieces give the same bytes and stop exactly at the end.
    CompoundDocumentReader reader(doc);
    reader.SelectStream(QStringLiteral("Workbook"));
    QByteArray pieces;
    // With 777-byte pieces, 10000 bytes give 12 full reads (9324 bytes), and the rest of 676 is
    // read separately below.
    char buffer[777];
    // NextEof(777) is true once fewer than 777 bytes remain, so the loop never reads past the end.
    while (!reader.NextEof(777)) {
        reader.ReadMem(buffer, 777);
        pieces.append(buffer, 777);
    }
    const qint64 rest = reader.streamSize() - reader.streamPosition();
    reader.ReadMem(buffer, rest);
    pieces.append(buffer, rest);
    EXPECT_EQ(pieces, content);
    // At the end not even one more byte is available.
    EXPECT_TRUE(reader.NextEof(1));
}

TEST(CompoundDocumentReader, StreamViewGivesTheStreamWhetherItsSectorsFollowOneAnotherOrNot) {
    const QByteArray content = pattern(10000);
    const QByteArray inOrder = documentWith(content);
    // The same stream with its second and third sectors swapped in the file and in the chain.
    QByteArray shuffled = inOrder;
    // The writer places this stream in consecutive sectors s, s+1, s+2 and so on, which the swap
    // below relies on.
    const quint32 s = workbookStart(shuffled);
    const QByteArray second = shuffled.mid((qsizetype(s) + 2) * 512, 512);
    // Sector s+1 now holds the third sector's bytes and sector s+2 the second's.
    shuffled.replace((qsizetype(s) + 2) * 512, 512, shuffled.mid((qsizetype(s) + 3) * 512, 512));
    shuffled.replace((qsizetype(s) + 3) * 512, 512, second);
    // The chain becomes s -> s+2 -> s+1 -> s+3, which visits the data in its first order again, so
    // the expected content is unchanged.
    setFatEntry(shuffled, s, s + 2);
    setFatEntry(shuffled, s + 2, s + 1);
    setFatEntry(shuffled, s + 1, s + 3);
    for (const QByteArray* doc : {&inOrder, static_cast<const QByteArray*>(&shuffled)}) {
        SCOPED_TRACE(doc == &inOrder ? "in order" : "shuffled");
        CompoundDocumentReader reader(*doc);
        EXPECT_EQ(reader.streamView(QStringLiteral("workbook")), content);
        EXPECT_EQ(reader.readStream(QStringLiteral("Workbook")), content);
    }
}

TEST(CompoundDocumentReader, FailuresCarryTheContainerMessages) {
    const QByteArray doc = documentWith(pattern(5000));
    // The message names the file.
    EXPECT_EQ(errorOf([] { CompoundDocumentReader(QByteArray(100, 'x'), QStringLiteral("notes.xls")); }),
              QStringLiteral("The file \"notes.xls\" is invalid"));
    EXPECT_EQ(errorOf([] { CompoundDocumentReader(QByteArray(), QStringLiteral("empty.xls")); }),
              QStringLiteral("The file \"empty.xls\" is invalid"));
    // A stream name that is not in the directory gives the same invalid-file message.
    EXPECT_EQ(errorOf([&] { readWorkbook(doc, QStringLiteral("Book")); }), QStringLiteral("The file \"t.xls\" is invalid"));
    EXPECT_EQ(errorOf([&] {
                  CompoundDocumentReader reader(doc);
                  reader.SelectStream(QStringLiteral("Workbook"));
                  // The stream holds 5000 bytes (more than 4096, so it is not padded), so asking
                  // for 5003 leaves 3 bytes unread.
                  QByteArray b(5003, '\0');
                  reader.ReadMem(b.data(), 5003);
              }),
              QStringLiteral("End of stream reached with 3 bytes left to read"));
}

TEST(CompoundDocumentWriter, SmallStreamIsPaddedIntoRegularSectors) {
    const QByteArray content = pattern(100);
    const QByteArray doc = documentWith(content);
    const QByteArray read = readWorkbook(doc);
    // Streams shorter than 4096 bytes read back as 4096 bytes: here 100 bytes of content followed
    // by 3996 zero bytes.
    ASSERT_EQ(read.size(), 4096);
    EXPECT_EQ(read.left(100), content);
    EXPECT_EQ(read.mid(100), QByteArray(3996, '\0'));
    // The written document keeps whole sectors only.
    EXPECT_EQ(doc.size() % 512, 0);
}

TEST(CompoundDocumentWriter, RoundTripsStreamsOfManySizes) {
    // The sizes lie around 4096 and around multiples of the 512-byte sector. Each size is also the
    // seed, so each content differs.
    for (qsizetype size : {0, 1, 4095, 4096, 4097, 65536, 300001}) {
        SCOPED_TRACE(size);
        const QByteArray content = pattern(size, int(size));
        const QByteArray once = documentWith(content);
        QByteArray expected = content;
        // For 4095 bytes, one zero byte is appended; 4096 and larger come back unchanged.
        if (expected.size() < 4096) expected.append(QByteArray(4096 - expected.size(), '\0'));
        EXPECT_EQ(readWorkbook(once), expected);
        // Rewriting the rewritten document works the same way.
        const QByteArray twice = CompoundDocumentWriter::replaceStream(CompoundDocumentReader(once),
                                                                       QStringLiteral("Workbook"), content);
        // The second rewrite reads from a document the writer produced, so the writer must also
        // read its own output correctly.
        EXPECT_EQ(readWorkbook(twice), expected);
    }
}

TEST(CompoundDocumentWriter, LargeDocumentGetsDifatSectorsAtTheEnd) {
    // 8 MiB is 16384 sectors of content. At 128 FAT entries per sector that needs at least 128 FAT
    // sectors, more than the 109 the test requires before DIFAT sectors are used.
    const QByteArray content = pattern(8 * 1024 * 1024);
    const QByteArray doc = documentWith(content);
    const quint32 fatCount = headerField(doc, header::kFatSectorCount);
    const quint32 difatCount = headerField(doc, header::kDifatSectorCount);
    EXPECT_GT(fatCount, 109u);
    ASSERT_GE(difatCount, 1u);
    // Sectors are counted without the header, so the last sector's number is one less than this
    // count.
    const quint32 sectors = quint32(doc.size() / 512 - 1);
    EXPECT_EQ(headerField(doc, header::kFirstDifatSector) + difatCount, sectors);  // the last sectors of the file
    EXPECT_EQ(readWorkbook(doc), content);
}

TEST(CompoundDocumentWriter, RefusesRepeatedOrMisplacedOperations) {
    const CompoundDocumentReader source(documentWith(pattern(10)));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // Each writer must be used as PrepareForWrite, then writes, then Finish. Any call out of that
    // order throws.
    CompoundDocumentWriter writer(source);
    const QString invalid = QStringLiteral("Invalid OLE Stream operation on stream: \"Workbook\"");
    // Before PrepareForWrite no stream is selected, so the message names an empty stream.
    EXPECT_EQ(errorOf([&] { writer.WriteMem("x", 1); }), QStringLiteral("Invalid OLE Stream operation on stream: \"\""));
    writer.PrepareForWrite(buffer, QStringLiteral("Workbook"));
    EXPECT_EQ(errorOf([&] { writer.PrepareForWrite(buffer, QStringLiteral("Workbook")); }), invalid);
    writer.WriteRaw("abc");
    // Finish writes the finished document into the buffer, which out then holds.
    writer.Finish();
    EXPECT_EQ(errorOf([&] { writer.WriteMem("x", 1); }), invalid);
    EXPECT_EQ(readWorkbook(out).left(3), QByteArray("abc"));

    // A writer can only prepare a stream that the source document already holds.
    CompoundDocumentWriter other(source);
    EXPECT_EQ(errorOf([&] { other.PrepareForWrite(buffer, QStringLiteral("Book")); }),
              QStringLiteral("Invalid OLE Stream operation on stream: \"Book\""));
}

// Damaged documents: every one must fail with the invalid-file message, never crash or hang.
TEST(CompoundDocumentReader, DamagedDocumentsAreRefused) {
    const QByteArray good = documentWith(pattern(10000));
    const quint32 start = workbookStart(good);
    // Each case has a label for the trace and a function that damages a copy of the good document.
    struct Damage {
        const char* what;
        std::function<void(QByteArray&)> apply;
    };
    const Damage cases[] = {
        {"stream chain loops back", [&](QByteArray& d) { setFatEntry(d, start + 3, start + 1); }},
        {"stream chain points at itself", [&](QByteArray& d) { setFatEntry(d, start, start); }},
        {"stream chain ends early", [&](QByteArray& d) { setFatEntry(d, start + 2, kEndOfChain); }},
        {"stream chain leaves the file", [&](QByteArray& d) { setFatEntry(d, start + 1, 0x00FFFFFF); }},
        {"stream starts outside the file",
         [&](QByteArray& d) { le::put32(d.data() + entryOffset(d, 1) + entry::kStartSector, 999999); }},
        {"stream longer than the file",
         [&](QByteArray& d) { le::put32(d.data() + entryOffset(d, 1) + entry::kSize, 0x7FFFFFFF); }},
        {"directory chain loops",
         [&](QByteArray& d) {
             // The first directory sector's FAT entry pointing at itself makes the directory chain
             // endless.
             const quint32 dir = headerField(d, header::kFirstDirectorySector);
             setFatEntry(d, dir, dir);
         }},
        {"directory outside the file", [&](QByteArray& d) { setHeaderField(d, header::kFirstDirectorySector, 123456); }},
        {"FAT count beyond the file", [&](QByteArray& d) { setHeaderField(d, header::kFatSectorCount, 0xFFFFFFFF); }},
        {"FAT sector outside the file", [&](QByteArray& d) { setHeaderField(d, header::kFatSlots, 0x7FFFFFFF); }},
        {"DIFAT chain loops",
         [&](QByteArray& d) {
             // 200 FAT sectors need more than the header's slots, so the reader must follow the
             // DIFAT chain from sector 0, which is then replaced by an all-zero sector.
             setHeaderField(d, header::kFatSectorCount, 200);
             setHeaderField(d, header::kDifatSectorCount, 2);
             setHeaderField(d, header::kFirstDifatSector, 0);
             QByteArray fake(512, '\0');
             le::put32(fake.data() + 508, 0);  // the DIFAT sector links to itself
             d.replace(512, 512, fake);
         }},
        {"DIFAT count beyond the file", [&](QByteArray& d) { setHeaderField(d, header::kDifatSectorCount, 0x0FFFFFFF); }},
        {"odd sector size", [&](QByteArray& d) { le::put16(d.data() + header::kSectorShift, 20); }},
        {"odd mini-stream cutoff", [&](QByteArray& d) { setHeaderField(d, header::kMiniStreamCutoff, 0x7FFFFFFF); }},
        {"root entry missing", [&](QByteArray& d) { d[entryOffset(d, 0) + entry::kType] = 1; }},
        {"sibling tree loops", [&](QByteArray& d) { le::put32(d.data() + entryOffset(d, 1) + entry::kLeft, 1); }},
        {"sibling outside the directory",
         [&](QByteArray& d) { le::put32(d.data() + entryOffset(d, 1) + entry::kRight, 4000); }},
        {"file cut short", [&](QByteArray& d) { d.truncate(d.size() / 2); }},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy, so one case's damage never reaches another.
        QByteArray doc = good;
        c.apply(doc);
        EXPECT_EQ(errorOf([&] { readWorkbook(doc); }), QStringLiteral("The file \"t.xls\" is invalid"));
    }
}

}  // namespace
}  // namespace tabulon
