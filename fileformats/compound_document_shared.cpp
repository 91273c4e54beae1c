/*
 * Holds what the compound document reader and writer share. Parsing of one 128-byte directory
 * entry into a DirectoryEntry. The container's message texts. A builder for the smallest valid
 * document around one empty stream: a header, then one FAT sector and one directory sector, with
 * entries written by putEntry. A reservation helper that may advise huge pages for large buffers.
 */
#include "fileformats/compound_document_shared.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fileformats/byte_order.h"
#include "fileformats/format_error.h"

namespace tabulon::cfb {

const char kSignature[8] = {char(0xD0), char(0xCF), char(0x11), char(0xE0),
                            char(0xA1), char(0xB1), char(0x1A), char(0xE1)};

DirectoryEntry DirectoryEntry::parse(const char* bytes, bool version4) {
    DirectoryEntry e;
    const int nameBytes = le::u16(bytes + entry::kNameLength);
    // The length counts the terminating zero; anything out of range reads as the longest name.
    int chars = nameBytes >= 2 && nameBytes <= 64 ? nameBytes / 2 - 1 : 31;
    for (int i = 0; i < chars; ++i) {
        const char16_t c = le::u16(bytes + 2 * i);
        if (c == 0) {
            chars = i;
            break;
        }
    }
    e.name.reserve(chars);
    for (int i = 0; i < chars; ++i) e.name.append(QChar(le::u16(bytes + 2 * i)));
    e.type = EntryType(quint8(bytes[entry::kType]));
    e.left = le::u32(bytes + entry::kLeft);
    e.right = le::u32(bytes + entry::kRight);
    e.child = le::u32(bytes + entry::kChild);
    e.startSector = le::u32(bytes + entry::kStartSector);
    e.size = version4 ? le::u64(bytes + entry::kSize) : le::u32(bytes + entry::kSize);
    return e;
}

QString invalidFileMessage(const QString& fileName) {
    return messageText("The file \"%s\" is invalid", fileName);
}

QString invalidStreamOperationMessage(const QString& streamName) {
    return messageText("Invalid OLE Stream operation on stream: \"%s\"", streamName);
}

QString endOfStreamMessage(qint64 bytesLeft) {
    return messageText("End of stream reached with %d bytes left to read", bytesLeft);
}

namespace {

void putEntry(char* p, const QString& name, EntryType type, quint32 left, quint32 right, quint32 child,
              quint32 start, quint32 size) {
    // Names are cut to 31 characters so that, with the terminating zero, they fit the 64-byte name
    // field. The stored length counts that zero, so 10 characters store 22. putEntry writes no
    // terminator; the zero-filled document supplies it.
    const int chars = std::min<int>(name.size(), 31);
    for (int i = 0; i < chars; ++i) le::put16(p + 2 * i, name.at(i).unicode());
    le::put16(p + entry::kNameLength, quint16((chars + 1) * 2));
    p[entry::kType] = char(type);
    p[0x43] = 1;  // black
    le::put32(p + entry::kLeft, left);
    le::put32(p + entry::kRight, right);
    le::put32(p + entry::kChild, child);
    le::put32(p + entry::kStartSector, start);
    le::put32(p + entry::kSize, size);
}

}  // namespace

QByteArray minimalCompoundDocument(const QString& streamName) {
    constexpr int sector = 512;
    QByteArray doc(kHeaderSize + 2 * sector, '\0');
    char* h = doc.data();
    std::memcpy(h, kSignature, 8);
    le::put16(h + 0x18, 0x003E);  // minor version
    le::put16(h + header::kMajorVersion, 3);
    le::put16(h + 0x1C, 0xFFFE);  // little-endian byte order mark
    le::put16(h + header::kSectorShift, 9);
    le::put16(h + header::kMiniSectorShift, 6);
    le::put32(h + header::kFatSectorCount, 1);
    // The directory is sector 1. The document has no MiniFAT and no DIFAT, so both chains start at
    // kEndOfChain.
    le::put32(h + header::kFirstDirectorySector, 1);
    le::put32(h + header::kMiniStreamCutoff, kMiniStreamCutoff);
    le::put32(h + header::kFirstMiniFatSector, kEndOfChain);
    le::put32(h + header::kFirstDifatSector, kEndOfChain);
    // The one header FAT slot in use names sector 0 as the FAT; the other 108 are free.
    le::put32(h + header::kFatSlots, 0);
    for (int i = 1; i < kHeaderFatSlots; ++i) le::put32(h + header::kFatSlots + 4 * i, kFreeSector);
    // Sector 0: the FAT; sector 1: the directory.
    char* fat = h + kHeaderSize;
    for (int i = 0; i < sector / 4; ++i) le::put32(fat + 4 * i, kFreeSector);
    // FAT entry 0 marks sector 0 as a FAT sector, and entry 1 ends the one-sector directory chain.
    le::put32(fat, kFatSector);
    le::put32(fat + 4, kEndOfChain);
    char* dir = h + kHeaderSize + sector;
    // The root's child is entry 1, the stream. Neither has siblings, and the stream has no data
    // (start kEndOfChain, size 0).
    putEntry(dir, QStringLiteral("Root Entry"), EntryType::Root, kNoEntry, kNoEntry, 1, kEndOfChain, 0);
    putEntry(dir + kDirectoryEntrySize, streamName, EntryType::Stream, kNoEntry, kNoEntry, kNoEntry, kEndOfChain, 0);
    // Entries 2 and 3 complete the directory sector as empty entries, with every link set to none.
    for (int i = 2; i < 4; ++i) {
        char* e = dir + i * kDirectoryEntrySize;
        le::put32(e + entry::kLeft, kNoEntry);
        le::put32(e + entry::kRight, kNoEntry);
        le::put32(e + entry::kChild, kNoEntry);
    }
    return doc;
}

void reserveLargeBuffer(QByteArray& bytes, qsizetype size) {
    bytes.reserve(size);
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    // Buffers under 8 MB, which is four 2 MB huge pages, get no advice.
    if (size < qsizetype(4 * kHugePage)) return;
    // Only the whole huge pages inside the buffer; the heap's own pages around them stay as they are.
    const auto start = reinterpret_cast<std::uintptr_t>(bytes.constData());
    // The start is rounded up and the end rounded down to 2 MB boundaries. A buffer at 1.5 MB with
    // 9 MB of capacity has advice given for 2 MB to 10 MB, four whole pages. The madvise result is
    // not checked.
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (start + std::uintptr_t(bytes.capacity())) & ~(kHugePage - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}

}  // namespace tabulon::cfb
