/*
 * Implements TXLSFile, which opens and edits Excel 97-2003 (BIFF8) workbooks through 1-based
 * sheet, row and column numbers. OpenFile or NewFile loads the file's bytes into a TWorkbook; the
 * compound-document reader and the file bytes are kept because the workbook stream is parsed in
 * place. Most methods work on the active sheet through sheet(), which requires an open file and a
 * worksheet, and edit records or fields of the workbook's globals and sheets. Methods that add
 * sheet references rebuild the SUPBOOK and EXTERNSHEET records, and sheet renames or inserts
 * resync the formula workbook's sheet names. SaveToDocument serialises the workbook and puts the
 * stream back into a compound document.
 */
#include "fileformats/xls_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QDate>
#include <QFile>
#include <QSaveFile>
#include <QSet>

#include "fileformats/byte_order.h"
#include "fileformats/compound_document_writer.h"
#include "fileformats/format_error.h"
#include "fileformats/grid_file_shared.h"
#include "fileformats/number_format_writer.h"
#include "fileformats/xls_formula_reader.h"
#include "fileformats/xls_formula_writer.h"
#include "fileformats/xls_template.h"

namespace tabulon {

namespace {

// Maps a stored colour index to a palette number: 8..63 become 1..56 (10 gives 3), and anything
// else, such as 64 for automatic, gives 0.
int paletteNumberOf(int biffIndex) {
    return biffIndex >= 8 && biffIndex <= 63 ? biffIndex - 7 : 0;
}

// The reverse of paletteNumberOf: palette number n becomes n + 7, capped at 64. Anything outside
// 1..kXlsPaletteSize gives the caller's automatic value, so 0 round-trips to automatic and back to
// 0.
int biffColour(int paletteNumber, int automatic) {
    return paletteNumber >= 1 && paletteNumber <= kXlsPaletteSize ? std::min(paletteNumber + 7, 64) : automatic;
}

// Reads a FONT record body in field order. A weight of 700 or more counts as bold, so a stored 600
// reads back as not bold. The reserved byte is skipped before the name.
TFlxFont parseFont(const QByteArray& body) {
    TFlxFont f;
    XlsBodyReader b(body.constData(), int(body.size()));
    f.Size20 = b.u16();
    const quint16 flags = b.u16();
    f.Italic = flags & 0x02;
    f.StrikeOut = flags & 0x08;
    f.ColorIndex = paletteNumberOf(b.u16());
    f.Bold = b.u16() >= 700;
    f.Script = b.u16();
    f.Underline = b.u8();
    f.Family = b.u8();
    f.CharSet = b.u8();
    b.u8();
    f.Name = b.unicodeString8();
    return f;
}

// Builds a FONT body that parseFont reads back: the size is clamped to 20..8191, the weight is 700
// or 400, and colour 0 is written as 0x7FFF.
QByteArray fontBody(const TFlxFont& f) {
    QByteArray b;
    le::append16(b, quint16(std::clamp(f.Size20, 20, 8191)));
    // Bit 0 repeats the weight for readers that still look there.
    le::append16(b, quint16((f.Bold ? 0x01 : 0) | (f.Italic ? 0x02 : 0) | (f.StrikeOut ? 0x08 : 0)));
    le::append16(b, quint16(biffColour(f.ColorIndex, 0x7FFF)));
    le::append16(b, f.Bold ? 700 : 400);
    le::append16(b, quint16(f.Script));
    b.append(char(f.Underline));
    b.append(char(f.Family));
    b.append(char(f.CharSet));
    b.append('\0');
    appendUnicodeString8(b, f.Name);
    return b;
}

// Shared by every accessor that needs an open file; checkOpen calls it when open_ is false.
[[noreturn]] void noOpenFile() {
    throw FormatError(QStringLiteral("There is no open file"));
}

}  // namespace

TXLSFile::TXLSFile(NumberFormatLocale locale) : locale_(std::move(locale)), book_(std::make_unique<TWorkbook>()) {}

TXLSFile::~TXLSFile() = default;

// --- file

void TXLSFile::OpenFile(const QString& fileName) {
    // Read once into whole pages and parsed in place: no copy of the file, nor of its workbook stream.
    std::unique_ptr<FileBytes> file;
    // A read failure of any kind is reported as the generic invalid-file message for this name.
    try {
        file = std::make_unique<FileBytes>(ReadWholeFile(fileName));
    } catch (const FormatError&) {
        throw FormatError(cfb::invalidFileMessage(fileName));
    }
    // OpenDocument runs CloseFile first, which resets fileBytes_. The new bytes are therefore
    // stored only after it returns. Storing them earlier would free the buffer the workbook was
    // parsed from.
    OpenDocument(file->bytes(), fileName);
    fileBytes_ = std::move(file);
}

namespace {

// The older record streams a workbook may begin with: the BOF record's id and, for BIFF5, its
// version. Empty when the bytes begin otherwise (BIFF8 among them).
QString olderBiffVersion(const QByteArray& stream) {
    // Six bytes are needed: the record id at 0 and the BOF version word at offset 4.
    if (stream.size() < 6) return QString();
    const quint16 id = le::u16(stream.constData());
    if (id == 0x0009) return QStringLiteral("BIFF2 (Excel 2.x)");
    if (id == 0x0209) return QStringLiteral("BIFF3 (Excel 3.0)");
    if (id == 0x0409) return QStringLiteral("BIFF4 (Excel 4.0)");
    // 0x0809 is also BIFF8's BOF id, so only a version word below 0x0600 marks it as BIFF5;
    // anything else falls through as empty.
    if (id == 0x0809 && le::u16(stream.constData() + 4) < 0x0600) return QStringLiteral("BIFF5 (Excel 5.0/95)");
    return QString();
}

// Always throws, naming the file and the detected version.
[[noreturn]] void olderVersion(const QString& fileName, const QString& version) {
    throw FormatError(QStringLiteral("The file \"%1\" is a %2 workbook. This version is not supported: only "
                                     "Excel 97-2003 workbooks (BIFF8) can be opened.")
                          .arg(fileName, version));
}

}  // namespace

void TXLSFile::OpenDocument(const QByteArray& document, const QString& fileName) {
    // Clears any previous workbook first. If loading below throws, the object is left closed with
    // an empty workbook.
    CloseFile();
    // The oldest versions are a bare record stream, not a compound document.
    if (!document.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        if (const QString version = olderBiffVersion(document); !version.isEmpty()) olderVersion(fileName, version);
    }
    auto reader = std::make_unique<CompoundDocumentReader>(document, fileName);
    QString stream = QStringLiteral("Workbook");
    // Prefers the "Workbook" stream and falls back to "Book". streamName_ records which one was
    // used so that saving can handle the difference.
    if (reader->rootStreamIndex(stream) < 0) stream = QStringLiteral("Book");
    if (reader->rootStreamIndex(stream) < 0) throw FormatError(xlsInvalidFileMessage());
    // The view points into the reader's data. The reader is therefore moved into document_ below
    // and kept for as long as the loaded workbook.
    const QByteArray bytes = reader->streamView(stream);  // only read while the reader lives
    if (const QString version = olderBiffVersion(bytes); !version.isEmpty()) olderVersion(fileName, version);
    // Loads into a local book so that book_ is replaced only after load succeeds.
    auto book = std::make_unique<TWorkbook>();
    book->globals.locale = locale_;
    book->load(bytes);
    book_ = std::move(book);
    document_ = std::move(reader);
    streamName_ = stream;
    active_ = 0;
    open_ = true;
    // The sheet the file opens on.
    const int selected = SelectedSheet();
    // The sheet stored as selected in WINDOW1 becomes active. An out-of-range value leaves sheet 1
    // active.
    if (selected >= 1 && selected <= SheetCount()) active_ = selected - 1;
}

void TXLSFile::NewFile(int sheetCount) {
    // A new file is the built-in template. With sheetCount 3, two copies of the template sheet are
    // inserted before sheet 2 and get the first free "SheetN" names.
    OpenDocument(xlsTemplateDocument(), QStringLiteral("template"));
    if (sheetCount > 1) InsertAndCopySheets(0, 2, sheetCount - 1);
    active_ = 0;
}

QByteArray TXLSFile::SaveToDocument() {
    checkOpen();
    const QByteArray stream = book_->save();
    // A workbook read from a "Workbook" stream is written back into its own compound document, so
    // the document's other streams are preserved.
    if (document_ && streamName_ == QLatin1String("Workbook")) {
        return CompoundDocumentWriter::replaceStream(*document_, streamName_, stream);
    }
    // A "Book" stream is replaced by a new document with a "Workbook" stream.
    const CompoundDocumentReader fresh(cfb::minimalCompoundDocument(QStringLiteral("Workbook")));
    return CompoundDocumentWriter::replaceStream(fresh, QStringLiteral("Workbook"), stream);
}

void TXLSFile::Save(const QString& fileName) {
    const QByteArray document = SaveToDocument();
    QSaveFile f(fileName);
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failed open,
    // a short write or a failed commit throws, and the old file stays as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(document) != document.size() || !f.commit()) {
        throw FormatError(messageText("Can't write to file \"%s\". Check it is not in use by another user", fileName));
    }
}

