#pragma once

#include <vector>

#include <QByteArray>
#include <QString>

#include "fileformats/compound_document_reader.h"

class QIODevice;

namespace tabulon {

// Writes a new compound document in which one stream of the root storage is
// replaced: every other stream and storage of the source is carried over byte for
// byte, the replaced stream is appended as it is written.
// Layout: header, the other streams' sectors and the mini stream interleaved with
// the directory sectors, the MiniFAT, the new stream, the FAT, the DIFAT.
class CompoundDocumentWriter {
public:
    explicit CompoundDocumentWriter(const CompoundDocumentReader& source);

    // Copies the source to output (from its current position) except the named
    // stream, which becomes the target of later writes. output must be seekable.
    void PrepareForWrite(QIODevice& output, const QString& streamName);
    // Append bytes to the target stream.
    void WriteMem(const void* data, qint64 count);
    void WriteRaw(const QByteArray& bytes) { WriteMem(bytes.constData(), bytes.size()); }
    // Completes the document: pads the stream, writes FAT, DIFAT, header and the
    // stream's directory entry. Called once after the last write.
    void Finish();

    // Convenience: the source with the named stream replaced by content.
    static QByteArray replaceStream(const CompoundDocumentReader& source, const QString& streamName,
                                    const QByteArray& content);

private:
    void writeSector(const char* data, quint32 nextHint);
    void writeBytes(const char* data, qint64 count);
    [[noreturn]] void writeFailed() const;

    const CompoundDocumentReader& source_;
    QIODevice* output_ = nullptr;
    QString streamName_;
    qint64 start_ = 0;
    std::vector<quint32> fat_;  // chains of the sectors written so far
    qint64 targetEntryOffset_ = -1;
    quint32 targetFirstSector_ = 0;
    quint64 targetSize_ = 0;
    QByteArray header_;
    bool prepared_ = false;
    bool finished_ = false;
};

}  // namespace tabulon
