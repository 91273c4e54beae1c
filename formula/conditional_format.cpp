/*
 * Decides whether conditional-formatting rules hold for cells and keeps the results for painting.
 * A value rule compares a cell's value text with one or two bounds, as numbers when all of them
 * read as numbers and as texts when none do. A formula rule is written for its start cell; its
 * start-cell reference is shifted to the tested cell, and the formula is worked out by a detached
 * TGridFormula that must give 1. TRuleResults stores, per cell of the painted rectangle, one bit
 * for each rule that holds, and is valid only for the same grid, content version, rules and active
 * state it was prepared with.
 */
#include "formula/conditional_format.h"

#include <algorithm>
#include <cmath>

#include "formula/advspreadgrid.h"
#include "formula/cell_display.h"
#include "formula/formula_tokens.h"
#include "formula/grid_formula.h"
#include "formula/workbook.h"
#include "platform/number_text.h"

namespace tabulon {

namespace {

// Indexed by the condition value in ConditionName, so the order follows the condition constants.
const char* const kConditionNames[kConditionCount] = {
    "between",   "not between", "equal to",  "not equal to", "greater than",
    "less than", "greater than or equal to", "less than or equal to",
};

// The comparison of a rule for values of one kind (numbers or texts), given a three-way compare.
template <typename T, typename Compare>
bool compareHolds(int condition, const T& value, const T& first, const T& second, Compare compare) {
    // With bounds 10 and 5 the rule reads 5 to 10, so 5, 7 and 10 hold.
    const auto between = [&] {
        // Bounds in either order, both inclusive.
        const bool reversed = compare(second, first) < 0;
        const T& low = reversed ? second : first;
        const T& high = reversed ? first : second;
        return compare(low, value) <= 0 && compare(value, high) <= 0;
    };
    const int c = compare(value, first);
    switch (condition) {
    case cdBetween: return between();
    case cdNotBetween: return !between();
    case cdEqualTo: return c == 0;
    case cdNotEqualTo: return c != 0;
    case cdGreaterThan: return c > 0;
    case cdLessThan: return c < 0;
    case cdGreaterOrEqual: return c >= 0;
    case cdLessOrEqual: return c <= 0;
    default: return false;
    }
}

// NaN would compare equal to anything, but CellTextIsNumber only lets finite values through.
int compareNumbers(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }
// Ordinal and case-sensitive, so "Apple" is less than "apple".
int compareTexts(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive); }

bool valueIsOne(const CellValue& value, const LocaleSettings& locale) {
    // A formula rule holds only on an exact 1, given as a number or as a text that reads as one.
    if (value.isNumeric()) return value.toDouble() == 1.0;
    double number = 0;
    return value.isText() && CellTextIsNumber(value.toText(), locale, number) && number == 1.0;
}

}  // namespace

QString ConditionName(int condition) {
    if (condition < 0 || condition >= kConditionCount) return {};
    return QString::fromLatin1(kConditionNames[condition]);
}

bool AnyRuleEnabled(const TConditionalFormats& rules) {
    for (const TSavformatrec& rule : rules) {
        if (rule.enabled) return true;
    }
    return false;
}

bool CellTextIsNumber(QStringView text, const LocaleSettings& locale, double& value) {
    if (text.isEmpty() || text.startsWith(u'E') || text.startsWith(u'e')) return false;
    // With a point as the separator the text is parsed as it is; non-finite results such as "inf"
    // are not numbers here.
    if (locale.decimalSeparator == u'.') return parseDecimal(text, value) && std::isfinite(value);
    // Under a comma locale a point is not accepted at all, and "1,5" is rewritten to "1.5" before
    // parsing.
    if (text.contains(u'.')) return false;
    QString t = text.toString();
    t.replace(locale.decimalSeparator, u'.');
    return parseDecimal(t, value) && std::isfinite(value);
}

QString CellValueText(const TAdvSpreadGrid& grid, int col, int row) {
    if (!grid.HasFormula(col, row)) return grid.Cells(col, row);
    const std::optional<CalcRecord> record = grid.CalcRecordOf(col, row);
    // A formula with no calculated record shows as empty to the rules.
    if (!record) return {};
    const LocaleSettings& locale = grid.workbook()->locale();
    const CellValue& value = record->value;
    switch (value.type()) {
    case CellValue::Type::Empty: return {};
    case CellValue::Type::Text: return WithoutMarks(value.toText());
    case CellValue::Type::DateTime: return FormatDateTimeValue(value.toDouble(), locale);
    case CellValue::Type::Number: break;
    }
    // The round-trip form keeps every digit needed to read the value back, so a rule compares the
    // full value rather than the formatted display.
    QString text = formatRoundTrip(value.toDouble());
    if (locale.decimalSeparator != u'.') text.replace(u'.', locale.decimalSeparator);
    return text;
}

