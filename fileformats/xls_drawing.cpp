/*
 * Builds and reads the OfficeArt drawing data of an .XLS workbook. The workbook holds one drawing
 * group in its drawingGroup records, containing the picture store and the shape-id clusters of the
 * sheets' drawings. Each sheet holds a drawing spread over MSODRAWING records, with the OBJ and
 * TXO records of its shapes between them. addCommentShape and addPictureShape build a shape and
 * hand it to addShape, which creates the sheet's drawing if needed, appends the shape, patches the
 * lengths and counters at the drawing's head and writes back a rebuilt drawing group. Pictures
 * enter the store before their shape refers to them by 1-based index, and sheetPictures follows
 * that layout back to the image bytes.
 */
#include "fileformats/xls_drawing.h"

#include <algorithm>

#include <QCryptographicHash>

#include "fileformats/byte_order.h"
#include "fileformats/format_error.h"

namespace tabulon {

namespace {

// OfficeArt record types.
namespace art {
constexpr quint16 DggContainer = 0xF000, BStoreContainer = 0xF001, DgContainer = 0xF002, SpgrContainer = 0xF003,
                  SpContainer = 0xF004, Fdgg = 0xF006, Fbse = 0xF007, Fdg = 0xF008, Fspgr = 0xF009, Fsp = 0xF00A,
                  Fopt = 0xF00B, ClientTextbox = 0xF00D, ClientAnchor = 0xF010, ClientData = 0xF011,
                  SplitMenuColors = 0xF11E;
// Every record starts with an 8-byte header: a 16-bit word with the version in its low 4 bits and
// the instance above it, the 16-bit type, then the 32-bit body length.
constexpr int HeaderSize = 8;
}  // namespace art

// Thrown wherever the bytes disagree with the layout this file expects.
[[noreturn]] void invalid() {
    throw FormatError(xlsInvalidFileMessage());
}

// Example: version 15 and instance 3 give the word 15 | 3 << 4 = 0x3F.
QByteArray header(int version, int instance, quint16 type, quint32 length) {
    QByteArray h;
    le::append16(h, quint16((version & 0x0F) | (instance << 4)));
    le::append16(h, type);
    le::append32(h, length);
    return h;
}

// The header's length is always the size of the body that follows it.
QByteArray atom(int version, int instance, quint16 type, const QByteArray& body) {
    return header(version, instance, type, quint32(body.size())) + body;
}

// One record header found in a byte array, with where its body starts and ends.
struct Atom {
    int version = 0;
    int instance = 0;
    quint16 type = 0;
    qsizetype offset = 0;  // of the header
    qsizetype length = 0;  // of the body
    qsizetype bodyAt() const { return offset + art::HeaderSize; }
    qsizetype end() const { return bodyAt() + length; }
};

// The records one after another in [start, end), each checked against the bytes there are.
std::vector<Atom> atoms(const QByteArray& blob, qsizetype start, qsizetype end) {
    std::vector<Atom> out;
    qsizetype at = start;
    // Fewer than 8 bytes left ends the walk without an error, and children of containers are not
    // entered.
    while (at + art::HeaderSize <= end) {
        Atom a;
        const quint16 verInst = le::u16(blob.constData() + at);
        a.version = verInst & 0x0F;
        a.instance = verInst >> 4;
        a.type = le::u16(blob.constData() + at + 2);
        a.offset = at;
        a.length = le::u32(blob.constData() + at + 4);
        // The length is compared with the bytes remaining rather than added to the offset, so a
        // huge 32-bit length cannot overflow the sum.
        if (a.length > end - a.bodyAt()) invalid();
        out.push_back(a);
        at = a.end();
    }
    return out;
}

// Each FOPT entry is 6 bytes: a 16-bit property id, then a 32-bit value. Callers put the entry
// count into the FOPT instance (9 for a comment, 3 for a picture), which sheetPictures relies on
// when reading entries back.
QByteArray properties(const std::vector<std::pair<quint16, quint32>>& table) {
    QByteArray b;
    for (const auto& [id, value] : table) {
        le::append16(b, id);
        le::append32(b, value);
    }
    return b;
}

// Writes the flags, then the start and end cells with their offsets. Columns and rows go from
// 1-based to 0-based and are clamped into 16 bits, so Col1 = 3 is written as 2 and a 0 stays 0;
// sheetPictures adds the 1 back.
QByteArray anchorBody(const TImageProperties& a, int flags) {
    QByteArray b;
    le::append16(b, quint16(flags));
    for (int v : {a.Col1 - 1, a.Dx1, a.Row1 - 1, a.Dy1, a.Col2 - 1, a.Dx2, a.Row2 - 1, a.Dy2}) {
        le::append16(b, quint16(std::clamp(v, 0, 0xFFFF)));
    }
    return b;
}

// --- the drawing group

QByteArray joined(const std::vector<XlsRecord>& records) {
    QByteArray blob;
    for (const XlsRecord& r : records) blob += r.body;
    return blob;
}

// The group used when the workbook has none: next shape id 1024, no clusters and nothing saved.
QByteArray newDrawingGroup() {
    QByteArray fdgg;
    le::append32(fdgg, 1024);  // next shape id
    le::append32(fdgg, 1);     // clusters + 1
    le::append32(fdgg, 0);     // shapes saved
    le::append32(fdgg, 0);     // drawings saved
    const QByteArray children =
        atom(0, 0, art::Fdgg, fdgg) +
        atom(3, 3, art::Fopt, properties({{0x00BF, 0x00080008}, {0x0181, 0x08000041}, {0x01C0, 0x08000040}})) +
        atom(0, 4, art::SplitMenuColors, QByteArray::fromHex("0D0000080C00000817000008F7000010"));
    return atom(15, 0, art::DggContainer, children);
}

// The drawing group's parts, rebuilt after a change.
struct DrawingGroup {
    quint32 shapeIdMax = 1024;
    quint32 shapesSaved = 0;
    quint32 drawingsSaved = 0;
    std::vector<std::pair<quint32, quint32>> clusters;  // drawing id, shape ids used
    std::vector<QByteArray> pictures;                   // BSE records, whole
    std::vector<QByteArray> others;                     // other children, whole, in order after the store
    int storeInstance = 0;

