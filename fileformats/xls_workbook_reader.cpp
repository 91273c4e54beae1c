// Loading a workbook stream into the record lists of TWorkbook.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "fileformats/byte_order.h"
#include "fileformats/format_error.h"
#include "fileformats/xls_formula_reader.h"
#include "fileformats/xls_workbook.h"

namespace tabulon {

namespace {

// Every structural check in the loader ends here, so the FormatError leaves TWorkbook::load with
// the workbook holding only what was read up to that point.
[[noreturn]] void invalid() {
    throw FormatError(xlsInvalidFileMessage());
}

// A FilePass record anywhere ends the load: in the globals, in a worksheet, or inside an opaque
// section.
[[noreturn]] void passwordProtected() {
    throw FormatError(QStringLiteral("File is password protected"));
}

// Records read and dropped; the ones a writer needs are written afresh.
bool droppedRecord(quint16 id) {
    // Both the globals loop and the worksheet loop consult this before storing a record in a
    // default branch, so a true result means the record is read and then forgotten.
    switch (id) {
    case xlsid::DbCell: case xlsid::MsoDrawingSelection: case xlsid::ExtSst: case xlsid::TabId:
    case xlsid::RecalcId: case xlsid::Index: case xlsid::Xct: case xlsid::Crn: case xlsid::ChartFontX:
    case xlsid::Dimensions:
        return true;
    default:
        return false;
    }
}

// The two low bits are flags. Bit 1 picks a 30-bit signed integer and bit 0 divides by 100. For
// example, rk 402 has bit 1 set and bit 0 clear, so 402 >> 2 gives 100.0. Rk 403 also gives 100,
// then 100 / 100 = 1.0.
double decodeRk(quint32 rk) {
    double value;
    if (rk & 2) {
        value = double(qint32(rk) >> 2);
    } else {
        // The float form keeps the 30 high bits as the top of an IEEE double, with the flag bits
        // cleared and the low 32 bits of the double zero.
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) ? value / 100.0 : value;
}

// One is collected per ShrFmla record of a sheet. The collection is consumed only after the
// sheet's EOF, when every cell that points at it has been read.
struct SharedFormula {
    XlsRange range;
    QByteArray expression;
};

// A loader works once. It fills book_ as it walks reader_ forward, and the two only go back
// together in the dialog-sheet case.
class WorkbookLoader {
public:
    // g_ is a second name for book.globals, so everything stored through it lands in the workbook
    // being loaded.
    WorkbookLoader(TWorkbook& book, const QByteArray& stream) : book_(book), g_(book.globals), reader_(stream) {}

    // The order is fixed. The globals must be read first because finishGlobals needs the sheet
    // names, names and references. Then the stream gives one section for each BOUNDSHEET in order,
    // and the offsets in those records are not used to seek.
    void run() {
        XlsRecordView r;
        // The globals come first.
        if (!reader_.next(r) || r.id != xlsid::Bof) invalid();
        if (bofType(r) != xlsbof::Globals) invalid();
        g_.bof = r.toRecord();
        readGlobals();
        // A workbook has at least one sheet.
        if (g_.sheets.empty()) invalid();
        finishGlobals();
        // The loop stops as soon as there is one section per BOUNDSHEET, so any records after that
        // are never read.
        while (book_.sheets.size() < g_.sheets.size()) {
            if (!reader_.next(r)) break;
            // A stray EOF between sections is skipped rather than treated as a section.
            if (r.id == xlsid::Eof) continue;
            if (r.id == xlsid::FilePass) passwordProtected();
            if (r.id != xlsid::Bof) invalid();
            const quint16 type = bofType(r);
            if (type == xlsbof::Worksheet) {
                // The BOF position is kept so that a sheet that turns out to be a dialog sheet can
                // be read a second time as raw records.
                const qint64 start = r.streamOffset;
                auto sheet = readWorksheet(r);
                if (!isDialogSheet(*sheet)) {
                    book_.sheets.push_back(std::move(sheet));
                    continue;
                }
                // A dialog sheet has the records of a worksheet but is none: it is kept as it came.
                reader_.seek(start);
                reader_.next(r);
                auto dialog = std::make_unique<TFlxChart>(TSheet::Kind::Other);
                dialog->records.push_back(r.toRecord());
                readOpaqueSection(dialog->records);
                book_.sheets.push_back(std::move(dialog));
            } else {
                // Only the chart type becomes a Chart kind. Every other non-worksheet type is
                // stored as Other with its records untouched.
                auto other = std::make_unique<TFlxChart>(type == xlsbof::Chart ? TSheet::Kind::Chart : TSheet::Kind::Other);
                other->records.push_back(r.toRecord());
                readOpaqueSection(other->records);
                book_.sheets.push_back(std::move(other));
            }
        }
        // A stream that ends early leaves sheets the BOUNDSHEET records announce without sections.
        if (book_.sheets.size() != g_.sheets.size()) invalid();
    }

private:
    // Only headerRecords are searched. A WsBool that arrives after Window2 goes to windowRecords
    // and is not seen here. Bit 0x10 of the first body byte is the one that is tested.
    static bool isDialogSheet(const TWorkSheet& sheet) {
        const XlsRecord* wsBool = findRecord(sheet.headerRecords, xlsid::WsBool);
        return wsBool && !wsBool->body.isEmpty() && (quint8(wsBool->body[0]) & 0x10);
    }

