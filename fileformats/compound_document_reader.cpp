/*
 * Opens a compound document held in memory and reads its streams. The constructor checks the
 * header and gathers the FAT from the header slots and the DIFAT chain. It then reads the
 * directory chain, the MiniFAT chain and the root entry's mini stream chain. A stream is then
 * selected by SelectStream, readStreamPath or streamView, which fixes its unit list and size and
 * sets the position to zero; ReadMem copies from that position across sectors or mini sectors. The
 * visitMark_ array and its generation counter are shared by every walk, so each walk can detect
 * loops without clearing the array.
 */
#include "fileformats/compound_document_reader.h"

#include <algorithm>
#include <cstring>

#include <QFile>

#include "fileformats/byte_order.h"
#include "fileformats/format_error.h"

namespace tabulon {

using namespace cfb;

namespace {

// Streams are addressed in these units: regular sectors or 64-byte mini sectors.
constexpr int kMiniSectorSize = 64;

}  // namespace

CompoundDocumentReader::CompoundDocumentReader(QByteArray document, QString fileName)
    : data_(std::move(document)), fileName_(std::move(fileName)) {
    // The header must be complete and begin with the signature before any field is read.
    if (data_.size() < kHeaderSize || std::memcmp(data_.constData(), kSignature, 8) != 0) {
        throw FormatError(invalidFileMessage(fileName_));
    }
    const char* h = data_.constData();
    const quint16 major = le::u16(h + header::kMajorVersion);
    const quint16 shift = le::u16(h + header::kSectorShift);
    // Only two layouts are accepted: version 3 with 512-byte sectors (shift 9) and version 4 with
    // 4096-byte sectors (shift 12).
    if (!((major == 3 && shift == 9) || (major == 4 && shift == 12))) fail();
    if (le::u16(h + header::kMiniSectorShift) != 6) fail();
    if (le::u32(h + header::kMiniStreamCutoff) != kMiniStreamCutoff) fail();
    version4_ = major == 4;
    sectorSize_ = 1 << shift;
    // The header takes the whole first sector-sized slot, so a version 4 file shorter than 4096
    // bytes is refused here.
    if (data_.size() < sectorSize_) fail();

    // A last sector cut short by its writer reads as if padded with zeros.
    const qint64 body = data_.size() - sectorSize_;
    // Example: a version 3 file of 1,300 bytes has a body of 788 bytes; 788 % 512 = 276, so 236
    // zero bytes are appended and the document then holds two sectors.
    if (body % sectorSize_ != 0) data_.append(QByteArray(sectorSize_ - body % sectorSize_, '\0'));
    const qint64 sectors = (data_.size() - sectorSize_) / sectorSize_;
    // Sector numbers above kMaxRegularSector would collide with the chain markers, so a larger
    // count is refused.
    if (sectors > qint64(kMaxRegularSector)) fail();
    sectorCount_ = quint32(sectors);
    // The append above may have reallocated data_, so the header pointer is taken again.
    h = data_.constData();

    // The FAT: its sector numbers come from the header and the DIFAT chain; counts
    // are bounded by the number of sectors the file really has.
    const quint32 fatCount = le::u32(h + header::kFatSectorCount);
    const quint32 difatCount = le::u32(h + header::kDifatSectorCount);
    const quint32 perSector = quint32(sectorSize_ / 4);
    if (fatCount > sectorCount_ || difatCount > sectorCount_) fail();
    // Each DIFAT sector lists perSector - 1 FAT sectors and uses its last slot to link to the next
    // one. With 512-byte sectors, 109 + 2 × 127 = 363 is the most FAT sectors that two DIFAT
    // sectors can name.
    if (fatCount > quint64(kHeaderFatSlots) + quint64(difatCount) * (perSector - 1)) fail();
    std::vector<quint32> fatSectors;
    fatSectors.reserve(fatCount);
    for (int i = 0; i < kHeaderFatSlots && fatSectors.size() < fatCount; ++i) {
        fatSectors.push_back(le::u32(h + header::kFatSlots + 4 * i));
    }
    // There is one mark per sector. A mark equal to visitGeneration_ means the sector was seen in
    // the current walk, so raising the generation starts a new walk without clearing the marks.
    visitMark_.assign(sectorCount_, 0);
    if (fatSectors.size() < fatCount) {
        ++visitGeneration_;
        quint32 difat = le::u32(h + header::kFirstDifatSector);
        quint32 walked = 0;
        while (fatSectors.size() < fatCount) {
            // Fails on a DIFAT sector outside the file, on one already seen in this chain, or when
            // more DIFAT sectors are needed than the header declares.
            if (difat >= sectorCount_ || visitMark_[difat] == visitGeneration_ || walked++ >= difatCount) fail();
            visitMark_[difat] = visitGeneration_;
            const char* d = sectorData(difat);
            for (quint32 i = 0; i + 1 < perSector && fatSectors.size() < fatCount; ++i) {
                fatSectors.push_back(le::u32(d + 4 * i));
            }
            difat = le::u32(d + 4 * (perSector - 1));
        }
    }
    // The FAT is the FAT sectors' entries laid end to end. Entry n names the sector that follows
    // sector n.
    fat_.resize(size_t(fatCount) * perSector);
    for (quint32 i = 0; i < fatCount; ++i) {
        if (fatSectors[i] >= sectorCount_) fail();
        const char* s = sectorData(fatSectors[i]);
        for (quint32 k = 0; k < perSector; ++k) fat_[size_t(i) * perSector + k] = le::u32(s + 4 * k);
    }

    directorySectors_ = walkToEnd(le::u32(h + header::kFirstDirectorySector), fat_, sectorCount_);
    // Entry 0 must exist to serve as the root, so an empty directory chain is refused.
    if (directorySectors_.empty()) fail();
    miniFatSectors_ = walkToEnd(le::u32(h + header::kFirstMiniFatSector), fat_, sectorCount_);
    miniFat_.resize(miniFatSectors_.size() * perSector);
    for (size_t i = 0; i < miniFatSectors_.size(); ++i) {
        const char* s = sectorData(miniFatSectors_[i]);
        for (quint32 k = 0; k < perSector; ++k) miniFat_[i * perSector + k] = le::u32(s + 4 * k);
    }

    const DirectoryEntry root = entry(0);
    if (root.type != EntryType::Root) fail();
    // The root entry's stream is the mini stream, and its regular sectors hold all the 64-byte
    // mini sectors in order.
    miniStreamSize_ = root.size;
    miniStreamSectors_ = sectorChain(root.startSector, root.size);
    // Later walks index visitMark_ by mini sector over the MiniFAT and by entry number over the
    // directory, so the array grows to cover both.
    if (visitMark_.size() < miniFat_.size()) visitMark_.resize(miniFat_.size(), 0);
    if (visitMark_.size() < size_t(entryCount())) visitMark_.resize(size_t(entryCount()), 0);
}

CompoundDocumentReader CompoundDocumentReader::fromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw FormatError(invalidFileMessage(path));
    return CompoundDocumentReader(file.readAll(), path);
}

