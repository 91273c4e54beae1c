/*
 * Moves BIFF8 records between a workbook stream and memory. XlsRecordReader walks 4-byte
 * little-endian headers (id, length) and joins any CONTINUE records to the record before them,
 * noting each join offset. XlsRecordWriter does the reverse: it cuts a body at those offsets when
 * they still fit, or every kMaxRecordBody bytes otherwise. XlsBodyReader reads the fields of one
 * body, checking the bounds before each read, and uses the join offsets to restart strings at each
 * CONTINUE. Every fault in the bytes throws a FormatError carrying xlsInvalidFileMessage().
 */
#include "fileformats/xls_records.h"

#include <algorithm>
#include <cstring>

#include "fileformats/byte_order.h"
#include "fileformats/format_error.h"

namespace tabulon {

QString xlsInvalidFileMessage() {
    return QStringLiteral("Error reading Excel records. File invalid");
}

// The view points into the stream or into the reader's buffer, which the next call overwrites;
// QByteArray(data, size) copies the bytes, so the record outlives the view.
XlsRecord XlsRecordView::toRecord() const {
    XlsRecord r(id, QByteArray(data, size));
    if (continueAt) r.continueAt = *continueAt;
    return r;
}

// Example: a 10-byte record followed by a 6-byte CONTINUE gives a 16-byte view with continueAt
// {10}, and the position moves past both.
bool XlsRecordReader::next(XlsRecordView& record) {
    const qint64 total = stream_.size();
    if (total - position_ < 4) return false;
    const char* base = stream_.constData();
    const quint16 id = le::u16(base + position_);
    const quint16 length = le::u16(base + position_ + 2);
    if (id == 0 && length == 0) return false;
    // A length is at most 0xFFFF and the sum is qint64, so it cannot overflow; a record reaching
    // past the stream throws instead of returning a short body.
    if (position_ + 4 + length > total) throw FormatError(xlsInvalidFileMessage());
    record.id = id;
    record.streamOffset = position_;
    qint64 end = position_ + 4 + length;
    // Only a record followed by CONTINUE records is copied; the others are read in place.
    if (id != xlsid::Continue && total - end >= 4 && le::u16(base + end) == xlsid::Continue) {
        // joined_ and continueAt_ are reused on every call, which is why an earlier view stops
        // being valid.
        joined_.resize(0);
        continueAt_.clear();
        joined_.append(base + position_ + 4, length);
        while (total - end >= 4 && le::u16(base + end) == xlsid::Continue) {
            const quint16 more = le::u16(base + end + 2);
            if (end + 4 + more > total) throw FormatError(xlsInvalidFileMessage());
            // The offset is taken before appending, so it is where this CONTINUE's bytes begin in
            // the joined body.
            continueAt_.push_back(int(joined_.size()));
            joined_.append(base + end + 4, more);
            end += 4 + more;
        }
        record.data = joined_.constData();
        record.size = int(joined_.size());
        record.continueAt = &continueAt_;
    } else {
        record.data = base + position_ + 4;
        record.size = length;
        record.continueAt = nullptr;
    }
    position_ = end;
    return true;
}

void XlsRecordWriter::writePiece(quint16 id, const char* data, int size) {
    char header[4];
    le::put16(header, id);
    // write keeps every piece within kMaxRecordBody bytes, so the length fits the 16-bit field.
    le::put16(header + 2, quint16(size));
    out_.append(header, 4);
    if (size > 0) out_.append(data, size);
}

void XlsRecordWriter::write(quint16 id, const char* body, int size, const std::vector<int>* continueAt) {
    std::vector<int> cuts;
    // Offsets from reading are reused only if they do not go backwards, stay within the body and
    // leave no piece longer than kMaxRecordBody. A body that has changed since it was read can
    // fail these checks and is then cut evenly.
    bool keep = continueAt && !continueAt->empty();
    if (keep) {
        int previous = 0;
        for (int at : *continueAt) {
            if (at < previous || at > size || at - previous > kMaxRecordBody) keep = false;
            previous = at;
        }
        if (size - previous > kMaxRecordBody) keep = false;
    }
    if (keep) {
        cuts = *continueAt;
    } else {
        // Example: size 20000 gives cuts at 8224 and 16448, so the pieces are 8224, 8224 and 3552
        // bytes; size 8224 gives no cut.
        for (int at = kMaxRecordBody; at < size; at += kMaxRecordBody) cuts.push_back(at);
    }
    int start = 0;
    // Only the first piece carries the record's id, and the later pieces are CONTINUE. An empty
    // body still writes one header of length 0.
    quint16 pieceId = id;
    for (int at : cuts) {
        writePiece(pieceId, body + start, at - start);
        pieceId = xlsid::Continue;
        start = at;
    }
    writePiece(pieceId, body + start, size - start);
}

void XlsBodyReader::fail() {
    throw FormatError(xlsInvalidFileMessage());
}

void XlsBodyReader::need(qint64 count) const {
    // Comparing against size_ - pos_ avoids overflowing pos_ + count. A negative count fails, so
    // skip and bytes never move backwards.
    if (count < 0 || count > size_ - pos_) fail();
}

quint8 XlsBodyReader::u8() {
    need(1);
    return quint8(data_[pos_++]);
}

quint16 XlsBodyReader::u16() {
    need(2);
    const quint16 v = le::u16(data_ + pos_);
    pos_ += 2;
    return v;
}

quint32 XlsBodyReader::u32() {
    need(4);
    const quint32 v = le::u32(data_ + pos_);
    pos_ += 4;
    return v;
}

double XlsBodyReader::f64() {
    need(8);
    const double v = le::f64(data_ + pos_);
    pos_ += 8;
    return v;
}

void XlsBodyReader::skip(qint64 count) {
    need(count);
    pos_ += int(count);
}

int XlsBodyReader::nextBoundary() {
    // The position only moves forward, so the search resumes where it stopped.
    if (continueAt_) {
        while (boundaryIndex_ < continueAt_->size()) {
            const int at = (*continueAt_)[boundaryIndex_];
            if (at >= pos_) return at;
            ++boundaryIndex_;
        }
    }
    return size_;
}

QString XlsBodyReader::characters(int charCount, bool wide) {
    const int width = wide ? 2 : 1;
    // The product is qint64, so a large count cannot overflow int before the check.
    need(qint64(charCount) * width);
    QString text(charCount, Qt::Uninitialized);
    QChar* out = text.data();
    const char* p = data_ + pos_;
    if (wide) {
        for (int i = 0; i < charCount; ++i) out[i] = QChar(le::u16(p + 2 * i));
    } else {
        for (int i = 0; i < charCount; ++i) out[i] = QChar(quint8(p[i]));
    }
    pos_ += charCount * width;
    return text;
}

QString XlsBodyReader::continuedCharacters(int charCount, bool wide) {
    QString text;
    int left = charCount;
    while (left > 0) {
        const int boundary = nextBoundary();
        const int width = wide ? 2 : 1;
        // Example: 5 wide characters with a boundary 6 bytes ahead read 3 here. At the boundary
        // the option byte is read, and the last 2 are read in the width it gives.
        const int here = std::min(left, (boundary - pos_) / width);
        if (here <= 0) {
            // A CONTINUE that carries characters starts with an option byte of its own.
            if (boundary >= size_ || pos_ != boundary) fail();
            wide = u8() & 0x01;
            continue;
        }
        if (text.isEmpty()) text.reserve(charCount);
        text += characters(here, wide);
        left -= here;
    }
    return text;
}

QByteArray XlsBodyReader::bytes(qint64 count) {
    need(count);
    const QByteArray out(data_ + pos_, qsizetype(count));
    pos_ += int(count);
    return out;
}

QString XlsBodyReader::unicodeString(int charCount, QByteArray* formatting) {
    const quint8 options = u8();
    int runs = 0;
    qint64 extended = 0;
    // Layout: option byte (0x01 wide, 0x08 run count present, 0x04 phonetic size present), the
    // sizes, the characters, 4 bytes per run, then the phonetic bytes.
    if (options & 0x08) runs = u16();
    if (options & 0x04) extended = u32();
    const QString text = continuedCharacters(charCount, options & 0x01);
    if (formatting && (runs > 0 || extended > 0)) {
        formatting->resize(0);
        char sizes[6];
        // Example: 2 runs and no phonetic data give the header 02 00 00 00 00 00, followed by 8
        // run bytes.
        sizes[0] = char(runs & 0xFF);
        sizes[1] = char(runs >> 8);
        for (int i = 0; i < 4; ++i) sizes[2 + i] = char((quint64(extended) >> (8 * i)) & 0xFF);
        formatting->append(sizes, 6);
        formatting->append(bytes(qint64(runs) * 4));
        formatting->append(bytes(extended));
    } else {
        if (formatting) formatting->resize(0);
        skip(qint64(runs) * 4);
        skip(extended);
    }
    return text;
}

QString XlsBodyReader::richExtendedString(QByteArray* formatting) {
    return unicodeString(u16(), formatting);
}

bool fitsCompressed(const QChar* chars, qsizetype count) {
    for (qsizetype i = 0; i < count; ++i) {
        if (chars[i].unicode() > 0xFF) return false;
    }
    return true;
}

namespace {

void appendCharacters(QByteArray& out, const QString& text) {
    const bool compressed = fitsCompressed(text.constData(), text.size());
    // Option byte 0 means one byte per character and 1 means two little-endian bytes; an empty
    // string counts as compressed.
    out.append(char(compressed ? 0 : 1));
    if (compressed) {
        for (QChar c : text) out.append(char(c.unicode()));
    } else {
        for (QChar c : text) le::append16(out, c.unicode());
    }
}

}  // namespace

void appendUnicodeString16(QByteArray& out, const QString& text) {
    // The text is cut to the most its count field can hold, for example 70000 characters becoming
    // 65535 here and 255 in the 8-bit form.
    const QString t = text.left(0xFFFF);
    le::append16(out, quint16(t.size()));
    appendCharacters(out, t);
}

void appendUnicodeString8(QByteArray& out, const QString& text) {
    const QString t = text.left(0xFF);
    out.append(char(quint8(t.size())));
    appendCharacters(out, t);
}

}  // namespace tabulon