void TXLSFile::CloseFile() {
    // book_ is replaced with an empty workbook, not reset, so book_ is never null.
    book_ = std::make_unique<TWorkbook>();
    document_.reset();
    fileBytes_.reset();
    open_ = false;
    active_ = 0;
}

void TXLSFile::checkOpen() const {
    if (!open_) noOpenFile();
}

int TXLSFile::SheetCount() const {
    checkOpen();
    return int(book_->sheets.size());
}

int TXLSFile::ActiveSheet() const {
    checkOpen();
    return active_ + 1;
}

// Validates a 1-based sheet number against the current sheet count and returns the sheet of any
// kind. Many callers use it only for this check and ignore the result.
TSheet& TXLSFile::anySheet(int sheetNumber) const {
    checkOpen();
    const int count = int(book_->sheets.size());
    if (sheetNumber < 1 || sheetNumber > count) {
        throw FormatError(QString::asprintf("Sheet number \"%d\" invalid. Must be between %d and %d", sheetNumber, 1, count));
    }
    return *book_->sheets[size_t(sheetNumber - 1)];
}

void TXLSFile::SetActiveSheet(int sheetNumber) {
    anySheet(sheetNumber);
    active_ = sheetNumber - 1;
}

bool TXLSFile::ActiveSheetIsWorksheet() const {
    return anySheet(active_ + 1).kind() == TSheet::Kind::Worksheet;
}

void TXLSFile::InsertSheetSection(int insertBefore, TWorkbookGlobals::BoundSheet bound, std::unique_ptr<TSheet> section) {
    checkOpen();
    const int total = int(book_->sheets.size());
    if (insertBefore < 1 || insertBefore > total + 1) {
        throw FormatError(QString::asprintf("Sheet number \"%d\" invalid. Must be between %d and %d", insertBefore, 1,
                                            total + 1));
    }
    // globals.sheets and sheets are parallel vectors, so both get the insert at the same index.
    book_->globals.sheets.insert(book_->globals.sheets.begin() + (insertBefore - 1), std::move(bound));
    book_->sheets.insert(book_->sheets.begin() + (insertBefore - 1), std::move(section));
    // Keeps the same sheet active. For example, with active_ 2 (sheet 3), inserting before sheet 2
    // makes active_ 3.
    if (active_ >= insertBefore - 1) ++active_;
    refreshSheetNames();
}

// Returns the EXTERNSHEET index for the sheet range. The records are rebuilt only when this call
// added a new entry to the table.
int TXLSFile::LocalExternSheet(int firstSheet, int lastSheet) {
    checkOpen();
    XlsFormulaWorkbook& fw = book_->globals.formulaWorkbook;
    const qsizetype before = fw.externSheets.size();
    const int number = fw.localExternSheet(firstSheet, lastSheet);
    if (fw.externSheets.size() != before) writeReferences();
    return number;
}

// The active sheet must be a worksheet. Any other kind makes every cell, size and view method
// throw the invalid-file message.
TWorkSheet& TXLSFile::sheet() {
    TSheet& s = anySheet(active_ + 1);
    if (s.kind() != TSheet::Kind::Worksheet) throw FormatError(xlsInvalidFileMessage());
    return static_cast<TWorkSheet&>(s);
}

const TWorkSheet& TXLSFile::sheet() const {
    // Reuses the non-const lookup; the const_cast only avoids writing the same checks twice.
    return const_cast<TXLSFile*>(this)->sheet();
}

QString TXLSFile::ActiveSheetName() const {
    anySheet(active_ + 1);
    return book_->globals.sheets[size_t(active_)].name;
}

QString TXLSFile::validSheetName(const QString& name) const {
    // Truncates to 31 characters and replaces characters that sheet names cannot hold: "a/b:c"
    // becomes "a_b.c".
    QString valid = name.left(31);
    for (QChar& c : valid) {
        if (c == u'/' || c == u'\\' || c == u'?' || c == u'[' || c == u']' || c == u'*') c = u'_';
        else if (c == u':') c = u'.';
    }
    return valid;
}

void TXLSFile::SetActiveSheetName(const QString& name) {
    anySheet(active_ + 1);
    const QString valid = validSheetName(name);
    auto& sheets = book_->globals.sheets;
    for (size_t i = 0; i < sheets.size(); ++i) {
        // The comparison ignores case and skips the active sheet itself. Renaming "data" to "Data"
        // is allowed, but taking another sheet's name in any case is refused.
        if (int(i) != active_ && sheets[i].name.compare(valid, Qt::CaseInsensitive) == 0) {
            throw FormatError(messageText("Sheet name already exists: %s", valid));
        }
    }
    sheets[size_t(active_)].name = valid;
    refreshSheetNames();
}

// Copies the sheet names into the formula workbook, which resolves sheet references by name. It
// must run after every rename or insert.
void TXLSFile::refreshSheetNames() {
    QStringList names;
    for (const auto& s : book_->globals.sheets) names.append(s.name);
    book_->globals.formulaWorkbook.sheetNames = names;
}

void TXLSFile::SetSheetNames(const QStringList& names) {
    checkOpen();
    auto& sheets = book_->globals.sheets;
    // Exactly one name per sheet is required.
    if (size_t(names.size()) != sheets.size()) throw FormatError(xlsInvalidFileMessage());
    // Names are told apart as sheet names are, without regard to case: one set, not every pair.
    QSet<QString> used;
    used.reserve(names.size());
    QStringList valid;
    valid.reserve(names.size());
    for (const QString& name : names) {
        valid.append(validSheetName(name));
        const QString folded = valid.back().toCaseFolded();
        // Every duplicate is found before any sheet is renamed, so a rejected list leaves all the
        // old names in place.
        if (used.contains(folded)) throw FormatError(messageText("Sheet name already exists: %s", valid.back()));
        used.insert(folded);
    }
    for (size_t i = 0; i < sheets.size(); ++i) sheets[i].name = valid[qsizetype(i)];
    refreshSheetNames();
}

namespace {

// "Sheet" and the next number from `number` on whose name is not in `used` (case-folded names),
// taken into `used`. Numbers are never tried twice, so naming n sheets costs n steps.
QString nextFreeSheetName(QSet<QString>& used, int& number) {
    for (;;) {
        // The number is incremented before it is used. Starting from 0 with "sheet2" already
        // taken, the first call returns "Sheet1" and the next skips Sheet2 and returns "Sheet3".
        const QString candidate = QStringLiteral("Sheet") + QString::number(++number);
        const QString folded = candidate.toCaseFolded();
        if (used.contains(folded)) continue;
        used.insert(folded);
        return candidate;
    }
}

}  // namespace

namespace {

// Returns the first WINDOW1 record long enough to hold the selected-tab field at offset 10, or
// null.
XlsRecord* window1(TWorkbookGlobals& g) {
    for (auto& e : g.records) {
        if (e.place == TWorkbookGlobals::Place::Record && e.record.id == xlsid::Window1 && e.record.body.size() >= 18) {
            return &e.record;
        }
    }
    return nullptr;
}

}  // namespace

void TXLSFile::SelectSheet(int sheetNumber) {
    anySheet(sheetNumber);
    active_ = sheetNumber - 1;
    // Stores the zero-based sheet index in WINDOW1 at offset 10, which SelectedSheet reads back
    // with 1 added.
    if (XlsRecord* w = window1(book_->globals)) le::put16(w->body.data() + 10, quint16(sheetNumber - 1));
    // Only the selected sheet's tab shows selected.
    for (size_t i = 0; i < book_->sheets.size(); ++i) {
        // Only worksheets are changed: a sheet of another kind has no TWorkSheet window records.
        if (book_->sheets[i]->kind() != TSheet::Kind::Worksheet) continue;
        auto& ws = static_cast<TWorkSheet&>(*book_->sheets[i]);
        if (XlsRecord* w2 = findRecord(ws.windowRecords, xlsid::Window2); w2 && w2->body.size() >= 2) {
            quint16 flags = le::u16(w2->body.constData());
            // The chosen sheet gets bits 0x0600 set and every other worksheet has them cleared.
            flags = int(i) == sheetNumber - 1 ? (flags | 0x0600) : (flags & ~0x0600);
            le::put16(w2->body.data(), flags);
        }
    }
}