void CompoundDocumentReader::fail() const { throw FormatError(invalidFileMessage(fileName_)); }

const char* CompoundDocumentReader::sectorData(quint32 sector) const {
    // The header fills the first slot, so sector n starts at (n + 1) × sector size. With 512-byte
    // sectors, sector 0 is at byte 512 and sector 3 at byte 2048.
    return data_.constData() + (qsizetype(sector) + 1) * sectorSize_;
}

// Follows exactly units links from start through table and returns the unit numbers in chain
// order. The declared length ends the walk instead of an end marker. unitCount bounds both the
// length and every unit number, so a chain that runs out of range or loops fails.
std::vector<quint32> CompoundDocumentReader::walk(quint32 start, quint64 units, const std::vector<quint32>& table,
                                                  quint32 unitCount) const {
    std::vector<quint32> chain;
    if (units == 0) return chain;
    if (units > unitCount) fail();
    chain.reserve(size_t(units));
    // When the counter wraps to zero, all marks are cleared so that no stale mark can equal the
    // new generation.
    if (++visitGeneration_ == 0) {
        std::fill(visitMark_.begin(), visitMark_.end(), 0);
        visitGeneration_ = 1;
    }
    quint32 s = start;
    while (chain.size() < units) {
        if (s >= unitCount || s >= table.size() || visitMark_[s] == visitGeneration_) fail();
        visitMark_[s] = visitGeneration_;
        chain.push_back(s);
        s = table[s];
    }
    return chain;
}