    // The first u16 of the body is a version and must be at least 0x0600. The second u16 is the
    // type that is returned. For example, the body bytes 00 06 10 00 give version 0x0600 and
    // return 0x0010.
    static quint16 bofType(const XlsRecordView& r) {
        if (r.size < 4) invalid();
        // Older record streams keep strings in a form this layer does not read.
        if (le::u16(r.data) < 0x0600) invalid();
        return le::u16(r.data + 2);
    }

    // Each group kind gets a single placeholder entry in g_.records, at the point where its first
    // record appears. The records themselves go to their own lists. Because Place values index the
    // nine placed flags, they must stay below 9.
    void readGlobals() {
        XlsRecordView r;
        quint16 previous = xlsid::Bof;
        bool placed[9] = {};
        auto place = [&](TWorkbookGlobals::Place p) {
            if (placed[int(p)]) return;
            placed[int(p)] = true;
            g_.records.push_back({p, {}});
        };
        // Only EOF ends the loop. A stream that runs out first is rejected.
        for (;;) {
            if (!reader_.next(r)) invalid();
            const quint16 id = r.id;
            switch (id) {
            case xlsid::Eof:
                return;
            case xlsid::Bof:
                invalid();
            case xlsid::FilePass:
                passwordProtected();
            // These records belong after formulas or hyperlinks inside a sheet, so finding one
            // among the globals rejects the file.
            case xlsid::String: case xlsid::Array: case xlsid::Table: case xlsid::HLinkTooltip:
                invalid();
            // A Font body must be at least 15 bytes long and is kept whole.
            case xlsid::Font: {
                if (r.size < 15) invalid();
                place(TWorkbookGlobals::Place::Fonts);
                g_.fonts.emplace_back(r.data, r.size);
                break;
            }
            // A format is placed only after it reads cleanly. If every FORMAT fails, no Formats
            // marker is added, and each failure adds one to skippedRecords.
            case xlsid::Format: {
                // A format that cannot be read is left out: its cells show in General.
                try {
                    XlsBodyReader b(r);
                    const int formatId = b.u16();
                    g_.formats.emplace_back(formatId, b.unicodeString16());
                    place(TWorkbookGlobals::Place::Formats);
                } catch (const FormatError&) {
                    ++book_.skippedRecords;
                }
                break;
            }
            // Only the first 20 bytes of an XF body are stored. Any bytes after them are dropped.
            case xlsid::Xf:
                if (r.size < 20) invalid();
                place(TWorkbookGlobals::Place::Xfs);
                g_.xfs.emplace_back(r.data, 20);
                break;
            // All count entries are read so that the whole body is consumed. Entries past
            // kXlsPaletteSize are ignored, the top byte of each colour is masked off, and the raw
            // record is kept as well.
            case xlsid::Palette: {
                XlsBodyReader b(r);
                const int count = b.u16();
                for (int i = 0; i < count; ++i) {
                    const quint32 rgb = b.u32();
                    if (i < kXlsPaletteSize) g_.palette[size_t(i)] = rgb & 0xFFFFFF;
                }
                g_.hasPalette = true;
                g_.records.push_back({TWorkbookGlobals::Place::Record, r.toRecord()});
                break;
            }
            // The stream offset is stored but plays no part in locating sections, which are read
            // in stream order.
            case xlsid::BoundSheet: {
                place(TWorkbookGlobals::Place::BoundSheets);
                XlsBodyReader b(r);
                TWorkbookGlobals::BoundSheet s;
                s.offset = b.u32();
                s.visibility = b.u8();
                s.type = b.u8();
                s.name = b.unicodeString8();
                g_.sheets.push_back(std::move(s));
                break;
            }
            case xlsid::Name:
                place(TWorkbookGlobals::Place::Names);
                g_.names.push_back(r.toRecord());
                break;
            case xlsid::SupBook: case xlsid::ExternSheet: case xlsid::ExternName:
                place(TWorkbookGlobals::Place::References);
                g_.references.push_back(r.toRecord());
                break;
            case xlsid::MsoDrawingGroup:
                place(TWorkbookGlobals::Place::DrawingGroup);
                g_.drawingGroup.push_back(r.toRecord());
                break;
            case xlsid::Sst:
                place(TWorkbookGlobals::Place::Sst);
                readSst(r);
                break;
            // Only the flag survives; the record itself is not kept among the globals.
            case xlsid::Template:
                g_.isTemplate = true;
                break;
            // The value 1 selects 1904 dates. A body shorter than two bytes leaves the default,
            // but the record is still kept.
            case xlsid::DateMode1904:
                if (r.size >= 2) g_.dates1904 = le::u16(r.data) == 1;
                g_.records.push_back({TWorkbookGlobals::Place::Record, r.toRecord()});
                break;
            case xlsid::ObProj:
                g_.hasMacros = true;
                g_.records.push_back({TWorkbookGlobals::Place::Record, r.toRecord()});
                break;
            default:
                if (!droppedRecord(id)) g_.records.push_back({TWorkbookGlobals::Place::Record, r.toRecord()});
                break;
            }
            previous = id;
        }
        Q_UNUSED(previous);
    }

