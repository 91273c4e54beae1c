/*
 * Reads and writes the little-endian integer and double fields of the binary formats through raw
 * byte pointers, whatever the host's byte order. Readers widen each byte through an unsigned 8-bit
 * cast so that high bytes never sign-extend, and writers emit the low byte first.
 */
#pragma once

#include <cstring>

#include <QByteArray>
#include <QtGlobal>

namespace tabulon::le {

// Little-endian fields of the binary file formats. The callers check bounds.
inline quint16 u16(const char* p) {
    return quint16(quint8(p[0]) | (quint8(p[1]) << 8));
}
inline quint32 u32(const char* p) {
    return quint32(quint8(p[0])) | (quint32(quint8(p[1])) << 8) | (quint32(quint8(p[2])) << 16) |
           (quint32(quint8(p[3])) << 24);
}
inline quint64 u64(const char* p) { return quint64(u32(p)) | (quint64(u32(p + 4)) << 32); }
// The 64 bits are copied into a double by memcpy rather than read through a cast pointer.
inline double f64(const char* p) {
    const quint64 bits = u64(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

inline void put16(char* p, quint16 v) {
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}
inline void put32(char* p, quint32 v) {
    for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}

inline void append16(QByteArray& out, quint16 v) {
    char b[2];
    put16(b, v);
    out.append(b, 2);
}
inline void append32(QByteArray& out, quint32 v) {
    char b[4];
    put32(b, v);
    out.append(b, 4);
}
inline void appendF64(QByteArray& out, double d) {
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    append32(out, quint32(bits & 0xFFFFFFFFu));
    append32(out, quint32(bits >> 32));
}

}  // namespace tabulon::le