    // The blob must start with the group container. Its children are sorted into the FDGG fields,
    // the store's BSE records and everything else. The FDGG field at byte 4 is not kept, because
    // bytes() recomputes it from the clusters.
    explicit DrawingGroup(const QByteArray& blob) {
        const std::vector<Atom> top = atoms(blob, 0, blob.size());
        if (top.empty() || top.front().type != art::DggContainer) invalid();
        for (const Atom& a : atoms(blob, top.front().bodyAt(), top.front().end())) {
            const char* p = blob.constData() + a.bodyAt();
            if (a.type == art::Fdgg) {
                if (a.length < 16) invalid();
                shapeIdMax = le::u32(p);
                shapesSaved = le::u32(p + 8);
                drawingsSaved = le::u32(p + 12);
                // After 16 fixed bytes come 8-byte pairs of drawing id and shape ids used, and a
                // trailing partial pair is ignored.
                for (qsizetype at = 16; at + 8 <= a.length; at += 8) clusters.push_back({le::u32(p + at), le::u32(p + at + 4)});
            } else if (a.type == art::BStoreContainer) {
                // A picture's position in this vector plus 1 is the index shapes use to refer to
                // it.
                for (const Atom& bse : atoms(blob, a.bodyAt(), a.end())) pictures.push_back(blob.mid(bse.offset, art::HeaderSize + bse.length));
            } else {
                others.push_back(blob.mid(a.offset, art::HeaderSize + a.length));
            }
        }
    }

