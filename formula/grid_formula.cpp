/*
 * Evaluates a parsed formula for one cell of a grid. Calc clears the state of the previous
 * evaluation, works out how far a shared parse is shifted, and walks the node tree through eval,
 * which dispatches to the readers for operators, identifiers, calls and ranges. Those readers read
 * cells of this or another sheet and record every read and every stale formula cell they meet.
 * They report errors through raise, which keeps only the first for FOnError. FunctionContext is
 * what a function body sees of the evaluator: its arguments, quiet or trapped evaluation of them,
 * range visits and error reporting.
 */
#include "formula/grid_formula.h"

#include <algorithm>
#include <cmath>

#include "formula/advspreadgrid.h"
#include "formula/cell_address.h"
#include "formula/formula_errors.h"
#include "formula/formula_tokens.h"
#include "formula/functions/libraries/math_lib.h"
#include "formula/functions/value_arguments.h"
#include "formula/value_reader.h"
#include "formula/workbook.h"
#include "platform/number_text.h"

namespace tabulon {

namespace {

// Sheet reads may nest this deep before they fail with an overflow.
constexpr int kMaxSheetFollowDepth = 5;

QString quoted(const QString& s) { return u'"' + s + u'"'; }

// The text of an expression is the last text any of its operands carried; its kind is the kind
// of the operand read last.
void takeTextAndKind(Operand& out, const Operand& right) {
    // A numeric right operand leaves any earlier text of out in place, so once a text has entered
    // a chain the result stays text.
    if (right.hasText) {
        out.text = right.text;
        out.hasText = true;
    }
    out.kind = right.kind;
}

// Holds one step of sheet following for the duration of a read of another sheet.
class SheetFollow {
public:
    // Both counters rise, but only SheetsFollowed falls again; TotSheetsFollowed keeps counting
    // every follow.
    explicit SheetFollow(Workbook* workbook) : workbook_(workbook) {
        ++workbook_->SheetsFollowed;
        ++workbook_->TotSheetsFollowed;
    }
    ~SheetFollow() {
        // resolveSheet and rangeTarget may reset SheetsFollowed to 0 while a follow is held, and
        // this check keeps the count from going below 0 when that follow ends.
        if (workbook_->SheetsFollowed > 0) --workbook_->SheetsFollowed;
    }
    SheetFollow(const SheetFollow&) = delete;
    SheetFollow& operator=(const SheetFollow&) = delete;

private:
    Workbook* workbook_;
};

// Reads "[*|][qualifier!]A1:B5"; the qualifier loses its enclosing single quotes.
bool parseRangeText(QStringView text, QString& sheet, GridRect& rect) {
    // The sheet is set even when the text is not a range, so callers can still name it in an
    // error.
    if (text.startsWith(u"*|")) text = text.mid(2);
    const ReferenceToken ref = ReadReferenceToken(text);
    sheet = ref.sheet;
    if (ref.shape != ReferenceToken::Shape::Range) return false;
    rect = GridRect{ref.first.col, ref.first.row, ref.second.col, ref.second.row};
    return true;
}

}  // namespace

QString WithoutMarks(const QString& text) {
    // Without a mark the text is returned as it is.
    if (!text.contains(kEmptyTextMark)) return text;
    QString s = text;
    s.remove(kEmptyTextMark);
    return s;
}

TGridFormula::TGridFormula(TAdvSpreadGrid* grid) : grid_(grid) {}

const LocaleSettings& TGridFormula::locale() const { return grid_->workbook()->locale(); }
const Clock& TGridFormula::clock() const { return grid_->workbook()->clock(); }

void TGridFormula::SetExpression(const QString& expression) {
    // The grid's library binder is passed to the cache along with the text and locale, so names
    // that resolve to libraries are parsed against that binder.
    SetParsed(grid_->workbook()->formulaCache().get(expression, locale(), grid_->LibBinder()));
}

void TGridFormula::SetParsed(std::shared_ptr<const ParsedFormula> parsed) {
    // parsed_ keeps the shared parse alive, and f_ is the raw pointer that evaluation uses.
    parsed_ = std::move(parsed);
    f_ = parsed_.get();
}

const QString& TGridFormula::GetExpression() const {
    // A static empty string lets a reference be returned when there is no parse.
    static const QString none;
    return f_ ? f_->original : none;
}

bool TGridFormula::Calc(CellValue& out) {
    // Every field that records one evaluation is reset, so errors, reads, stale cells and flags
    // from an earlier Calc do not carry over.
    firstError_ = true;
    errorState_ = false;
    quietDepth_ = 0;
    quietError_ = false;
    items_.clear();
    values_.clear();
    hasPendingError_ = false;
    missing_.clear();
    reads_.clear();
    usedVolatile_ = false;
    readItself_ = false;
    readOtherSheets_ = false;
    if (!f_) {
        out = CellValue();
        return false;
    }
    // A parse with an anchor belongs to another cell. Its references move by the distance from
    // that cell: anchored at column 2, row 5 and evaluated at column 4, row 9, the shift is 2
    // columns and 4 rows.
    const bool shared = f_->anchorCol >= 0;
    shiftCol_ = shared ? FCol - f_->anchorCol : 0;
    shiftRow_ = shared ? FRow - f_->anchorRow : 0;
    Operand result;
    eval(f_->root, result);
    // A text result loses its empty-text marks. A number is checked for NaN or infinity at the end
    // of the whole expression, and a Date kind becomes a date-time value.
    if (result.hasText) {
        out = CellValue::text(WithoutMarks(result.text));
    } else {
        checkFinite(result, f_->node(f_->root).end + 1);
        out = result.kind == OperandKind::Date ? CellValue::dateTime(result.number) : CellValue::number(result.number);
    }
    // A shared parse's positions are another cell's: the caller evaluates the cell's own text to report.
    if (hasPendingError_ && missing_.empty() && !UsedSharedParse() && FOnError) {
        FOnError(f_->originalPosition(pendingPosition_), pendingType_, pendingExtra_);
    }
    // True only when no error was raised outside quiet evaluation; trapped errors restore the
    // state they found.
    return !errorState_;
}

void TGridFormula::raise(int type, int workingPos, const QString& extra) {
    // Under quiet evaluation an error is only flagged; it is neither counted nor able to change
    // the cell's state.
    if (quietDepth_ > 0) {
        quietError_ = true;
        return;
    }
    errorState_ = true;
    ++errorCount_;
    // trappedType_ keeps the first error type seen while trapping, so an enclosing trap learns
    // what failed.
    if (FTrappingError && trappedType_ == 0) trappedType_ = type;
    if (!firstError_) return;
    firstError_ = false;
    // A trapped error still uses up firstError_ but is never queued for FOnError.
    if (FTrappingError) return;
    hasPendingError_ = true;
    pendingPosition_ = workingPos;
    pendingType_ = type;
    pendingExtra_ = extra;
}

void TGridFormula::checkFinite(Operand& out, int workingPos) {
    if (out.hasText || std::isfinite(out.number)) return;
    // NaN is reported as an invalid value and an infinity as an overflow; either way the number
    // becomes 0.
    raise(std::isnan(out.number) ? kErrInvalidValue : kErrOverflow, workingPos, QString());
    out.number = 0;
}

void TGridFormula::eval(std::int32_t index, Operand& out) {
    const Node& n = f_->node(index);
    switch (n.type) {
    case NodeType::Number:
        out.setNumber(n.number);
        return;
    case NodeType::String:
        out.setText(f_->string(n.text));
        return;
    case NodeType::CellRef: {
        // With no sheet qualifier the formula's own grid is read directly.
        if (n.sheet < 0) {
            readCellOperand(grid_, colOf(n), rowOf(n), n.end + 1, out);
            return;
        }
        TAdvSpreadGrid* target = grid_;
        switch (resolveSheet(n.sheet, n.end + 1, target)) {
        case SheetTarget::Own:
            readCellOperand(grid_, colOf(n), rowOf(n), n.end + 1, out);
            return;
        case SheetTarget::Other: {
            // The follow holds one step of depth while the other sheet recalculates and is read,
            // so reads nested through further sheets are counted against kMaxSheetFollowDepth.
            SheetFollow follow(grid_->workbook());
            if (grid_->AutoRecalc) target->RecalcForSheetRead();
            readCellOperand(target, colOf(n), rowOf(n), n.end + 1, out);
            return;
        }
        // Failed has already raised its error; ReadsZero is a quiet 0.
        case SheetTarget::ReadsZero:
        case SheetTarget::Failed:
            out.setNumber(0);
            return;
        }
        // Reached only if the switch returns without a match.
        return;
    }
    case NodeType::Range:
        out.setText(rangeText(n), OperandKind::Range);
        return;
    case NodeType::Identifier:
        evalIdentifier(n, out);
        return;
    case NodeType::Empty:
        out.setNumber(0);
        return;
    case NodeType::Negate:
        eval(f_->child(n, 0), out);
        out.number = -out.number;
        // Negating a blank gives a number, so -A1 of an empty cell is 0 and not blank.
        out.blank = false;
        return;
    case NodeType::Power:
        evalPower(n, out);
        return;
    case NodeType::Chain:
        evalChain(n, out);
        return;
    case NodeType::Call:
        evalCall(n, out);
        return;
    case NodeType::Error:
        out.setNumber(0);
        // The children are still evaluated in order, so their reads and errors happen first; a
        // child's error then comes before the parse error and is the one reported.
        for (std::int32_t k = 0; k < n.count; ++k) eval(f_->child(n, k), out);
        raise(n.errorType, n.errorPos, n.text >= 0 ? f_->string(n.text) : QString());
        return;
    }
}

namespace {

// Numbers that differ only in their last bits, past the 15 digits shown, are equal: 0.1+0.2 is 0.3.
bool nearlyEqual(double a, double b) {
    // Zero equals only an exact zero, and numbers of opposite sign are never equal. 0.1+0.2 lies
    // about 5.5e-17 from 0.3, far below 0.3 × 2^-48, about 1.07e-15, so the two compare equal.
    if (a == b) return true;
    if (a == 0 || b == 0 || (a < 0) != (b < 0)) return false;
    constexpr double kRelative = 1.0 / 281474976710656.0;  // 2^-48
    const double d = std::fabs(a - b);
    return std::isfinite(d) && d < std::fabs(a) * kRelative && d < std::fabs(b) * kRelative;
}

// Comparison as the workbook format's program compares: numbers as numbers, texts without regard
// to letter case, any number below any text, a blank as 0 or "" after the other side.
int compareOperands(const Operand& a, const Operand& b) {
    // A blank takes the type of the other side: against "abc" it is "" and compares lower; against
    // a number its number is compared. 5 against "a" gives -1, since any number is below any text.
    const bool aText = a.hasText || (a.blank && b.hasText);
    const bool bText = b.hasText || (b.blank && a.hasText);
    if (aText != bText) return aText ? 1 : -1;
    if (!aText) return nearlyEqual(a.number, b.number) ? 0 : a.number < b.number ? -1 : 1;
    const QString left = a.blank ? QString() : WithoutMarks(a.text);
    const QString right = b.blank ? QString() : WithoutMarks(b.text);
    const int c = left.compare(right, Qt::CaseInsensitive);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool comparisonHolds(ChainOp op, int comparison) {
    switch (op) {
    case ChainOp::Equal: return comparison == 0;
    case ChainOp::NotEqual: return comparison != 0;
    case ChainOp::Less: return comparison < 0;
    case ChainOp::LessEqual: return comparison <= 0;
    case ChainOp::Greater: return comparison > 0;
    case ChainOp::GreaterEqual: return comparison >= 0;
    default: return false;
    }
}

// Relies on the comparison operators being declared together, from Equal to GreaterEqual.
bool isComparison(ChainOp op) { return op >= ChainOp::Equal && op <= ChainOp::GreaterEqual; }

}  // namespace

// Each comparison compares the running 1-or-0 result with the next operand, so 3>2>1 becomes
// (3>2)=1, then 1>1, which gives 0. The operator is read from the right-hand child.
void TGridFormula::evalComparisons(const Node& n, Operand& out) {
    eval(f_->child(n, 0), out);
    Operand rhs;
    for (std::int32_t k = 1; k < n.count; ++k) {
        const std::int32_t childIndex = f_->child(n, k);
        eval(childIndex, rhs);
        out.setNumber(comparisonHolds(f_->node(childIndex).op, compareOperands(out, rhs)) ? 1 : 0);
    }
}

void TGridFormula::evalJoins(const Node& n, Operand& out) {
    const QChar decimal = locale().decimalSeparator;
    // The text of an operand: a blank is "", a number its general text of up to 15 digits (as the
    // text functions write numbers), which is what the workbook format's program joins too.
    auto textOf = [&](const Operand& o) {
        if (o.blank) return QString();
        return o.hasText ? WithoutMarks(o.text) : formatGeneral(o.number, decimal);
    };
    eval(f_->child(n, 0), out);
    QString joined = textOf(out);
    Operand rhs;
    for (std::int32_t k = 1; k < n.count; ++k) {
        const std::int32_t childIndex = f_->child(n, k);
        eval(childIndex, rhs);
        const QString right = textOf(rhs);
        // The limit is checked before appending: 32000 joined characters plus an 800-character
        // operand would make 32800, over 32767, so the result is an empty text and the remaining
        // operands are not evaluated.
        if (joined.size() + right.size() > functions::kMaxTextLength) {
            raise(kErrInvalidValue, f_->node(childIndex).end + 1,
                  QStringLiteral("in & - the text would be longer than ") + QString::number(functions::kMaxTextLength) +
                      QStringLiteral(" characters"));
            out.setText(QString());
            return;
        }
        joined += right;
    }
    out.setText(joined);
}

void TGridFormula::evalChain(const Node& n, Operand& out) {
    // Every operator of one chain node is of the same level, so the second child's operator
    // decides how the whole chain is evaluated.
    const ChainOp level = f_->node(f_->child(n, 1)).op;
    if (isComparison(level)) {
        evalComparisons(n, out);
        return;
    }
    if (level == ChainOp::Join) {
        evalJoins(n, out);
        return;
    }
    eval(f_->child(n, 0), out);
    Operand rhs;
    for (std::int32_t k = 1; k < n.count; ++k) {
        const std::int32_t childIndex = f_->child(n, k);
        const Node& child = f_->node(childIndex);
        eval(childIndex, rhs);
        // A text operand takes part with its number.
        const double a = out.number;
        const double b = rhs.number;
        double r = 0;
        switch (child.op) {
        case ChainOp::Add: r = a + b; break;
        case ChainOp::Subtract: r = a - b; break;
        case ChainOp::Multiply: r = a * b; break;
        case ChainOp::Divide:
            // After a division by zero the step's result stays 0.
            if (b == 0) raise(kErrDivisionByZero, child.end + 1, QString());
            else r = a / b;
            break;
        case ChainOp::Remainder: {
            // Remainder of the truncated operands; the sign follows the dividend.
            const double ta = std::trunc(a);
            const double tb = std::trunc(b);
            if (tb == 0) raise(kErrDivisionByZero, child.end + 1, QString());
            else r = std::fmod(ta, tb);
            break;
        }
        default: r = b; break;
        }
        out.number = r;
        takeTextAndKind(out, rhs);
    }
    out.blank = false;
    // Checked once after all steps, at the end of the chain node.
    checkFinite(out, n.end + 1);
}

void TGridFormula::evalPower(const Node& n, Operand& out) {
    eval(f_->child(n, 0), out);
    Operand e;
    eval(f_->child(n, 1), e);
    const double b = out.number;
    const double x = e.number;
    double r;
    // 0^0 is 1, and 0 to any other power, negative ones included, is 0 without a division error.
    if (b == 0) {
        r = x != 0 ? 0 : 1;
    } else {
        // A negative base gives a negative result for every exponent but the even whole numbers.
        r = std::pow(std::fabs(b), x);
        if (b < 0) r = -r;
        // (-2)^3: 8 becomes -8, and 3/2 is not whole, so it stays -8. (-2)^2: 4 becomes -4 and
        // flips back to 4. (-8)^(1/3) gives -2.
        if (r < 0 && x / 2 == std::trunc(x / 2)) r = -r;
    }
    out.number = r;
    out.blank = false;
    takeTextAndKind(out, e);
    checkFinite(out, n.end + 1);
}

TGridFormula::SheetTarget TGridFormula::resolveSheet(std::int32_t sheetString, int errorPos, TAdvSpreadGrid*& target) {
    // Only a name that FindSheet maps to this grid counts as Own; everything past this point reads
    // another sheet or fails.
    const QString& name = f_->string(sheetString);
    Workbook* workbook = grid_->workbook();
    TAdvSpreadGrid* sheet = workbook->FindSheet(name);
    if (sheet == grid_) {
        target = grid_;
        return SheetTarget::Own;
    }
    // Whatever it finds now, the result depends on the workbook's other sheets (one may be added,
    // renamed or removed), so recalculation evaluates this formula every time.
    readOtherSheets_ = true;
    // Safe mode fails every reference to another sheet, even to one that does not exist, because
    // it is checked before existence.
    if (workbook->SafeMode) {
        raise(kErrInvalidGridReference, errorPos, name);
        return SheetTarget::Failed;
    }
    if (!sheet) {
        // A missing sheet reads as 0 and also resets the workbook's follow depth to 0.
        workbook->SheetsFollowed = 0;
        return SheetTarget::ReadsZero;
    }
    // With following turned off, another sheet reads as 0, while readOtherSheets_ is already set.
    if (!grid_->FollowSheetsRecalc) return SheetTarget::ReadsZero;
    if (workbook->SheetsFollowed >= kMaxSheetFollowDepth) {
        raise(kErrOverflow, errorPos, QStringLiteral("Max Follow Depth Reached"));
        return SheetTarget::Failed;
    }
    target = sheet;
    return SheetTarget::Other;
}

void TGridFormula::readCellOperand(TAdvSpreadGrid* grid, int col, int row, int errorPos, Operand& out) {
    // A read past the grid's columns or rows raises an invalid cell reference, naming the sheet
    // only when it is not the formula's own. Such a read is not recorded in reads_.
    if (col >= grid->ColCount() || row >= grid->RowCount()) {
        const QString sheet = grid == grid_ ? QString() : grid->SheetName();
        raise(kErrInvalidCellReference, errorPos,
              QStringLiteral("Sheet: ") + sheet + QStringLiteral(" ,Col: ") + QString::number(col) +
                  QStringLiteral(" ,Row: ") + QString::number(row));
        out.setNumber(0);
        return;
    }
    // Every cell actually read is recorded in reads_ for whoever tracks what the formula depends
    // on.
    reads_.push_back(CellRead{grid, GridRect{col, row, col, row}});
    if (grid != grid_) readOtherSheets_ = true;
    cellOperand(grid, col, row, out, errorPos);
}

void TGridFormula::cellOperand(TAdvSpreadGrid* grid, int col, int row, Operand& out, int errorPos) {
    const LocaleSettings& loc = locale();
    QString text;
    // Header cells are read as the grid shows them, through Cells.
    if (grid->IsHeaderCell(col, row)) {
        text = grid->Cells(col, row);  // header cells may show labels the grid writes itself
    } else {
        const auto slot = grid->store().find(col, row);
        // A cell with no slot is blank.
        if (!slot) {
            out.setBlank();
            return;
        }
        switch (slot->kind) {
        case CellKind::Number:
            // The stored form uses "." as decimal point; where "." is not the decimal separator only
            // whole numbers read back unchanged.
            if (loc.decimalSeparator == u'.' || slot->number == std::trunc(slot->number)) {
                out.setNumber(slot->number);
                return;
            }
            // With a "," decimal separator, 2.5 is written as canonical text and then read back
            // through the locale below.
            text = canonicalNumberText(slot->number);
            break;
        case CellKind::Text:
            // A marked text is a literal text: the mark, its first character, is dropped and the
            // operand is never parsed as a number.
            if (IsMarkedText(slot->text, loc)) {
                out.setText(slot->text.mid(1).toString(), OperandKind::Literal);
                return;
            }
            // A cell holding an error value passes its error on to this formula and reads as that
            // text.
            if (const int type = ErrorValueType(slot->text)) {
                raise(type, errorPos, slot->text.toString());
                out.setText(slot->text.toString());
                return;
            }
            text = QStringView(slot->text).toString();
            break;
        case CellKind::Formula: {
            const FormulaCell& fc = *slot->formula;
            if (grid == grid_) {
                if (col == FCol && row == FRow) {
                    // Reading its own cell gives whatever the cell holds now, and is flagged in
                    // readItself_.
                    readItself_ = true;
                } else if (FStrict && WaitsForEvaluation(fc)) {
                    // Stale or never calculated: it is evaluated first, never read as its formula text.
                    missing_.push_back(StaleRange{GridRect{col, row, col, row}, GridCoord{col, row}});
                    out.setNumber(0);
                    return;
                }
            }
            // A formula cell with a calculated record reads as its last value: a number directly,
            // a text through the same parsing as stored text.
            if (fc.hasRecord && fc.calculated) {
                if (fc.valueType() != CellValue::Type::Text) {
                    out.setNumber(fc.number());
                    return;
                }
                text = grid->store().formulaValue(fc).toText();
                // An empty text result is returned as the empty text without being parsed.
                if (text.isEmpty()) {
                    out.setText(text);
                    return;
                }
                break;
            }
            text = slot->formulaText().toString();  // not calculated yet: its formula text is what is read
            break;
        }
        case CellKind::Empty:
            out.setBlank();
            return;
        }
    }
    // Whatever text is left is read as the locale reads typed input; a number read that way counts
    // as a number.
    const CellValue v = ReadPlainCellValue(text, loc);
    if (!v.isText()) {
        out.setNumber(v.toDouble());
        return;
    }
    const QString& t = v.toText();
    // A currency text becomes a number: "$1,234.50" with "," for thousands gives "1234.50", and
    // "€1.234,5" with "." for thousands and "," for decimals gives 1234.5.
    if (!loc.currencySymbol.isEmpty() && t.startsWith(loc.currencySymbol)) {
        QString rest = t.mid(loc.currencySymbol.size());
        rest.remove(loc.thousandSeparator);
        if (loc.decimalSeparator != u'.') rest.replace(loc.decimalSeparator, u'.');
        double d = 0;
        if (parseDecimal(rest, d)) {
            out.setNumber(d);
            return;
        }
    }
    // The shortest range text, "*|A1:B2", has 7 characters; a cell holding such a text reads as a
    // range.
    if (t.size() > 6 && t.startsWith(u"*|")) {
        QString sheet;
        GridRect rect;
        if (parseRangeText(t, sheet, rect)) {
            out.setText(t, OperandKind::Range);
            return;
        }
    }
    out.setText(t);
}

void TGridFormula::evalIdentifier(const Node& n, Operand& out) {
    const QString& name = f_->string(n.text);
    TAdvSpreadGrid* target = grid_;
    // A qualified name is looked up in the sheet it names, after the same checks as a qualified
    // cell reference.
    if (n.sheet >= 0) {
        const SheetTarget t = resolveSheet(n.sheet, n.end + 1, target);
        if (t == SheetTarget::ReadsZero || t == SheetTarget::Failed) {
            out.setNumber(0);
            return;
        }
    }
    if (const CellName* cellName = target->FindCellName(name)) {
        const GridRect& r = cellName->rect;
        if (cellName->isRange()) {
            // A range name gives the text of its range, prefixed with the quoted sheet name when
            // it comes from another sheet.
            QString text = RangeToName(r);
            if (target != grid_) text = u'\'' + target->SheetName() + QStringLiteral("'!") + text;
            // A whole formula that is a range name shows the range; inside a formula it is marked as one.
            if (&n != &f_->node(f_->root)) text.prepend(QStringLiteral("*|"));
            out.setText(text, OperandKind::Range);
        } else if (target != grid_) {
            SheetFollow follow(grid_->workbook());
            if (grid_->AutoRecalc) target->RecalcForSheetRead();
            readCellOperand(target, r.left, r.top, n.end + 1, out);
        } else {
            readCellOperand(grid_, r.left, r.top, n.end + 1, out);
        }
        return;
    }
    // Libraries are asked only for unqualified names; a library that answers ends the lookup.
    if (n.sheet < 0 && evalLibrary(n, out)) return;
    out.setNumber(0);
    // A parse error recorded on the node is reported as found, ahead of any function lookup.
    if (n.errorType != 0) {
        raise(n.errorType, n.errorPos, QString());
        return;
    }
    // A built-in function written without parentheses runs its body with no arguments.
    if (n.function && n.sheet < 0) {
        if (n.function->isVolatile) usedVolatile_ = true;
        FunctionContext ctx(*this, n, *n.function, out);
        n.function->body(ctx);
        return;
    }
    // Anything left is an unknown name, reported in quotes.
    raise(kErrInvalidQualifier, n.end + 1, quoted(name));
}

bool TGridFormula::KnowsFunction(QStringView upperName) const {
    // The same lookup a formula's parse makes: the grid's libraries first, then the built-ins.
    if (const TLibBinder* binder = grid_ ? grid_->LibBinder() : nullptr) {
        if (binder->Resolve(upperName.toString()).kind != LibraryKind::None) return true;
    }
    return FindBuiltinFunction(upperName) != nullptr;
}

void TGridFormula::evalCall(const Node& n, Operand& out) {
    // Libraries take precedence over built-in functions for a call.
    if (evalLibrary(n, out)) return;
    out.setNumber(0);
    const FunctionDef* def = n.function;
    const QString& name = f_->string(n.text);
    if (!def) {
        // An unknown function is reported at the column of its name.
        raise(kErrInvalidQualifier, n.col, quoted(name));
        return;
    }
    if (n.errorType != 0) {
        // A broken argument list: the arguments read so far are still evaluated, in order.
        Operand scratch;
        for (std::int32_t k = 0; k < n.count; ++k) eval(f_->child(n, k), scratch);
        QString extra;
        if (n.errorType == kErrNoClosingParenthesis) {
            // Only a missing closing parenthesis gets extra text: the function's name for
            // one-number shapes, the whole formula for one-text shapes.
            if (def->shape == ArgShape::OneNumber) extra = QStringLiteral("in ") + name;
            if (def->shape == ArgShape::OneText) extra = QStringLiteral(" - ") + f_->original;
        }
        raise(n.errorType, n.errorPos, extra);
        return;
    }
    if (def->isVolatile) usedVolatile_ = true;
    FunctionContext ctx(*this, n, *def, out);
    switch (def->shape) {
    case ArgShape::NumberList:
        evalNumberList(n, *def, out);
        break;
    case ArgShape::OneNumber:
    case ArgShape::OneText: {
        if (n.count == 0) {
            raise(kErrInvalidParameterCount, n.end + 1, QStringLiteral("in ") + name);
            return;
        }
        Operand arg;
        eval(f_->child(n, 0), arg);
        // A second argument counts as a missing closing parenthesis and is reported at its start,
        // after the first argument has been evaluated.
        if (n.count > 1) {
            const QString extra = def->shape == ArgShape::OneNumber ? QStringLiteral("in ") + name
                                                                     : QStringLiteral(" - ") + f_->original;
            raise(kErrNoClosingParenthesis, f_->node(f_->child(n, 1)).start, extra);
            return;
        }
        if (def->shape == ArgShape::OneNumber) {
            if (arg.hasText) {
                raise(kErrInvalidValue, n.end + 1, QStringLiteral("Param must be a number"));
                return;
            }
            ctx.number = arg.number;
        } else {
            // A text argument is passed with its marks; a number is passed in its general form.
            ctx.text = arg.hasText ? arg.text : formatGeneral(arg.number, locale().decimalSeparator);
        }
        def->body(ctx);
        break;
    }
    case ArgShape::Numbers:
    case ArgShape::Values: {
        // A wrong count still evaluates every argument; too few reports a premature end and too
        // many an invalid count.
        if (n.count < def->minArgs || n.count > def->maxArgs) {
            Operand scratch;
            for (std::int32_t k = 0; k < n.count; ++k) eval(f_->child(n, k), scratch);
            raise(n.count < def->minArgs ? kErrPrematureEnd : kErrInvalidParameterCount, n.end + 1,
                  QStringLiteral("in ") + name);
            return;
        }
        if (def->shape == ArgShape::Values) {
            // Arguments are stacked on values_ and written by index after each eval, because
            // nested calls grow and shrink values_ in the meantime.
            const std::size_t base = values_.size();
            values_.resize(base + std::size_t(n.count));
            for (std::int32_t k = 0; k < n.count; ++k) {
                Operand value;
                eval(f_->child(n, k), value);
                values_[base + std::size_t(k)] = std::move(value);
            }
            ctx.values = std::span<const Operand>(values_.data() + base, std::size_t(n.count));
            def->body(ctx);
            values_.resize(base);
            break;
        }
        static const char* const kOrdinals[] = {"First", "Second", "Third", "Fourth", "Fifth", "Sixth"};
        const std::size_t base = items_.size();
        Operand value;
        bool ok = true;
        for (std::int32_t k = 0; k < n.count; ++k) {
            eval(f_->child(n, k), value);
            // Only the first text argument is reported: k 1 gives "Second param must be a number",
            // k 6 gives "Param 7 must be a number". The body is then not called.
            if (value.hasText && ok) {
                const QString message = k < 6 ? QString::fromLatin1(kOrdinals[k]) + QStringLiteral(" param must be a number")
                                              : QStringLiteral("Param %1 must be a number").arg(k + 1);
                raise(kErrInvalidValue, f_->node(f_->child(n, k)).end + 1, message);
                ok = false;
            }
            // Each argument is still evaluated and its number pushed, even after a text, so that
            // the items keep argument order.
            items_.push_back(value.number);
        }
        if (ok) {
            ctx.items = std::span<const double>(items_.data() + base, items_.size() - base);
            def->body(ctx);
        }
        items_.resize(base);
        break;
    }
    case ArgShape::Constant:
    case ArgShape::Custom:
        def->body(ctx);
        break;
    }
    // Every shape that reaches its end has its result checked for NaN or infinity; the early
    // returns after errors skip this.
    checkFinite(out, n.end + 1);
}

bool TGridFormula::rangeInGrid(const TAdvSpreadGrid* grid, const GridRect& r) const {
    // True only for a range whose corners are in order and inside the grid.
    return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom && r.right < grid->ColCount() &&
           r.bottom < grid->RowCount();
}

void TGridFormula::evalNumberList(const Node& n, const FunctionDef& def, Operand& out, const TMathLib* library) {
    const QString name = QString::fromLatin1(def.name);
    // A call with no arguments at all is refused.
    if (n.count == 0) {
        raise(kErrInvalidParameterCount, n.end + 1, QStringLiteral("in ") + name + QStringLiteral(" operation"));
        return;
    }
    const std::size_t base = items_.size();
    const std::size_t runsBase = blankRuns_.size();
    Operand value;
    for (std::int32_t k = 0; k < n.count; ++k) {
        const std::int32_t argIndex = f_->child(n, k);
        const Node& arg = f_->node(argIndex);
        // An empty argument, as between the commas of f(1,,2), adds nothing.
        if (arg.type == NodeType::Empty) continue;
        if (arg.type == NodeType::Range) {
            const GridRect rect{colOf(arg), rowOf(arg), col2Of(arg), row2Of(arg)};
            const QString sheet = arg.sheet >= 0 ? f_->string(arg.sheet) : QString();
            // A shared parse's written text belongs to another cell, so errors show no range text
            // there.
            collectRangeIn(sheet, true, rect, UsedSharedParse() ? QString() : f_->string(arg.text), def, arg.end + 1);
            continue;
        }
        eval(argIndex, value);
        if (!value.hasText) {
            items_.push_back(value.number);
        } else if (value.kind == OperandKind::Range) {
            collectRangeText(value.text, def, arg.end + 1);
        } else if (!def.collectsTexts) {
            raise(kErrInvalidValue, arg.end + 1,
                  QStringLiteral("in ") + name + QStringLiteral(", string value : \"") + WithoutMarks(value.text) + u'"');
        }
    }
    FunctionContext ctx(*this, n, def, out);
    ctx.items = std::span<const double>(items_.data() + base, items_.size() - base);
    std::vector<BlankRun> runs;
    for (std::size_t k = runsBase; k < blankRuns_.size(); ++k) {
        // Blank runs are stored by position in items_, and moving them by base makes them index
        // ctx.items.
        runs.push_back(BlankRun{blankRuns_[k].position - base, blankRuns_[k].count});
        ctx.blanks += blankRuns_[k].count;
    }
    ctx.blankRuns = runs;
    // With a library, the collected items go to finishLibraryFunction in place of the built-in
    // body.
    if (library) finishLibraryFunction(n, name, *library, ctx.items, out);
    else def.body(ctx);
    // Both stacks are trimmed back, so an enclosing call sees only its own items and runs.
    items_.resize(base);
    blankRuns_.resize(runsBase);
}

void TGridFormula::noteBlanks(std::uint64_t count) {
    if (count == 0) return;
    // Blanks that directly follow another run, with no item between, join that run.
    if (!blankRuns_.empty() && blankRuns_.back().position == items_.size()) blankRuns_.back().count += count;
    else blankRuns_.push_back(BlankRun{items_.size(), count});
}

QString TGridFormula::rangeText(const Node& n) const {
    const QString& written = f_->string(n.text);
    // A parse of its own returns the text as written.
    if (!UsedSharedParse()) return written;
    QString text;
    // A shared parse rebuilds the text from the shifted corners, keeping the $ marks and
    // everything up to the last "!" as the sheet prefix: "'S'!A1:B2" keeps "'S'!".
    if (n.sheet >= 0) text = written.left(written.lastIndexOf(u'!') + 1);
    text += CellReferenceText(CellReference{colOf(n), rowOf(n), bool(n.absolute & kAbsCol), bool(n.absolute & kAbsRow)});
    text += u':';
    text += CellReferenceText(CellReference{col2Of(n), row2Of(n), bool(n.absolute & kAbsCol2), bool(n.absolute & kAbsRow2)});
    return text;
}

bool TGridFormula::collectRangeText(const QString& text, const FunctionDef& def, int errorPos) {
    QString sheet;
    GridRect rect;
    const bool parsed = parseRangeText(text, sheet, rect);
    // Error messages show the range without its "*|" mark.
    return collectRangeIn(sheet, parsed, rect, text.startsWith(u"*|") ? text.mid(2) : text, def, errorPos);
}

TGridFormula::RangeTarget TGridFormula::rangeTarget(const QString& sheet, bool parsed, const GridRect& rect,
                                                    QStringView shown, const FunctionDef& def, int errorPos,
                                                    TAdvSpreadGrid*& target) {
    target = grid_;
    // A range with no sheet, or one that names this grid, is read from this grid.
    if (parsed && !sheet.isEmpty()) {
        Workbook* workbook = grid_->workbook();
        TAdvSpreadGrid* named = workbook->FindSheet(sheet);
        if (named != grid_) {
            readOtherSheets_ = true;
            if (workbook->SafeMode) {
                raise(kErrInvalidGridReference, errorPos, sheet);
                return RangeTarget::Failed;
            }
            // A missing sheet, or a sheet that is not followed, gives Absent, and a missing sheet
            // resets the follow depth.
            if (!named || !grid_->FollowSheetsRecalc) {
                if (!named) workbook->SheetsFollowed = 0;
                return RangeTarget::Absent;
            }
            if (workbook->SheetsFollowed >= kMaxSheetFollowDepth) {
                raise(kErrOverflow, errorPos, QStringLiteral("Max Follow Depth Reached"));
                return RangeTarget::Failed;
            }
            target = named;
        }
    }
    // An unreadable text or a range outside the target grid reports the function's name and the
    // range as shown.
    if (!parsed || !rangeInGrid(target, rect)) {
        raise(kErrInvalidRangeReference, errorPos,
              QStringLiteral("in ") + QString::fromLatin1(def.name) + QStringLiteral(": \"") + shown.toString() + u'"');
        return RangeTarget::Failed;
    }
    return RangeTarget::Found;
}

bool TGridFormula::collectRangeIn(const QString& sheet, bool parsed, const GridRect& rect, const QString& shown,
                                  const FunctionDef& def, int errorPos) {
    TAdvSpreadGrid* target = nullptr;
    switch (rangeTarget(sheet, parsed, rect, shown, def, errorPos, target)) {
    case RangeTarget::Failed: return false;
    // The absent sheet adds a single 0, not one item per cell.
    case RangeTarget::Absent: items_.push_back(0); return true;  // a sheet that is not there reads as 0
    case RangeTarget::Found: break;
    }
    if (target != grid_) {
        SheetFollow follow(grid_->workbook());
        if (grid_->AutoRecalc) target->RecalcForSheetRead();
        collectRange(target, rect, def, errorPos);
    } else {
        collectRange(target, rect, def, errorPos);
    }
    return true;
}

void TGridFormula::collectRange(TAdvSpreadGrid* grid, const GridRect& rect, const FunctionDef& def, int errorPos) {
    // The whole range is recorded as read, even when reading stops at a stale cell.
    reads_.push_back(CellRead{grid, rect});
    if (grid != grid_) readOtherSheets_ = true;
    const LocaleSettings& loc = locale();
    const bool numbersAsStored = loc.decimalSeparator == u'.';
    Operand value;
    // readOne turns any cell into at most one item. A literal text, or a text that does not parse
    // as a number, becomes what def.texts asks for: 0, the blank mark, or nothing.
    auto readOne = [&](int c, int r) {
        cellOperand(grid, c, r, value, errorPos);
        if (!value.hasText) {
            items_.push_back(value.number);
            return;
        }
        if (value.kind == OperandKind::Literal) {
            if (def.texts == ListItem::Zero) items_.push_back(0);
            else if (def.texts == ListItem::BlankMark) items_.push_back(kBlankMark);
            return;
        }
        const QString t = NumberTextForParsing(WithoutMarks(value.text), loc.decimalSeparator, loc.thousandSeparator);
        double d = 0;
        if (!t.isEmpty() && parseDecimal(t, d)) items_.push_back(d);
        else if (def.texts == ListItem::Zero) items_.push_back(0);
        else if (def.texts == ListItem::BlankMark) items_.push_back(kBlankMark);
    };
    // Only the cells that hold something are visited, column by column; the blanks between them
    // are counted by their place in the range.
    const bool countBlanks = def.blanks != ListItem::Skip;
    const std::int64_t height = std::int64_t(rect.bottom) - rect.top + 1;
    std::int64_t next = 0;  // the place in the range after the last cell visited
    auto visit = [&](int c, int r) {
        if (!countBlanks) return;
        // Places count column by column: in A1:B3 the height is 3, so B2 is place 4. After A1
        // (next 1), visiting B2 notes 3 blanks for A2, A3 and B1.
        const std::int64_t place = (std::int64_t(c) - rect.left) * height + (r - rect.top);
        if (place != next) noteBlanks(std::uint64_t(place - next));
        next = place + 1;
    };
    const int headerRows = grid->HeaderRows();
    const int headerCols = grid->HeaderCols();
    if (FStrict && grid == grid_) {
        // A formula cell of the range that is not up to date is evaluated first: the range is listed
        // from it on, and not read now (the result is discarded anyway).
        const int lastCol = std::min(rect.right, grid->store().columnLimit() - 1);
        for (int c = std::max(rect.left, headerCols); c <= lastCol; ++c) {
            const int r = FirstToEvaluate(grid->store(), c, std::max(rect.top, headerRows), rect.bottom, settled_);
            if (r >= 0) {
                // The whole range is listed with the first stale cell found, and nothing of it is
                // read.
                missing_.push_back(StaleRange{rect, GridCoord{c, r}});
                return;
            }
        }
    }
    // A formula text read as a value is a text that is never a number (unless a separator is "=").
    const bool formulaTextIsText = loc.thousandSeparator != u'=' && loc.decimalSeparator != u'=' &&
                                   !loc.currencySymbol.startsWith(u'=');
    auto readFormula = [&](int c, int r, const FormulaCell& fc) {
        if (c == FCol && r == FRow && grid == grid_) readItself_ = true;
        const bool calculated = fc.hasRecord && fc.calculated;
        // A calculated number is taken directly; an uncalculated formula is treated as a text
        // without parsing it; otherwise, that is a calculated text or a locale where "=" can be
        // part of a number, the cell goes through readOne.
        if (calculated && fc.valueType() != CellValue::Type::Text) {
            items_.push_back(fc.number());
        } else if (!calculated && formulaTextIsText) {
            if (def.texts == ListItem::Zero) items_.push_back(0);
            else if (def.texts == ListItem::BlankMark) items_.push_back(kBlankMark);
        } else {
            readOne(c, r);
        }
    };
    for (int c = rect.left; c <= rect.right; ++c) {
        const bool headerColumn = c < headerCols;
        int top = rect.top;
        // Header cells may show labels the grid writes itself: read as the grid shows them.
        const int labelRows = c == 0 ? rect.bottom + 1 : 1;
        for (; top <= rect.bottom && top < labelRows; ++top) {
            if (grid->Cells(c, top).isEmpty()) continue;
            visit(c, top);
            readOne(c, top);
        }
        if (top > rect.bottom) continue;
        grid->store().forEachInRect(c, top, c, rect.bottom, [&](int, int r, const CellSlot& slot) {
            visit(c, r);
            // Header cells go through readOne, and numbers that read back unchanged are taken
            // straight from the store without parsing.
            if (headerColumn || r < headerRows) readOne(c, r);
            else if (slot.kind == CellKind::Number && (numbersAsStored || slot.number == std::trunc(slot.number)))
                items_.push_back(slot.number);
            else if (slot.kind == CellKind::Formula) readFormula(c, r, *slot.formula);
            else readOne(c, r);
        });
    }
    const std::int64_t size = (std::int64_t(rect.right) - rect.left + 1) * height;
    // The cells after the last one visited are blanks too: A1:B3 ending at B2 (next 5) adds 1 for
    // B3.
    if (countBlanks) noteBlanks(std::uint64_t(size - next));
}

bool TGridFormula::visitRangeText(const QString& text, bool asWritten, const FunctionDef& def, int errorPos,
                                  const RangeCellVisitor& each, std::int64_t& cells) {
    // cells stays 0 when the range fails or its sheet is absent.
    cells = 0;
    QString sheet;
    GridRect rect;
    const bool parsed = parseRangeText(text, sheet, rect);
    TAdvSpreadGrid* target = nullptr;
    switch (rangeTarget(sheet, parsed, rect, QStringView(text).mid(text.startsWith(u"*|") ? 2 : 0), def, errorPos, target)) {
    case RangeTarget::Failed: return false;
    case RangeTarget::Absent: return true;  // a sheet that is not there has no cells to read
    case RangeTarget::Found: break;
    }
    // The size of the whole range, blanks included, for callers that need the count of cells.
    cells = (std::int64_t(rect.right) - rect.left + 1) * (std::int64_t(rect.bottom) - rect.top + 1);
    if (target != grid_) {
        SheetFollow follow(grid_->workbook());
        if (grid_->AutoRecalc) target->RecalcForSheetRead();
        visitRange(target, rect, asWritten, each, errorPos);
    } else {
        visitRange(target, rect, asWritten, each, errorPos);
    }
    return true;
}

void TGridFormula::visitRange(TAdvSpreadGrid* grid, const GridRect& rect, bool asWritten, const RangeCellVisitor& each,
                              int errorPos) {
    reads_.push_back(CellRead{grid, rect});
    if (grid != grid_) readOtherSheets_ = true;
    // Reading is the same as for number lists: a stale formula cell in the range stops the visit.
    if (FStrict && grid == grid_) {
        // As for number lists: a formula cell of the range that is not up to date is evaluated first.
        const int lastCol = std::min(rect.right, grid->store().columnLimit() - 1);
        for (int c = std::max(rect.left, grid->HeaderCols()); c <= lastCol; ++c) {
            const int r = FirstToEvaluate(grid->store(), c, std::max(rect.top, grid->HeaderRows()), rect.bottom, settled_);
            if (r >= 0) {
                missing_.push_back(StaleRange{rect, GridCoord{c, r}});
                return;
            }
        }
    }
    const std::int64_t height = std::int64_t(rect.bottom) - rect.top + 1;
    Operand value;
    for (int c = rect.left; c <= rect.right; ++c) {
        // each receives the same column-by-column place as for number lists; blank cells are never
        // passed.
        const std::int64_t columnPlace = (std::int64_t(c) - rect.left) * height;
        int top = rect.top;
        // Header cells may show labels the grid writes itself: read as the grid shows them.
        const int labelRows = c == 0 ? rect.bottom + 1 : 1;
        for (; top <= rect.bottom && top < labelRows; ++top) {
            const QString label = grid->Cells(c, top);
            if (label.isEmpty()) continue;
            // As written, a label is passed as the text it shows; otherwise it goes through
            // cellOperand.
            if (asWritten) value.setText(label);
            else cellOperand(grid, c, top, value, errorPos);
            each(columnPlace + (top - rect.top), value);
        }
        if (top > rect.bottom) continue;
        grid->store().forEachInRect(c, top, c, rect.bottom, [&](int, int r, const CellSlot& slot) {
            const bool header = grid->IsHeaderCell(c, r);
            // As written, a stored text is passed unparsed, with a marked text as a literal
            // without its mark, and a number as its canonical text. Error values, header cells and
            // everything else go through cellOperand.
            if (asWritten && !header && slot.kind == CellKind::Text && ErrorValueType(slot.text) == 0) {
                if (IsMarkedText(slot.text, locale())) value.setText(slot.text.mid(1).toString(), OperandKind::Literal);
                else value.setText(slot.text.toString());
            } else if (asWritten && !header && slot.kind == CellKind::Number) {
                value.setText(canonicalNumberText(slot.number));
            } else if (asWritten && slot.kind == CellKind::Formula && slot.formula->hasRecord &&
                       slot.formula->calculated && slot.formula->valueType() == CellValue::Type::Text &&
                       !(FStrict && grid == grid_ && WaitsForEvaluation(*slot.formula))) {
                // A calculated text result is passed as written unless the formula waits for
                // evaluation in strict mode.
                if (grid == grid_ && c == FCol && r == FRow) readItself_ = true;
                value.setText(grid->store().formulaValue(*slot.formula).toText());
            } else {
                cellOperand(grid, c, r, value, errorPos);
            }
            each(columnPlace + (r - rect.top), value);
        });
    }
}

std::vector<double> FunctionContext::itemsWithBlanks() const {
    // Blank runs are put back between the items at their positions: items 5 and 7 with a run of 2
    // at position 1 give 5, 0, 0, 7 when blanks read as 0.
    const double blank = def_.blanks == ListItem::BlankMark ? kBlankMark : 0.0;
    std::vector<double> all;
    all.reserve(items.size() + std::size_t(blanks));
    std::size_t k = 0;
    for (const BlankRun& run : blankRuns) {
        for (; k < run.position && k < items.size(); ++k) all.push_back(items[k]);
        all.insert(all.end(), std::size_t(run.count), blank);
    }
    for (; k < items.size(); ++k) all.push_back(items[k]);
    return all;
}

void FunctionContext::evalArg(int k, Operand& out) { evaluator_.eval(evaluator_.f_->child(node_, k), out); }

void FunctionContext::evalArgQuietly(int k, Operand& out, bool& failed) {
    // The outer quiet flag is saved and cleared, so failed reflects only this argument, and it is
    // put back afterwards.
    const bool outer = evaluator_.quietError_;
    evaluator_.quietError_ = false;
    ++evaluator_.quietDepth_;
    evaluator_.eval(evaluator_.f_->child(node_, k), out);
    --evaluator_.quietDepth_;
    failed = evaluator_.quietError_;
    evaluator_.quietError_ = outer;
}

void FunctionContext::evalArgTrapped(int k, Operand& out, bool& failed, int* type) {
    // The argument's errors are counted and typed but leave the cell's error state as it was;
    // failed is true when any error was raised inside.
    const bool trapping = evaluator_.FTrappingError;
    const bool state = evaluator_.errorState_;
    const int count = evaluator_.errorCount_;
    const bool first = evaluator_.firstError_;
    const int outerType = evaluator_.trappedType_;
    evaluator_.FTrappingError = true;
    evaluator_.trappedType_ = 0;
    evaluator_.eval(evaluator_.f_->child(node_, k), out);
    evaluator_.FTrappingError = trapping;
    failed = evaluator_.errorCount_ != count;
    evaluator_.errorState_ = state;  // the cell itself is not in error
    // With a type to fill in, firstError_ is restored so a later error of the cell is still queued
    // for FOnError; without one, firstError_ stays as the trapped error left it.
    if (type) {
        *type = evaluator_.trappedType_;
        evaluator_.firstError_ = first;
    }
    // An enclosing trap keeps its own first type; with no enclosing type, the inner one stays for
    // the enclosing trap to see.
    evaluator_.trappedType_ = outerType == 0 ? evaluator_.trappedType_ : outerType;
}

bool FunctionContext::argReference(int k, TAdvSpreadGrid*& grid, int& col, int& row) {
    // Gives the top-left cell of a reference, range or cell name argument, on the sheet it names.
    // Any other argument, or a sheet that is not found, gives false. Nothing is recorded as read.
    if (k < 0 || k >= node_.count) return false;
    const ParsedFormula& f = *evaluator_.f_;
    const Node& arg = f.node(f.child(node_, k));
    grid = evaluator_.grid_;
    if (arg.type == NodeType::CellRef || arg.type == NodeType::Range) {
        if (arg.sheet >= 0) {
            grid = grid->workbook()->FindSheet(f.string(arg.sheet));
            if (!grid) return false;
        }
        col = evaluator_.colOf(arg);
        row = evaluator_.rowOf(arg);
        return true;
    }
    if (arg.type == NodeType::Identifier) {
        if (arg.sheet >= 0) {
            grid = grid->workbook()->FindSheet(f.string(arg.sheet));
            if (!grid) return false;
        }
        if (const CellName* name = grid->FindCellName(f.string(arg.text))) {
            col = name->rect.left;
            row = name->rect.top;
            return true;
        }
    }
    return false;
}

void FunctionContext::noteCellRead(TAdvSpreadGrid* grid, int col, int row) {
    // For bodies that read cells themselves, so the read is tracked like the evaluator's own.
    evaluator_.reads_.push_back(CellRead{grid, GridRect{col, row, col, row}});
    if (grid != evaluator_.grid_) evaluator_.readOtherSheets_ = true;
}

QString FunctionContext::argText(int k) const {
    if (k < 0 || k >= node_.count) return QString();
    const ParsedFormula& f = *evaluator_.f_;
    const Node& arg = f.node(f.child(node_, k));
    // Ranges use rangeText, so a shared parse shows shifted corners; any other argument is cut
    // from the working text by its node's positions.
    if (arg.type == NodeType::Range) return evaluator_.rangeText(arg);
    return f.working.mid(arg.start, arg.end - arg.start);
}

bool FunctionContext::readRange(const Operand& range, bool asWritten, const RangeCellVisitor& each,
                                std::int64_t& cells) {
    // Marks are removed before parsing, and errors are reported just after the call.
    return evaluator_.visitRangeText(WithoutMarks(range.text), asWritten, def_, node_.end + 1, each, cells);
}

bool FunctionContext::argIsEmpty(int k) const {
    // An index past the last argument counts as empty, which is how optionalNumberOf falls back
    // for omitted trailing arguments.
    if (k < 0 || k >= node_.count) return true;
    const ParsedFormula& f = *evaluator_.f_;
    return f.node(f.child(node_, k)).type == NodeType::Empty;
}

Workbook& FunctionContext::workbook() const { return *evaluator_.grid_->workbook(); }

double FunctionContext::random01() const { return evaluator_.grid_->workbook()->random01(); }

void FunctionContext::setOperand(const Operand& o) {
    result_ = o;
    // A number result is always of Number kind, so a Date or Range kind of the operand is not
    // carried over.
    if (!o.hasText) result_.kind = OperandKind::Number;
}

// Errors from a function body are reported just after its call.
void FunctionContext::error(int type, const QString& extra) { evaluator_.raise(type, node_.end + 1, extra); }

}  // namespace tabulon
