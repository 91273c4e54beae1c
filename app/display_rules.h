#pragma once

#include <Qt>

#include "formula/conditional_format.h"

class QPainter;
class QRect;
class QString;

namespace tabulon {

class GridView;
class TAdvSpreadGrid;
class TForm1;
struct CellStyle;

// What the display rules read from the program, as it stands when a cell is painted.
struct DisplayRuleSettings {
    bool negativeValuesRed = true;
    bool showBands = false;
    ColorValue bandColor = 0xCCFFFF;
    ColorValue sparkLinesColor = 0xFF0000;
    bool conditionalFormattingActive = false;
    const TConditionalFormats* conditionalFormats = nullptr;
    // The rules' results prepared before the paint; without them the rules are evaluated here.
    const TRuleResults* ruleResults = nullptr;
    bool showFormulas = false;
    double scale = 1.0;
};
DisplayRuleSettings CurrentDisplayRuleSettings(const TForm1& form);

// The colours and font of a data cell over what the grid proposes, in this order: red for a
// negative number, the conditional formats that hold (rule 1 to 4, a later one over an earlier
// one), then the bands of alternate rows, which cover any background.
void ApplyDisplayColors(GridView& view, const DisplayRuleSettings& settings, int col, int row, CellStyle& style);
// Whether a cell shows a number, a date or a time: a formula by the kind of its result, a typed
// text by how it reads. Such cells align right and never run on over their neighbours.
bool ShowsValue(const TAdvSpreadGrid& grid, int col, int row);
// Numbers, dates and times to the right; then the alignment of the conditional formats that hold.
void ApplyDisplayAlignment(GridView& view, const DisplayRuleSettings& settings, int col, int row,
                           Qt::Alignment& alignment);
// While a button is held over a selection of several cells: its size ("3R x 2C"); over a formula
// cell without a comment: the formula; else the hint stays as proposed.
void ApplyDisplayHint(GridView& view, int col, int row, QString& hint);
// The graph anchored at the cell, drawn over it (nothing while formulas are shown as texts).
void DrawCellGraph(GridView& view, const DisplayRuleSettings& settings, QPainter& painter, int col, int row,
                   const QRect& rect);

// Answers a sheet's grid's questions about colours, alignment, hints and graphs with the rules
// above, reading the program's settings at each question. The conditional formats are worked out
// for the cells on screen before each paint and read while cells are drawn.
void AttachDisplayRules(TForm1& form, GridView* view);

}  // namespace tabulon
