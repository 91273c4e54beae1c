// Information functions: what a value, a cell or the document is.
#include <cmath>

#include "formula/advspreadgrid.h"
#include "formula/formula_errors.h"
#include "formula/functions/function_support.h"
#include "formula/functions/function_table.h"
#include "formula/grid_formula.h"
#include "formula/workbook.h"
#include "platform/color_palette.h"

namespace tabulon {

namespace {

using functions::readsAsNumber;

// ISNUMBER, ISTEXT and ISBLANK see their argument as text: a text as it is (the empty text
// keeps its mark, so it is not empty), the number 0 as the empty text, other numbers in their
// general form. So a cell holding 0 reads as blank.
QString informationText(const FunctionContext& c, const Operand& value) {
    if (value.hasText) return value.text;
    if (value.number == 0) return QString();
    return formatGeneral(value.number, c.locale().decimalSeparator);
}

// A cell marked as a text is a text whatever its characters.
bool readsAsNumber(const FunctionContext& c, const Operand& value) {
    double number = 0;
    return value.kind != OperandKind::Literal && readsAsNumber(informationText(c, value), c.locale(), number);
}

void isNumber(FunctionContext& c) { c.setNumber(readsAsNumber(c, c.values[0]) ? 1 : 0); }

void isText(FunctionContext& c) { c.setNumber(readsAsNumber(c, c.values[0]) ? 0 : 1); }

void isBlank(FunctionContext& c) { c.setNumber(informationText(c, c.values[0]).isEmpty() ? 1 : 0); }

// Evaluates the one argument of ISERROR, ISNA or ERROR.TYPE with its errors trapped (with
// `type`, as evalArgTrapped takes it); false, with the error reported, without exactly one.
bool trappedArgument(FunctionContext& c, bool& failed, int* type = nullptr) {
    if (c.argCount() != 1) {
        c.error(kErrInvalidParameterCount, QStringLiteral("in ") + c.name());
        return false;
    }
    Operand value;
    c.evalArgTrapped(0, value, failed, type);
    return true;
}

// The cell shows 1, not the error.
void isError(FunctionContext& c) {
    bool failed = false;
    if (trappedArgument(c, failed)) c.setNumber(failed ? 1 : 0);
}

// 1 when the argument fails with the error that is written as #N/A, else 0; never an error itself.
void isNa(FunctionContext& c) {
    bool failed = false;
    int type = 0;
    if (!trappedArgument(c, failed, &type)) return;
    c.setNumber(failed && ErrorValueNumber(type) == ErrorValueNumber(kErrNotAvailable) ? 1 : 0);
}

// The number of the error value the argument fails with (1 #NULL! ... 7 #N/A); #N/A for an
// argument without an error, or with one that is written as "#ERR:".
void errorType(FunctionContext& c) {
    bool failed = false;
    int type = 0;
    if (!trappedArgument(c, failed, &type)) return;
    const int number = failed ? ErrorValueNumber(type) : 0;
    if (number > 0) c.setNumber(number);
    else c.error(kErrNotAvailable, QStringLiteral("in ERROR.TYPE"));
}

// The cell a one-argument information function is about; false (error reported) otherwise.
bool oneReference(FunctionContext& c, TAdvSpreadGrid*& grid, int& col, int& row) {
    if (c.argCount() != 1) {
        c.error(kErrInvalidParameterCount, QStringLiteral("in ") + c.name());
        return false;
    }
    if (!c.argReference(0, grid, col, row)) {
        c.error(kErrInvalidCellReference, QStringLiteral("in ") + c.name());
        return false;
    }
    return true;
}

void isFormula(FunctionContext& c) {
    if (c.argCount() != 1) {
        c.error(kErrInvalidParameterCount, QStringLiteral("in ISFORMULA"));
        return;
    }
    TAdvSpreadGrid* grid = nullptr;
    int col = 0, row = 0;
    const bool found = c.argReference(0, grid, col, row);
    if (found) c.noteCellRead(grid, col, row);
    c.setNumber(found && grid->HasFormula(col, row) ? 1 : 0);
}

void formulaText(FunctionContext& c) {
    if (c.argCount() != 1) {
        c.error(kErrInvalidParameterCount, QStringLiteral("in FORMULATEXT"));
        return;
    }
    TAdvSpreadGrid* grid = nullptr;
    int col = 0, row = 0;
    const bool found = c.argReference(0, grid, col, row);
    if (found) c.noteCellRead(grid, col, row);
    if (found && grid->HasFormula(col, row)) c.setText(grid->Cells(col, row));
    else c.setText(QString());
}

// ROW() and COLUMN() without an argument are about the cell that holds the formula.
void rowOrColumn(FunctionContext& c, bool wantRow) {
    if (c.argCount() == 0) {
        c.setNumber(wantRow ? c.row() : c.col());
        return;
    }
    TAdvSpreadGrid* grid = nullptr;
    int col = 0, row = 0;
    if (!oneReference(c, grid, col, row)) return;
    c.setNumber(wantRow ? row : col);
}

void rowFunction(FunctionContext& c) { rowOrColumn(c, true); }
void columnFunction(FunctionContext& c) { rowOrColumn(c, false); }

// A cell without a background of its own shows the grid's colour, and is named by it.
void cellColor(FunctionContext& c) {
    TAdvSpreadGrid* grid = nullptr;
    int col = 0, row = 0;
    if (!oneReference(c, grid, col, row)) return;
    if (!grid->InGrid(col, row)) {
        c.error(kErrInvalidCellReference, QStringLiteral("in CELLCOLOR"));
        return;
    }
    c.noteCellRead(grid, col, row);
    ColorValue color = grid->Colors(col, row);
    if (color == clNone) color = grid->Color();
    const QString name = ColorName(color);
    if (name.isEmpty()) c.error(kErrInvalidValue, QStringLiteral("In CELLCOLOR - color name not found"));
    else c.setText(name);
}

void tFunction(FunctionContext& c) {
    const Operand& value = c.values[0];
    c.setText(value.hasText ? value.text : QString());
}

constexpr FunctionDef oneValue(const char* name, FunctionBody body, ResultKind result = ResultKind::Number) {
    return FunctionDef{name, ArgShape::Values, result, body, ListItem::Zero, ListItem::Zero, false, false, false, 1, 1};
}

const FunctionDef kInformation[] = {
    oneValue("ISNUMBER", isNumber),
    oneValue("ISTEXT", isText),
    oneValue("ISBLANK", isBlank),
    {"ISLOGICAL", ArgShape::OneNumber, ResultKind::Number,
     [](FunctionContext& c) { c.setNumber(c.number == 0 || c.number == 1 ? 1 : 0); }},
    {"ISEVEN", ArgShape::OneNumber, ResultKind::Number,
     [](FunctionContext& c) { c.setNumber(std::fmod(std::trunc(c.number), 2) == 0 ? 1 : 0); }},
    {"ISERROR", ArgShape::Custom, ResultKind::Number, isError},
    {"ISNA", ArgShape::Custom, ResultKind::Number, isNa},
    {"ERROR.TYPE", ArgShape::Custom, ResultKind::Number, errorType},
    {"ISFORMULA", ArgShape::Custom, ResultKind::Number, isFormula},
    {"FORMULATEXT", ArgShape::Custom, ResultKind::Text, formulaText},
    {"ROW", ArgShape::Custom, ResultKind::Number, rowFunction},
    {"COLUMN", ArgShape::Custom, ResultKind::Number, columnFunction},
    // N is a comment inside a formula: 0 whatever it holds.
    oneValue("N", [](FunctionContext& c) { c.setNumber(0); }),
    oneValue("T", tFunction, ResultKind::Text),
    {"BOOLTEXT", ArgShape::OneNumber, ResultKind::Text,
     [](FunctionContext& c) { c.setText(c.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE")); }},
    {"FILENAME", ArgShape::Constant, ResultKind::Text, [](FunctionContext& c) { c.setText(c.workbook().FileName); },
     ListItem::Zero, ListItem::Zero, false, true},
    {"CELLCOLOR", ArgShape::Custom, ResultKind::Text, cellColor},
};

}  // namespace

std::span<const FunctionDef> InformationFunctions() { return kInformation; }

}  // namespace tabulon
