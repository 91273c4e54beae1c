/*
 * Serializes a sheet's cell names to a QDataStream byte array and reads them back. It also bundles
 * that with the grid's binary stream save and load into the four callbacks a TStreamUndoRedo uses.
 * Both load callbacks invalidate the grid's formula dependencies after replacing its data.
 */
#include "fileformats/sheet_snapshot.h"

#include <QDataStream>
#include <QIODevice>

#include "fileformats/format_error.h"
#include "fileformats/tbbin_reader.h"
#include "fileformats/tbbin_writer.h"
#include "formula/advspreadgrid.h"

namespace tabulon {

namespace {

// A fixed stream version keeps the byte layout the same between save and load, whatever Qt's
// default is.
constexpr QDataStream::Version kNamesStreamVersion = QDataStream::Qt_6_0;

}  // namespace

QByteArray SaveNamesToStream(const TAdvSpreadGrid& grid) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kNamesStreamVersion);
    // The layout is a quint32 count, then for each name its QString and left, top, right and
    // bottom as qint32. LoadNamesFromStream reads fields in this same order.
    out << quint32(grid.CellNameArr.size());
    for (const CellName& name : grid.CellNameArr) {
        out << name.name << qint32(name.rect.left) << qint32(name.rect.top) << qint32(name.rect.right)
            << qint32(name.rect.bottom);
    }
    return bytes;
}

void LoadNamesFromStream(TAdvSpreadGrid& grid, const QByteArray& bytes) {
    QDataStream in(bytes);
    in.setVersion(kNamesStreamVersion);
    quint32 count = 0;
    in >> count;
    std::vector<CellName> names;
    // Each name takes at least 20 bytes, so a count beyond that is a broken stream, not an allocation.
    if (in.status() != QDataStream::Ok || count > quint32(bytes.size() / 20)) {
        throw FormatError(QStringLiteral("Stream read error"));
    }
    names.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        CellName name;
        qint32 left = 0, top = 0, right = 0, bottom = 0;
        in >> name.name >> left >> top >> right >> bottom;
        name.rect = GridRect{left, top, right, bottom};
        names.push_back(std::move(name));
    }
    // The status is checked once after the loop, which catches a truncated stream. The names are
    // assigned only after everything has been read.
    if (in.status() != QDataStream::Ok) throw FormatError(QStringLiteral("Stream read error"));
    grid.CellNameArr = std::move(names);
}

TStreamUndoRedo::Grid SheetSnapshotAccess(TAdvSpreadGrid& grid) {
    TStreamUndoRedo::Grid access;
    // Every callback holds the grid by reference, so the returned access must not outlive the
    // grid.
    access.save = [&grid] { return SaveToBinStream(grid); };
    access.load = [&grid](const QByteArray& bytes) {
        LoadFromBinStream(grid, bytes);
        // If LoadFromBinStream throws, this invalidation is skipped.
        grid.InvalidateDependencies();
    };
    access.saveNames = [&grid] { return SaveNamesToStream(grid); };
    access.loadNames = [&grid](const QByteArray& bytes) {
        LoadNamesFromStream(grid, bytes);
        grid.InvalidateDependencies();
    };
    return access;
}

}  // namespace tabulon