bool ValueRuleHolds(const TSavformatrec& rule, const QString& text, const LocaleSettings& locale) {
    const bool twoValues = rule.condition == cdBetween || rule.condition == cdNotBetween;
    double value = 0;
    double first = 0;
    double second = 0;
    const bool valueIsNumber = CellTextIsNumber(text, locale, value);
    const bool firstIsNumber = CellTextIsNumber(rule.conditval1, locale, first);
    const bool secondIsNumber = twoValues && CellTextIsNumber(rule.conditval2, locale, second);
    // For a one-value condition the second bound is never read, so only the value and the first
    // bound must be numbers.
    if (valueIsNumber && firstIsNumber && (!twoValues || secondIsNumber)) {
        return compareHolds(rule.condition, value, first, second, compareNumbers);
    }
    // For a one-value condition secondIsNumber is always false, so texts are compared whenever the
    // value and the first bound are both texts.
    if (!valueIsNumber && !firstIsNumber && !secondIsNumber) {
        return compareHolds(rule.condition, text, rule.conditval1, rule.conditval2, compareTexts);
    }
    return false;  // a number against a text
}

bool IsWholeReferenceAt(QStringView formula, qsizetype position, QStringView name) {
    if (name.isEmpty() || position < 0 || position + name.size() > formula.size()) return false;
    // The match is case-sensitive; RuleHolds upper-cases the formula before searching it.
    if (formula.mid(position, name.size()) != name) return false;
    const qsizetype after = position + name.size();
    // Comparison, joining and power operators stand beside a reference as well (=B5<1000).
    return (position == 0 || IsReferenceDelimiter(formula.at(position - 1), true)) &&
           (after == formula.size() || IsReferenceDelimiter(formula.at(after), true));
}

bool ContainsWholeReference(QStringView formula, QStringView name) {
    for (qsizetype p = formula.indexOf(name); p >= 0; p = formula.indexOf(name, p + 1)) {
        if (IsWholeReferenceAt(formula, p, name)) return true;
    }
    return false;
}

QString ReplaceWholeReferences(QStringView formula, QStringView from, QStringView to) {
    QString out;
    out.reserve(formula.size() + 8);
    qsizetype copied = 0;
    // The search goes on after each replaced text, so `to` is never rescanned. With A1 to B2,
    // "=A1+A10" gives "=B2+A10", because the A1 inside A10 is followed by a digit.
    for (qsizetype p = from.isEmpty() ? -1 : formula.indexOf(from); p >= 0;) {
        if (IsWholeReferenceAt(formula, p, from)) {
            out += formula.mid(copied, p - copied);
            out += to;
            copied = p + from.size();
            p = formula.indexOf(from, copied);
        } else {
            p = formula.indexOf(from, p + 1);
        }
    }
    out += formula.mid(copied);
    return out;
}

bool FindScratchCell(const TAdvSpreadGrid& grid, int& col, int& row) {
    const CellStore& store = grid.store();
    const int lastCol = grid.ColCount() - 1;
    const int lastRow = grid.RowCount() - 1;
    // The last row is searched first, from the last column leftwards, then the last column
    // upwards; column 0 and row 0 are never chosen.
    for (int c = lastCol; c >= 1; --c) {
        if (!store.find(c, lastRow)) {
            col = c;
            row = lastRow;
            return true;
        }
    }
    for (int r = lastRow; r >= 1; --r) {
        if (!store.find(lastCol, r)) {
            col = lastCol;
            row = r;
            return true;
        }
    }
    return false;
}