int TXLSFile::SelectedSheet() const {
    checkOpen();
    // Without a usable WINDOW1 the first sheet counts as selected.
    if (XlsRecord* w = window1(book_->globals)) return le::u16(w->body.constData() + 10) + 1;
    return 1;
}

int TXLSFile::SheetVisibility(int sheetNumber) const {
    anySheet(sheetNumber);
    return book_->globals.sheets[size_t(sheetNumber - 1)].visibility;
}

void TXLSFile::SetSheetVisibility(int sheetNumber, int visibility) {
    anySheet(sheetNumber);
    // Out-of-range values are clamped to 0..2; 5 is stored as 2.
    book_->globals.sheets[size_t(sheetNumber - 1)].visibility = quint8(std::clamp(visibility, 0, 2));
}

void TXLSFile::InsertAndCopySheets(int copyFrom, int insertBefore, int count) {
    checkOpen();
    std::unique_ptr<TSheet> source;
    quint8 type = 0;
    if (copyFrom == 0) {
        // The template sheet is parsed once, on first use, and kept for the life of the program.
        // Its copies are given type 0.
        static const TWorkbook templateBook = [] {
            TWorkbook t;
            t.load(xlsTemplateWorkbookStream());
            return t;
        }();
        source = templateBook.sheets.front()->clone();
    } else {
        source = anySheet(copyFrom).clone();
        // Copies of a workbook sheet keep its sheet type from the bound-sheet entry.
        type = book_->globals.sheets[size_t(copyFrom - 1)].type;
        // The copy's strings count as references of their own.
        if (source->kind() == TSheet::Kind::Worksheet) {
            // Each string cell of the source adds one shared-string reference. These references
            // count for the first copy, because the source itself is never inserted, only clones
            // of it.
            for (const XlsRow& r : static_cast<TWorkSheet&>(*source).rows) {
                for (const XlsCell& c : r.cells) {
                    if (c.kind == XlsCellKind::String) book_->globals.sst.addReference(int(c.index));
                }
            }
        }
    }
    const int total = int(book_->sheets.size());
    if (insertBefore < 1 || insertBefore > total + 1) {
        throw FormatError(QString::asprintf("Sheet number \"%d\" invalid. Must be between %d and %d", insertBefore, 1,
                                            total + 1));
    }
    // Negative counts and sheet totals above 0xFFFF are refused.
    if (count < 0 || total + count > 0xFFFF) throw FormatError(xlsTooManyEntriesMessage(qint64(total) + count, 0xFFFF));
    QSet<QString> used;
    used.reserve(qsizetype(total) + count);
    // Collects the existing names, case-folded, so that the new "SheetN" names avoid them.
    for (const auto& s : book_->globals.sheets) used.insert(s.name.toCaseFolded());
    int number = 0;
    std::vector<TWorkbookGlobals::BoundSheet> bounds(static_cast<size_t>(count));
    std::vector<std::unique_ptr<TSheet>> copies(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        bounds[size_t(i)].name = nextFreeSheetName(used, number);
        bounds[size_t(i)].type = type;
        copies[size_t(i)] = source->clone();
        // Copies after the first add their own string references, so that releasing any one copy's
        // strings leaves the others' counts intact.
        if (auto& s = *copies[size_t(i)]; s.kind() == TSheet::Kind::Worksheet && i > 0) {
            for (const XlsRow& r : static_cast<TWorkSheet&>(s).rows) {
                for (const XlsCell& c : r.cells) {
                    if (c.kind == XlsCellKind::String) book_->globals.sst.addReference(int(c.index));
                }
            }
        }
    }
    // All at once: one move of the sheets after them, not one for each.
    const qsizetype at = insertBefore - 1;
    book_->globals.sheets.insert(book_->globals.sheets.begin() + at, std::make_move_iterator(bounds.begin()),
                                 std::make_move_iterator(bounds.end()));
    book_->sheets.insert(book_->sheets.begin() + at, std::make_move_iterator(copies.begin()),
                         std::make_move_iterator(copies.end()));
    refreshSheetNames();
}

// --- cells

void TXLSFile::checkRow(int row) const {
    // Rows are 1-based, so kXlsMaxRow is the highest zero-based row.
    if (row < 1 || row > kXlsMaxRow + 1) throw FormatError(messageText("Invalid Row (%d)", row));
}

void TXLSFile::checkColumn(int column) const {
    if (column < 1 || column > kXlsMaxColumn + 1) throw FormatError(messageText("Invalid Column (%d)", column));
}

// Returns an empty value when the cell does not exist. Shared strings are resolved through the SST
// index stored in the cell.
TXlsCellValue TXLSFile::GetCellValue(int row, int column) const {
    checkRow(row);
    checkColumn(column);
    const TWorkSheet& s = sheet();
    const XlsCell* c = s.findCell(row - 1, column - 1);
    TXlsCellValue v;
    if (!c) return v;
    switch (c->kind) {
    case XlsCellKind::Blank: break;
    case XlsCellKind::Number: v = TXlsCellValue::Number(c->number); break;
    case XlsCellKind::String: v = TXlsCellValue::Text(book_->globals.sst.at(int(c->index))); break;
    case XlsCellKind::Boolean: v = TXlsCellValue::Boolean(c->small != 0); break;
    case XlsCellKind::Error: v = TXlsCellValue::Error(c->small); break;
    case XlsCellKind::Formula: {
        const XlsFormulaData& f = s.formulas[c->index];
        v.kind = TXlsCellValue::Kind::Formula;
        const QByteArray& r = f.result;
        // A formula result whose last two bytes are 0xFF holds a type byte instead of a number: 0
        // is text, 1 boolean, 2 error, and anything else empty. Otherwise the number is taken from
        // the cell.
        if (r.size() == 8 && quint8(r[6]) == 0xFF && quint8(r[7]) == 0xFF) {
            switch (quint8(r[0])) {
            case 0: v.cached = TXlsCellValue::Kind::Text; v.text = f.cachedText; break;
            case 1: v.cached = TXlsCellValue::Kind::Boolean; v.boolean = r[2] != 0; break;
            case 2: v.cached = TXlsCellValue::Kind::Error; v.error = quint8(r[2]); break;
            default: v.cached = TXlsCellValue::Kind::Empty; break;
            }
        } else {
            v.cached = TXlsCellValue::Kind::Number;
            v.number = c->number;
        }
        // Keeps text only when the cached result is text.
        v.text = v.cached == TXlsCellValue::Kind::Text ? v.text : QString();
        break;
    }
    }
    return v;
}

// The format a cell falls back to: a formatted row's XF wins over a column's, and the default XF
// applies otherwise.
int TXLSFile::defaultXf(int row0, int column0) const {
    const TWorkSheet& s = sheet();
    if (const XlsRow* r = s.findRow(row0); r && r->formatted()) return r->xf;
    const XlsColumn& col = s.columns[size_t(column0)];
    if (col.hasRecord) return col.xf;
    return kXlsDefaultXf;
}

// Drops the cell's reference to its shared string so the SST count stays right when the cell is
// overwritten or removed.
void TXLSFile::releaseCell(XlsCell& cell) {
    if (cell.kind == XlsCellKind::String) book_->globals.sst.release(int(cell.index));
}

void TXLSFile::SetCellValue(int row, int column, const TXlsCellValue& value, int xf) {
    checkRow(row);
    checkColumn(column);
    TWorkSheet& s = sheet();
    const int r0 = row - 1, c0 = column - 1;
    XlsCell* existing = s.findCell(r0, c0);
    // A negative xf means the existing cell's XF is kept, or the row or column default is used for
    // a new cell.
    if (xf < 0) xf = existing ? existing->xf : defaultXf(r0, c0);
    if (xf >= int(book_->globals.xfs.size())) {
        throw FormatError(indexOutOfRangeMessage(xf, "XF", 0, qint64(book_->globals.xfs.size()) - 1));
    }
    // Empty text is treated the same as no value.
    const bool empty = value.kind == TXlsCellValue::Kind::Empty ||
                       (value.kind == TXlsCellValue::Kind::Text && value.text.isEmpty());
    // The old string reference is released before anything is written. Writing the same text again
    // adds a new reference through sst.add.
    if (existing) releaseCell(*existing);
    // An empty value with the default format needs no record, so the cell is deleted. An empty
    // value with any other XF stays as a blank cell that holds the format.
    if (empty && xf == defaultXf(r0, c0)) {
        s.removeCell(r0, c0);
        return;
    }
    XlsCell& c = s.cellForWrite(r0, c0);
    c = XlsCell{};
    c.column = quint16(c0);
    c.xf = quint16(xf);
    if (empty) return;
    switch (value.kind) {
    case TXlsCellValue::Kind::Number: c.kind = XlsCellKind::Number; c.number = value.number; break;
    case TXlsCellValue::Kind::Date:
        c.kind = XlsCellKind::Number;
        // Date serials are stored in the workbook's date system: in 1904 mode 45000 is stored as
        // 43538. Switching the mode later does not re-shift cells already written.
        c.number = book_->globals.dates1904 ? value.number - 1462 : value.number;
        break;
    case TXlsCellValue::Kind::Text:
        c.kind = XlsCellKind::String;
        c.index = quint32(book_->globals.sst.add(value.text));
        break;
    case TXlsCellValue::Kind::Boolean: c.kind = XlsCellKind::Boolean; c.small = value.boolean ? 1 : 0; break;
    case TXlsCellValue::Kind::Error: c.kind = XlsCellKind::Error; c.small = value.error; break;
    case TXlsCellValue::Kind::Formula:
        c.kind = XlsCellKind::Number;
        c.number = value.number;
        break;
    case TXlsCellValue::Kind::Empty: break;
    }
}

