// Ranges read cell by cell by the functions that test or look up cells.
#include "formula/range_cells.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "formula/advspreadgrid.h"
#include "formula/cell_address.h"
#include "formula/formula_errors.h"
#include "formula/formula_tokens.h"
#include "formula/grid_formula.h"
#include "formula/workbook.h"
#include "platform/locale_settings.h"
#include "platform/number_text.h"

namespace tabulon {

namespace {

// A pass keeps at most this many ranges, and none larger than this many cells.
constexpr std::size_t kMaxCachedRanges = 32;
// 1u << 20 is 1,048,576 cells; a larger range is read again on each use.
constexpr std::size_t kMaxCachedCells = 1u << 20;

// Holds one step of sheet following while another sheet is read.
class FollowOneSheet {
public:
    // Raises both the workbook's current and total followed-sheet counts. The destructor lowers
    // only the current one, and never below zero. Copying is deleted so that each increment is
    // undone exactly once.
    explicit FollowOneSheet(Workbook* workbook) : workbook_(workbook) {
        ++workbook_->SheetsFollowed;
        ++workbook_->TotSheetsFollowed;
    }
    ~FollowOneSheet() {
        if (workbook_->SheetsFollowed > 0) --workbook_->SheetsFollowed;
    }
    FollowOneSheet(const FollowOneSheet&) = delete;
    FollowOneSheet& operator=(const FollowOneSheet&) = delete;

private:
    Workbook* workbook_;
};

// The rectangle must be ordered (left ≤ right, top ≤ bottom) and lie inside the grid. For example,
// right equal to ColCount() fails.
bool rectInGrid(const TAdvSpreadGrid* grid, const GridRect& r) {
    return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom && r.right < grid->ColCount() &&
           r.bottom < grid->RowCount();
}

}  // namespace

// A number with no text is formatted with the range's decimal separator. A number read from text,
// such as 007, keeps the text as typed.
QString RangeCells::textOf(const RangeCell& cell) const {
    return cell.text.isEmpty() && cell.isNumber ? formatGeneral(cell.number, decimalSeparator) : cell.text;
}

// All texts go into one buffer, and upperStart_ gets cells.size() + 1 offsets, so text k spans
// [upperStart_[k], upperStart_[k+1]). For example, "ab" and "c" give the buffer "ABC" with offsets
// 0, 2, 3.
void RangeCells::makeUpperTexts() const {
    upperStart_.reserve(cells.size() + 1);
    for (const RangeCell& cell : cells) {
        const QString upper = textOf(cell).toUpper();
        upperStart_.push_back(upperChars_.size());
        upperChars_.insert(upperChars_.end(), upper.utf16(), upper.utf16() + upper.size());
    }
    upperStart_.push_back(upperChars_.size());
    upperMade_ = true;
}

const QHash<QString, std::size_t>& RangeCells::firstOfUpperText() const {
    if (!indexMade_) {
        firstOfUpper_.reserve(qsizetype(cells.size()));
        // Going backwards, a lower index overwrites a higher one with the same text. If "X" is at
        // indices 1 and 4, index 4 is inserted first and index 1 replaces it.
        for (std::size_t k = cells.size(); k-- > 0;) firstOfUpper_.insert(upperText(k).toString(), k);  // the first one wins
        indexMade_ = true;
    }
    return firstOfUpper_;
}

// Cells are in place order with blanks left out, so the first index whose place differs from its
// position is the first blank. Places 0, 1, 3 give 2. With no gap, the result is cells.size(),
// capped at size().
std::uint64_t RangeCells::firstBlank() const {
    std::uint64_t expected = 0;
    for (const RangeCell& cell : cells) {
        if (cell.place != expected) break;
        ++expected;
    }
    return std::min(expected, size());
}

bool FunctionContext::rangeFromText(const QString& text, RangeRef& out) {
    const QString source = text;  // text may be out.text itself
    QStringView view(source);
    // A leading "*|" is dropped before the reference is read.
    if (view.startsWith(u"*|")) view = view.mid(2);
    out.text = view.toString();
    const ReferenceToken ref = ReadReferenceToken(view);
    // Only a range shape is accepted here; a lone cell reference fails.
    if (ref.shape != ReferenceToken::Shape::Range) return false;
    out.rect = GridRect{ref.first.col, ref.first.row, ref.second.col, ref.second.row};
    out.qualifier = ref.qualified ? view.left(ref.partStart).toString() : QString();
    out.grid = evaluator_.grid_;
    if (ref.qualified) {
        Workbook* workbook = evaluator_.grid_->workbook();
        TAdvSpreadGrid* named = workbook->FindSheet(ref.sheet);
        if (!named) return false;
        if (named != evaluator_.grid_) {
            // Reading another sheet is noted even when safe mode then refuses it.
            evaluator_.readOtherSheets_ = true;
            if (workbook->SafeMode) return false;
        }
        out.grid = named;
    }
    // The result also requires the rectangle to fit the grid it names.
    return rectInGrid(out.grid, out.rect);
}

// Sorts argument k into Range, Cell, Invalid or Other. Written ranges, cell references and cell
// names are read from their text without evaluation. Any other non-empty argument is evaluated,
// and the result is a range only if it is range-kind text. When value is given, it receives the
// evaluated operand.
FunctionContext::RangeArg FunctionContext::argRange(int k, RangeRef& out, Operand* value) {
    out = RangeRef{};
    Operand scratch;
    Operand& given = value ? *value : scratch;
    // Zeroed, so a caller's value stays 0 when the argument is not evaluated.
    given.setNumber(0);
    if (k < 0 || k >= node_.count) return RangeArg::Other;
    TGridFormula& e = evaluator_;
    const ParsedFormula& f = *e.f_;
    const Node& arg = f.node(f.child(node_, k));
    out.text = argText(k);
    if (arg.type == NodeType::Range) return rangeFromText(out.text, out) ? RangeArg::Range : RangeArg::Invalid;
    if (arg.type == NodeType::CellRef) {
        const int col = e.colOf(arg);
        const int row = e.rowOf(arg);
        // lastIndexOf returns -1 when there is no '!', so the whole text is the cell and the
        // qualifier is empty.
        const QString cell = out.text.mid(out.text.lastIndexOf(u'!') + 1);
        const QString qualifier = out.text.left(out.text.size() - cell.size());
        // The cell is written as a one-cell range, such as B3:B3, because rangeFromText accepts
        // only range shapes. The written text is restored afterwards.
        if (!rangeFromText(qualifier + CellToName(col, row) + u':' + CellToName(col, row), out)) return RangeArg::Invalid;
        out.text = qualifier + cell;
        return RangeArg::Cell;
    }
    if (arg.type == NodeType::Identifier) {
        TAdvSpreadGrid* grid = e.grid_;
        QString qualifier;
        if (arg.sheet >= 0) {
            grid = grid->workbook()->FindSheet(f.string(arg.sheet));
            qualifier = out.text.left(out.text.lastIndexOf(u'!') + 1);
        }
        if (grid) {
            if (const CellName* name = grid->FindCellName(f.string(arg.text))) {
                const QString text = out.text;
                // The name's rectangle goes back through rangeFromText with the qualifier, so
                // sheet checks and bounds apply as for a written range.
                if (!rangeFromText(qualifier + RangeToName(name->rect), out)) return RangeArg::Invalid;
                out.text = text;
                return name->isRange() ? RangeArg::Range : RangeArg::Cell;
            }
        }
    }
    if (arg.type == NodeType::Empty) return RangeArg::Other;
    evalArg(k, given);
    if (!given.hasText || given.kind != OperandKind::Range) return RangeArg::Other;
    return rangeFromText(given.text, out) ? RangeArg::Range : RangeArg::Invalid;
}

// Ranges on the formula's own sheet are cached only during a strict evaluation, and a cache hit
// still records the read. Before reading, a stale formula cell in the range is reported through
// missing_, and nullptr is returned so the caller can evaluate that cell first. Other sheets may
// be recalculated before they are read.
std::shared_ptr<const RangeCells> FunctionContext::readCells(const RangeRef& range) {
    TGridFormula& e = evaluator_;
    TAdvSpreadGrid* grid = range.grid;
    const GridRect& rect = range.rect;
    const bool ownSheet = grid == e.grid_;
    const bool cacheable = e.FStrict && ownSheet;
    if (cacheable) {
        for (const auto& cached : e.rangeCache_) {
            if (cached->range.grid == grid && cached->range.rect == rect) {
                e.reads_.push_back(CellRead{grid, rect});
                return cached;
            }
        }
        // A formula cell of the range that is not up to date is evaluated first.
        const int lastCol = std::min(rect.right, grid->store().columnLimit() - 1);
        for (int c = std::max(rect.left, grid->HeaderCols()); c <= lastCol; ++c) {
            const int r = FirstToEvaluate(grid->store(), c, std::max(rect.top, grid->HeaderRows()), rect.bottom, e.settled_);
            if (r >= 0) {
                e.missing_.push_back(StaleRange{rect, GridCoord{c, r}});
                return nullptr;
            }
        }
    }
    // The sheet-following step lasts until the range has been read.
    std::optional<FollowOneSheet> follow;
    if (!ownSheet) {
        follow.emplace(grid->workbook());
        if (e.grid_->AutoRecalc) grid->RecalcForSheetRead();
        e.readOtherSheets_ = true;
    }
    e.reads_.push_back(CellRead{grid, rect});
    auto cells = std::make_shared<RangeCells>();
    cells->range = range;
    const LocaleSettings& loc = e.locale();
    cells->decimalSeparator = loc.decimalSeparator;
    const std::int64_t height = range.height();
    const int errorsBefore = e.errorCount_;
    Operand value;
    for (int c = rect.left; c <= rect.right; ++c) {
        grid->store().forEachInRect(c, rect.top, c, rect.bottom, [&](int, int r, const CellSlot& slot) {
            if (slot.kind == CellKind::Formula) cells->hasFormulas = true;
            RangeCell cell;
            // Places run column by column. In B2:C4, with a height of 3, cell C3 gets 1 * 3 + 1 =
            // 4.
            cell.place = std::uint64_t((std::int64_t(c) - rect.left) * height + (r - rect.top));
            // A stored number is used as is only when the decimal separator is '.' or the number
            // is whole. Every other cell goes through cellOperand.
            if (slot.kind == CellKind::Number && (loc.decimalSeparator == u'.' || slot.number == std::trunc(slot.number))) {
                cell.isNumber = true;
                cell.number = slot.number;
                cells->cells.push_back(std::move(cell));
                return;
            }
            e.cellOperand(grid, c, r, value, node_.end + 1);
            if (!value.hasText) {
                cell.isNumber = true;
                cell.number = value.number;
                // A text that reads as a number or a date keeps its text as typed (007, 3/15/2024).
                if (slot.kind == CellKind::Text) cell.text = slot.text.toString();
            } else {
                cell.text = WithoutMarks(value.text);
                QString digits = NumberTextForParsing(cell.text, loc.decimalSeparator, loc.thousandSeparator);
                // Under a locale where neither separator is '.', a text such as "1.5" stays text.
                if (loc.decimalSeparator != u'.' && loc.thousandSeparator != u'.' && cell.text.contains(u'.')) digits.clear();
                // Literal texts are never taken as numbers, even when their digits parse.
                cell.isNumber = value.kind != OperandKind::Literal && !digits.isEmpty() && parseDecimal(digits, cell.number);
            }
            cells->cells.push_back(std::move(cell));
        });
    }
    if (!e.missing_.empty()) return nullptr;  // a formula cell read was not up to date
    // A range holding an error value is read again by each formula, so that each fails with it.
    if (cacheable && !cells->hasFormulas && e.errorCount_ == errorsBefore && cells->cells.size() <= kMaxCachedCells) {
        // When 32 ranges are held, the oldest is dropped.
        if (e.rangeCache_.size() >= kMaxCachedRanges) e.rangeCache_.erase(e.rangeCache_.begin());
        cells->kept = true;
        e.rangeCache_.push_back(cells);
    }
    return cells;
}

// Other sheets are read inside a sheet-following step and recalculated first when this grid
// recalculates automatically.
void FunctionContext::readCell(TAdvSpreadGrid* grid, int col, int row, Operand& out) {
    TGridFormula& e = evaluator_;
    if (grid == e.grid_) {
        e.readCellOperand(grid, col, row, node_.end + 1, out);
        return;
    }
    FollowOneSheet follow(grid->workbook());
    if (e.grid_->AutoRecalc) grid->RecalcForSheetRead();
    e.readCellOperand(grid, col, row, node_.end + 1, out);
}

void FunctionContext::noteRangeRead(TAdvSpreadGrid* grid, const GridRect& rect) {
    evaluator_.reads_.push_back(CellRead{grid, rect});
    if (grid != evaluator_.grid_) evaluator_.readOtherSheets_ = true;
}

// Returns a condition argument as text. An empty argument gives an empty text, a string gives its
// text, and a bare word gives its written text. Anything else is evaluated, and a numeric result
// is formatted by formatShortest.
QString FunctionContext::conditionArg(int k) {
    if (k < 0 || k >= node_.count) return QString();
    TGridFormula& e = evaluator_;
    const ParsedFormula& f = *e.f_;
    const Node& arg = f.node(f.child(node_, k));
    switch (arg.type) {
    case NodeType::Empty:
        return QString();
    case NodeType::String: {
        QString text = WithoutMarks(f.string(arg.text));
        // A condition written as it is under a parse shared with a cell elsewhere: a reference in
        // its text is the one this cell's own text holds.
        if (e.UsedSharedParse() && f.working.at(arg.start) != u'"') {
            ShiftParams shift;
            shift.ofsx = e.shiftCol_;
            shift.ofsy = e.shiftRow_;
            text = ModifyFormula(text, shift, e.grid_->SheetName(), {}, e.locale().decimalSeparator);
        }
        return text;
    }
    case NodeType::Identifier: {
        // A bare word is the text as written, unless it names a cell or is a constant.
        TAdvSpreadGrid* grid = e.grid_;
        if (arg.sheet >= 0) grid = grid->workbook()->FindSheet(f.string(arg.sheet));
        // A bare word whose sheet is not found is also returned as written.
        if (!arg.function && (!grid || !grid->FindCellName(f.string(arg.text)))) return argText(k);
        break;
    }
    default:
        break;
    }
    Operand value;
    evalArg(k, value);
    return value.hasText ? WithoutMarks(value.text) : formatShortest(value.number);
}

}  // namespace tabulon
