// Chart, macro and dialog sheets carried through a Workbook as the records of their file.
#include "fileformats/xls_kept_sheets.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "fileformats/byte_order.h"
#include "fileformats/xls_file.h"
#include "fileformats/xls_formula_shared.h"
#include "fileformats/xls_records.h"
#include "fileformats/xls_workbook.h"
#include "formula/advspreadgrid.h"

namespace tabulon {

namespace {

// A ROW record holds its XF in 12 bits: this number, which no kept format has, stands for an XF
// the file did not have.
constexpr int kNoKeptFormat = 0x0FFF;
// Error codes written over tokens: kErrorRef where an expression cannot be read, kErrorName where
// a name was not carried over.
constexpr quint8 kErrorRef = 0x17, kErrorName = 0x1D;

// Splits a record stream into records, each converted into an owning XlsRecord.
std::vector<XlsRecord> recordsOf(const QByteArray& bytes) {
    std::vector<XlsRecord> out;
    XlsRecordReader reader(bytes);
    XlsRecordView view;
    while (reader.next(view)) out.push_back(view.toRecord());
    return out;
}

// Where a record holds a parsed expression: the offset of its length and of its tokens.
bool expressionAt(const XlsRecord& r, int& lengthAt, int& tokensAt) {
    // Example: a Formula record holds its length at 20 and its tokens from 22; false when the body
    // ends before the tokens would start.
    switch (r.id) {
    case xlsid::Formula: lengthAt = 20; break;
    case xlsid::ShrFmla: lengthAt = 8; break;
    case xlsid::Array: lengthAt = 12; break;
    case xlsid::ChartAi: lengthAt = 6; break;
    default: return false;
    }
    tokensAt = lengthAt + 2;
    return r.body.size() >= tokensAt;
}

// The tokens of a NAME body: their offset and length; false for a body too short to hold them.
bool nameTokens(const QByteArray& body, int& tokensAt, int& length) {
    // The character count is at byte 3, the token length at 4, and the text starts at 15 with one
    // or two bytes per character by bit 0 of byte 14. Example: a 5-character one-byte name with 10
    // token bytes needs a body of at least 30.
    if (body.size() < 15) return false;
    const int chars = quint8(body[3]);
    length = le::u16(body.constData() + 4);
    tokensAt = 15 + chars * ((quint8(body[14]) & 1) ? 2 : 1);
    return tokensAt + length <= body.size();
}

QString nameText(const QByteArray& body) {
    const int chars = quint8(body[3]);
    QString text;
    const bool wide = quint8(body[14]) & 1;
    // Reads only as many characters as the body holds, so a cut-short body gives a shorter name.
    for (int i = 0; i < chars && 15 + (i + 1) * (wide ? 2 : 1) <= body.size(); ++i) {
        text += wide ? QChar(le::u16(body.constData() + 15 + 2 * i)) : QChar(QLatin1Char(body[15 + i]));
    }
    return text;
}

// Calls f(position, folded id) for each token; false when a token is not known or cut short.
template <typename F>
bool walkTokens(QByteArrayView tokens, F&& f) {
    for (qsizetype pos = 0; pos < tokens.size();) {
        // A negative size ends the walk; tokens already visited have been passed to f. Ids are
        // folded so each class variant reaches one case.
        const int size = xlsTokenSize(tokens, pos);
        if (size < 0) return false;
        f(pos, foldTokenClass(quint8(tokens[pos])));
        pos += size;
    }
    return true;
}

// The token at t of size bytes as an error value: the error, then parentheses round it, so that
// the expression keeps its length and its shape.
void becomeError(char* t, int size, quint8 code) {
    // Example: a 5-byte Name token becomes Err, code, Paren, Paren, Paren.
    if (size < 2) return;
    t[0] = char(ptg::Err);
    t[1] = char(code);
    for (int i = 2; i < size; ++i) t[i] = char(ptg::Paren);
}

// Calls map on each XF number of a record and puts what it gives in its place.
template <typename F>
void mapXfFields(XlsRecord& r, F&& map) {
    char* d = r.body.data();
    const int size = int(r.body.size());
    const auto at = [&](int offset) {
        // Fields that would run past the body are left alone.
        if (offset + 2 <= size) le::put16(d + offset, quint16(map(le::u16(d + offset))));
    };
    switch (r.id) {
    case xlsid::Blank: case xlsid::Number: case xlsid::Label: case xlsid::BoolErr: case xlsid::Formula:
    case xlsid::Rk: case xlsid::RString: case xlsid::LabelSst:
        at(4);
        break;
    case xlsid::MulRk:
        // MulRk entries are 6 bytes, an XF and a 4-byte value; MulBlank entries are 2 bytes; the
        // last 2 bytes of either body are not entries.
        for (int p = 4; p + 6 <= size - 2; p += 6) at(p);
        break;
    case xlsid::MulBlank:
        for (int p = 4; p + 2 <= size - 2; p += 2) at(p);
        break;
    case xlsid::ColInfo:
        at(6);
        break;
    case xlsid::Row:
        // The XF counts only when bit 0x80 of byte 12 is set; its 12 bits at 16..27 of the dword
        // at 12 are replaced and the other bits kept.
        if (size >= 16 && (quint8(d[12]) & 0x80)) {
            const quint32 flags = le::u32(d + 12);
            const quint32 xf = quint32(map(int((flags >> 16) & 0x0FFF))) & 0x0FFF;
            le::put32(d + 12, (flags & 0xF000FFFFu) | (xf << 16));
        }
        break;
    default:
        break;
    }
}

// The names a name or a kept record uses, by their number in the file (1-based).
void namesUsed(QByteArrayView tokens, const XlsFormulaWorkbook& fw, std::set<int>& out) {
    // Name tokens hold the number at +1. NameX tokens hold an extern sheet at +1 and the name at
    // +3, and count only when that extern sheet belongs to this workbook's own supbook.
    walkTokens(tokens, [&](qsizetype pos, quint8 id) {
        if (id == ptg::Name) out.insert(le::u16(tokens.data() + pos + 1));
        if (id == ptg::NameX) {
            const int ref = le::u16(tokens.data() + pos + 1);
            if (ref < fw.externSheets.size()) {
                const int book = fw.externSheets[ref].supBook;
                if (book >= 0 && book < fw.supBooks.size() && fw.supBooks[book].isSelf) {
                    out.insert(le::u16(tokens.data() + pos + 3));
                }
            }
        }
    });
}

bool refersToSheets(QByteArrayView tokens, const XlsFormulaWorkbook& fw, const std::set<int>& sheets) {
    bool found = false;
    walkTokens(tokens, [&](qsizetype pos, quint8 id) {
        if (id != ptg::Ref3d && id != ptg::Area3d) return;
        const int ref = le::u16(tokens.data() + pos + 1);
        if (ref >= fw.externSheets.size()) return;
        const XlsExternSheet& x = fw.externSheets[ref];
        // lower_bound finds the smallest kept sheet at or after firstSheet; it is a hit if no
        // later than lastSheet. Example: kept {2, 5} and a reference to sheets 3..4 finds 5, a
        // miss.
        const auto it = sheets.lower_bound(x.firstSheet);
        if (it != sheets.end() && *it <= x.lastSheet) found = true;
    });
    return found;
}

}  // namespace

KeptFileParts ReadKeptParts(const TWorkbook& book, const std::vector<int>& sheetIndexes,
                            std::unordered_map<QString, QByteArray> expressions) {
    const TWorkbookGlobals& g = book.globals;
    const XlsFormulaWorkbook& fw = g.formulaWorkbook;
    KeptFileParts parts;
    // Nothing asked for gives empty parts.
    if (sheetIndexes.empty() && expressions.empty()) return parts;

    // References mirror externSheets one for one, so an extern sheet number from the file indexes
    // them directly. Entries of other books, or with sheets out of range, stay empty; firstSheet
    // -2 means the whole workbook.
    for (const XlsExternSheet& x : fw.externSheets) {
        KeptSheetReference ref;
        if (x.supBook >= 0 && x.supBook < fw.supBooks.size() && fw.supBooks[x.supBook].isSelf) {
            if (x.firstSheet == -2) ref.WholeWorkbook = true;
            else if (x.firstSheet >= 0 && x.firstSheet <= x.lastSheet && x.lastSheet < fw.sheetNames.size()) {
                ref.First = fw.sheetNames[x.firstSheet];
                ref.Last = fw.sheetNames[x.lastSheet];
            }
        }
        parts.References.push_back(ref);
    }

    std::unordered_map<int, int> formatOf;  // the file's XF → its kept number
    // Gives each XF its kept number in the order first met and reuses it on later calls. Unknown
    // XFs, and any met after kNoKeptFormat formats, map to kNoKeptFormat. The font and number
    // format are looked up from bytes 0 and 2 of the XF so they can be rebuilt in another file.
    const auto keptFormat = [&](int xf) {
        if (xf < 0 || size_t(xf) >= g.xfs.size()) return kNoKeptFormat;
        const auto it = formatOf.find(xf);
        if (it != formatOf.end()) return it->second;
        if (parts.Formats.size() >= size_t(kNoKeptFormat)) return kNoKeptFormat;
        KeptFileParts::Format f;
        f.Xf = g.xfs[size_t(xf)];
        if (const QByteArray* font = g.font(le::u16(f.Xf.constData()))) f.Font = *font;
        f.NumberFormat = g.formatString(le::u16(f.Xf.constData() + 2));
        parts.Formats.push_back(f);
        return formatOf[xf] = int(parts.Formats.size()) - 1;
    };

    std::set<int> used;  // names, by their number in the file
    std::set<int> keptSheets(sheetIndexes.begin(), sheetIndexes.end());
    for (const auto& [text, expression] : expressions) {
        if (expression.size() < 2) continue;
        // The stored length is clamped to the bytes present.
        const int length = std::min<int>(le::u16(expression.constData()), int(expression.size()) - 2);
        namesUsed(QByteArrayView(expression.constData() + 2, length), fw, used);
    }
    parts.Expressions = std::move(expressions);
    for (const int index : sheetIndexes) {
        const auto& section = static_cast<const TFlxChart&>(*book.sheets[size_t(index)]);
        KeptSheet kept;
        kept.Name = g.sheets[size_t(index)].name;
        kept.Type = g.sheets[size_t(index)].type;
        kept.Visibility = g.sheets[size_t(index)].visibility;
        XlsRecordWriter out(kept.Records);
        // Each record is a copy, so the workbook's section stays unchanged.
        for (XlsRecord r : section.records) {
            // Positions in the stream and string numbers mean nothing in another file.
            if (r.id == xlsid::Index || r.id == xlsid::DbCell) continue;
            // The string moves into the record itself, after the row, column and XF of the first 6
            // bytes; an index beyond the table gives an empty text.
            if (r.id == xlsid::LabelSst && r.body.size() >= 10) {
                const quint32 string = le::u32(r.body.constData() + 6);
                QByteArray label = r.body.left(6);
                appendUnicodeString16(label, string < quint32(g.sst.count()) ? g.sst.at(int(string)) : QString());
                r = XlsRecord(xlsid::Label, label);
            }
            mapXfFields(r, keptFormat);
            int lengthAt = 0, tokensAt = 0;
            if (expressionAt(r, lengthAt, tokensAt)) {
                const int length = std::min<int>(le::u16(r.body.constData() + lengthAt), int(r.body.size()) - tokensAt);
                namesUsed(QByteArrayView(r.body.constData() + tokensAt, length), fw, used);
            }
            out.write(r);
        }
        parts.Sheets.push_back(std::move(kept));
    }

    // Names local to a kept sheet or pointing into one, and every name a carried name uses.
    for (size_t i = 0; i < g.names.size(); ++i) {
        const QByteArray& body = g.names[i].body;
        int tokensAt = 0, length = 0;
        if (!nameTokens(body, tokensAt, length)) continue;
        // The local field at byte 8 is 1-based; 0 means a global name.
        const int local = le::u16(body.constData() + 8);
        if ((local > 0 && keptSheets.count(local - 1)) ||
            refersToSheets(QByteArrayView(body.constData() + tokensAt, length), fw, keptSheets)) {
            used.insert(int(i) + 1);
        }
    }
    // Adds the names used by the names found in the last round until a round finds none new; each
    // name enters next at most once, so the loop ends.
    for (std::set<int> next = used; !next.empty();) {
        std::set<int> more;
        for (const int number : next) {
            int tokensAt = 0, length = 0;
            if (number < 1 || size_t(number) > g.names.size()) continue;
            const QByteArray& body = g.names[size_t(number - 1)].body;
            if (!nameTokens(body, tokensAt, length)) continue;
            std::set<int> inner;
            namesUsed(QByteArrayView(body.constData() + tokensAt, length), fw, inner);
            for (const int n : inner) {
                if (used.insert(n).second) more.insert(n);
            }
        }
        next = std::move(more);
    }
    // std::set gives the names in ascending file order. A local name appends its own sheet
    // reference after the extern-sheet entries and NameLocalTo holds its index; a global name
    // holds -1. A local sheet number past the sheet list drops the name.
    for (const int number : used) {
        if (number < 1 || size_t(number) > g.names.size()) continue;
        const QByteArray& body = g.names[size_t(number - 1)].body;
        int tokensAt = 0, length = 0;
        if (!nameTokens(body, tokensAt, length)) continue;
        const int local = le::u16(body.constData() + 8);
        int localTo = -1;
        if (local > 0) {
            if (local > fw.sheetNames.size()) continue;
            KeptSheetReference ref;
            ref.First = ref.Last = fw.sheetNames[local - 1];
            parts.References.push_back(ref);
            localTo = int(parts.References.size()) - 1;
        }
        parts.Names.push_back(body);
        parts.NameLocalTo.push_back(localTo);
        parts.NameNumbers.push_back(number);
    }
    return parts;
}

// Numbers every sheet of the new file: each kept sheet goes right before the sheet in its Before,
// each worksheet after those, and kept sheets whose sheet is not found go last. Example:
// worksheets W0 and W1, K before W1, L unmatched: W0 0, K 1, W1 2, L 3; worksheetIndexes becomes
// {0, 2}.
std::vector<int> KeptSheetPlaces(const Workbook& book, std::vector<int>& worksheetIndexes) {
    const std::vector<KeptSheet>& kept = book.Kept.Sheets;
    std::vector<int> places(kept.size(), -1);
    worksheetIndexes.assign(size_t(book.SheetCount()), 0);
    int next = 0;
    for (int i = 0; i < book.SheetCount(); ++i) {
        for (size_t k = 0; k < kept.size(); ++k) {
            if (kept[k].Before == book.Sheet(i)) places[k] = next++;
        }
        worksheetIndexes[size_t(i)] = next++;
    }
    for (int& place : places) {
        if (place < 0) place = next++;
    }
    return places;
}

void InsertKeptSheets(TXLSFile& file, const KeptFileParts& parts, const std::vector<int>& places) {
    std::vector<size_t> order(parts.Sheets.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    // Inserting in ascending place order lets each insert land at its final position, with all
    // earlier sheets already in place.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return places[a] < places[b]; });
    for (const size_t k : order) {
        const KeptSheet& kept = parts.Sheets[k];
        std::vector<XlsRecord> records = recordsOf(kept.Records);
        // The sheet is a chart when its first record, the BOF, gives the chart type at bytes 2-3.
        const bool chart = !records.empty() && records[0].body.size() >= 4 &&
                           le::u16(records[0].body.constData() + 2) == xlsbof::Chart;
        auto section = std::make_unique<TFlxChart>(chart ? TSheet::Kind::Chart : TSheet::Kind::Other);
        section->records = std::move(records);
        TWorkbookGlobals::BoundSheet bound;
        bound.name = kept.Name;
        bound.type = quint8(kept.Type);
        // Visibility is clamped to 0..2 before it is stored in a byte.
        bound.visibility = quint8(std::clamp(kept.Visibility, 0, 2));
        file.InsertSheetSection(places[k] + 1, std::move(bound), std::move(section));
    }
}

// Reads each kept sheet at places[k], where InsertKeptSheets() put it. All carried names are
// numbered in a first pass before any is rewritten, because relink() looks up every carried name,
// including ones written later.
KeptPartsWriter::KeptPartsWriter(TXLSFile& file, const KeptFileParts& parts, const std::vector<int>& places)
    : file_(file), parts_(parts), sheetNames_(file.workbook().globals.formulaWorkbook.sheetNames) {
    TWorkbookGlobals& g = file.workbook().globals;
    // The names that still have their sheet come after the workbook's own, in their order.
    std::vector<size_t> written;
    for (size_t i = 0; i < parts.Names.size(); ++i) {
        const int localTo = parts.NameLocalTo[i];
        // A local name whose sheet is gone is dropped. Kept names are numbered after the
        // workbook's own: with 3 names and two written, they get 4 and 5.
        if (localTo >= 0 && newExtern(localTo) < 0) continue;
        written.push_back(i);
        nameOf_[parts.NameNumbers[i]] = int(g.names.size() + written.size());
    }
    for (const size_t i : written) {
        QByteArray body = parts.Names[i];
        int tokensAt = 0, length = 0;
        if (!nameTokens(body, tokensAt, length)) continue;
        const int localTo = parts.NameLocalTo[i];
        // The local field becomes the sheet's new number plus one, 0 for a global name; references
        // to lost sheets point at the name's own sheet, or sheet 0, as errors.
        const int sheet = localTo >= 0 ? sheetNumber(parts.References[size_t(localTo)].First) : -1;
        le::put16(body.data() + 8, quint16(sheet + 1));
        relink(body.data() + tokensAt, length, file.LocalExternSheet(std::max(sheet, 0), std::max(sheet, 0)));
        g.formulaWorkbook.names.append(nameText(body));
        g.names.emplace_back(xlsid::Name, body);
    }

    std::vector<int> xfOf(parts.Formats.size(), -1);
    // Adds each kept format once, on first use; unknown numbers, including kNoKeptFormat, fall
    // back to the default XF. A font body shorter than 15 bytes gives font 0.
    const auto newXf = [&](int kept) {
        if (kept < 0 || size_t(kept) >= parts.Formats.size()) return kXlsDefaultXf;
        int& xf = xfOf[size_t(kept)];
        if (xf >= 0) return xf;
        const KeptFileParts::Format& f = parts.Formats[size_t(kept)];
        QByteArray body = f.Xf;
        le::put16(body.data(), quint16(f.Font.size() >= 15 ? g.addFontBody(f.Font) : 0));
        le::put16(body.data() + 2, quint16(g.addFormat(f.NumberFormat)));
        // A cell format of the Normal style: the file's other styles are not written.
        le::put16(body.data() + 4, quint16(le::u16(body.constData() + 4) & 0x0003));
        return xf = g.addXfBody(body);
    };

    for (size_t k = 0; k < parts.Sheets.size(); ++k) {
        auto& section = static_cast<TFlxChart&>(*file.workbook().sheets[size_t(places[k])]);
        // The extern entry for lost references is made once per sheet, and only when the sheet has
        // an expression.
        int errorRef = -1;
        for (XlsRecord& r : section.records) {
            mapXfFields(r, newXf);
            // Only the sheet the file opens on shows selected.
            if (r.id == xlsid::Window2 && r.body.size() >= 2) le::put16(r.body.data(), le::u16(r.body.constData()) & 0xF9FF);
            int lengthAt = 0, tokensAt = 0;
            if (!expressionAt(r, lengthAt, tokensAt)) continue;
            if (errorRef < 0) errorRef = file.LocalExternSheet(places[k], places[k]);
            const int length = std::min<int>(le::u16(r.body.constData() + lengthAt), int(r.body.size()) - tokensAt);
            relink(r.body.data() + tokensAt, length, errorRef);
        }
    }
}

// Case-insensitive; -1 when the sheet is no longer in the workbook.
int KeptPartsWriter::sheetNumber(const QString& name) const {
    for (int i = 0; i < sheetNames_.size(); ++i) {
        if (sheetNames_[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

// Cached per old number, failures included, so each reference is resolved once. A sheet range is
// ordered by the new sheet numbers, which may have swapped.
int KeptPartsWriter::newExtern(int old) {
    const auto it = externOf_.find(old);
    if (it != externOf_.end()) return it->second;
    int number = -1;
    if (old >= 0 && size_t(old) < parts_.References.size()) {
        const KeptSheetReference& ref = parts_.References[size_t(old)];
        if (ref.WholeWorkbook) {
            number = file_.LocalExternSheet(-2, -2);
        } else if (ref.valid()) {
            const int first = sheetNumber(ref.First), last = sheetNumber(ref.Last);
            if (first >= 0 && last >= 0) number = file_.LocalExternSheet(std::min(first, last), std::max(first, last));
        }
    }
    return externOf_[old] = number;
}

// Rewrites extern sheet and name numbers in a token stream in place, never changing its length. A
// 3-D reference whose sheets are gone takes the Err form and points at errorRef; a name not
// carried over becomes a kErrorName error of the same size.
void KeptPartsWriter::relink(char* tokens, int length, int errorRef) {
    const auto newName = [&](int old) {
        const auto it = nameOf_.find(old);
        return it == nameOf_.end() ? -1 : it->second;
    };
    const bool walked = walkTokens(QByteArrayView(tokens, length), [&](qsizetype pos, quint8 id) {
        char* t = tokens + pos;
        switch (id) {
        case ptg::Ref3d: case ptg::Area3d: case ptg::RefErr3d: case ptg::AreaErr3d: {
            const int number = newExtern(le::u16(t + 1));
            if (number < 0 && (id == ptg::Ref3d || id == ptg::Area3d)) t[0] = char(quint8(t[0]) + 2);  // the Err form
            le::put16(t + 1, quint16(number >= 0 ? number : errorRef));
            break;
        }
        case ptg::Name: {
            const int number = newName(le::u16(t + 1));
            if (number < 0) becomeError(t, 5, kErrorName);
            else le::put16(t + 1, quint16(number));
            break;
        }
        case ptg::NameX: {
            const int ref = newExtern(le::u16(t + 1));
            const int number = newName(le::u16(t + 3));
            if (ref < 0 || number < 0) {
                becomeError(t, 7, kErrorName);
            } else {
                le::put16(t + 1, quint16(ref));
                le::put16(t + 3, quint16(number));
            }
            break;
        }
        default:
            break;
        }
    });
    // What cannot be read cannot be checked: it stands as #REF! rather than point anywhere.
    if (!walked) becomeError(tokens, length, kErrorRef);
}

// An unknown text, or an entry too short for its length word, gives an empty array. The stored
// expression is copied before relinking, so it stays as read.
QByteArray KeptPartsWriter::expression(const QString& formulaText) {
    const auto it = parts_.Expressions.find(formulaText);
    if (it == parts_.Expressions.end() || it->second.size() < 2) return {};
    QByteArray e = it->second;
    const int length = std::min<int>(le::u16(e.constData()), int(e.size()) - 2);
    // A reference gone stays one: it points at the first sheet, as an error.
    relink(e.data() + 2, length, file_.LocalExternSheet(0, 0));
    return e;
}

}  // namespace tabulon