void TXLSFile::SetCellString(int row, int column, const QString& text, const TFlxFormat& format,
                             const QString& dateFormat, const QString& timeFormat) {
    // The conversion gets the current year along with the locale and the date and time formats. A
    // number format it chooses replaces the one in format.
    const CellTextConversion converted =
        ConvertCellText(text, timeFormat, dateFormat, locale_, QDate::currentDate().year());
    TFlxFormat f = format;
    if (converted.numberFormat) f.Format = *converted.numberFormat;
    // Every call goes through AddFormat to get an XF index for the combined format.
    const int xf = AddFormat(f);
    switch (converted.kind) {
    case CellTextConversion::Kind::Number: SetCellValue(row, column, TXlsCellValue::Number(converted.number), xf); break;
    case CellTextConversion::Kind::DateTime: SetCellValue(row, column, TXlsCellValue::Date(converted.number), xf); break;
    case CellTextConversion::Kind::Boolean: SetCellValue(row, column, TXlsCellValue::Boolean(converted.boolean), xf); break;
    case CellTextConversion::Kind::Text: SetCellValue(row, column, TXlsCellValue::Text(converted.text), xf); break;
    }
}

QString TXLSFile::GetCellFormula(int row, int column) const {
    checkRow(row);
    checkColumn(column);
    const TWorkSheet& s = sheet();
    return XlsFormulaReader(book_->globals.formulaWorkbook, &s).GetFormula(row - 1, column - 1).text;
}

void TXLSFile::SetCellFormula(int row, int column, const QString& formula, int xf) {
    checkRow(row);
    checkColumn(column);
    XlsFormulaWorkbook& fw = book_->globals.formulaWorkbook;
    const qsizetype externBefore = fw.externSheets.size();
    // Parsing may add EXTERNSHEET entries for sheet references. The size is recorded before
    // parsing so that the records are rebuilt only when the table grew.
    TParseString parser(formula, XlsRefMode::Value, fw);
    parser.Parse();
    SetCellExpression(row, column, parser.expression(), xf);
    if (fw.externSheets.size() != externBefore) writeReferences();
}

void TXLSFile::SetCellExpression(int row, int column, const QByteArray& expression, int xf) {
    checkRow(row);
    checkColumn(column);
    TWorkSheet& s = sheet();
    const int r0 = row - 1, c0 = column - 1;
    XlsCell* existing = s.findCell(r0, c0);
    // Uses the same XF fallback as SetCellValue. The old cell's string reference is released
    // because it is being replaced by a formula.
    if (xf < 0) xf = existing ? existing->xf : defaultXf(r0, c0);
    if (existing) releaseCell(*existing);
    XlsFormulaData f;
    f.parts.expression = expression;
    // An all-zero result has no 0xFFFF marker, so GetCellValue reports a cached number, the zeroed
    // cell number, until a result is set.
    f.result = QByteArray(8, '\0');
    f.flags = 0x0002;  // calculated when the file opens
    XlsCell& c = s.cellForWrite(r0, c0);
    c = XlsCell{};
    c.column = quint16(c0);
    c.xf = quint16(xf);
    c.kind = XlsCellKind::Formula;
    // The cell points at its formula by index into the sheet's formulas vector, and the new
    // formula is appended at the end.
    c.index = quint32(s.formulas.size());
    s.formulas.push_back(std::move(f));
}

void TXLSFile::SetCellFormulaResult(int row, int column, const TXlsCellValue& value) {
    checkRow(row);
    checkColumn(column);
    TWorkSheet& s = sheet();
    XlsCell* cell = s.findCell(row - 1, column - 1);
    // Does nothing when the cell is missing or is not a formula.
    if (!cell || cell->kind != XlsCellKind::Formula) return;
    XlsFormulaData& f = s.formulas[cell->index];
    // A result that is not a number: a type byte, the value in byte 2, and 0xFFFF in the last two.
    QByteArray result(8, '\0');
    f.cachedText.clear();
    f.hasCachedText = false;
    switch (value.kind) {
    case TXlsCellValue::Kind::Number: case TXlsCellValue::Kind::Date:
        // Numbers and dates take all 8 bytes as the double and are copied to the cell as well,
        // because GetCellValue reads number results from the cell. A true boolean gives 01 00 01
        // 00 00 00 FF FF.
        std::memcpy(result.data(), &value.number, 8);
        cell->number = value.number;
        break;
    case TXlsCellValue::Kind::Text:
        // Empty text is stored as type 3, the same as an empty result, so that no text is written
        // for it.
        result[0] = value.text.isEmpty() ? 3 : 0;  // an empty text has no STRING record
        f.cachedText = value.text;
        f.hasCachedText = !value.text.isEmpty();
        break;
    case TXlsCellValue::Kind::Boolean:
        result[0] = 1;
        result[2] = value.boolean ? 1 : 0;
        break;
    case TXlsCellValue::Kind::Error:
        result[0] = 2;
        result[2] = char(value.error);
        break;
    default:
        result[0] = 3;
        break;
    }
    if (value.kind != TXlsCellValue::Kind::Number && value.kind != TXlsCellValue::Kind::Date) {
        result[6] = result[7] = char(0xFF);
    }
    f.result = result;
}

// References to other sheets: one SUPBOOK for this workbook and the EXTERNSHEET table.
void TXLSFile::writeReferences() {
    // Rebuilds both reference records from scratch each time from the formula workbook's
    // EXTERNSHEET table.
    XlsFormulaWorkbook& fw = book_->globals.formulaWorkbook;
    auto& refs = book_->globals.references;
    refs.clear();
    QByteArray sup;
    // The SUPBOOK body is the sheet count followed by 0x0401.
    le::append16(sup, quint16(book_->globals.sheets.size()));
    le::append16(sup, 0x0401);
    refs.emplace_back(xlsid::SupBook, sup);
    QByteArray ext;
    // The body is a count, then 6 bytes per entry: SUPBOOK index 0 and the first and last sheet.
    // Two entries make 14 bytes.
    le::append16(ext, quint16(fw.externSheets.size()));
    for (const XlsExternSheet& x : fw.externSheets) {
        le::append16(ext, 0);
        le::append16(ext, quint16(x.firstSheet));
        le::append16(ext, quint16(x.lastSheet));
    }
    refs.emplace_back(xlsid::ExternSheet, ext);
    // Entry 0 is added to the formula workbook's SUPBOOK list when it is empty, so that entries
    // pointing at SUPBOOK 0 resolve.
    if (fw.supBooks.isEmpty()) fw.supBooks.append(XlsSupBook{true, {}, {}, {}});
}

int TXLSFile::GetCellXF(int row, int column) const {
    checkRow(row);
    checkColumn(column);
    const XlsCell* c = sheet().findCell(row - 1, column - 1);
    // -1 means there is no cell record.
    return c ? c->xf : -1;
}

void TXLSFile::SetCellXF(int row, int column, int xf) {
    checkRow(row);
    checkColumn(column);
    if (xf < 0 || xf >= int(book_->globals.xfs.size())) {
        throw FormatError(indexOutOfRangeMessage(xf, "XF", 0, qint64(book_->globals.xfs.size()) - 1));
    }
    // Creates the cell if needed. An existing value is kept and only its XF changes.
    XlsCell& c = sheet().cellForWrite(row - 1, column - 1);
    c.column = quint16(column - 1);
    c.xf = quint16(xf);
}

int TXLSFile::MaxRow() const { return sheet().maxRow(); }
int TXLSFile::MaxCol() const { return sheet().maxColumn(); }

