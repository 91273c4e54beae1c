#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "platform/cell_properties.h"
#include "platform/grid_coord.h"

namespace tabulon {

class TAdvSpreadGrid;

// The program-wide number settings that decide how numeric cells are shown.
struct NumberDisplaySettings {
    int precision = 2;
    bool thousandsSeparators = true;
    bool displayAsCurrency = true;
    bool convertToInt = true;
    bool convertCalculatedToInt = false;
};

// The grid's format text for a numeric cell ("%.0f", "%.0n", "%.2m", "%.3n" ...).
QString NumberDisplayFormat(const TAdvSpreadGrid& grid, int col, int row, const NumberDisplaySettings& settings);

// A font size in points times the display scale, rounded with halves away from zero.
int ScaledFontSize(int points, double scale);
// A stored (scaled) font size back in points for the dialog, rounded with halves to even.
int UnscaledFontSize(int size, double scale);
// The largest font size the program applies, in points.
inline constexpr int kMaxFontSize = 1638;

// The most cells one formatting command writes; a larger selection is refused with a message.
inline constexpr long long kMaxFormattedCells = 1000000;

// The six values the format painter carries from one cell to others.
struct TPainterFormat {
    TAlignment alignment = TAlignment::taLeftJustify;
    QString fontName;
    std::int32_t fontSize = 0;
    std::uint8_t fontStyle = 0;
    ColorValue fontColor = clWindowText;
    ColorValue color = clNone;
};

// ---- merged cells ---------------------------------------------------------------------------
// Each refuses (false, the grid unchanged) a block that does not lie in the sheet's data cells.

// The merged block a cell belongs to (its origin and span), or nullopt when it is not merged.
std::optional<GridRect> MergedBlockAt(const TAdvSpreadGrid& grid, int col, int row);
// Merges cols x rows cells from (col, row): the origin covers the block, the others are hidden with
// their data kept. Merged blocks that overlap it are split first.
bool MergeCells(TAdvSpreadGrid& grid, int col, int row, int cols, int rows);
// Splits the merged block the cell belongs to; false when the cell is not merged.
bool SplitCells(TAdvSpreadGrid& grid, int col, int row);

}  // namespace tabulon