// Follows links until kEndOfChain, for chains whose length is not stored. The visit marks are what
// stop a cyclic table. A start of kEndOfChain gives an empty chain.
std::vector<quint32> CompoundDocumentReader::walkToEnd(quint32 start, const std::vector<quint32>& table,
                                                       quint32 unitCount) const {
    std::vector<quint32> chain;
    if (++visitGeneration_ == 0) {
        std::fill(visitMark_.begin(), visitMark_.end(), 0);
        visitGeneration_ = 1;
    }
    quint32 s = start;
    while (s != kEndOfChain) {
        if (s >= unitCount || s >= table.size() || visitMark_[s] == visitGeneration_) fail();
        visitMark_[s] = visitGeneration_;
        chain.push_back(s);
        s = table[s];
    }
    return chain;
}

std::vector<quint32> CompoundDocumentReader::sectorChain(quint32 start, quint64 byteCount) const {
    // The byte count is rounded up: 4,097 bytes in 512-byte sectors need 9 sectors.
    const quint64 units = (byteCount + quint64(sectorSize_) - 1) / quint64(sectorSize_);
    return walk(start, units, fat_, sectorCount_);
}

DirectoryEntry CompoundDocumentReader::entry(qsizetype index) const {
    // A 512-byte sector holds four entries and a 4096-byte sector holds 32. With 512-byte sectors,
    // entry 5 is the second entry of the second directory sector. index must be below
    // entryCount().
    const int perSector = sectorSize_ / kDirectoryEntrySize;
    const char* s = sectorData(directorySectors_[size_t(index / perSector)]);
    return DirectoryEntry::parse(s + (index % perSector) * kDirectoryEntrySize, version4_);
}

void CompoundDocumentReader::collectChildren(quint32 child, std::vector<quint32>& out) const {
    // The children of a storage form a tree through the left and right links; walk it
    // without recursion and refuse links that leave the directory or come back.
    if (child == kNoEntry) return;
    if (++visitGeneration_ == 0) {
        std::fill(visitMark_.begin(), visitMark_.end(), 0);
        visitGeneration_ = 1;
    }
    // An explicit stack replaces recursion, so tree depth costs no call stack. Ids come out in
    // visit order, not name or number order.
    std::vector<quint32> pending{child};
    while (!pending.empty()) {
        const quint32 id = pending.back();
        pending.pop_back();
        if (id == kNoEntry) continue;
        if (qsizetype(id) >= entryCount() || visitMark_[id] == visitGeneration_) fail();
        visitMark_[id] = visitGeneration_;
        out.push_back(id);
        const DirectoryEntry e = entry(id);
        pending.push_back(e.left);
        pending.push_back(e.right);
    }
}

qsizetype CompoundDocumentReader::childIndex(quint32 storage, const QString& name, EntryType type) const {
    std::vector<quint32> children;
    collectChildren(entry(storage).child, children);
    // Sorting by entry number means the lowest-numbered match wins when siblings share a name,
    // whatever the shape of the tree.
    std::sort(children.begin(), children.end());  // the first in directory order wins
    for (quint32 id : children) {
        const DirectoryEntry e = entry(id);
        if (e.type == type && e.name.compare(name, Qt::CaseInsensitive) == 0) return id;
    }
    return -1;
}

qsizetype CompoundDocumentReader::rootStreamIndex(const QString& name) const {
    return childIndex(0, name, EntryType::Stream);
}

QStringList CompoundDocumentReader::streamPaths() const {
    QStringList paths;
    // Each pending storage carries the path prefix for its children; the root's prefix is empty,
    // so its children's paths are bare names.
    std::vector<std::pair<quint32, QString>> storages{{0u, QString()}};
    qsizetype guard = 0;
    while (!storages.empty()) {
        const auto [id, prefix] = storages.back();
        storages.pop_back();
        // collectChildren only catches loops within one sibling tree. This count also stops a
        // storage that turns up as its own descendant from being expanded forever.
        if (++guard > entryCount()) fail();
        std::vector<quint32> children;
        collectChildren(entry(id).child, children);
        for (quint32 c : children) {
            const DirectoryEntry e = entry(c);
            const QString path = prefix.isEmpty() ? e.name : prefix + u'/' + e.name;
            if (e.type == EntryType::Stream) paths << path;
            else if (e.type == EntryType::Storage) storages.push_back({c, path});
        }
    }
    paths.sort();
    return paths;
}

void CompoundDocumentReader::SelectStream(const QString& name) {
    const qsizetype index = rootStreamIndex(name);
    if (index < 0) fail();
    selectEntry(index);
}