XlsRange TXLSFile::CellMergedBounds(int row, int column) const {
    checkRow(row);
    checkColumn(column);
    for (const XlsRange& m : sheet().mergedCells) {
        // The first merged range containing the cell wins; its bounds are returned 1-based.
        if (m.contains(row - 1, column - 1)) {
            return {m.firstRow + 1, m.lastRow + 1, m.firstColumn + 1, m.lastColumn + 1};
        }
    }
    return {row, row, column, column};
}

void TXLSFile::MergeCells(int firstRow, int firstColumn, int lastRow, int lastColumn) {
    checkOpen();
    // XlsRange holds first row, last row, first column, last column, all zero-based.
    XlsRange area{firstRow - 1, lastRow - 1, firstColumn - 1, lastColumn - 1};
    if (area.firstRow < 0 || area.firstColumn < 0 || area.lastRow < area.firstRow || area.lastColumn < area.firstColumn ||
        area.lastRow > kXlsMaxRow || area.lastColumn > kXlsMaxColumn ||
        (area.firstRow == area.lastRow && area.firstColumn == area.lastColumn)) {
        // Invalid and single-cell areas are ignored without an error.
        return;
    }
    auto& merged = sheet().mergedCells;
    // Areas it overlaps are absorbed into one rectangle, until nothing more overlaps.
    bool grew = true;
    // Repeats because a grown area can reach ranges skipped earlier. With A1:B2 and C3:D4 merged,
    // merging B2:C3 absorbs both and leaves one range, A1:D4.
    while (grew) {
        grew = false;
        for (auto it = merged.begin(); it != merged.end();) {
            if (it->intersects(area)) {
                area = {std::min(area.firstRow, it->firstRow), std::max(area.lastRow, it->lastRow),
                        std::min(area.firstColumn, it->firstColumn), std::max(area.lastColumn, it->lastColumn)};
                it = merged.erase(it);
                grew = true;
            } else {
                ++it;
            }
        }
    }
    merged.push_back(area);
}

const std::vector<XlsRange>& TXLSFile::MergedCells() const { return sheet().mergedCells; }

// --- formats

TFlxFormat TXLSFile::GetFormat(int xf) const {
    checkOpen();
    const TWorkbookGlobals& g = book_->globals;
    // The XF record body is read at fixed offsets: font index 0, format index 2, protection 4,
    // alignment 6, rotation 7, indent 8, borders 10 and 14, fill 18.
    if (xf < 0 || xf >= int(g.xfs.size())) throw FormatError(indexOutOfRangeMessage(xf, "XF", 0, qint64(g.xfs.size()) - 1));
    const char* p = g.xfs[size_t(xf)].constData();
    TFlxFormat f;
    if (const QByteArray* font = g.font(le::u16(p))) f.Font = parseFont(*font);
    f.Format = g.formatString(le::u16(p + 2));
    const quint16 protection = le::u16(p + 4);
    f.Locked = protection & 0x01;
    f.Hidden = protection & 0x02;
    const quint8 align = quint8(p[6]);
    f.HAlignment = align & 0x07;
    f.WrapText = align & 0x08;
    f.VAlignment = (align >> 4) & 0x07;
    f.Rotation = quint8(p[7]);
    f.Indent = quint8(p[8]) & 0x0F;
    f.ShrinkToFit = quint8(p[8]) & 0x10;
    const quint32 borders = le::u32(p + 10);
    const quint32 more = le::u32(p + 14);
    f.Left = {int(borders & 0x0F), paletteNumberOf(int((borders >> 16) & 0x7F))};
    f.Right = {int((borders >> 4) & 0x0F), paletteNumberOf(int((borders >> 23) & 0x7F))};
    f.Top = {int((borders >> 8) & 0x0F), paletteNumberOf(int(more & 0x7F))};
    f.Bottom = {int((borders >> 12) & 0x0F), paletteNumberOf(int((more >> 7) & 0x7F))};
    f.DiagonalKind = int((borders >> 30) & 0x03);
    f.Diagonal = {int((more >> 21) & 0x0F), paletteNumberOf(int((more >> 14) & 0x7F))};
    // The stored pattern is zero-based and the format's is one-based, so a stored 0 reads as
    // pattern 1.
    f.FillPattern.Pattern = int((more >> 26) & 0x3F) + 1;
    const quint16 fill = le::u16(p + 18);
    f.FillPattern.FgColorIndex = paletteNumberOf(fill & 0x7F);
    f.FillPattern.BgColorIndex = paletteNumberOf((fill >> 7) & 0x7F);
    return f;
}

int TXLSFile::AddFont(const TFlxFont& font) {
    checkOpen();
    return book_->globals.addFontBody(fontBody(font));
}

// Adds or finds the font and the number format first, then builds the matching XF body. GetFormat
// reads the same layout back.
int TXLSFile::AddFormat(const TFlxFormat& f) {
    checkOpen();
    TWorkbookGlobals& g = book_->globals;
    const int font = AddFont(f.Font);
    const int format = g.addFormat(f.Format);
    QByteArray b;
    le::append16(b, quint16(font));
    le::append16(b, quint16(format));
    le::append16(b, quint16((f.Locked ? 0x01 : 0) | (f.Hidden ? 0x02 : 0)));  // parent 0, not a style
    b.append(char((f.HAlignment & 0x07) | (f.WrapText ? 0x08 : 0) | ((f.VAlignment & 0x07) << 4)));
    b.append(char(std::clamp(f.Rotation, 0, 255)));
    b.append(char((f.Indent & 0x0F) | (f.ShrinkToFit ? 0x10 : 0)));
    // The byte after the indent is set to 0xFC for every XF written here.
    b.append(char(0xFC));  // every attribute its own
    const quint32 borders = quint32(f.Left.Style & 0x0F) | quint32(f.Right.Style & 0x0F) << 4 |
                            quint32(f.Top.Style & 0x0F) << 8 | quint32(f.Bottom.Style & 0x0F) << 12 |
                            quint32(biffColour(f.Left.ColorIndex, 64)) << 16 |
                            quint32(biffColour(f.Right.ColorIndex, 64)) << 23 | quint32(f.DiagonalKind & 0x03) << 30;
    const quint32 more = quint32(biffColour(f.Top.ColorIndex, 64)) | quint32(biffColour(f.Bottom.ColorIndex, 64)) << 7 |
                         quint32(biffColour(f.Diagonal.ColorIndex, 64)) << 14 | quint32(f.Diagonal.Style & 0x0F) << 21 |
                         quint32(std::clamp(f.FillPattern.Pattern - 1, 0, 18)) << 26;
    le::append32(b, borders);
    le::append32(b, more);
    // An automatic colour is written as 64 for borders and the foreground and as 65 for the
    // background. Both read back as 0 through paletteNumberOf.
    le::append16(b, quint16(biffColour(f.FillPattern.FgColorIndex, 64) | biffColour(f.FillPattern.BgColorIndex, 65) << 7));
    return g.addXfBody(b);
}

int TXLSFile::FormatCount() const {
    checkOpen();
    return int(book_->globals.xfs.size());
}

quint32 TXLSFile::GetColorPalette(int index) const {
    checkOpen();
    if (index < 1 || index > kXlsPaletteSize) {
        throw FormatError(indexOutOfRangeMessage(index, "Palette index", 1, kXlsPaletteSize));
    }
    return book_->globals.palette[size_t(index - 1)];
}

void TXLSFile::SetColorPalette(int index, quint32 colour) {
    checkOpen();
    if (index < 1 || index > kXlsPaletteSize) {
        throw FormatError(indexOutOfRangeMessage(index, "Palette index", 1, kXlsPaletteSize));
    }
    TWorkbookGlobals& g = book_->globals;
    // Only 24 bits are kept.
    g.palette[size_t(index - 1)] = colour & 0xFFFFFF;
    if (!g.hasPalette) {
        g.hasPalette = true;
        // PALETTE follows the STYLE records.
        auto at = g.records.end();
        for (auto it = g.records.begin(); it != g.records.end(); ++it) {
            if (it->place == TWorkbookGlobals::Place::Xfs || (it->place == TWorkbookGlobals::Place::Record && it->record.id == xlsid::Style)) {
                at = it + 1;
            }
        }
        g.records.insert(at, {TWorkbookGlobals::Place::Record, XlsRecord(xlsid::Palette, QByteArray())});
    }
}

