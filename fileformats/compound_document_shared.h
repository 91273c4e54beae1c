#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace tabulon::cfb {

// Layout of a compound document: a 512-byte header, then sectors numbered from 0
// (sector n starts at (n + 1) * sector size), chained through the FAT.
constexpr int kHeaderSize = 512;
constexpr int kDirectoryEntrySize = 128;
constexpr int kHeaderFatSlots = 109;
constexpr quint32 kMiniStreamCutoff = 4096;

constexpr quint32 kMaxRegularSector = 0xFFFFFFFA;
constexpr quint32 kDifatSector = 0xFFFFFFFC;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSector = 0xFFFFFFFF;
constexpr quint32 kNoEntry = 0xFFFFFFFF;

extern const char kSignature[8];

// Offsets of the header fields.
namespace header {
constexpr int kMajorVersion = 0x1A;
constexpr int kSectorShift = 0x1E;
constexpr int kMiniSectorShift = 0x20;
constexpr int kDirectorySectorCount = 0x28;
constexpr int kFatSectorCount = 0x2C;
constexpr int kFirstDirectorySector = 0x30;
constexpr int kMiniStreamCutoff = 0x38;
constexpr int kFirstMiniFatSector = 0x3C;
constexpr int kMiniFatSectorCount = 0x40;
constexpr int kFirstDifatSector = 0x44;
constexpr int kDifatSectorCount = 0x48;
constexpr int kFatSlots = 0x4C;
}  // namespace header

enum class EntryType : quint8 { Empty = 0, Storage = 1, Stream = 2, Root = 5 };

// Offsets inside a 128-byte directory entry.
namespace entry {
constexpr int kNameLength = 0x40;
constexpr int kType = 0x42;
constexpr int kLeft = 0x44;
constexpr int kRight = 0x48;
constexpr int kChild = 0x4C;
constexpr int kStartSector = 0x74;
constexpr int kSize = 0x78;
}  // namespace entry

struct DirectoryEntry {
    QString name;
    EntryType type = EntryType::Empty;
    quint32 left = kNoEntry;
    quint32 right = kNoEntry;
    quint32 child = kNoEntry;
    quint32 startSector = kEndOfChain;
    quint64 size = 0;

    // Version 3 documents keep only the low 32 bits of the size; some writers leave garbage above.
    static DirectoryEntry parse(const char* bytes, bool version4);
};

// The messages of the container.
QString invalidFileMessage(const QString& fileName);
QString invalidStreamOperationMessage(const QString& streamName);
QString endOfStreamMessage(qint64 bytesLeft);

// A smallest valid document (512-byte sectors) whose root holds one empty stream of the given name.
// New documents and tests start from it.
QByteArray minimalCompoundDocument(const QString& streamName);

// Reserves room for size bytes; a large buffer asks the kernel for huge pages, as a hint, so that
// filling it does not fault in 4 KB pages one at a time.
void reserveLargeBuffer(QByteArray& bytes, qsizetype size);

}  // namespace tabulon::cfb