QByteArray CompoundDocumentReader::readStreamPath(const QString& path) {
    const QStringList parts = path.split(u'/');
    quint32 storage = 0;
    // Each part but the last must name a storage under the one before it, starting from the root,
    // entry 0; the last part must name a stream.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const qsizetype next = childIndex(storage, parts[i], EntryType::Storage);
        if (next < 0) fail();
        storage = quint32(next);
    }
    const qsizetype index = childIndex(storage, parts.last(), EntryType::Stream);
    if (index < 0) fail();
    selectEntry(index);
    QByteArray bytes(size_, Qt::Uninitialized);
    ReadMem(bytes.data(), size_);
    return bytes;
}

void CompoundDocumentReader::selectEntry(qsizetype index) {
    const DirectoryEntry e = entry(index);
    // Streams of kMiniStreamCutoff bytes or more are chained through the FAT in regular sectors;
    // smaller ones are chained through the MiniFAT.
    if (e.size >= kMiniStreamCutoff) {
        streamIsMini_ = false;
        streamUnits_ = sectorChain(e.startSector, e.size);
    } else {
        // Small streams live in 64-byte units inside the root entry's stream.
        streamIsMini_ = true;
        const quint64 units = (e.size + kMiniSectorSize - 1) / kMiniSectorSize;
        // Mini sector numbers are bounded by the MiniFAT's length and also by the mini sectors the
        // root stream really holds; a 640-byte mini stream allows at most 10.
        const quint64 miniCount = std::min<quint64>(miniFat_.size(), miniStreamSize_ / kMiniSectorSize);
        streamUnits_ = walk(e.startSector, units, miniFat_, quint32(miniCount));
    }
    size_ = qint64(e.size);
    position_ = 0;
}

void CompoundDocumentReader::ReadMem(void* buffer, qint64 count) {
    if (count < 0) count = 0;
    // Fails before copying anything when fewer than count bytes remain; the message carries the
    // shortfall. A negative count reads nothing.
    if (count > size_ - position_) throw FormatError(endOfStreamMessage(count - (size_ - position_)));
    char* out = static_cast<char*>(buffer);
    const int unit = streamIsMini_ ? kMiniSectorSize : sectorSize_;
    while (count > 0) {
        // The read is split at unit boundaries. At position 500 with 512-byte sectors, a 100-byte
        // read copies 12 bytes from the stream's first sector and 88 from its second.
        const qint64 index = position_ / unit;
        const int offset = int(position_ % unit);
        const qint64 n = std::min<qint64>(count, unit - offset);
        const char* src;
        if (streamIsMini_) {
            // A mini sector's offset in the mini stream is its number × 64, and that offset is
            // then found among the mini stream's regular sectors. With 512-byte sectors, mini
            // sector 9 is at byte 576, which is 64 bytes into the second sector.
            const quint64 at = quint64(streamUnits_[size_t(index)]) * kMiniSectorSize + quint64(offset);
            src = sectorData(miniStreamSectors_[size_t(at / quint64(sectorSize_))]) + at % quint64(sectorSize_);
        } else {
            src = sectorData(streamUnits_[size_t(index)]) + offset;
        }
        std::memcpy(out, src, size_t(n));
        out += n;
        count -= n;
        position_ += n;
    }
}

QByteArray CompoundDocumentReader::readStream(const QString& name) {
    SelectStream(name);
    QByteArray bytes(size_, Qt::Uninitialized);
    ReadMem(bytes.data(), size_);
    return bytes;
}

QByteArray CompoundDocumentReader::streamView(const QString& name) {
    SelectStream(name);
    // A view is made only for a regular-sector stream whose sector numbers run consecutively. Mini
    // streams and scattered chains go through readStream and are copied.
    bool contiguous = !streamIsMini_ && !streamUnits_.empty();
    for (size_t i = 1; contiguous && i < streamUnits_.size(); ++i) contiguous = streamUnits_[i] == streamUnits_[i - 1] + 1;
    if (!contiguous) return readStream(name);
    // sectorChain has checked every sector of the chain lies inside the document.
    position_ = size_;
    // fromRawData shares data_'s bytes instead of copying them, so the view depends on data_
    // staying unchanged.
    return QByteArray::fromRawData(sectorData(streamUnits_.front()), qsizetype(size_));
}

}  // namespace tabulon
