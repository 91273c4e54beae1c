#pragma once

#include <functional>
#include <vector>

#include <QString>

#include "platform/grid_coord.h"

// What goes into cell texts before an .XLS file is written and comes out again after one is read: the names of cells travel as marks at the end of the named cells' texts, and formulas the
// file cannot hold as formulas travel as texts beginning with "//=".
namespace tabulon {

class TAdvSpreadGrid;
class Workbook;

// The mark of one name: "[**NAME=" name, for a range "|" and its end cell packed as
// end row * 65536 + end column, then "]".
QString CellNameMark(const QString& name, const GridRect& rect);

// One name read back from the marks at the end of a cell text.
struct DecodedCellName {
    QString name;
    int endCol = -1;  // -1: a single cell
    int endRow = -1;
};

// Splits the marks off the end of a text (a text may carry several); the names are given in the
// order they were appended. Without a mark the text is returned as it is.
QString TakeCellNameMarks(const QString& text, std::vector<DecodedCellName>& names);

// Gives the cell at (col, row) a name as the name table does: a name already starting there is
// renamed (and given the end), a name of that spelling elsewhere moves here, otherwise one is
// added. An end before the cell makes it a single-cell name.
void SetCellName(TAdvSpreadGrid& grid, int col, int row, int endCol, int endRow, const QString& name);

// A cell text as it was before an export changed it.
struct CellTextBeforeExport {
    int col;
    int row;
    QString text;
};

// Whether the file can hold a formula text of the grid as a formula; the others travel as texts.
using FormulaCheck = std::function<bool(const QString& formula)>;

// The check the .XLS writer makes, for the sheets of this workbook: a function or a cell name the
// format does not know, or a reference it cannot express, fails it.
FormulaCheck XlsFormulaCheck(const Workbook& workbook);

// Before an export: data cells (from column 1 and row 1 on) that carry a name and no picture get
// its marks; a formula cell that gets marks, or whose formula fails `canHold`, is written as "//"
// and its text, so that the file keeps it as written. Returns the former texts of the cells changed.
std::vector<CellTextBeforeExport> MarkCellTextsForXls(TAdvSpreadGrid& grid, const FormulaCheck& canHold);
// Puts back what MarkCellTextsForXls changed.
void RestoreCellTexts(TAdvSpreadGrid& grid, const std::vector<CellTextBeforeExport>& saved);

// After an import: every data text cell ending in marks loses them and its cell gets the names;
// a text beginning with "//=" loses its first two characters and is a formula again. Returns the
// number of cells changed.
int DecodeXlsCellTexts(TAdvSpreadGrid& grid);
// DecodeXlsCellTexts on every sheet of the workbook.
void DecodeXlsCellTexts(Workbook& workbook);

// While it lives, the sheets of a workbook carry their cell names as marks, and the formulas an
// .XLS file cannot hold as texts beginning with "//=", with automatic recalculation off; at its
// end everything is put back (and recalculated where formulas came back), also after a failure.
// The window and the converter write every .XLS file under one.
class XlsCellTextsForExport {
public:
    explicit XlsCellTextsForExport(Workbook& workbook);
    ~XlsCellTextsForExport();
    XlsCellTextsForExport(const XlsCellTextsForExport&) = delete;
    XlsCellTextsForExport& operator=(const XlsCellTextsForExport&) = delete;

    // Formula cells written as "//=" texts: the format cannot hold them, or they carry a name.
    int FormulasAsTexts() const { return formulasAsTexts_; }

private:
    struct Sheet {
        TAdvSpreadGrid* grid;
        bool autoRecalc;
        std::vector<CellTextBeforeExport> saved;
    };
    std::vector<Sheet> sheets_;
    int formulasAsTexts_ = 0;
};

}  // namespace tabulon