int TXLSFile::NearestColorIndex(quint32 colour) const {
    checkOpen();
    const auto& palette = book_->globals.palette;
    int best = 1;
    qint64 bestDistance = -1;
    // Only palette entries 1 to 55 are searched. The distance is the squared difference of the
    // low, middle and high bytes: 0x0000FF against 0x0000FE gives 1.
    for (int i = 1; i <= 55; ++i) {
        const quint32 p = palette[size_t(i - 1)];
        const qint64 dr = qint64(p & 0xFF) - qint64(colour & 0xFF);
        const qint64 dg = qint64((p >> 8) & 0xFF) - qint64((colour >> 8) & 0xFF);
        const qint64 db = qint64((p >> 16) & 0xFF) - qint64((colour >> 16) & 0xFF);
        const qint64 d = dr * dr + dg * dg + db * db;
        // A tie keeps the earlier entry, and an exact match ends the search.
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
            if (d == 0) break;
        }
    }
    return best;
}

int TXLSFile::GetRowXF(int row) const {
    checkRow(row);
    const XlsRow* r = sheet().findRow(row - 1);
    // -1 means neither a formatted row nor a column record exists.
    return r && r->formatted() ? r->xf : -1;
}

int TXLSFile::GetColXF(int column) const {
    checkColumn(column);
    const XlsColumn& c = sheet().columns[size_t(column - 1)];
    return c.hasRecord ? c.xf : -1;
}

// --- sizes

int TXLSFile::GetColWidth(int column) const {
    checkColumn(column);
    const TWorkSheet& s = sheet();
    const XlsColumn& c = s.columns[size_t(column - 1)];
    return c.hasRecord ? c.width : s.defaultColumnWidth;
}

void TXLSFile::SetColWidth(int column, int width) {
    checkColumn(column);
    TWorkSheet& s = sheet();
    XlsColumn& c = s.columns[size_t(column - 1)];
    // The first record for a column takes the default XF.
    if (!c.hasRecord) c.xf = kXlsDefaultXf;
    c.hasRecord = true;
    c.width = quint16(std::clamp(width, 0, 0xFFFF));
}

int TXLSFile::GetRowHeight(int row) const {
    checkRow(row);
    const TWorkSheet& s = sheet();
    const XlsRow* r = s.findRow(row - 1);
    return r && r->hasRecord ? r->height : s.defaultRowHeight;
}

void TXLSFile::SetRowHeight(int row, int height) {
    checkRow(row);
    XlsRow& r = sheet().rowForWrite(row - 1);
    // The height is clamped to 0..8192, and flag 0x40 is set with it.
    r.height = quint16(std::clamp(height, 0, 8192));
    r.flags |= 0x40;
    r.hasRecord = true;
}

bool TXLSFile::GetRowHidden(int row) const {
    checkRow(row);
    const XlsRow* r = sheet().findRow(row - 1);
    return r && r->hidden();
}

void TXLSFile::SetRowHidden(int row, bool hidden) {
    checkRow(row);
    XlsRow& r = sheet().rowForWrite(row - 1);
    // The flag is set or cleared. The row record is created if needed so that the flag is written.
    r.flags = hidden ? (r.flags | 0x20) : (r.flags & ~0x20u);
    r.hasRecord = true;
}

bool TXLSFile::GetColHidden(int column) const {
    checkColumn(column);
    return sheet().columns[size_t(column - 1)].options & 0x01;
}

void TXLSFile::SetColHidden(int column, bool hidden) {
    checkColumn(column);
    TWorkSheet& s = sheet();
    XlsColumn& c = s.columns[size_t(column - 1)];
    // A column getting its first record takes the sheet's default width and the default XF, so
    // hiding it does not change its size.
    if (!c.hasRecord) {
        c.width = quint16(s.defaultColumnWidth);
        c.xf = kXlsDefaultXf;
    }
    c.hasRecord = true;
    c.options = hidden ? (c.options | 0x01) : (c.options & ~0x01);
}

int TXLSFile::DefaultRowHeight() const { return sheet().defaultRowHeight; }
int TXLSFile::DefaultColWidth() const { return sheet().defaultColumnWidth; }

void TXLSFile::SetDefaultRowHeight(int height) {
    TWorkSheet& s = sheet();
    s.defaultRowHeight = std::clamp(height, 0, 8192);
    QByteArray body;
    le::append16(body, 0);
    le::append16(body, quint16(s.defaultRowHeight));
    // The record is created if missing and its body is replaced in either case: a zero flags word,
    // then the height.
    headerRecord(xlsid::DefaultRowHeight, body).body = body;
}

void TXLSFile::SetDefaultColWidth(int width) {
    TWorkSheet& s = sheet();
    s.defaultColumnWidth = std::clamp(width, 0, 0xFFFF);
    // Eight characters with the exact width beside them, which readers take when it is there.
    headerRecord(xlsid::DefColWidth, {}).body = QByteArray::fromHex("0800");
    QByteArray standard;
    le::append16(standard, quint16(s.defaultColumnWidth));
    auto& records = s.headerRecords;
    if (XlsRecord* existing = findRecord(records, xlsid::StandardWidth)) {
        existing->body = standard;
        return;
    }
    // DEFCOLWIDTH always exists here because headerRecord created it above, so at + 1 is valid and
    // STANDARDWIDTH goes right after it.
    auto at = std::find_if(records.begin(), records.end(), [](const XlsRecord& r) { return r.id == xlsid::DefColWidth; });
    records.insert(at + 1, XlsRecord(xlsid::StandardWidth, standard));
}

int TXLSFile::GetRowOutlineLevel(int row) const {
    checkRow(row);
    const XlsRow* r = sheet().findRow(row - 1);
    return r ? r->outlineLevel() : 0;
}

void TXLSFile::SetRowOutlineLevel(int row, int level) {
    checkRow(row);
    XlsRow& r = sheet().rowForWrite(row - 1);
    // Row outline levels occupy the low three bits of the row flags and are clamped to 0..7.
    r.flags = (r.flags & ~7u) | quint32(std::clamp(level, 0, 7));
    r.hasRecord = true;
}

int TXLSFile::GetColOutlineLevel(int column) const {
    checkColumn(column);
    // Column outline levels occupy bits 8-10 of the options.
    return (sheet().columns[size_t(column - 1)].options >> 8) & 7;
}

void TXLSFile::SetColOutlineLevel(int column, int level) {
    checkColumn(column);
    TWorkSheet& s = sheet();
    XlsColumn& c = s.columns[size_t(column - 1)];
    if (!c.hasRecord) {
        c.width = quint16(s.defaultColumnWidth);
        c.xf = kXlsDefaultXf;
    }
    c.hasRecord = true;
    c.options = quint16((c.options & ~0x0700) | (std::clamp(level, 0, 7) << 8));
}

// --- objects

std::vector<TXlsComment> TXLSFile::ParseComments() const {
    const TWorkSheet& s = sheet();
    // Note texts by the id of the object they belong to: an OBJ of kind note, then the TXO of its text.
    QHash<int, QString> texts;
    int lastObject = -1;
    for (const XlsRecord& r : s.drawing) {
        // Each TXO is paired with the most recent note OBJ, whose object id sits at offset 6. A
        // TXO with no note OBJ before it is skipped.
        if (r.id == xlsid::Obj && r.body.size() >= 8 && le::u16(r.body.constData()) == 0x15) {
            lastObject = le::u16(r.body.constData() + 6);
        } else if (r.id == xlsid::TxO && lastObject >= 0 && r.body.size() >= 14 && !r.continueAt.empty()) {
            // The text length is at offset 10, and the characters start at the record's first
            // continue point.
            const int length = le::u16(r.body.constData() + 10);
            XlsBodyReader b(r);
            try {
                b.skip(r.continueAt.front());
                texts.insert(lastObject, b.unicodeString(length));
            } catch (const FormatError&) {
                // A damaged text leaves its comment empty rather than losing the sheet.
            }
        }
    }
    std::vector<TXlsComment> comments;
    for (const XlsRecord& n : s.notes) {
        if (n.body.size() < 8) continue;
        const char* p = n.body.constData();
        // NOTE bodies hold the row, the column and, at offset 6, the object id, all zero-based. A
        // note whose text was not found gets an empty string.
        comments.push_back({le::u16(p) + 1, le::u16(p + 2) + 1, texts.value(le::u16(p + 6))});
    }
    return comments;
}

void TXLSFile::SetCellComment(int row, int column, const TImageProperties& box, const QString& text) {
    checkRow(row);
    checkColumn(column);
    addCommentShape(book_->globals, sheet(), row - 1, column - 1, box, text);
}

int TXLSFile::ImageCount() const {
    // Builds the full picture list on each call.
    return int(sheetPictures(book_->globals, sheet()).size());
}

TXlsPicture TXLSFile::GetPicture(int index) const {
    const std::vector<TXlsPicture> pictures = sheetPictures(book_->globals, sheet());
    // Picture indices are zero-based, unlike sheet numbers.
    if (index < 0 || size_t(index) >= pictures.size()) {
        throw FormatError(indexOutOfRangeMessage(index, "Image", 0, qint64(pictures.size()) - 1));
    }
    return pictures[size_t(index)];
}

