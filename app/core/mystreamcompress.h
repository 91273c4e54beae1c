#pragma once

#include <QByteArray>

namespace tabulon {

// zlib stream format (RFC 1950), 15-bit window. The undo history stores its snapshots this way,
// at level 1, the fastest.
QByteArray CompressStream(const QByteArray& data, int level = 1);
// The data back; false (and out untouched) when the bytes are not a complete zlib stream.
bool DecompressStream(const QByteArray& compressed, QByteArray& out);

}  // namespace tabulon
