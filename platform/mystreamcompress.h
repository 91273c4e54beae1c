#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace tabulon {

// zlib stream format (RFC 1950), 15-bit window. The undo history stores its snapshots this way,
// at level 1, the fastest.
QByteArray CompressStream(const QByteArray& data, int level = 1);
// Compresses many small pieces with one zlib state, reset between pieces (a state costs a
// quarter of a megabyte to set up). Each result is a complete zlib stream of its own.
class StreamCompressor {
public:
    explicit StreamCompressor(int level = 1);
    ~StreamCompressor();
    StreamCompressor(const StreamCompressor&) = delete;
    StreamCompressor& operator=(const StreamCompressor&) = delete;
    QByteArray compress(QByteArrayView data);

private:
    struct State;
    State* state_;
};

// The data back; false (and out untouched) when the bytes are not a complete zlib stream.
bool DecompressStream(const QByteArray& compressed, QByteArray& out);

}  // namespace tabulon
