/*
 * Writes a copy of a compound document in which one root-level stream gets new content, directly
 * onto a seekable device. PrepareForWrite leaves the first slot for the header and copies the
 * source's mini stream, large streams, directory and MiniFAT into consecutive sectors, recording
 * their FAT entries in fat_. It also notes where the target's directory entry lands. The new
 * content is then written as the last data sectors. Finish pads them, appends the FAT and any
 * DIFAT sectors, and seeks back to fill in the header and the target's start and size.
 * replaceStream runs this sequence into memory.
 */
#include "fileformats/compound_document_writer.h"

#include <algorithm>
#include <cstring>

#include <QBuffer>
#include <QFileDevice>

#include "fileformats/byte_order.h"
#include "fileformats/format_error.h"

namespace tabulon {

using namespace cfb;

CompoundDocumentWriter::CompoundDocumentWriter(const CompoundDocumentReader& source) : source_(source) {}

void CompoundDocumentWriter::writeFailed() const {
    QString name;
    if (auto* file = qobject_cast<QFileDevice*>(output_)) name = file->fileName();
    throw FormatError(messageText("Can't write to file \"%s\". Check it is not in use by another user", name));
}

void CompoundDocumentWriter::writeBytes(const char* data, qint64 count) {
    // A short write by the device raises the write-failure message. Zero or negative counts write
    // nothing.
    if (count > 0 && output_->write(data, count) != count) writeFailed();
}

// Writes one sector as the next sector of the output; nextHint is its FAT entry.
void CompoundDocumentWriter::writeSector(const char* data, quint32 nextHint) {
    writeBytes(data, source_.sectorSize());
    // During PrepareForWrite, fat_.size() equals the number of the next output sector, since each
    // written sector adds one entry.
    fat_.push_back(nextHint);
}

void CompoundDocumentWriter::PrepareForWrite(QIODevice& output, const QString& streamName) {
    // A writer prepares one stream only; a second call fails.
    if (prepared_) throw FormatError(invalidStreamOperationMessage(streamName));
    const qsizetype target = source_.rootStreamIndex(streamName);
    // Sequential devices are refused because Finish seeks back to the header and to the target's
    // entry.
    if (target < 0 || output.isSequential() || !output.isWritable()) {
        throw FormatError(invalidStreamOperationMessage(streamName));
    }
    output_ = &output;
    streamName_ = streamName;
    start_ = output.pos();
    const int ss = source_.sectorSize();
    // The source header is kept to be patched. The output's first slot is written as zeros now and
    // overwritten in Finish.
    header_ = source_.document().left(kHeaderSize);
    writeBytes(QByteArray(ss, '\0').constData(), ss);

    // Copies a chain of the source to consecutive sectors of the output; returns its first sector.
    auto copyChain = [&](const std::vector<quint32>& chain) -> quint32 {
        if (chain.empty()) return kEndOfChain;
        const quint32 first = quint32(fat_.size());
        for (size_t i = 0; i < chain.size(); ++i) {
            // Copied sectors chain to the next output sector. Three sectors copied from output
            // sector 5 get FAT entries 6, 7 and end of chain.
            const quint32 next = i + 1 < chain.size() ? quint32(fat_.size() + 1) : kEndOfChain;
            writeSector(source_.sectorData(chain[i]), next);
        }
        return first;
    };

    const int perSector = ss / kDirectoryEntrySize;
    const bool v4 = source_.isVersion4();
    QByteArray dir(ss, '\0');
    quint32 firstDirectory = kEndOfChain;
    qsizetype previousDirectory = -1;
    const auto& directorySectors = source_.directorySectors();
    for (size_t d = 0; d < directorySectors.size(); ++d) {
        std::memcpy(dir.data(), source_.sectorData(directorySectors[d]), size_t(ss));
        int targetSlot = -1;
        for (int i = 0; i < perSector; ++i) {
            char* p = dir.data() + i * kDirectoryEntrySize;
            const qsizetype index = qsizetype(d) * perSector + i;
            const auto type = EntryType(quint8(p[entry::kType]));
            const quint64 size = v4 ? le::u64(p + entry::kSize) : le::u32(p + entry::kSize);
            // The root's start is repointed at the copied mini stream, so small streams stay
            // readable through the copied MiniFAT without change.
            if (index == 0 && type == EntryType::Root) {
                le::put32(p + entry::kStartSector, copyChain(source_.miniStreamSectors()));
            } else if (index == target) {
                le::put32(p + entry::kStartSector, kEndOfChain);
                le::put32(p + entry::kSize, 0);
                le::put32(p + entry::kSize + 4, 0);
                targetSlot = i;
            } else if (type == EntryType::Stream && size >= kMiniStreamCutoff) {
                const quint32 start = le::u32(p + entry::kStartSector);
                le::put32(p + entry::kStartSector, copyChain(source_.sectorChain(start, size)));
            }
        }
        const quint32 here = quint32(fat_.size());
        // Each directory sector is linked from the previous one by rewriting that sector's FAT
        // entry, which writeSector had set to end of chain.
        if (previousDirectory >= 0) fat_[size_t(previousDirectory)] = here;
        else firstDirectory = here;
        if (targetSlot >= 0) {
            // Output sector n lies at start_ + (n + 1) × sector size. A directory sector written
            // as sector 2, with 512-byte sectors and slot 1, puts the entry at start_ + 1536 +
            // 128.
            targetEntryOffset_ = start_ + qint64(here + 1) * ss + qint64(targetSlot) * kDirectoryEntrySize;
        }
        writeSector(dir.constData(), kEndOfChain);
        previousDirectory = here;
    }

    const quint32 firstMiniFat = copyChain(source_.miniFatSectors());
    char* h = header_.data();
    le::put32(h + header::kFirstDirectorySector, firstDirectory);
    // The directory sector count is stored only for version 4; version 3 gets zero.
    le::put32(h + header::kDirectorySectorCount, v4 ? quint32(directorySectors.size()) : 0);
    le::put32(h + header::kFirstMiniFatSector, firstMiniFat);
    le::put32(h + header::kMiniFatSectorCount, quint32(source_.miniFatSectors().size()));
    // The new content starts at the next output sector, right after the MiniFAT.
    targetFirstSector_ = quint32(fat_.size());
    targetSize_ = 0;
    prepared_ = true;
}

void CompoundDocumentWriter::WriteMem(const void* data, qint64 count) {
    if (!prepared_ || finished_) throw FormatError(invalidStreamOperationMessage(streamName_));
    writeBytes(static_cast<const char*>(data), count);
    // Only the size is tracked here; the content's sectors get their FAT entries in Finish.
    targetSize_ += quint64(std::max<qint64>(count, 0));
}

void CompoundDocumentWriter::Finish() {
    if (!prepared_ || finished_) throw FormatError(invalidStreamOperationMessage(streamName_));
    finished_ = true;
    const int ss = source_.sectorSize();
    // A stream below the cutoff would belong in the mini stream: pad it so it may stay in regular sectors.
    if (targetSize_ < kMiniStreamCutoff) {
        const QByteArray zeros(int(kMiniStreamCutoff - targetSize_), '\0');
        writeBytes(zeros.constData(), zeros.size());
        // The recorded size becomes the padded 4,096 bytes, so readers reach the content through
        // the FAT.
        targetSize_ = kMiniStreamCutoff;
    }
    // Example: 5,000 bytes in 512-byte sectors get 120 zero bytes, which makes 10 whole sectors.
    if (targetSize_ % quint64(ss) != 0) {
        const QByteArray zeros(int(quint64(ss) - targetSize_ % quint64(ss)), '\0');
        writeBytes(zeros.constData(), zeros.size());
    }
    const quint64 targetSectors = (targetSize_ + quint64(ss) - 1) / quint64(ss);
    for (quint64 i = 0; i < targetSectors; ++i) {
        fat_.push_back(i + 1 < targetSectors ? quint32(fat_.size() + 1) : kEndOfChain);
    }

    // FAT and DIFAT sectors also need FAT entries: grow both until the counts settle.
    const quint64 perSector = quint64(ss) / 4;
    const quint64 dataSectors = fat_.size();
    quint64 fatCount = 0, difatCount = 0;
    for (;;) {
        const quint64 total = dataSectors + fatCount + difatCount;
        const quint64 f = (total + perSector - 1) / perSector;
        const quint64 d = f > quint64(kHeaderFatSlots) ? (f - kHeaderFatSlots + perSector - 2) / (perSector - 1) : 0;
        if (f == fatCount && d == difatCount) break;
        fatCount = f;
        difatCount = d;
    }
    // Sector numbers must stay below the special chain markers.
    if (dataSectors + fatCount + difatCount >= kMaxRegularSector) writeFailed();
    for (quint64 i = 0; i < fatCount; ++i) fat_.push_back(kFatSector);
    for (quint64 i = 0; i < difatCount; ++i) fat_.push_back(kDifatSector);
    // The FAT is padded with free entries to fill its last sector.
    fat_.resize(size_t(fatCount * perSector), kFreeSector);

    QByteArray sector(ss, '\0');
    for (quint64 f = 0; f < fatCount; ++f) {
        for (quint64 k = 0; k < perSector; ++k) le::put32(sector.data() + 4 * k, fat_[size_t(f * perSector + k)]);
        writeBytes(sector.constData(), ss);
    }
    const quint32 firstFat = quint32(dataSectors);
    const quint32 firstDifat = quint32(dataSectors + fatCount);
    quint64 listed = kHeaderFatSlots;
    for (quint64 d = 0; d < difatCount; ++d) {
        // These slots continue the list after the 109 in the header. Unused slots are free, and
        // the last slot links to the next DIFAT sector or ends the chain.
        for (quint64 k = 0; k + 1 < perSector; ++k, ++listed) {
            le::put32(sector.data() + 4 * k, listed < fatCount ? quint32(firstFat + listed) : kFreeSector);
        }
        le::put32(sector.data() + 4 * (perSector - 1), d + 1 < difatCount ? quint32(firstDifat + d + 1) : kEndOfChain);
        writeBytes(sector.constData(), ss);
    }
    // The position to return to after patching, so the device is left just past the document.
    const qint64 end = output_->pos();

    char* h = header_.data();
    le::put32(h + header::kFatSectorCount, quint32(fatCount));
    le::put32(h + header::kFirstDifatSector, difatCount > 0 ? firstDifat : kEndOfChain);
    le::put32(h + header::kDifatSectorCount, quint32(difatCount));
    // FAT sectors are written consecutively from firstFat, so FAT sector i is firstFat + i.
    for (int i = 0; i < kHeaderFatSlots; ++i) {
        le::put32(h + header::kFatSlots + 4 * i, quint64(i) < fatCount ? quint32(firstFat + i) : kFreeSector);
    }
    if (!output_->seek(start_)) writeFailed();
    writeBytes(header_.constData(), header_.size());

    // The start sector and the 64-bit size are written together because kSize directly follows
    // kStartSector. The reader ignores the upper half for version 3.
    char fields[12];
    le::put32(fields, targetFirstSector_);
    le::put32(fields + 4, quint32(targetSize_ & 0xFFFFFFFFu));
    le::put32(fields + 8, quint32(targetSize_ >> 32));
    if (!output_->seek(targetEntryOffset_ + entry::kStartSector)) writeFailed();
    writeBytes(fields, sizeof fields);
    if (!output_->seek(end)) writeFailed();
}

QByteArray CompoundDocumentWriter::replaceStream(const CompoundDocumentReader& source, const QString& streamName,
                                                 const QByteArray& content) {
    QByteArray out;
    // Room for the copied sectors, the new stream and its FAT (4 bytes a sector) up front: a large
    // document then grows without a copy.
    const qsizetype sectors = qsizetype(source.sectorSize());
    // Example with 512-byte sectors and 1 MB of content: 1,048,576 / 128 = 8,192 bytes for the
    // FAT, 2,048 bytes of slack, and 4,096 bytes for padding to the cutoff.
    reserveLargeBuffer(out, source.document().size() + content.size() + content.size() / (sectors / 4) + 4 * sectors +
                                 kMiniStreamCutoff);
    // A QBuffer is seekable and writable once opened, as PrepareForWrite requires.
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    CompoundDocumentWriter writer(source);
    writer.PrepareForWrite(buffer, streamName);
    writer.WriteRaw(content);
    writer.Finish();
    return out;
}

}  // namespace tabulon