void TXLSFile::AddImage(const QByteArray& data, TXlsImgType type, const TImageProperties& anchor) {
    // Only the corner cells are range-checked; the offsets are passed on as given.
    checkRow(anchor.Row1);
    checkColumn(anchor.Col1);
    checkRow(anchor.Row2);
    checkColumn(anchor.Col2);
    addPictureShape(book_->globals, sheet(), data, type, anchor);
}

namespace {

void appendGuid(QByteArray& out, const char* hex) {
    out += QByteArray::fromHex(hex);
}

// HyperlinkString: a 32-bit character count with the terminating zero, then UTF-16.
void appendHyperlinkString(QByteArray& out, const QString& text) {
    // "ab" is written as the count 3, then 61 00 62 00 00 00.
    le::append32(out, quint32(text.size() + 1));
    for (QChar c : text) le::append16(out, c.unicode());
    le::append16(out, 0);
}

}  // namespace

void TXLSFile::AddHyperLink(int firstRow, int firstColumn, int lastRow, int lastColumn, const THyperLink& link) {
    checkRow(firstRow);
    checkRow(lastRow);
    checkColumn(firstColumn);
    checkColumn(lastColumn);
    QByteArray ref;
    // The reference is zero-based in the order first row, last row, first column, last column. It
    // is reused in the tooltip record.
    for (int v : {firstRow - 1, lastRow - 1, firstColumn - 1, lastColumn - 1}) le::append16(ref, quint16(v));
    QByteArray body = ref;
    appendGuid(body, "D0C9EA79F9BACE118C8200AA004BA90B");  // the standard hyperlink
    le::append32(body, 2);
    // A link to this workbook, or a link with empty Text, gets no moniker. It points only through
    // its text mark.
    const bool moniker = link.LinkType != THyperLink::Kind::CurrentWorkbook && !link.Text.isEmpty();
    const bool unc = link.LinkType == THyperLink::Kind::Unc;
    quint32 flags = 0;
    // Each optional part sets its own flag bits: a moniker 0x01|0x02, a description 0x14, a text
    // mark 0x08, a target frame 0x80, and a UNC moniker adds 0x100.
    if (moniker) flags |= 0x01 | 0x02;
    if (!link.Description.isEmpty()) flags |= 0x14;
    // A link into this workbook always carries a location. With an empty TextMark its Text is used
    // instead, so Text "Sheet2!A1" is written as the mark.
    if (!link.TextMark.isEmpty() || link.LinkType == THyperLink::Kind::CurrentWorkbook) flags |= 0x08;
    if (!link.TargetFrame.isEmpty()) flags |= 0x80;
    if (unc && moniker) flags |= 0x100;
    le::append32(body, flags);
    if (!link.Description.isEmpty()) appendHyperlinkString(body, link.Description);
    if (!link.TargetFrame.isEmpty()) appendHyperlinkString(body, link.TargetFrame);
    if (moniker) {
        if (unc) {
            appendHyperlinkString(body, link.Text);
        } else {
            // A URL moniker; a local file goes as its file: address.
            QString target = link.Text;
            if (link.LinkType == THyperLink::Kind::LocalFile && !target.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
                target = QStringLiteral("file:///") + QString(target).replace(u'\\', u'/');
            }
            appendGuid(body, "E0C9EA79F9BACE118C8200AA004BA90B");
            // The byte length includes the terminating zero: "ab" gives 6.
            le::append32(body, quint32(2 * (target.size() + 1)));
            for (QChar c : target) le::append16(body, c.unicode());
            le::append16(body, 0);
        }
    }
    if (flags & 0x08) appendHyperlinkString(body, link.TextMark.isEmpty() ? link.Text : link.TextMark);
    auto& links = sheet().hyperlinks;
    links.emplace_back(xlsid::HLink, body);
    if (!link.Hint.isEmpty()) {
        QByteArray tip;
        // The tooltip body starts with its own record id, then the same cell reference, then the
        // hint as zero-terminated UTF-16.
        le::append16(tip, xlsid::HLinkTooltip);
        tip += ref;
        for (QChar c : link.Hint) le::append16(tip, c.unicode());
        le::append16(tip, 0);
        links.emplace_back(xlsid::HLinkTooltip, tip);
    }
}

void TXLSFile::AddRange(const QString& name, const QString& formula, bool localToSheet) {
    checkOpen();
    XlsFormulaWorkbook& fw = book_->globals.formulaWorkbook;
    const qsizetype externBefore = fw.externSheets.size();
    const QString sheetName = ActiveSheetName();
    // Every reference of a defined name names its sheet.
    QByteArray tokens;
    // Areas separated by ", " are parsed one at a time. Each is parsed in reference mode with the
    // active sheet's name, so every reference names its sheet.
    const QStringList parts = (formula.startsWith(u'=') ? formula.mid(1) : formula).split(QStringLiteral(", "));
    for (const QString& part : parts) {
        TParseString parser(QStringLiteral("=") + part, XlsRefMode::Reference, fw, sheetName, true);
        parser.Parse();
        tokens += parser.tokens();
    }
    // Several areas are joined by one Union token per extra area, and the result is prefixed with
    // MemFunc and the token length. Three areas add two Union tokens.
    if (parts.size() > 1) {
        for (qsizetype i = 1; i < parts.size(); ++i) tokens.append(char(ptg::Union));
        QByteArray memFunc(1, char(ptg::MemFunc));
        le::append16(memFunc, quint16(tokens.size()));
        tokens = memFunc + tokens;
    }
    if (tokens.size() > 0xFFFF) throw FormatError(xlsTooManyEntriesMessage(tokens.size(), 0xFFFF));
    // A one-character name whose code is below 0x20 is flagged as built in.
    const bool builtIn = name.size() == 1 && name[0].unicode() < 0x20;
    QByteArray body;
    le::append16(body, builtIn ? 0x0020 : 0);
    body.append('\0');
    body.append(char(quint8(std::min<qsizetype>(name.size(), 255))));
    le::append16(body, quint16(tokens.size()));
    le::append16(body, 0);
    // A local name stores the 1-based active sheet number; 0 makes the name global.
    le::append16(body, quint16(localToSheet ? active_ + 1 : 0));
    body.append(QByteArray(4, '\0'));
    const QString n = name.left(255);
    // The name is written one byte per character when fitsCompressed allows it and as UTF-16
    // otherwise. The option byte before it says which.
    const bool compressed = fitsCompressed(n.constData(), n.size());
    body.append(char(compressed ? 0 : 1));
    for (QChar c : n) {
        if (compressed) body.append(char(c.unicode()));
        else le::append16(body, c.unicode());
    }
    body += tokens;
    book_->globals.names.emplace_back(xlsid::Name, body);
    fw.names.append(n);
    if (fw.externSheets.size() != externBefore) writeReferences();
}

bool TXLSFile::OutlineSummaryRowsBelowDetail() const {
    const XlsRecord* ws = findRecord(sheet().headerRecords, xlsid::WsBool);
    // Without a usable WSBOOL record, summary rows count as below the detail.
    return !ws || ws->body.size() < 2 || (le::u16(ws->body.constData()) & 0x0040);
}

void TXLSFile::SetOutlineSummaryRowsBelowDetail(bool below) {
    // A missing or short WSBOOL record starts from the same default body before bit 0x0040 is
    // changed.
    XlsRecord& ws = headerRecord(xlsid::WsBool, QByteArray::fromHex("C104"));
    if (ws.body.size() < 2) ws.body = QByteArray::fromHex("C104");
    const quint16 flags = le::u16(ws.body.constData());
    le::put16(ws.body.data(), below ? (flags | 0x0040) : (flags & ~0x0040));
}

bool TXLSFile::OutlineSummaryColsRightOfDetail() const {
    const XlsRecord* ws = findRecord(sheet().headerRecords, xlsid::WsBool);
    // Bit 0x0080 of the same WSBOOL flags defaults to true in the same way as the row setting.
    return !ws || ws->body.size() < 2 || (le::u16(ws->body.constData()) & 0x0080);
}

void TXLSFile::SetOutlineSummaryColsRightOfDetail(bool right) {
    XlsRecord& ws = headerRecord(xlsid::WsBool, QByteArray::fromHex("C104"));
    if (ws.body.size() < 2) ws.body = QByteArray::fromHex("C104");
    const quint16 flags = le::u16(ws.body.constData());
    le::put16(ws.body.data(), right ? (flags | 0x0080) : (flags & ~0x0080));
}

// --- sheet view and print

