#pragma once

#include <QString>

#include "platform/cell_properties.h"
#include "platform/grid_coord.h"

namespace tabulon {

enum class TCellOpKind {
    coNone,
    coApplyFormat,
    coClearAll,
    coClearContents,
    coClearFormats,
    coClearComments,
    coReadOnlyOn,
    coReadOnlyOff,
    coInsertRows,
    coInsertColumns,
    coDeleteRows,
    coDeleteColumns,
    coInsertCellsDown,
    coInsertCellsRight,
    coDeleteCellsUp,
    coDeleteCellsLeft,
    coAppendText,
};

// The format a "Format cells" OK applies; a font size of -1 and an unchanged font colour are skipped.
struct TCellFormatRec {
    TAlignment alignment = TAlignment::taLeftJustify;
    QString fontName;
    int fontSize = -1;
    std::uint8_t fontStyle = 0;
    ColorValue fontColor = clWindowText;
    bool fontColorChanged = false;
    ColorValue color = clNone;
};

// The last repeatable cell operation, replayed by F4; one for the whole program.
struct TLastCellOp {
    TCellOpKind kind = TCellOpKind::coNone;
    int count = 0;
    GridRect block;
    TCellFormatRec format;
    QString text;
};

extern TLastCellOp LastCellOp;

// The choices of the two option dialogs, in the order of their buttons.
enum class TInsertCellsChoice { ShiftRight, ShiftDown, EntireRow, EntireColumn };
enum class TDeleteCellsChoice { ShiftLeft, ShiftUp, EntireRow, EntireColumn };

}  // namespace tabulon
