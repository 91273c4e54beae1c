/*
 * Keeps a grid's undo history as snapshots of its saved stream, normally two per command:
 * StartSequence takes the state before, StopSequence the state after. Each snapshot is cut into
 * pieces at record starts, and pieces with equal digests are shared between snapshots through
 * pieces_, whose weak references let a piece live only while some snapshot holds it. Level counts
 * the snapshots up to the current state, and Undo and Redo step it over whole pairs.
 */
#include "platform/ustreamundoredo.h"

#include <exception>
#include <unordered_set>

#include <cstring>

#include <QHashFunctions>

#include <zlib.h>

#include "platform/mystreamcompress.h"

namespace tabulon {

TStreamUndoRedo::TStreamUndoRedo(Grid grid) : grid_(std::move(grid)) {}

QString TStreamUndoRedo::WarningText() {
    return QStringLiteral("Warning: Cannot save undo information.\r\rNot enough memory.");
}

// Counts a shared piece once for every snapshot that holds it and leaves out the name streams;
// StoredBytes counts each piece once and adds them.
qint64 TStreamUndoRedo::TotalSize() const {
    qint64 total = 0;
    for (const Item& item : items_) {
        for (const PieceRef& piece : item.stream) total += piece->bytes.size();
    }
    return total;
}

qint64 TStreamUndoRedo::StoredBytes() const {
    qint64 total = 0;
    std::unordered_set<const Piece*> counted;
    for (const Item& item : items_) {
        for (const PieceRef& piece : item.stream) {
            if (counted.insert(piece.get()).second) total += piece->bytes.size();
        }
        total += item.namesStream.size();
    }
    return total;
}

namespace {

constexpr qsizetype kMinPiece = 32 * 1024;   // raw bytes before a piece may end
constexpr qsizetype kMaxPiece = 256 * 1024;  // a piece ends at the next record start past this

// Where the piece that starts at `from` ends: at a record start ("TPF0") at least kMinPiece on,
// chosen by a hash of the record's first bytes, so that an edit that changes the length of
// one piece leaves the later boundaries where they were.
qsizetype pieceEnd(const QByteArray& raw, qsizetype from) {
    const qsizetype n = raw.size();
    qsizetype at = from + kMinPiece;
    while (at < n) {
        at = raw.indexOf("TPF0", at);
        if (at < 0) return n;
        if (at - from >= kMaxPiece) return at;
        quint32 h = 2166136261u;
        // This is FNV-1a over up to 40 bytes from the record start. A start ends the piece only
        // when the hash has its low four bits zero, so below kMaxPiece the cut depends on the
        // record's bytes, not on its distance from `from`.
        for (qsizetype k = at; k < std::min(n, at + 40); ++k) h = (h ^ quint8(raw[k])) * 16777619u;
        if ((h & 15u) == 0) return at;
        at += 4;
    }
    return n;
}

}  // namespace

std::vector<TStreamUndoRedo::PieceRef> TStreamUndoRedo::store(const QByteArray& raw, bool compress) {
    std::vector<PieceRef> pieces;
    std::unique_ptr<StreamCompressor> compressor;
    qsizetype from = 0;
    do {
        const qsizetype end = pieceEnd(raw, from);
        const QByteArrayView part(raw.constData() + from, end - from);
        // A 64-bit hash, a CRC-32 and the length name a piece; equal names are taken as equal bytes.
        const std::size_t h1 = qHash(part, 0x9E3779B97F4A7C15ull);
        const std::size_t h2 = crc32(0L, reinterpret_cast<const Bytef*>(part.data()), uInt(part.size()));
        QByteArray key(qsizetype(2 * sizeof(std::size_t) + sizeof(qsizetype) + 1), Qt::Uninitialized);
        std::memcpy(key.data(), &h1, sizeof h1);
        std::memcpy(key.data() + sizeof h1, &h2, sizeof h2);
        const qsizetype length = part.size();
        std::memcpy(key.data() + 2 * sizeof h1, &length, sizeof length);
        // The compress flag is part of the key, so a raw piece is never reused for a compressed
        // snapshot, nor the other way round.
        key[key.size() - 1] = char(compress ? 1 : 0);
        // When the last snapshot holding a piece is gone, lock() fails and the piece is built
        // again under the same key.
        PieceRef piece = pieces_.value(key).lock();
        if (!piece) {
            if (compress && !compressor) compressor = std::make_unique<StreamCompressor>();
            piece = std::make_shared<const Piece>(Piece{compress ? compressor->compress(part) : part.toByteArray()});
            pieces_.insert(key, piece);
        }
        pieces.push_back(std::move(piece));
        from = end;
    } while (from < raw.size());
    return pieces;
}

void TStreamUndoRedo::Reset() {
    items_.clear();
    pieces_.clear();
    Level = 0;
}

void TStreamUndoRedo::takeSnapshot() {
    Q_ASSERT_X(HasGrid(), "TStreamUndoRedo", "Grid not assigned");
    if (!HasGrid()) return;
    try {
        // With maxLevel_ 3 and six snapshots, the two oldest go and Level drops by two before the
        // new one is added, which leaves five.
        if (maxLevel_ > 0 && Count() >= 2 * maxLevel_) {
            // Drop the oldest command's pair.
            items_.erase(items_.begin());
            --Level;
            if (!items_.empty()) {
                items_.erase(items_.begin());
                --Level;
            }
        }
        // With OnlyOneUndo the single snapshot is overwritten instead of a new one being added.
        if (!(OnlyOneUndo && Count() == 1)) items_.emplace_back();
        Item& item = items_.back();
        // Clearing alongside here means callbacks must be attached after the snapshots of their
        // step have been taken.
        item.alongside = nullptr;
        const GridCoord current = grid_.currentCell ? grid_.currentCell() : GridCoord{};
        item.col = current.col;
        item.row = current.row;
        Level = Count();
        item.compressed = Compression;
        item.stream = store(grid_.save(), Compression);
        item.namesStream = grid_.saveNames ? grid_.saveNames() : QByteArray();
        if (Compression) item.namesStream = CompressStream(item.namesStream);
        // Forget the digests of pieces no snapshot holds any more.
        if (pieces_.size() > 4096) {
            for (auto it = pieces_.begin(); it != pieces_.end();) it = it.value().expired() ? pieces_.erase(it) : std::next(it);
        }
    } catch (const std::exception&) {
        Reset();
        if (grid_.warn) grid_.warn(WarningText());
    }
}

void TStreamUndoRedo::StartSequence() { takeSnapshot(); }

void TStreamUndoRedo::StopSequence() {
    if (!OnlyOneUndo && !items_.empty()) takeSnapshot();
}

void TStreamUndoRedo::load(const Item& item, bool moveCurrentCell) {
    // Only the snapshot being loaded is expanded; what is stored stays compressed.
    QByteArray stream;
    qsizetype stored = 0;
    for (const PieceRef& piece : item.stream) stored += piece->bytes.size();
    stream.reserve(item.compressed ? stored * 12 : stored);
    for (const PieceRef& piece : item.stream) {
        if (!item.compressed) {
            stream += piece->bytes;
            continue;
        }
        QByteArray part;
        // A piece or name stream that fails to inflate returns before grid_.load, so the grid
        // stays as it was.
        if (!DecompressStream(piece->bytes, part)) return;
        stream += part;
    }
    QByteArray names = item.namesStream;
    if (item.compressed && !DecompressStream(item.namesStream, names)) return;
    grid_.load(stream);
    if (grid_.loadNames) grid_.loadNames(names);
    if (moveCurrentCell && grid_.setCurrentCell) grid_.setCurrentCell(GridCoord{item.col, item.row});
    if (item.alongside) item.alongside();
}

void TStreamUndoRedo::AttachToLastStep(std::function<void()> before, std::function<void()> after) {
    // Needs a before and after pair: `before` runs when Undo loads the second-last snapshot, and
    // `after` runs when Redo loads the last one.
    if (Count() < 2) return;
    items_[items_.size() - 2].alongside = std::move(before);
    items_.back().alongside = std::move(after);
}

void TStreamUndoRedo::Undo() {
    Q_ASSERT_X(HasGrid(), "TStreamUndoRedo", "Grid not assigned");
    if (!HasGrid() || Level <= 0 || Level > Count()) return;
    // With four snapshots and Level 4, Level goes to 3, the third snapshot (the second command's
    // before state) is loaded, and Level ends at 2.
    if (Count() > 1) --Level;
    if (Level >= 1 && Level <= Count()) load(items_[std::size_t(Level - 1)], true);
    if (Count() > 1) --Level;
}

void TStreamUndoRedo::Redo() {
    Q_ASSERT_X(HasGrid(), "TStreamUndoRedo", "Grid not assigned");
    if (!HasGrid() || Level >= Count()) return;
    // From Level 2 of four snapshots, Redo moves to 4 and loads the last snapshot, the second
    // command's after state; with OnlyOneUndo it steps by one.
    Level += OnlyOneUndo ? 1 : 2;
    if (Level > Count()) return;
    load(items_[std::size_t(Level - 1)], false);
}

}  // namespace tabulon