XlsRecord* TXLSFile::windowRecord(quint16 id) const {
    // The const_cast reuses the non-const sheet() lookup. The record returned can be modified.
    return findRecord(const_cast<TXLSFile*>(this)->sheet().windowRecords, id);
}

// Returns the sheet's header record with this id. If there is none, it appends one with the given
// body, so the body argument is used only on creation.
XlsRecord& TXLSFile::headerRecord(quint16 id, const QByteArray& body) {
    auto& records = sheet().headerRecords;
    if (XlsRecord* r = findRecord(records, id)) return *r;
    records.emplace_back(id, body);
    return records.back();
}

void TXLSFile::FreezePanes(int row, int column) {
    TWorkSheet& s = sheet();
    XlsRecord* w2 = windowRecord(xlsid::Window2);
    // Does nothing when the sheet has no usable WINDOW2.
    if (!w2 || w2->body.size() < 2) return;
    auto& records = s.windowRecords;
    // The arguments name the first unfrozen cell, 1-based: FreezePanes(3, 2) freezes two rows and
    // one column, and (1, 1) unfreezes.
    const bool frozen = row > 1 || column > 1;
    quint16 flags = le::u16(w2->body.constData());
    flags = frozen ? (flags | 0x0108) : (flags & ~0x0108);
    le::put16(w2->body.data(), flags);
    auto pane = std::find_if(records.begin(), records.end(), [](const XlsRecord& r) { return r.id == xlsid::Pane; });
    if (!frozen) {
        if (pane != records.end()) records.erase(pane);
        return;
    }
    const int rows = std::max(row - 1, 0), columns = std::max(column - 1, 0);
    int top = rows, left = columns;
    if (pane != records.end() && pane->body.size() >= 8) {
        // An existing pane's first visible row and column are kept when they lie below or right of
        // the split.
        top = std::max<int>(le::u16(pane->body.constData() + 4), rows);
        left = std::max<int>(le::u16(pane->body.constData() + 6), columns);
    }
    QByteArray body;
    le::append16(body, quint16(columns));
    le::append16(body, quint16(rows));
    le::append16(body, quint16(top));
    le::append16(body, quint16(left));
    // The last byte is 0 when both rows and columns are frozen, 2 for rows only and 1 for columns
    // only.
    body.append(char(rows > 0 && columns > 0 ? 0 : rows > 0 ? 2 : 1));
    body.append('\0');
    if (pane != records.end()) {
        *pane = XlsRecord(xlsid::Pane, body);
    } else {
        // WINDOW2 exists because w2 was found, so at + 1 is valid. The new PANE goes after a SCL
        // that directly follows WINDOW2.
        auto at = std::find_if(records.begin(), records.end(), [](const XlsRecord& r) { return r.id == xlsid::Window2; });
        if (at != records.end() && at + 1 != records.end() && (at + 1)->id == xlsid::Scl) ++at;
        records.insert(at + 1, XlsRecord(xlsid::Pane, body));
    }
}

void TXLSFile::GetFrozenPanes(int& row, int& column) const {
    row = column = 1;
    const XlsRecord* w2 = windowRecord(xlsid::Window2);
    const XlsRecord* pane = windowRecord(xlsid::Pane);
    // Reports no freeze unless WINDOW2 has bit 0x08 set and a PANE record exists. A pane with 1
    // column and 2 rows reads back as row 3, column 2.
    if (!w2 || w2->body.size() < 2 || !(le::u16(w2->body.constData()) & 0x08) || !pane || pane->body.size() < 4) return;
    column = le::u16(pane->body.constData()) + 1;
    row = le::u16(pane->body.constData() + 2) + 1;
}

int TXLSFile::SheetZoom() const {
    const XlsRecord* scl = windowRecord(xlsid::Scl);
    if (!scl || scl->body.size() < 4) return 100;
    const int numerator = le::u16(scl->body.constData()), denominator = le::u16(scl->body.constData() + 2);
    // The zoom is stored as a fraction: 3/2 gives 150. A zero denominator counts as 100.
    return denominator == 0 ? 100 : numerator * 100 / denominator;
}

void TXLSFile::SetSheetZoom(int percent) {
    TWorkSheet& s = sheet();
    QByteArray body;
    // The zoom is written as the clamped percent over 100, so 500 is stored as 400/100.
    le::append16(body, quint16(std::clamp(percent, 10, 400)));
    le::append16(body, 100);
    if (XlsRecord* scl = windowRecord(xlsid::Scl)) {
        scl->body = body;
        return;
    }
    auto& records = s.windowRecords;
    auto at = std::find_if(records.begin(), records.end(), [](const XlsRecord& r) { return r.id == xlsid::Window2; });
    // A new SCL goes right after WINDOW2, or at the end if there is no WINDOW2.
    records.insert(at == records.end() ? at : at + 1, XlsRecord(xlsid::Scl, body));
}

bool TXLSFile::ShowGridLines() const {
    const XlsRecord* w2 = windowRecord(xlsid::Window2);
    // Grid lines count as shown when there is no usable WINDOW2.
    return !w2 || w2->body.size() < 2 || (le::u16(w2->body.constData()) & 0x02);
}

void TXLSFile::SetShowGridLines(bool show) {
    XlsRecord* w2 = windowRecord(xlsid::Window2);
    if (!w2 || w2->body.size() < 2) return;
    const quint16 flags = le::u16(w2->body.constData());
    le::put16(w2->body.data(), show ? (flags | 0x02) : (flags & ~0x02));
}

namespace {
// A zeroed SETUP body with the print scale 100 at offset 2 and the options 0x0004 at offset 10.
// The getters below return these same values when no record exists.
QByteArray defaultSetup() {
    QByteArray b(34, '\0');
    le::put16(b.data() + 2, 100);
    le::put16(b.data() + 10, 0x0004);
    return b;
}
}  // namespace

int TXLSFile::PrintOptions() const {
    const XlsRecord* setup = findRecord(sheet().headerRecords, xlsid::Setup);
    return setup && setup->body.size() >= 12 ? le::u16(setup->body.constData() + 10) : 0x0004;
}

void TXLSFile::SetPrintOptions(int flags) {
    XlsRecord& setup = headerRecord(xlsid::Setup, defaultSetup());
    // A short existing body is replaced whole before the field is written.
    if (setup.body.size() < 34) setup.body = defaultSetup();
    le::put16(setup.body.data() + 10, quint16(flags));
}

int TXLSFile::PrintScale() const {
    const XlsRecord* setup = findRecord(sheet().headerRecords, xlsid::Setup);
    return setup && setup->body.size() >= 4 ? le::u16(setup->body.constData() + 2) : 100;
}

void TXLSFile::SetPrintScale(int percent) {
    XlsRecord& setup = headerRecord(xlsid::Setup, defaultSetup());
    if (setup.body.size() < 34) setup.body = defaultSetup();
    le::put16(setup.body.data() + 2, quint16(std::clamp(percent, 10, 400)));
}

namespace {
QString headerText(const XlsRecord* r) {
    // Bodies shorter than 3 bytes and unreadable text both give an empty string.
    if (!r || r->body.size() < 3) return {};
    try {
        XlsBodyReader b(*r);
        return b.unicodeString16();
    } catch (const FormatError&) {
        return {};
    }
}
QByteArray headerBody(const QString& text) {
    QByteArray b;
    // Empty text gives an empty body; other text is cut to 255 characters.
    if (!text.isEmpty()) appendUnicodeString16(b, text.left(255));
    return b;
}
}  // namespace

QString TXLSFile::PageHeader() const { return headerText(findRecord(sheet().headerRecords, xlsid::Header)); }
void TXLSFile::SetPageHeader(const QString& text) { headerRecord(xlsid::Header, {}).body = headerBody(text); }
QString TXLSFile::PageFooter() const { return headerText(findRecord(sheet().headerRecords, xlsid::Footer)); }
void TXLSFile::SetPageFooter(const QString& text) { headerRecord(xlsid::Footer, {}).body = headerBody(text); }

bool TXLSFile::Dates1904() const {
    checkOpen();
    return book_->globals.dates1904;
}

void TXLSFile::SetDates1904(bool on) {
    checkOpen();
    TWorkbookGlobals& g = book_->globals;
    // The flag lives in dates1904. A DATEMODE record with a zero body is added only when none
    // exists, and an existing one is left as it is.
    g.dates1904 = on;
    for (const auto& e : g.records) {
        if (e.place == TWorkbookGlobals::Place::Record && e.record.id == xlsid::DateMode1904) return;
    }
    g.records.push_back({TWorkbookGlobals::Place::Record, XlsRecord(xlsid::DateMode1904, QByteArray(2, '\0'))});
}

}  // namespace tabulon