    // The first u32 is discarded. The unique count sets both the loop limit and the reservation.
    // For example, a claim of 1,000,000 strings with 300 bytes left reserves only 100 entries.
    void readSst(const XlsRecordView& r) {
        XlsBodyReader b(r);
        b.u32();  // total references: counted again from the cells
        const quint32 unique = b.u32();
        // The count is only a claim: never reserve more than the bytes could hold (3 bytes a string at least).
        g_.sst.reserve(qsizetype(std::min<quint64>(unique, quint64(b.left()) / 3)));
        QByteArray formatting;
        for (quint32 i = 0; i < unique; ++i) {
            if (b.atEnd()) break;  // some writers count more strings than they store
            QString text = b.richExtendedString(&formatting);
            g_.sst.addLoaded(std::move(text), formatting);
        }
    }

    // formulaWorkbook is rebuilt from scratch, and supBooks and externSheets are appended in
    // record order, so the indexes that formulas store refer to positions in these lists.
    void finishGlobals() {
        g_.rebuildLookups();
        XlsFormulaWorkbook& fw = g_.formulaWorkbook;
        fw = {};
        for (const auto& s : g_.sheets) fw.sheetNames.append(s.name);
        for (const XlsRecord& n : g_.names) fw.names.append(nameText(n));
        for (const XlsRecord& ref : g_.references) {
            XlsBodyReader b(ref);
            if (ref.id == xlsid::SupBook) {
                XlsSupBook sup;
                const int sheetCount = b.u16();
                const int marker = b.u16();
                // The marker 0x0401 marks the book itself. The marker 0x3A01 leaves both the book
                // name and the sheet names empty. Any other value is passed as the character count
                // of the book name.
                if (marker == 0x0401) {
                    sup.isSelf = true;
                } else if (marker != 0x3A01) {
                    sup.bookName = b.unicodeString(marker);
                    for (int i = 0; i < sheetCount && !b.atEnd(); ++i) sup.sheetNames.append(b.unicodeString16());
                }
                fw.supBooks.append(sup);
            } else if (ref.id == xlsid::ExternSheet) {
                // Each entry is three u16 values. The first and last sheet are reinterpreted as
                // signed, so negative values are kept.
                const int count = b.u16();
                for (int i = 0; i < count; ++i) {
                    XlsExternSheet x;
                    x.supBook = b.u16();
                    x.firstSheet = qint16(b.u16());
                    x.lastSheet = qint16(b.u16());
                    fw.externSheets.append(x);
                }
            } else if (ref.id == xlsid::ExternName && !fw.supBooks.isEmpty()) {
                // The u16 and u32 before the name are skipped. A name is attached to the most
                // recent SupBook, and one that comes before any SupBook is ignored.
                b.u16();
                b.u32();
                fw.supBooks.last().externNames.append(b.unicodeString8());
            }
        }
    }

