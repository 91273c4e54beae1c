// Writing TWorkbook back into a workbook stream.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "fileformats/byte_order.h"
#include "fileformats/compound_document_shared.h"
#include "fileformats/format_error.h"
#include "fileformats/xls_workbook.h"

namespace tabulon {

namespace {

// The RK form of a number, when it has one: an integer of 30 bits or the upper 30 bits of
// the double, either optionally multiplied by 100.
bool encodeRk(double value, quint32& rk) {
    // Accepts only whole values from -2^29 to 2^29-1, which fit the 30 bits left after the two
    // flag bits. The value goes in shifted left by two, with bit 1 set to mark an integer; for
    // example, 5 becomes 5 << 2 | 2 = 22.
    auto asInteger = [](double v, quint32& out) {
        if (!(v >= -536870912.0 && v <= 536870911.0) || std::floor(v) != v) return false;
        out = quint32(qint32(v)) << 2 | 2;
        return true;
    };
    // Accepts a double only when its low 34 bits are zero: the 32 bits of the lower word plus the
    // two lowest bits of the upper word, which the RK form uses as flags. For example, 1.5 has the
    // bits 0x3FF8000000000000 and becomes 0x3FF80000, with both flags clear.
    auto asUpperBits = [](double v, quint32& out) {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        if (bits & 0x3FFFFFFFFull) return false;
        out = quint32(bits >> 32);
        return true;
    };
    // Reverses both forms, so a hundredfold candidate is kept only if reading it back gives
    // exactly the original value. With bit 1 set, an arithmetic shift restores the signed integer;
    // otherwise the flags are masked off and the rest becomes the upper word. Bit 0 divides the
    // result by 100.
    auto decode = [](quint32 r) {
        double v;
        if (r & 2) {
            v = double(qint32(r) >> 2);
        } else {
            const quint64 bits = quint64(r & 0xFFFFFFFCu) << 32;
            std::memcpy(&v, &bits, sizeof v);
        }
        return (r & 1) ? v / 100.0 : v;
    };
    // NaN and infinities always go to a NUMBER record; infinity has zero low bits and would
    // otherwise pass asUpperBits.
    if (!std::isfinite(value)) return false;
    quint32 r = 0;
    if (asInteger(value, r) || asUpperBits(value, r)) {
        rk = r;
        return true;
    }
    const double hundred = value * 100.0;
    // The hundredfold is rounded because value * 100 is seldom exact, and the decode check rejects
    // any rounding that changed the value. For example, 1.23 gives 123, then r = 494, and
    // decode(495) = 123 / 100.0 = 1.23, so rk is 495.
    if (asInteger(std::round(hundred), r) && decode(r | 1) == value) {
        rk = r | 1;
        return true;
    }
    if (asUpperBits(hundred, r) && decode(r | 1) == value) {
        rk = r | 1;
        return true;
    }
    return false;
}

// Fills the first six bytes that every cell record shares: row, column and XF index, each cut to
// 16 bits.
void cellHeader(char* p, int row, int column, int xf) {
    le::put16(p, quint16(row));
    le::put16(p + 2, quint16(column));
    le::put16(p + 4, quint16(xf));
}

// The string table in SST and CONTINUE records, each string's characters continuing in the next
// record with an option byte of their own (so one string may change between one and two bytes a
// character), and the EXTSST index of every bucket's first string.
void writeSst(XlsRecordWriter& out, const TSst& sst, qint64 totalReferences) {
    // A bucket holds at least 8 strings, and more for large tables so that there are about 128
    // buckets at most. For example, 2000 strings give 2000 / 128 + 1 = 16, so strings 0, 16, 32
    // and so on are marked, 125 in all.
    const int unique = sst.count();
    const int bucket = std::max(8, unique / 128 + 1);
    // Where a bucket's first string begins: the index of the record it lands in (into pieceStart)
    // and its offset inside that record's body.
    struct Mark {
        size_t piece;
        int offset;
    };
    std::vector<Mark> marks;
    std::vector<qint64> pieceStart;
    QByteArray body;
    body.reserve(kMaxRecordBody);
    le::append32(body, quint32(std::min<qint64>(totalReferences, 0xFFFFFFFF)));
    le::append32(body, quint32(unique));
    // Records where the next record starts, then writes the pending body as SST the first time and
    // as CONTINUE after that. A Mark taken with pieceStart.size() therefore names the record that
    // the current body will become.
    auto flush = [&] {
        pieceStart.push_back(out.position());
        char header[4];
        le::put16(header, pieceStart.size() == 1 ? xlsid::Sst : xlsid::Continue);
        le::put16(header + 2, quint16(body.size()));
        out.buffer().append(header, 4);
        out.buffer().append(body);
        body.resize(0);
    };
    for (int i = 0; i < unique; ++i) {
        const QString& s = sst.at(i);
        const QChar* chars = s.constData();
        // The string's length field is 16 bits, so characters past 0xFFFF are not written.
        const int length = int(std::min<qsizetype>(s.size(), 0xFFFF));
        // Rich-text runs and phonetic data: their sizes in the header, their bytes after the characters.
        const QByteArray* formatting = sst.formatting(i);
        // The first six bytes are a 16-bit run count and a 32-bit phonetic size. Anything shorter
        // counts as no formatting, and the bytes after offset 6 follow the characters.
        const bool formatted = formatting && formatting->size() >= 6;
        const int runs = formatted ? le::u16(formatting->constData()) : 0;
        const quint32 phonetic = formatted ? le::u32(formatting->constData() + 2) : 0;
        // Length (2 bytes), option byte (1), run count (2, only when there are runs) and phonetic
        // size (4, only when there is phonetic data); for example, 3 runs without phonetic data
        // give 5.
        const int headerSize = 3 + (runs > 0 ? 2 : 0) + (phonetic > 0 ? 4 : 0);
        // The string header and its first character never part.
        const int firstWidth = length > 0 && chars[0].unicode() > 0xFF ? 2 : 1;
        if (body.size() + headerSize + (length > 0 ? firstWidth : 0) > kMaxRecordBody) flush();
        // Taken after the possible flush, so the mark points into the record that actually holds
        // the string's header.
        if (i % bucket == 0) marks.push_back({pieceStart.size(), int(body.size())});
        le::append16(body, quint16(length));
        int done = 0;
        bool first = true;
        do {
            // The free space left for characters. In the first piece the length is already in the
            // body, so the rest of the header is reserved; in a continuation only one option byte
            // is reserved.
            const int room = kMaxRecordBody - int(body.size()) - (first ? headerSize - 2 : 1);
            const int left = length - done;
            const int asBytes = std::min(left, room);
            const bool compressed = fitsCompressed(chars + done, asBytes);
            // A piece is written at one byte a character when fitsCompressed accepts as many
            // characters as would fit that way; otherwise half as many are written at two bytes
            // each.
            const int count = compressed ? asBytes : std::min(left, room / 2);
            if (first) {
                // Bit 0 marks two-byte characters, 0x08 means a run count follows and 0x04 means a
                // phonetic size follows.
                body.append(char((compressed ? 0 : 1) | (runs > 0 ? 0x08 : 0) | (phonetic > 0 ? 0x04 : 0)));
                if (runs > 0) le::append16(body, quint16(runs));
                if (phonetic > 0) le::append32(body, phonetic);
                first = false;
            } else {
                body.append(char(compressed ? 0 : 1));
            }
            for (int k = 0; k < count; ++k) {
                const ushort u = chars[done + k].unicode();
                if (compressed) {
                    body.append(char(u));
                } else {
                    le::append16(body, u);
                }
            }
            done += count;
            // A flush happens only while characters remain, so the next string starts in the same
            // body when it fits.
            if (done < length) flush();
        } while (done < length);
        if (formatted) {
            // The runs and phonetic data continue in the next record as they are, without an option byte.
            const char* extra = formatting->constData() + 6;
            qsizetype extraLeft = formatting->size() - 6;
            while (extraLeft > 0) {
                // When a record is full, a new one is started so that the formatting bytes spill
                // over without an option byte.
                if (body.size() >= kMaxRecordBody) flush();
                const qsizetype here = std::min<qsizetype>(extraLeft, kMaxRecordBody - body.size());
                body.append(extra, here);
                extra += here;
                extraLeft -= here;
            }
        }
    }
    // Writes the last piece; with no strings this is an SST holding only the two counts.
    flush();
    QByteArray ext;
    le::append16(ext, quint16(bucket));
    for (const Mark& m : marks) {
        const qint64 recordStart = pieceStart[m.piece];
        // Each EXTSST entry gives the absolute stream position of the string (record start, plus
        // the 4-byte header, plus the offset), then its offset within the record counting the
        // header, then a reserved zero.
        le::append32(ext, quint32(recordStart + 4 + m.offset));
        le::append16(ext, quint16(4 + m.offset));
        le::append16(ext, 0);
    }
    out.write(xlsid::ExtSst, ext);
}

// A FORMAT body: the 16-bit format id, then the format string with a 16-bit length.
QByteArray formatBody(int id, const QString& format) {
    QByteArray b;
    le::append16(b, quint16(id));
    appendUnicodeString16(b, format);
    return b;
}

// The colour count, then each colour with its top byte cleared.
QByteArray paletteBody(const std::array<quint32, kXlsPaletteSize>& palette) {
    QByteArray b;
    le::append16(b, kXlsPaletteSize);
    for (quint32 c : palette) le::append32(b, c & 0xFFFFFF);
    return b;
}

}  // namespace

// A chart is written back as the records it was read from, unchanged; the globals are not used.
void TFlxChart::write(XlsRecordWriter& out, const TWorkbookGlobals&) const {
    for (const XlsRecord& r : records) out.write(r);
}

void TWorkSheet::write(XlsRecordWriter& out, const TWorkbookGlobals&) const {
    // A sheet whose BOF was never read cannot be written.
    if (bof.id != xlsid::Bof) throw FormatError(QStringLiteral("A section of the workbook is not loaded"));
    out.write(bof);
    for (const XlsRecord& r : headerRecords) out.write(r);
    for (const XlsRecord& r : pageBreaks) out.write(r);

    // COLINFO: runs of equal columns.
    for (int c = 0; c <= kXlsMaxColumn;) {
        // Consecutive equal columns become one COLINFO covering c to last. For example, columns 2
        // to 5 with equal settings give first 2 and last 5. A run whose column has no record is
        // skipped whole, and columns needs kXlsMaxColumn + 1 entries.
        const XlsColumn& col = columns[size_t(c)];
        int last = c;
        while (last < kXlsMaxColumn && columns[size_t(last + 1)] == col) ++last;
        if (col.hasRecord) {
            char b[12];
            le::put16(b, quint16(c));
            le::put16(b + 2, quint16(last));
            le::put16(b + 4, col.width);
            le::put16(b + 6, col.xf);
            le::put16(b + 8, col.options);
            le::put16(b + 10, 0);
            out.write(xlsid::ColInfo, b, 12);
        }
        c = last + 1;
    }

    // The first and last rows with cells in vector order are taken as the bounds, so rows are
    // expected in ascending order and each row's cells in column order.
    int firstRow = -1, lastRow = -1, firstColumn = kXlsMaxColumn + 1, lastColumn = -1;
    for (const XlsRow& r : rows) {
        if (r.cells.empty()) continue;
        if (firstRow < 0) firstRow = r.row;
        lastRow = r.row;
        firstColumn = std::min(firstColumn, int(r.cells.front().column));
        lastColumn = std::max(lastColumn, int(r.cells.back().column));
    }
    {
        // A sheet without cells writes DIMENSIONS as all zeros.
        char b[14] = {};
        if (firstRow >= 0) {
            le::put32(b, quint32(firstRow));
            le::put32(b + 4, quint32(lastRow + 1));
            le::put16(b + 8, quint16(firstColumn));
            le::put16(b + 10, quint16(lastColumn + 1));
        }
        out.write(xlsid::Dimensions, b, 14);
    }

    // Rows in blocks of 32: the ROW records of the block, then its cells.
    size_t blockStart = 0;
    // One scratch buffer for ROW and cell records; 16 bytes for ROW is its largest use.
    char b[32];
    while (blockStart < rows.size()) {
        // Rows 0 to 31 form block 0, rows 32 to 63 block 1, and so on. Consecutive rows with the
        // same block number are grouped together.
        const int block = rows[blockStart].row / 32;
        size_t blockEnd = blockStart;
        while (blockEnd < rows.size() && rows[blockEnd].row / 32 == block) ++blockEnd;
        for (size_t i = blockStart; i < blockEnd; ++i) {
            const XlsRow& r = rows[i];
            // A row is written only if it has cells or had a ROW record of its own.
            if (r.cells.empty() && !r.hasRecord) continue;
            le::put16(b, quint16(r.row));
            le::put16(b + 2, r.cells.empty() ? 0 : r.cells.front().column);
            le::put16(b + 4, r.cells.empty() ? 0 : quint16(r.cells.back().column + 1));
            le::put16(b + 6, r.height);
            le::put16(b + 8, 0);
            le::put16(b + 10, 0);
            // Keeps flag bits 0 to 15 and 28 to 31, always sets 0x100, and puts the XF in bits 16
            // to 27; for example, XF 15 adds 0x000F0000.
            le::put32(b + 12, (r.flags & 0xF000FFFFu) | 0x100 | (quint32(r.xf & 0x0FFF) << 16));
            out.write(xlsid::Row, b, 16);
        }
        for (size_t i = blockStart; i < blockEnd; ++i) {
            const XlsRow& r = rows[i];
            for (const XlsCell& c : r.cells) {
                cellHeader(b, r.row, c.column, c.xf);
                switch (c.kind) {
                case XlsCellKind::Blank:
                    out.write(xlsid::Blank, b, 6);
                    break;
                case XlsCellKind::Number: {
                    quint32 rk;
                    // RK takes 10 bytes instead of NUMBER's 14. Otherwise the double's bytes are
                    // copied as they lie in memory.
                    if (encodeRk(c.number, rk)) {
                        le::put32(b + 6, rk);
                        out.write(xlsid::Rk, b, 10);
                    } else {
                        std::memcpy(b + 6, &c.number, 8);
                        out.write(xlsid::Number, b, 14);
                    }
                    break;
                }
                case XlsCellKind::String:
                    // The index is into the string table that save() rebuilds before writing
                    // sheets.
                    le::put32(b + 6, c.index);
                    out.write(xlsid::LabelSst, b, 10);
                    break;
                case XlsCellKind::Boolean: case XlsCellKind::Error:
                    b[6] = char(c.small);
                    // The same record holds a boolean or an error code; the second byte tells
                    // which.
                    b[7] = c.kind == XlsCellKind::Error ? 1 : 0;
                    out.write(xlsid::BoolErr, b, 8);
                    break;
                case XlsCellKind::Formula: {
                    // Body: cell header, the cached result cut or padded with zeros to 8 bytes,
                    // the flags with bit 0x0008 cleared, 4 zero bytes and then the expression.
                    // After it come ARRAY, TABLE and STRING records when the formula has them.
                    const XlsFormulaData& f = formulas[c.index];
                    QByteArray body(b, 6);
                    body.append(f.result.left(8).leftJustified(8, '\0'));
                    le::append16(body, quint16(f.flags & ~0x0008));
                    le::append32(body, 0);
                    body.append(f.parts.expression);
                    out.write(xlsid::Formula, body);
                    if (!f.parts.arrayBody.isEmpty()) out.write(xlsid::Array, f.parts.arrayBody);
                    if (!f.parts.tableBody.isEmpty()) out.write(xlsid::Table, f.parts.tableBody);
                    if (f.hasCachedText) {
                        QByteArray text;
                        appendUnicodeString16(text, f.cachedText);
                        out.write(xlsid::String, text);
                    }
                    break;
                }
                }
            }
        }
        blockStart = blockEnd;
    }

    for (const XlsRecord& r : drawing) out.write(r);
    for (const XlsRecord& r : notes) out.write(r);
    for (const XlsRecord& r : windowRecords) out.write(r);
    // At most 513 areas a record, as the spreadsheets that read these files expect.
    for (size_t start = 0; start < mergedCells.size(); start += 513) {
        // The count field is 16 bits; for example, 1200 areas give records of 513, 513 and 174.
        const size_t count = std::min<size_t>(513, mergedCells.size() - start);
        QByteArray body;
        le::append16(body, quint16(count));
        for (size_t i = start; i < start + count; ++i) {
            le::append16(body, quint16(mergedCells[i].firstRow));
            le::append16(body, quint16(mergedCells[i].lastRow));
            le::append16(body, quint16(mergedCells[i].firstColumn));
            le::append16(body, quint16(mergedCells[i].lastColumn));
        }
        out.write(xlsid::MergedCells, body);
    }
    for (const XlsRecord& r : conditionalFormats) out.write(r);
    for (const XlsRecord& r : hyperlinks) out.write(r);
    for (const XlsRecord& r : codeName) out.write(r);
    // EOF closes the sheet's substream.
    out.write(xlsid::Eof, QByteArray());
}

QByteArray TWorkbook::save() {
    TWorkbookGlobals& g = globals;
    // Every sheet object needs its BOUNDSHEET entry, because offsets are patched by position.
    if (sheets.size() != g.sheets.size()) throw FormatError(xlsInvalidFileMessage());
    if (g.bof.id != xlsid::Bof) throw FormatError(QStringLiteral("A section of the workbook is not loaded"));

    // Visible sheets, the selected one and the first tab.
    int firstVisible = -1;
    // The first sheet with visibility 0 becomes the first tab shown.
    for (size_t i = 0; i < g.sheets.size(); ++i) {
        if (g.sheets[i].visibility == 0) {
            firstVisible = int(i);
            break;
        }
    }
    if (firstVisible < 0) throw FormatError(QStringLiteral("There are not visible sheets on the file"));
    for (auto& e : g.records) {
        // In each WINDOW1 with at least 16 bytes, offset 10 holds the selected tab and offset 12
        // the first visible tab. A selected index past the sheet count is not checked.
        if (e.place != TWorkbookGlobals::Place::Record || e.record.id != xlsid::Window1 || e.record.body.size() < 16) continue;
        const int selected = le::u16(e.record.body.constData() + 10);
        if (selected < int(g.sheets.size()) && g.sheets[size_t(selected)].visibility != 0) {
            throw FormatError(QStringLiteral("To save this file, you must select a visible sheet"));
        }
        le::put16(e.record.body.data() + 12, quint16(firstVisible));
    }

    // A workbook with macros names every worksheet for its code.
    if (g.hasMacros) {
        // The name uses the sheet's 1-based position among all sheets, so a worksheet in third
        // place gets "Sheet3" even if the sheets before it are charts.
        for (size_t i = 0; i < sheets.size(); ++i) {
            if (sheets[i]->kind() != TSheet::Kind::Worksheet) continue;
            auto& ws = static_cast<TWorkSheet&>(*sheets[i]);
            if (!ws.codeName.empty()) continue;
            QByteArray name;
            appendUnicodeString16(name, QStringLiteral("Sheet%1").arg(i + 1));
            ws.codeName.emplace_back(xlsid::CodeName, name);
        }
    }

    // Fresh string indexes: only the strings the cells use, in the order the cells use them.
    TSst fresh;
    qint64 references = 0;
    // One table of new indexes for every sheet, emptied after each where it was filled, so that
    // many sheets do not each cost the whole string table.
    std::vector<int> remap(size_t(g.sst.count()), -1);
    std::vector<quint32> filled;
    for (auto& sheet : sheets) {
        if (sheet->kind() != TSheet::Kind::Worksheet) continue;
        auto& ws = static_cast<TWorkSheet&>(*sheet);
        for (XlsRow& r : ws.rows) {
            for (XlsCell& c : r.cells) {
                if (c.kind != XlsCellKind::String) continue;
                // The old index must lie within the old table.
                int& to = remap[c.index];
                if (to < 0) {
                    to = fresh.addCopy(g.sst, int(c.index));
                    filled.push_back(c.index);
                } else {
                    fresh.addReference(to);
                }
                c.index = quint32(to);
                // Every string cell counts, so the SST total counts references, not distinct
                // strings.
                ++references;
            }
        }
        for (const quint32 i : filled) remap[i] = -1;
        filled.clear();
    }
    g.sst = std::move(fresh);

    // Room for the whole stream at once: a cell record is at most 18 bytes but for formulas.
    qsizetype estimate = 1 << 16;
    for (const auto& sheet : sheets) {
        if (sheet->kind() != TSheet::Kind::Worksheet) continue;
        for (const XlsRow& r : static_cast<const TWorkSheet&>(*sheet).rows) estimate += 20 + qsizetype(r.cells.size()) * 18;
    }
    estimate += qsizetype(g.sst.count()) * 16;
    QByteArray stream;
    cfb::reserveLargeBuffer(stream, estimate);
    XlsRecordWriter out(stream);
    out.write(g.bof);
    if (g.isTemplate) out.write(xlsid::Template, QByteArray());
    // Each list goes where the file had it; a list the file did not have is written where the
    // format needs it: before what must follow it, or in the order BOUNDSHEET, SUPBOOK and
    // EXTERNSHEET, NAME, MSODRAWINGGROUP, SST after the kept records.
    using Place = TWorkbookGlobals::Place;
    // One flag for each Place value, so each list is written only once.
    bool done[9] = {};
    // The stream position of each BOUNDSHEET's 32-bit offset field, just past the 4-byte record
    // header, so it can be filled in once the sheet's position is known.
    std::vector<qint64> offsetAt;
    // Each list first writes what must come before it. For example, reaching Names first writes
    // Fonts, Formats, Xfs, BoundSheets and References in that order.
    std::function<void(Place)> writeList = [&](Place place) {
        if (done[int(place)]) return;
        done[int(place)] = true;
        switch (place) {
        case Place::Record: break;
        case Place::Fonts:
            for (const QByteArray& f : g.fonts) out.write(xlsid::Font, f);
            break;
        case Place::Formats:
            for (const auto& f : g.formats) out.write(xlsid::Format, formatBody(f.first, f.second));
            break;
        case Place::Xfs:
            writeList(Place::Fonts);
            writeList(Place::Formats);
            for (const QByteArray& x : g.xfs) out.write(xlsid::Xf, x);
            break;
        case Place::BoundSheets:
            writeList(Place::Xfs);
            for (const auto& sheet : g.sheets) {
                QByteArray b;
                le::append32(b, 0);
                b.append(char(sheet.visibility));
                b.append(char(sheet.type));
                appendUnicodeString8(b, sheet.name);
                offsetAt.push_back(out.position() + 4);
                out.write(xlsid::BoundSheet, b);
            }
            break;
        case Place::References:
            writeList(Place::BoundSheets);
            for (const XlsRecord& r : g.references) out.write(r);
            break;
        case Place::Names:
            writeList(Place::References);
            for (const XlsRecord& r : g.names) out.write(r);
            break;
        case Place::DrawingGroup:
            writeList(Place::Names);
            for (const XlsRecord& r : g.drawingGroup) out.write(r);
            break;
        case Place::Sst:
            writeList(Place::DrawingGroup);
            writeSst(out, g.sst, references);
            break;
        }
    };
    bool paletteDone = false;
    // Kept records keep their order. PALETTE and DATEMODE are rebuilt from the globals so that
    // edits reach the file.
    for (const auto& e : g.records) {
        if (e.place != Place::Record) {
            writeList(e.place);
        } else if (e.record.id == xlsid::Palette) {
            out.write(xlsid::Palette, paletteBody(g.palette));
            paletteDone = true;
        } else if (e.record.id == xlsid::DateMode1904) {
            QByteArray b;
            le::append16(b, g.dates1904 ? 1 : 0);
            out.write(xlsid::DateMode1904, b);
        } else {
            out.write(e.record);
        }
    }
    // A palette the globals have but that did not get written in place goes after the kept
    // records.
    if (g.hasPalette && !paletteDone) out.write(xlsid::Palette, paletteBody(g.palette));
    // SST is always written, which also writes any list not yet placed, BOUNDSHEET included, so
    // offsetAt has one entry for each sheet.
    writeList(Place::Sst);
    out.write(xlsid::Eof, QByteArray());

    // Each sheet's position is recorded in the globals and written into its BOUNDSHEET before the
    // sheet itself is written; a position past 32 bits throws.
    for (size_t i = 0; i < sheets.size(); ++i) {
        const qint64 start = out.position();
        if (start > 0xFFFFFFFFll) throw FormatError(xlsTooManyEntriesMessage(start, 0xFFFFFFFFll));
        g.sheets[i].offset = quint32(start);
        le::put32(stream.data() + offsetAt[i], quint32(start));
        sheets[i]->write(out, g);
    }
    return stream;
}

}  // namespace tabulon
