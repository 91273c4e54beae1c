#pragma once

#include <functional>

#include <QString>
#include <QStringView>

#include "platform/grid_coord.h"

namespace tabulon {

// A cell reference as written in a formula: B7, $B$7, B$7.
struct CellReference {
    int col = 0;
    int row = 0;
    bool colAbsolute = false;
    bool rowAbsolute = false;
};

QString CellToName(int col, int row);
// Digits form the row, every other character the column letters; a part that
// is invalid is -1 (row not below rowCount, column not one or two letters).
GridCoord NameToCell(QStringView name, int rowCount);
// Splits at the first ":"; without one the rectangle is returned unchanged.
GridRect NameToRange(QStringView name, int rowCount, GridRect rect = {});
QString RangeToName(const GridRect& rect);

// Reads [$]letters[$]digits with one or two letters. No range check on the row.
bool ParseCellReference(QStringView text, CellReference& out);
QString CellReferenceText(const CellReference& ref);

// Shifts the references of formula text s (algorithm of the grid's row, column
// and move operations): parts at or beyond the threshold move by the offsets,
// "$" parts stay as written, results below 1 become 1. References qualified with
// another sheet than activeSheet, defined names, numbers (1E5) and texts are left
// alone, and so is a cell that lies beyond the sheet or that the shift would carry
// beyond it. References are found as the parser finds them (formula_tokens.h).
struct ShiftParams {
    int ptx = 0, pty = 0;
    int ofsx = 0, ofsy = 0;
    int rngx = 0, rngy = 0;
};
QString ModifyFormula(const QString& s, const ShiftParams& p, const QString& activeSheet,
                      const std::function<bool(const QString&)>& isDefinedName = {},
                      QChar decimalSeparator = u'.');

// A block of cells inserted, the cells from it on along the shift moving away by its size, or
// deleted, the cells beyond it moving into its place; only the lines the block spans move.
struct CellShift {
    GridRect block;
    bool vertical = true;  // cells move down or up within the block's columns; else sideways in its rows
    bool insert = true;
};
// Where a rectangle of the shifted sheet lands; false when the deletion took all of it. A
// rectangle moves only when it lies within the block's lines: one that spans the edge of the
// shifted band keeps its place, as the cells outside the band do. A range keeps the part the
// deletion left.
bool ShiftRectByCells(GridRect& rect, const CellShift& shift);
// The references of s to the shifted sheet follow the cells that moved (also "$" parts: the
// cell is the same, only its place changed); a reference to a deleted cell becomes #REF!, and a
// range that lost some of its lines keeps the rest. Unqualified references are the shifted
// sheet's when ownSheet; qualified ones when they name shiftedSheet. Defined names, numbers and
// texts stay, except the uses of the shifted sheet's names that isDeletedName tells were deleted
// with their cells, which become #REF! as well.
QString ShiftCellsInFormula(const QString& s, const CellShift& shift, const QString& shiftedSheet, bool ownSheet,
                            const std::function<bool(const QString&)>& isDefinedName = {},
                            QChar decimalSeparator = u'.',
                            const std::function<bool(const QString&)>& isDeletedName = {});

}  // namespace tabulon