    // The layout is flags, one skipped byte, the name length, then 10 skipped bytes, so the string
    // starts at body offset 14. Both branches read it the same way.
    static QString nameText(const XlsRecord& n) {
        XlsBodyReader b(n);
        const quint16 flags = b.u16();
        b.u8();
        const int length = b.u8();
        b.skip(2 + 2 + 2 + 4);
        if (flags & 0x20) {
            // Built-in names are one character, the code of the name.
            const QString code = b.unicodeString(length);
            return code;
        }
        return b.unicodeString(length);
    }

    // Records up to the EOF that closes the section, nested sections included.
    void readOpaqueSection(std::vector<XlsRecord>& out) {
        XlsRecordView r;
        int depth = 1;
        while (depth > 0) {
            if (!reader_.next(r)) invalid();
            if (r.id == xlsid::FilePass) passwordProtected();
            if (r.id == xlsid::Bof) ++depth;
            if (r.id == xlsid::Eof) --depth;
            out.push_back(r.toRecord());
        }
    }

    // A cell's xf must index an XF already read from the globals. This holds because every sheet
    // is read after readGlobals has returned.
    void checkXf(int xf) const {
        if (xf < 0 || size_t(xf) >= g_.xfs.size()) invalid();
    }

    // Only the upper bound is checked. Columns come from u16 fields and cannot be negative.
    void checkCell(int column) const {
        if (column > kXlsMaxColumn) invalid();
    }

    // Writing over an occupied position replaces the old cell. If the old cell was a string, its
    // string-table reference is released first so that the reference counts stay equal to the
    // number of cells.
    XlsCell& newCell(TWorkSheet& sheet, int row, int column, int xf) {
        checkCell(column);
        checkXf(xf);
        XlsCell& c = sheet.cellForWrite(row, column);
        if (c.kind == XlsCellKind::String) g_.sst.release(int(c.index));
        c = XlsCell{};
        c.column = quint16(column);
        c.xf = quint16(xf);
        return c;
    }

    // The cell stores whatever index sst.add returns for the text.
    void stringCell(TWorkSheet& sheet, int row, int column, int xf, const QString& text) {
        XlsCell& c = newCell(sheet, row, column, xf);
        c.kind = XlsCellKind::String;
        c.index = quint32(g_.sst.add(text));
    }

