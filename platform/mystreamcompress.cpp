/*
 * Wraps zlib for its stream format with a 15-bit window. CompressStream deflates one whole array
 * through a fixed output buffer, StreamCompressor keeps one deflate state and resets it for each
 * piece, and DecompressStream inflates either kind back. Failures while compressing are thrown as
 * std::bad_alloc; decompression reports failure through its result.
 */
#include "platform/mystreamcompress.h"

#include <algorithm>
#include <stdexcept>

#include <zlib.h>

namespace tabulon {

namespace {

constexpr qsizetype kCompressPiece = 1 << 20;  // input handed to zlib at most this much at a time
constexpr int kDecompressPiece = 16381;

}  // namespace

QByteArray CompressStream(const QByteArray& data, int level) {
    z_stream z{};
    // Window bits 15 and memory level 8 give the zlib header and trailer that DecompressStream's
    // inflateInit2 with 15 expects.
    if (deflateInit2(&z, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
    QByteArray out;
    out.reserve(qsizetype(deflateBound(&z, uLong(data.size()))));
    char buffer[1 << 16];
    qsizetype offset = 0;
    int flush = Z_NO_FLUSH;
    do {
        // A 2.5 MiB array is fed as 1, 1 and 0.5 MiB, and only the last pass uses Z_FINISH; an
        // empty array gets a single Z_FINISH pass at once.
        const qsizetype piece = std::min(kCompressPiece, data.size() - offset);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData() + offset));
        z.avail_in = uInt(piece);
        offset += piece;
        flush = offset >= data.size() ? Z_FINISH : Z_NO_FLUSH;
        // Deflate is called again while it fills the whole 64 KiB buffer; a buffer left partly
        // empty means this pass's input is used up, or with Z_FINISH that the stream is complete.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            const int rc = deflate(&z, flush);
            if (rc == Z_STREAM_ERROR) {
                deflateEnd(&z);
                throw std::bad_alloc();
            }
            out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return out;
}

// Keeps the z_stream out of the header, so the header needs no zlib include.
struct StreamCompressor::State {
    z_stream z{};
};

StreamCompressor::StreamCompressor(int level) : state_(new State) {
    if (deflateInit2(&state_->z, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete state_;
        throw std::bad_alloc();
    }
}

StreamCompressor::~StreamCompressor() {
    deflateEnd(&state_->z);
    delete state_;
}

QByteArray StreamCompressor::compress(QByteArrayView data) {
    z_stream& z = state_->z;
    deflateReset(&z);
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    // The output was sized by deflateBound for all the input, so a single Z_FINISH call must end
    // the stream; any other result is thrown.
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::bad_alloc();
    out.resize(out.size() - qsizetype(z.avail_out));
    out.squeeze();  // kept for long: hold only what it needs
    return out;
}

bool DecompressStream(const QByteArray& compressed, QByteArray& out) {
    z_stream z{};
    if (inflateInit2(&z, 15) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    z.avail_in = uInt(compressed.size());
    QByteArray result;
    char buffer[kDecompressPiece];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        // An error leaves rc short of Z_STREAM_END, so the function returns false with out
        // unchanged; bytes after the stream's end are never read.
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        result.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;  // input ended before the stream did
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return false;
    out = std::move(result);
    return true;
}

}  // namespace tabulon