    // Children are always written as the FDGG, then the store, then the others. The store
    // container's instance is the number of pictures, and the store is left out when there are
    // none.
    QByteArray bytes() const {
        QByteArray fdgg;
        le::append32(fdgg, shapeIdMax);
        le::append32(fdgg, quint32(clusters.size() + 1));
        le::append32(fdgg, shapesSaved);
        le::append32(fdgg, drawingsSaved);
        for (const auto& [drawing, used] : clusters) {
            le::append32(fdgg, drawing);
            le::append32(fdgg, used);
        }
        QByteArray children = atom(0, 0, art::Fdgg, fdgg);
        if (!pictures.empty()) {
            QByteArray store;
            for (const QByteArray& p : pictures) store += p;
            children += atom(15, int(pictures.size()), art::BStoreContainer, store);
        }
        for (const QByteArray& o : others) children += o;
        return atom(15, 0, art::DggContainer, children);
    }
};

DrawingGroup drawingGroupOf(const TWorkbookGlobals& g) {
    const QByteArray blob = joined(g.drawingGroup);
    // A workbook without a drawing group gets the new one.
    return DrawingGroup(blob.isEmpty() ? newDrawingGroup() : blob);
}

void storeDrawingGroup(TWorkbookGlobals& g, const DrawingGroup& group) {
    g.drawingGroup.clear();
    // All former group records are replaced by a single record with the rebuilt bytes.
    g.drawingGroup.emplace_back(xlsid::MsoDrawingGroup, group.bytes());
}

// --- the sheet's drawing

// The MSODRAWING records of the sheet itself (not of a chart embedded in it).
std::vector<size_t> drawingRecords(const TWorkSheet& sheet) {
    std::vector<size_t> out;
    // Counts nested BOF..EOF substreams, so records inside an embedded chart are skipped; an EOF
    // at depth 0 is ignored.
    int depth = 0;
    for (size_t i = 0; i < sheet.drawing.size(); ++i) {
        const quint16 id = sheet.drawing[i].id;
        if (id == xlsid::Bof) ++depth;
        else if (id == xlsid::Eof && depth > 0) --depth;
        else if (depth == 0 && id == xlsid::MsoDrawing) out.push_back(i);
    }
    return out;
}

int nextObjectId(const TWorkSheet& sheet) {
    int id = 0;
    int depth = 0;
    for (const XlsRecord& r : sheet.drawing) {
        if (r.id == xlsid::Bof) ++depth;
        else if (r.id == xlsid::Eof && depth > 0) --depth;
        else if (depth == 0 && r.id == xlsid::Obj && r.body.size() >= 8 && le::u16(r.body.constData()) == 0x15) {
            id = std::max<int>(id, le::u16(r.body.constData() + 6));
        }
    }
    if (id >= 0xFFFF) throw FormatError(xlsTooManyEntriesMessage(id + 1, 0xFFFF));
    // The next id is one more than the highest found, so a sheet without objects starts at 1.
    return id + 1;
}

// Adds a shape (its container split where its OBJ record goes) to the sheet's drawing, creating the
// drawing when the sheet has none; returns the shape id. shapeBody: FSP (with a 0 shape id), the
// rest up to the client data; afterObject: the atoms that follow the OBJ (a text box), may be empty.
struct NewShape {
    QByteArray beforeObject;  // after the FSP
    QByteArray afterObject;
    int shapeType = 0;
};

// For a new drawing, the drawing id is one more than the highest cluster id (limit 0xFFF), and its
// group shape takes id drawingId * 1024, e.g. 2048 for drawing 2. The header built for the new
// drawing first covers the FDG and the group container: 16 + 8 + 48 = 72 bytes of body, 80 in all,
// which passes the checks below like an existing drawing.
quint32 addShape(TWorkbookGlobals& g, TWorkSheet& sheet, const NewShape& shape, const XlsRecord& object,
                 const std::vector<XlsRecord>& afterRecords) {
    DrawingGroup group = drawingGroupOf(g);
    const std::vector<size_t> existing = drawingRecords(sheet);
    QByteArray first;
    quint32 drawingId = 0, shapeId = 0;
    if (existing.empty()) {
        for (const auto& c : group.clusters) drawingId = std::max(drawingId, c.first);
        ++drawingId;
        if (drawingId > 0xFFF) throw FormatError(xlsTooManyEntriesMessage(drawingId, 0xFFF));
        const quint32 groupShape = drawingId * 1024;
        QByteArray groupBody = atom(1, 0, art::Fspgr, QByteArray(16, '\0'));
        QByteArray fsp;
        le::append32(fsp, groupShape);
        le::append32(fsp, 0x0005);  // group, patriarch
        groupBody += atom(2, 0, art::Fsp, fsp);
        const QByteArray groupContainer = atom(15, 0, art::SpContainer, groupBody);
        QByteArray fdg;
        le::append32(fdg, 1);
        le::append32(fdg, groupShape);
        const QByteArray fdgAtom = atom(0, int(drawingId), art::Fdg, fdg);
        first = header(15, 0, art::DgContainer, quint32(fdgAtom.size() + art::HeaderSize + groupContainer.size())) + fdgAtom +
                header(15, 0, art::SpgrContainer, quint32(groupContainer.size())) + groupContainer;
        group.clusters.push_back({drawingId, 1});
        ++group.drawingsSaved;
        ++group.shapesSaved;
        group.shapeIdMax = std::max(group.shapeIdMax, groupShape + 1);
    }
    // The drawing as it stands: a drawing container whose last child is the shape group.
    QByteArray& head = existing.empty() ? first : sheet.drawing[existing.front()].body;
    qsizetype total = existing.empty() ? first.size() : 0;
    for (size_t i : existing) total += sheet.drawing[i].body.size();
    // The head must be laid out as DgContainer header (bytes 0-7), FDG header (8-15), FDG body
    // (16-23) and SpgrContainer header (24-31). Both container lengths must end exactly where the
    // drawing records end, so the shape group is the last child and new shapes can be appended to
    // it.
    if (head.size() < 32 || le::u16(head.constData() + 2) != art::DgContainer || le::u16(head.constData() + 10) != art::Fdg ||
        le::u16(head.constData() + 26) != art::SpgrContainer || qsizetype(le::u32(head.constData() + 4)) + 8 != total ||
        32 + qsizetype(le::u32(head.constData() + 28)) != total) {
        invalid();
    }
    // The drawing id is the FDG's instance.
    drawingId = le::u16(head.constData() + 8) >> 4;
    const quint32 shapes = le::u32(head.constData() + 16);
    // Each drawing owns a block of 1024 shape ids. When the next id has low 10 bits of 0, the
    // block is used up: drawing 1 runs from 1024 to 2047, and 2048 throws.
    shapeId = le::u32(head.constData() + 20) + 1;
    if ((shapeId & 1023) == 0) throw FormatError(xlsTooManyEntriesMessage(shapes + 1, 1023));

    QByteArray fsp;
    le::append32(fsp, shapeId);
    le::append32(fsp, 0x0A00);  // has an anchor, has a shape type
    // The FSP's instance is the shape type.
    const QByteArray fspAtom = atom(2, shape.shapeType, art::Fsp, fsp);
    // The container length also counts afterObject, although those bytes go into a separate
    // MSODRAWING record after the OBJ.
    const quint32 containerLength = quint32(fspAtom.size() + shape.beforeObject.size() + shape.afterObject.size());
    const QByteArray piece = header(15, 0, art::SpContainer, containerLength) + fspAtom + shape.beforeObject;
    const quint32 added = containerLength + art::HeaderSize;
    // Grows the DgContainer and SpgrContainer lengths by the new container and stores the new
    // shape count and last shape id. head refers to the first drawing record, or to first, so
    // these edits land before first is emitted.
    le::put32(head.data() + 4, le::u32(head.constData() + 4) + added);
    le::put32(head.data() + 28, le::u32(head.constData() + 28) + added);
    le::put32(head.data() + 16, shapes + 1);
    le::put32(head.data() + 20, shapeId);

    if (existing.empty()) {
        // A new drawing goes out as one record holding its head and its first shape.
        sheet.drawing.emplace_back(xlsid::MsoDrawing, first + piece);
    } else {
        sheet.drawing.emplace_back(xlsid::MsoDrawing, piece);
    }
    // Record order is the shape's first part, the OBJ, the rest of the container if any, then
    // records such as the TXO.
    sheet.drawing.push_back(object);
    if (!shape.afterObject.isEmpty()) sheet.drawing.emplace_back(xlsid::MsoDrawing, shape.afterObject);
    for (const XlsRecord& r : afterRecords) sheet.drawing.push_back(r);

    bool found = false;
    for (auto& c : group.clusters) {
        if (c.first == drawingId) {
            // The cluster's count becomes the shape's place in its block plus 1; shape 2049 in
            // drawing 2 gives 2.
            c.second = std::max(c.second, (shapeId & 1023) + 1);
            found = true;
            break;
        }
    }
    if (!found) group.clusters.push_back({drawingId, (shapeId & 1023) + 1});
    ++group.shapesSaved;
    // The group is written back even when only counters changed, because callers read it fresh
    // through drawingGroupOf.
    group.shapeIdMax = std::max(group.shapeIdMax, shapeId + 1);
    storeDrawingGroup(g, group);
    return shapeId;
}

// The first OBJ subrecord: type 0x15 with a 0x12-byte body of kind, object id, flags and 12 zero
// bytes, which nextObjectId reads back.
QByteArray objectHeader(int kind, int id, int flags) {
    QByteArray b;
    le::append16(b, 0x15);
    le::append16(b, 0x12);
    le::append16(b, quint16(kind));
    le::append16(b, quint16(id));
    le::append16(b, quint16(flags));
    b.append(QByteArray(12, '\0'));
    return b;
}

}  // namespace

void addCommentShape(TWorkbookGlobals& g, TWorkSheet& sheet, int row0, int column0, const TImageProperties& box,
                     const QString& text, const QString& author) {
    // The object id is taken before the shape is added, and the NOTE below refers to it.
    const int objectId = nextObjectId(sheet);
    NewShape shape;
    shape.shapeType = 202;  // text box
    shape.beforeObject =
        atom(3, 9, art::Fopt,
             properties({{0x0080, 0}, {0x00BF, 0x00080008}, {0x0158, 0}, {0x0181, 0x08000050}, {0x0183, 0x08000050},
                         {0x01BF, 0x00110010}, {0x0201, 0}, {0x023F, 0x00030003}, {0x03BF, 0x000A0002}})) +
        atom(0, 0, art::ClientAnchor, anchorBody(box, 3)) + atom(0, 0, art::ClientData, {});
    shape.afterObject = atom(0, 0, art::ClientTextbox, {});

    // The OBJ continues with a 0x0D subrecord of 0x16 bytes: a 16-byte MD5 of the text and object
    // id, then 6 zero bytes.
    QByteArray object = objectHeader(0x19, objectId, 0x4011);
    le::append16(object, 0x0D);
    le::append16(object, 0x16);
    object += QCryptographicHash::hash(text.toUtf8() + QByteArray::number(objectId), QCryptographicHash::Md5);
    object.append(QByteArray(6, '\0'));
    object.append(QByteArray(4, '\0'));  // the end of the object's parts

    // TXO: the text in CONTINUE records of at most 4000 characters, each with its own option byte, then two runs.
    const QString t = text.left(0x7FFF);
    XlsRecord txo(xlsid::TxO, QByteArray());
    le::append16(txo.body, 0x0212);  // left, top, locked text
    txo.body.append(QByteArray(8, '\0'));
    le::append16(txo.body, quint16(t.size()));
    // The run data is 16 bytes when there is text and absent otherwise.
    le::append16(txo.body, quint16(t.isEmpty() ? 0 : 16));
    txo.body.append(QByteArray(4, '\0'));
    // Each 4000-character part opens a new CONTINUE at the offset recorded in continueAt. Its
    // option byte is 0 when every character fits in one byte and 1 for two bytes per character;
    // 9000 characters give parts of 4000, 4000 and 1000.
    for (qsizetype at = 0; at < t.size(); at += 4000) {
        txo.continueAt.push_back(int(txo.body.size()));
        const QString part = t.mid(at, 4000);
        const bool compressed = fitsCompressed(part.constData(), part.size());
        txo.body.append(char(compressed ? 0 : 1));
        for (QChar c : part) {
            if (compressed) txo.body.append(char(c.unicode()));
            else le::append16(txo.body, c.unicode());
        }
    }
    if (!t.isEmpty()) {
        txo.continueAt.push_back(int(txo.body.size()));
        // Two 8-byte runs; the second starts at the text's length, stored at byte 8.
        QByteArray runs(16, '\0');
        le::put16(runs.data() + 8, quint16(t.size()));
        txo.body += runs;
    }
    addShape(g, sheet, shape, XlsRecord(xlsid::Obj, object), {txo});

    // The NOTE record ties cell, author and the OBJ together through objectId; a zero byte follows
    // the author.
    QByteArray note;
    le::append16(note, quint16(row0));
    le::append16(note, quint16(column0));
    le::append16(note, 0);  // hidden until pointed at
    le::append16(note, quint16(objectId));
    appendUnicodeString16(note, author);
    note.append('\0');
    sheet.notes.emplace_back(xlsid::Note, note);
}

namespace {

// For each stored image type: the record type of its image record, that record's instance, and
// whether it takes the 34-byte metafile header or a single tag byte.
struct BlipKind {
    TXlsImgType type;
    quint16 recordType;
    int instance;
    bool metafile;
};

const BlipKind* blipKind(TXlsImgType type) {
    static const BlipKind kinds[] = {
        {TXlsImgType::Emf, 0xF01A, 0x3D4, true}, {TXlsImgType::Wmf, 0xF01B, 0x216, true},
        {TXlsImgType::Pict, 0xF01C, 0x542, true}, {TXlsImgType::Jpeg, 0xF01D, 0x46A, false},
        {TXlsImgType::Png, 0xF01E, 0x6E0, false}, {TXlsImgType::Bmp, 0xF01F, 0x7A8, false},
    };
    for (const BlipKind& k : kinds) {
        if (k.type == type) return &k;
    }
    return nullptr;
}

}  // namespace

void addPictureShape(TWorkbookGlobals& g, TWorkSheet& sheet, const QByteArray& data, TXlsImgType type,
                     const TImageProperties& anchor) {
    const BlipKind* kind = blipKind(type);
    // An unknown type or empty data is refused before anything is changed.
    if (!kind || data.isEmpty()) throw FormatError(QStringLiteral("Not handled"));
    // A BMP is stored without its 14-byte file header.
    const QByteArray image = type == TXlsImgType::Bmp && data.startsWith("BM") ? data.mid(14) : data;
    // The MD5 of the stored bytes serves as the image's uid, both in the image record and in its
    // BSE.
    const QByteArray uid = QCryptographicHash::hash(image, QCryptographicHash::Md5);
    QByteArray blipBody = uid;
    // After the uid, a metafile gets 34 header bytes and a bitmap 1 tag byte; sheetPictures skips
    // exactly uids + 34 or uids + 1.
    if (kind->metafile) {
        le::append32(blipBody, quint32(image.size()));
        blipBody.append(QByteArray(16, '\0'));  // bounds
        le::append32(blipBody, 0);              // size in EMUs
        le::append32(blipBody, 0);
        le::append32(blipBody, quint32(image.size()));
        blipBody.append(char(0xFE)).append(char(0xFE));  // not compressed, no filter
    } else {
        blipBody.append(char(0xFF));
    }
    blipBody += image;
    const QByteArray blip = atom(0, kind->instance, kind->recordType, blipBody);
    QByteArray bse;
    // The BSE's fixed part is 36 bytes: the type twice, uid, tag, size, reference count, offset
    // and 4 zero bytes. sheetPictures looks for the image record right after it.
    bse.append(char(kind->type)).append(char(kind->type));
    bse += uid;
    le::append16(bse, 0xFF);
    le::append32(bse, quint32(blip.size()));
    le::append32(bse, 1);  // references
    le::append32(bse, 0);  // in this record, not in a delay stream
    bse.append(QByteArray(4, '\0'));
    DrawingGroup group = drawingGroupOf(g);
    group.pictures.push_back(atom(2, int(kind->type), art::Fbse, bse + blip));
    const quint32 pictureIndex = quint32(group.pictures.size());
    // The store is written before addShape, which reloads the group through drawingGroupOf; in the
    // other order the new picture would be lost.
    storeDrawingGroup(g, group);

    NewShape shape;
    shape.shapeType = 75;  // picture frame
    // Property 0x4104 carries the picture's 1-based index; sheetPictures matches it as 0x0104
    // after masking with 0x3FFF.
    shape.beforeObject = atom(3, 3, art::Fopt, properties({{0x4104, pictureIndex}, {0x01BF, 0x00100000}, {0x03BF, 0x00080000}})) +
                         atom(0, 0, art::ClientAnchor, anchorBody(anchor, 0)) + atom(0, 0, art::ClientData, {});
    QByteArray object = objectHeader(0x08, nextObjectId(sheet), 0x6011);
    object += QByteArray::fromHex("07000200FFFF");  // clipboard format
    object += QByteArray::fromHex("080002000100");  // picture option flags
    object.append(QByteArray(4, '\0'));
    addShape(g, sheet, shape, XlsRecord(xlsid::Obj, object), {});
}

std::vector<TXlsPicture> sheetPictures(const TWorkbookGlobals& g, const TWorkSheet& sheet) {
    std::vector<TXlsPicture> out;
    QByteArray drawing;
    // The drawing's record bodies are joined without the OBJ records between them, so containers
    // split around each OBJ read as one again.
    for (size_t i : drawingRecords(sheet)) drawing += sheet.drawing[i].body;
    if (drawing.isEmpty()) return out;
    const QByteArray groupBlob = joined(g.drawingGroup);
    if (groupBlob.isEmpty()) return out;
    // Any FormatError while reading ends the search, and the result keeps only the pictures found
    // before it.
    try {
        const DrawingGroup group(groupBlob);
        // Shape containers anywhere under the drawing container (groups nest).
        std::vector<Atom> stack = atoms(drawing, 0, drawing.size());
        std::vector<Atom> shapes;
        while (!stack.empty()) {
            const Atom a = stack.back();
            stack.pop_back();
            if (a.type == art::SpContainer) shapes.push_back(a);
            if (a.version == 15 && a.type != art::SpContainer) {
                // Containers inside may run past the bytes of this record when they are not complete: bounded.
                for (const Atom& child : atoms(drawing, a.bodyAt(), a.end())) stack.push_back(child);
            }
        }
        // The stack yields shapes out of order, and sorting by offset restores their order in the
        // drawing.
        std::sort(shapes.begin(), shapes.end(), [](const Atom& x, const Atom& y) { return x.offset < y.offset; });
        for (const Atom& s : shapes) {
            quint32 picture = 0;
            bool hasAnchor = false;
            TImageProperties anchor;
            for (const Atom& a : atoms(drawing, s.bodyAt(), s.end())) {
                const char* p = drawing.constData() + a.bodyAt();
                if (a.type == art::Fopt) {
                    // The entry count is the FOPT instance, limited by the body's length. Ids are
                    // compared on their low 14 bits, and the last match wins.
                    for (int i = 0; i < a.instance && (i + 1) * 6 <= a.length; ++i) {
                        if ((le::u16(p + 6 * i) & 0x3FFF) == 0x0104) picture = le::u32(p + 6 * i + 2);
                    }
                } else if (a.type == art::ClientAnchor && a.length >= 18) {
                    hasAnchor = true;
                    // The 2 flag bytes are skipped, and columns and rows get their 1 back, undoing
                    // anchorBody.
                    anchor = {le::u16(p + 2) + 1, le::u16(p + 4), le::u16(p + 6) + 1, le::u16(p + 8),
                              le::u16(p + 10) + 1, le::u16(p + 12), le::u16(p + 14) + 1, le::u16(p + 16)};
                }
            }
            // Index 0 means no picture; shapes without an anchor or with an index outside the
            // store are left out.
            if (!hasAnchor || picture < 1 || picture > group.pictures.size()) continue;
            const QByteArray& bse = group.pictures[picture - 1];
            // Needs the BSE header, its 36 fixed bytes and at least one record header.
            if (bse.size() < 8 + 36 + 8) continue;
            const std::vector<Atom> blip = atoms(bse, 8 + 36, bse.size());
            if (blip.empty()) continue;
            TXlsPicture result;
            result.anchor = anchor;
            const Atom& b = blip.front();
            // An odd instance means a second 16-byte uid; 0xF02A is also read as JPEG.
            const qsizetype uids = (b.instance & 1) ? 32 : 16;
            qsizetype skip = 0;
            switch (b.type) {
            case 0xF01A: result.type = TXlsImgType::Emf; skip = uids + 34; break;
            case 0xF01B: result.type = TXlsImgType::Wmf; skip = uids + 34; break;
            case 0xF01C: result.type = TXlsImgType::Pict; skip = uids + 34; break;
            case 0xF01D: case 0xF02A: result.type = TXlsImgType::Jpeg; skip = uids + 1; break;
            case 0xF01E: result.type = TXlsImgType::Png; skip = uids + 1; break;
            case 0xF01F: result.type = TXlsImgType::Bmp; skip = uids + 1; break;
            default: continue;
            }
            if (skip > b.length) continue;
            result.data = bse.mid(b.bodyAt() + skip, b.length - skip);
            // The file header is "BM", the file size, 4 zero bytes, then where the pixels start,
            // after header and palette. With a 40-byte header, 8 bits and no colour count, the
            // palette is 4 * 256 = 1024, so the pixels start at 14 + 40 + 1024 = 1078.
            if (result.type == TXlsImgType::Bmp && result.data.size() >= 40) {
                // Give the picture its file header back.
                const quint32 headerSize = le::u32(result.data.constData());
                const quint16 bits = le::u16(result.data.constData() + 14);
                const quint32 colours = le::u32(result.data.constData() + 32);
                const quint32 paletteSize = 4 * (colours ? colours : (bits <= 8 ? (1u << bits) : 0));
                QByteArray file("BM");
                le::append32(file, quint32(14 + result.data.size()));
                le::append32(file, 0);
                le::append32(file, 14 + headerSize + paletteSize);
                result.data = file + result.data;
            }
            out.push_back(std::move(result));
        }
    } catch (const FormatError&) {
        // A drawing we cannot follow has no pictures for us; the records stay as they are.
    }
    return out;
}

}  // namespace tabulon
