#pragma once

#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "fileformats/compound_document_shared.h"

namespace tabulon {

// Reads one stream of a compound document as a sequential byte source.
// The whole document is held in memory; every chain is checked before use, so a
// damaged or hostile document fails with the container's message instead of
// looping or reading outside the file.
class CompoundDocumentReader {
public:
    // Reads and checks the header, the FAT, the directory, the MiniFAT and the root
    // entry. fileName only goes into messages.
    explicit CompoundDocumentReader(QByteArray document, QString fileName = QString());
    static CompoundDocumentReader fromFile(const QString& path);

    // Selects the stream of that name (case ignored) among the root storage's own
    // entries and positions at its start.
    void SelectStream(const QString& name);
    // Reads count bytes of the selected stream across sector boundaries.
    void ReadMem(void* buffer, qint64 count);
    // True when fewer than count bytes remain in the selected stream.
    bool NextEof(qint64 count) const { return size_ - position_ < count; }
    qint64 streamSize() const { return size_; }
    qint64 streamPosition() const { return position_; }

    // The whole content of a stream of the root storage.
    QByteArray readStream(const QString& name);
    // The same bytes without a copy when the stream's sectors follow one another in the document
    // (the usual layout of a written file): then a view, valid only while this reader lives.
    QByteArray streamView(const QString& name);
    // The whole content of a stream anywhere in the tree ("Storage/Stream", case ignored);
    // throws the invalid-file message when there is none.
    QByteArray readStreamPath(const QString& path);

    // What the writer needs to copy the document.
    const QByteArray& document() const { return data_; }
    const QString& fileName() const { return fileName_; }
    int sectorSize() const { return sectorSize_; }
    bool isVersion4() const { return version4_; }
    quint32 sectorCount() const { return sectorCount_; }
    const char* sectorData(quint32 sector) const;
    const std::vector<quint32>& directorySectors() const { return directorySectors_; }
    const std::vector<quint32>& miniFatSectors() const { return miniFatSectors_; }
    const std::vector<quint32>& miniStreamSectors() const { return miniStreamSectors_; }
    qsizetype entryCount() const { return qsizetype(directorySectors_.size()) * (sectorSize_ / cfb::kDirectoryEntrySize); }
    cfb::DirectoryEntry entry(qsizetype index) const;
    // The regular sectors holding byteCount bytes of the chain from start, checked.
    std::vector<quint32> sectorChain(quint32 start, quint64 byteCount) const;
    // Index of the stream of that name among the root storage's children, -1 when none.
    qsizetype rootStreamIndex(const QString& name) const;
    // Paths ("Storage/Stream") of every stream reachable from the root, for tests and tools.
    QStringList streamPaths() const;

private:
    [[noreturn]] void fail() const;
    std::vector<quint32> walk(quint32 start, quint64 units, const std::vector<quint32>& table, quint32 unitCount) const;
    std::vector<quint32> walkToEnd(quint32 start, const std::vector<quint32>& table, quint32 unitCount) const;
    void collectChildren(quint32 child, std::vector<quint32>& out) const;
    qsizetype childIndex(quint32 storage, const QString& name, cfb::EntryType type) const;
    void selectEntry(qsizetype index);

    QByteArray data_;
    QString fileName_;
    int sectorSize_ = 512;
    bool version4_ = false;
    quint32 sectorCount_ = 0;
    std::vector<quint32> fat_;
    std::vector<quint32> miniFat_;
    std::vector<quint32> directorySectors_;
    std::vector<quint32> miniFatSectors_;
    std::vector<quint32> miniStreamSectors_;
    quint64 miniStreamSize_ = 0;
    mutable std::vector<quint32> visitMark_;
    mutable quint32 visitGeneration_ = 0;

    // The selected stream: its sectors (regular or mini) and the reading position.
    std::vector<quint32> streamUnits_;
    bool streamIsMini_ = false;
    qint64 size_ = 0;
    qint64 position_ = 0;
};

}  // namespace tabulon