    // A default record is stored in headerRecords until Window2 has been seen, and in
    // windowRecords after that. The width state is settled only after EOF, because DefColWidth and
    // StandardWidth can arrive in either order.
    std::unique_ptr<TWorkSheet> readWorksheet(const XlsRecordView& bofRecord) {
        auto sheet = std::make_unique<TWorkSheet>();
        TWorkSheet& s = *sheet;
        s.bof = bofRecord.toRecord();
        std::vector<SharedFormula> shared;
        bool windowSeen = false;
        bool hasDefColWidth = false, hasStandardWidth = false;
        int defColWidth = 8, standardWidth = 0;
        quint16 previous = xlsid::Bof;
        int lastFormula = -1;
        XlsRecordView r;
        for (;;) {
            if (!reader_.next(r)) invalid();
            const quint16 id = r.id;
            if (id == xlsid::Eof) break;
            const char* d = r.data;
            switch (id) {
            // The nested section goes into drawing, the same list that MsoDrawing, Obj and TxO
            // records use.
            case xlsid::Bof: {
                // A substream inside a sheet (an embedded chart) travels with the drawing.
                s.drawing.push_back(r.toRecord());
                readOpaqueSection(s.drawing);
                break;
            }
            case xlsid::FilePass:
                passwordProtected();
            case xlsid::Blank:
                if (r.size < 6) invalid();
                // A blank cell carries only its format.
                newCell(s, le::u16(d), le::u16(d + 2), le::u16(d + 4));
                break;
            case xlsid::Number: {
                if (r.size < 14) invalid();
                XlsCell& c = newCell(s, le::u16(d), le::u16(d + 2), le::u16(d + 4));
                c.kind = XlsCellKind::Number;
                c.number = le::f64(d + 6);
                break;
            }
            case xlsid::Rk: {
                if (r.size < 10) invalid();
                XlsCell& c = newCell(s, le::u16(d), le::u16(d + 2), le::u16(d + 4));
                c.kind = XlsCellKind::Number;
                c.number = decodeRk(le::u32(d + 6));
                break;
            }
            case xlsid::MulRk: {
                // After the row and the first column come 6-byte entries, each an xf and an rk,
                // followed by a 2-byte last column. A 24-byte body gives 3 cells, at first,
                // first+1 and first+2. The trailing last column field is never read; the count
                // comes from the size.
                if (r.size < 6 || (r.size - 6) % 6 != 0) invalid();
                const int row = le::u16(d);
                const int first = le::u16(d + 2);
                const int count = (r.size - 6) / 6;
                for (int i = 0; i < count; ++i) {
                    const char* p = d + 4 + 6 * i;
                    XlsCell& c = newCell(s, row, first + i, le::u16(p));
                    c.kind = XlsCellKind::Number;
                    c.number = decodeRk(le::u32(p + 2));
                }
                break;
            }
            case xlsid::MulBlank: {
                // The entries are 2-byte xfs. A 12-byte body gives 3 blank cells.
                if (r.size < 6 || (r.size - 6) % 2 != 0) invalid();
                const int row = le::u16(d);
                const int first = le::u16(d + 2);
                const int count = (r.size - 6) / 2;
                for (int i = 0; i < count; ++i) newCell(s, row, first + i, le::u16(d + 4 + 2 * i));
                break;
            }
            // The index must point into the string table that was loaded from SST. Each cell that
            // uses it adds one reference.
            case xlsid::LabelSst: {
                if (r.size < 10) invalid();
                const quint32 index = le::u32(d + 6);
                if (index >= quint32(g_.sst.count())) invalid();
                XlsCell& c = newCell(s, le::u16(d), le::u16(d + 2), le::u16(d + 4));
                c.kind = XlsCellKind::String;
                c.index = index;
                g_.sst.addReference(int(index));
                break;
            }
            case xlsid::Label: {
                XlsBodyReader b(r);
                const int row = b.u16(), column = b.u16(), xf = b.u16();
                stringCell(s, row, column, xf, b.unicodeString16());
                break;
            }
            // Each RString always becomes a new string-table entry at the current count. The
            // formatting block is the run count, a zero u32, then 4 bytes per run, and no block is
            // stored when there are no runs.
            case xlsid::RString: {
                // A text with formatting runs: it becomes a formatted entry of the string table.
                XlsBodyReader b(r);
                const int row = b.u16(), column = b.u16(), xf = b.u16();
                QString text = b.unicodeString16();
                const int runs = b.u16();
                QByteArray formatting;
                le::append16(formatting, quint16(runs));
                le::append32(formatting, 0);
                // The product is computed as qint64 so that the byte count cannot overflow int.
                formatting += b.bytes(qint64(runs) * 4);
                XlsCell& c = newCell(s, row, column, xf);
                c.kind = XlsCellKind::String;
                c.index = quint32(g_.sst.count());
                g_.sst.addLoaded(std::move(text), runs > 0 ? formatting : QByteArray());
                g_.sst.addReference(int(c.index));
                break;
            }
            // Byte 6 holds the value. A nonzero byte 7 makes the cell an error code, and zero
            // makes it a Boolean.
            case xlsid::BoolErr: {
                if (r.size < 8) invalid();
                XlsCell& c = newCell(s, le::u16(d), le::u16(d + 2), le::u16(d + 4));
                c.kind = d[7] ? XlsCellKind::Error : XlsCellKind::Boolean;
                c.small = quint8(d[6]);
                break;
            }
            // The expression length at offset 20 must fit inside the record after its 22-byte
            // header. The stored expression starts at offset 20, so it includes that length field
            // and any bytes after the expression. Unless bytes 12 and 13 are both 0xFF, the 8
            // result bytes are also read as the cell's number.
            case xlsid::Formula: {
                if (r.size < 22) invalid();
                const int cce = le::u16(d + 20);
                if (cce > r.size - 22) invalid();
                XlsCell& c = newCell(s, le::u16(d), le::u16(d + 2), le::u16(d + 4));
                c.kind = XlsCellKind::Formula;
                c.index = quint32(s.formulas.size());
                XlsFormulaData f;
                f.result = QByteArray(d + 6, 8);
                f.flags = le::u16(d + 14);
                f.parts.expression = QByteArray(d + 20, r.size - 20);
                if (quint8(d[12]) != 0xFF || quint8(d[13]) != 0xFF) c.number = le::f64(d + 6);
                s.formulas.push_back(std::move(f));
                // lastFormula lets the Array, Table and String records that follow attach to this
                // formula.
                lastFormula = int(c.index);
                break;
            }
            // A ShrFmla must come directly after a Formula. Its rows are u16 and its columns u8,
            // and the stored expression starts at offset 8, with its length field.
            case xlsid::ShrFmla: {
                if (previous != xlsid::Formula || r.size < 10) invalid();
                SharedFormula sf;
                sf.range = {le::u16(d), le::u16(d + 2), quint8(d[4]), quint8(d[5])};
                sf.expression = QByteArray(d + 8, r.size - 8);
                shared.push_back(std::move(sf));
                break;
            }
            // An Array or Table body is stored whole on the formula just before it.
            case xlsid::Array: case xlsid::Table:
                if (previous != xlsid::Formula || lastFormula < 0) invalid();
                (id == xlsid::Array ? s.formulas[size_t(lastFormula)].parts.arrayBody
                                    : s.formulas[size_t(lastFormula)].parts.tableBody) = QByteArray(d, r.size);
                break;
            // The cached text must follow the formula directly or through its ShrFmla, Array or
            // Table record.
            case xlsid::String: {
                if ((previous != xlsid::Formula && previous != xlsid::ShrFmla && previous != xlsid::Array &&
                     previous != xlsid::Table) || lastFormula < 0) {
                    invalid();
                }
                XlsBodyReader b(r);
                XlsFormulaData& f = s.formulas[size_t(lastFormula)];
                f.cachedText = b.unicodeString16();
                f.hasCachedText = true;
                break;
            }
            // The end column is exclusive and clamped. For example, first 0 and last 10 reserve 10
            // cells. The row xf sits in bits 16–27 of the flags and is checked only when the row
            // is formatted.
            case xlsid::Row: {
                if (r.size < 16) invalid();
                XlsRow& row = s.rowForWrite(le::u16(d));
                // The row's cell span, at most 256 columns, sizes its cell list once.
                const int first = le::u16(d + 2), last = std::min<int>(le::u16(d + 4), kXlsMaxColumn + 1);
                if (last > first) row.cells.reserve(size_t(last - first));
                row.height = le::u16(d + 6);
                const quint32 flags = le::u32(d + 12);
                row.flags = flags & 0xF000FFFFu;
                row.xf = quint16((flags >> 16) & 0x0FFF);
                if (row.formatted()) checkXf(row.xf);
                row.hasRecord = true;
                break;
            }
            case xlsid::ColInfo: {
                if (r.size < 10) invalid();
                // Because last is clamped, c never passes kXlsMaxColumn. A range with first past
                // last writes nothing.
                const int first = le::u16(d), last = std::min<int>(le::u16(d + 2), kXlsMaxColumn);
                XlsColumn col;
                col.hasRecord = true;
                col.width = le::u16(d + 4);
                col.xf = le::u16(d + 6);
                col.options = le::u16(d + 8);
                checkXf(col.xf);
                for (int c = first; c <= last; ++c) s.columns[size_t(c)] = col;
                break;
            }
            // A range that is reversed or runs past the last column is dropped without error.
            case xlsid::MergedCells: {
                XlsBodyReader b(r);
                const int count = b.u16();
                for (int i = 0; i < count; ++i) {
                    XlsRange m;
                    m.firstRow = b.u16();
                    m.lastRow = b.u16();
                    m.firstColumn = b.u16();
                    m.lastColumn = b.u16();
                    if (m.firstRow <= m.lastRow && m.firstColumn <= m.lastColumn && m.lastColumn <= kXlsMaxColumn) {
                        s.mergedCells.push_back(m);
                    }
                }
                break;
            }
            case xlsid::CondFmt: case xlsid::Cf: case xlsid::DVal: case xlsid::Dv:
                s.conditionalFormats.push_back(r.toRecord());
                break;
            case xlsid::HLink:
                s.hyperlinks.push_back(r.toRecord());
                break;
            // A tooltip must come directly after its HLink, so the two stay adjacent in
            // hyperlinks.
            case xlsid::HLinkTooltip:
                if (previous != xlsid::HLink) invalid();
                s.hyperlinks.push_back(r.toRecord());
                break;
            case xlsid::MsoDrawing: case xlsid::Obj: case xlsid::TxO:
                s.drawing.push_back(r.toRecord());
                break;
            case xlsid::Note:
                s.notes.push_back(r.toRecord());
                break;
            case xlsid::HorizontalPageBreaks: case xlsid::VerticalPageBreaks:
                s.pageBreaks.push_back(r.toRecord());
                break;
            case xlsid::CodeName:
                s.codeName.push_back(r.toRecord());
                break;
            // From here on, default records go to windowRecords.
            case xlsid::Window2:
                windowSeen = true;
                s.windowRecords.push_back(r.toRecord());
                break;
            default:
                if (droppedRecord(id)) break;
                if (id == xlsid::DefColWidth && r.size >= 2) {
                    hasDefColWidth = true;
                    defColWidth = le::u16(d);
                } else if (id == xlsid::StandardWidth && r.size >= 2) {
                    hasStandardWidth = true;
                    standardWidth = le::u16(d);
                } else if (id == xlsid::DefaultRowHeight && r.size >= 4) {
                    s.defaultRowHeight = le::u16(d + 2);
                }
                (windowSeen ? s.windowRecords : s.headerRecords).push_back(r.toRecord());
                break;
            }
            previous = id;
        }
        // DefColWidth defaults to 8 and is scaled by 293. If DefColWidth is exactly 8 and
        // StandardWidth exists, StandardWidth wins. For example, DefColWidth 10 with StandardWidth
        // 2500 gives 2930, while DefColWidth 8 with StandardWidth 2500 gives 2500.
        s.defaultColumnWidth = defColWidth * 293;
        if (hasDefColWidth && defColWidth == 8 && hasStandardWidth) s.defaultColumnWidth = standardWidth;
        if (!hasDefColWidth && hasStandardWidth) s.defaultColumnWidth = standardWidth;
        expandSharedFormulas(s, shared);
        return sheet;
    }