bool RuleHolds(TAdvSpreadGrid& grid, const TSavformatrec& rule, int col, int row) {
    // Header cells and cells outside the grid never match any rule.
    if (grid.IsHeaderCell(col, row) || !grid.InGrid(col, row)) return false;
    if (rule.dovaluecondition) {
        return ValueRuleHolds(rule, CellValueText(grid, col, row).trimmed(), grid.workbook()->locale());
    }
    // Cells above or left of the start cell never match a formula rule, nor do empty cells below.
    if (rule.formula.isEmpty() || row < rule.formulastartcellrow || col < rule.formulastartcellcol) return false;
    if (grid.Cells(col, row).isEmpty()) return false;
    const QString upper = rule.formula.trimmed().toUpper();
    if (!upper.startsWith(u'=')) return false;
    const QString startName = grid.CellToName(rule.formulastartcellcol, rule.formulastartcellrow);
    // Only the start cell's own reference is shifted: start A2 and formula "=A2>10" become
    // "=C5>10" for cell C5, while other references stay as written.
    const QString shifted = ReplaceWholeReferences(upper, startName, grid.CellToName(col, row));
    // A sheet with no room for a scratch cell gives formula rules no place to be worked out.
    int scratchCol = 0;
    int scratchRow = 0;
    if (!FindScratchCell(grid, scratchCol, scratchRow)) return false;
    // Evaluated by an evaluator of its own, detached, at the tested cell (ROW() is its row): it has
    // no error hook, so nothing reaches the status bar; it reads what is calculated and leaves the
    // sheet, the scratch cell and the recalculation as they are.
    TGridFormula evaluator(&grid);
    evaluator.FTrappingError = true;
    evaluator.FCol = col;
    evaluator.FRow = row;
    try {
        evaluator.SetExpression(shifted.mid(1));
        CellValue value;
        // A failed calculation and a result other than 1 both mean the rule does not hold.
        return evaluator.Calc(value) && valueIsOne(value, grid.workbook()->locale());
    } catch (const std::exception&) {
        return false;
    }
}

bool ConditionalFormatHolds(TAdvSpreadGrid& grid, const TConditionalFormats& rules, int n, int col, int row) {
    // n counts rules from 1, so 0 and numbers past the end hold nothing.
    if (n < 1 || n > int(rules.size())) return false;
    return RuleHolds(grid, rules[std::size_t(n - 1)], col, row);
}

// ---- results kept for painting ----------------------------------------------------------------------

namespace {

// Past this many cells the results are started afresh, so that scrolling through a long sheet
// does not keep every cell it passed.
constexpr std::size_t kMaxKeptResults = 1u << 20;

}  // namespace

// Results are current only for the same grid object and an unchanged content version.
bool TRuleResults::current(const TAdvSpreadGrid& grid) const { return grid_ == &grid && version_ == grid.ContentVersion(); }

void TRuleResults::Clear() {
    results_.clear();
    // A null grid makes current() false, so Holding gives 0 until the next Prepare.
    grid_ = nullptr;
}

void TRuleResults::Prepare(TAdvSpreadGrid& grid, const TConditionalFormats& rules, bool active, const GridRect& rect) {
    // Any change of grid, content, rules or active state, or too many kept cells, discards all
    // results before the rectangle is worked out.
    if (!current(grid) || !(rules_ == rules) || active_ != active || results_.size() > kMaxKeptResults) {
        results_.clear();
        grid_ = &grid;
        version_ = grid.ContentVersion();
        rules_ = rules;
        active_ = active;
    }
    if (!active || !AnyRuleEnabled(rules)) return;
    // The rectangle is clipped to the grid's non-header cells, so a rectangle wider than the grid
    // is harmless.
    const int left = std::max(rect.left, grid.HeaderCols());
    const int top = std::max(rect.top, grid.HeaderRows());
    const int right = std::min(rect.right, grid.ColCount() - 1);
    const int bottom = std::min(rect.bottom, grid.RowCount() - 1);
    for (int row = top; row <= bottom; ++row) {
        for (int col = left; col <= right; ++col) {
            const auto [it, added] = results_.try_emplace(key(col, row), std::uint8_t(0));
            // Cells already worked out since the last reset are not evaluated again.
            if (!added) continue;
            std::uint8_t bits = 0;
            for (std::size_t n = 0; n < rules.size(); ++n) {
                // Bit n stands for rule n, counted from 0; disabled rules never set a bit.
                if (rules[n].enabled && RuleHolds(grid, rules[n], col, row)) bits |= std::uint8_t(1u << n);
            }
            it->second = bits;
        }
    }
    // Evaluating reads only what is calculated, so the grid is as it was.
    version_ = grid.ContentVersion();
}

unsigned TRuleResults::Holding(const TAdvSpreadGrid& grid, int col, int row) const {
    // Inactive, stale and unprepared results all give 0, as do cells outside the last prepared
    // rectangles.
    if (!current(grid) || !active_) return 0;
    const auto it = results_.find(key(col, row));
    return it == results_.end() ? 0u : it->second;
}

}  // namespace tabulon