    // A cell of a shared formula refers to the formula's first cell with ptgExp; it gets its own copy.
    static void expandSharedFormulas(TWorkSheet& s, const std::vector<SharedFormula>& shared) {
        if (shared.empty()) return;
        QHash<quint32, size_t> byFirstCell;
        for (size_t i = 0; i < shared.size(); ++i) {
            byFirstCell.insert(quint32(shared[i].range.firstRow) << 8 | quint32(shared[i].range.firstColumn), i);
        }
        for (XlsRow& row : s.rows) {
            for (XlsCell& c : row.cells) {
                if (c.kind != XlsCellKind::Formula) continue;
                XlsFormulaData& f = s.formulas[c.index];
                const QByteArray& e = f.parts.expression;
                // Only a bare ptgExp qualifies: a length of 5, then the token, then the master's
                // row (u16) and column (low byte).
                if (e.size() < 7 || le::u16(e.constData()) != 5 || quint8(e[2]) != ptg::Exp) continue;
                const quint32 master = quint32(le::u16(e.constData() + 3)) << 8 | quint32(le::u16(e.constData() + 5) & 0xFF);
                const auto it = byFirstCell.constFind(master);
                // Cells whose master has no shared formula, or which lie outside its range, keep
                // their ptgExp expression.
                if (it == byFirstCell.constEnd() || !shared[*it].range.contains(row.row, c.column)) continue;
                f.parts.expression = expandSharedFormula(shared[*it].expression, row.row, c.column);
                // Bit 0x0008 is cleared because each expanded cell now carries its own expression.
                f.flags &= quint16(~0x0008);
            }
        }
    }

    TWorkbook& book_;
    TWorkbookGlobals& g_;
    XlsRecordReader reader_;
};

}  // namespace

// The locale is the only setting that survives a reload. The default palette is set before any
// Palette record can overwrite it. If run throws, the workbook keeps whatever was loaded before
// the error.
void TWorkbook::load(const QByteArray& stream) {
    const NumberFormatLocale locale = globals.locale;
    globals = TWorkbookGlobals{};
    globals.locale = locale;
    globals.palette = xlsDefaultPalette();
    sheets.clear();
    skippedRecords = 0;
    WorkbookLoader(*this, stream).run();
}

}  // namespace tabulon
