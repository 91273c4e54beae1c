/*
 * Carries cell names, and the formulas the .XLS writer cannot hold, through an .XLS file as plain
 * cell text. On export, MarkCellTextsForXls appends name marks to named cells and turns rejected
 * or named formula cells into texts beginning with "//", returning the former texts for
 * RestoreCellTexts. XlsCellTextsForExport does both for every sheet around a write, with automatic
 * recalculation off in between. On import, DecodeXlsCellTexts strips the marks, names the cells
 * again through SetCellName and turns "//=" texts back into formulas. CellNameMark and
 * TakeCellNameMarks share one mark format, so both sides must change together.
 */
#include "fileformats/xls_cell_texts.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "fileformats/format_error.h"
#include "fileformats/xls_adapter.h"
#include "fileformats/xls_formula_meaning.h"
#include "fileformats/xls_formula_writer.h"
#include "formula/advspreadgrid.h"
#include "formula/workbook.h"

namespace tabulon {

namespace {

// Marks are found by searching back for this start from the end of the text, so on import any text
// cell ending in "]" and holding it is read as carrying marks.
const QString kMarkStart = QStringLiteral("[**NAME=");
const QString kTextFormula = QStringLiteral("//=");
// The multiplier that packs a range's end cell into one number. Example: end column 5 and end row
// 10 give 10 * 65536 + 5 = 655365, which TakeCellNameMarks splits back with & 0xFFFF and >> 16.
constexpr qint64 kPackedRow = 65536;
// More digits than any packed cell of a grid has: a longer run is not a packed cell.
constexpr int kMaxPackedDigits = 12;

// True when the cell's properties carry a graphic of one of the picture kinds; MarkCellTextsForXls
// gives such cells no marks, so their names are not exported.
bool holdsPicture(const TAdvSpreadGrid& grid, int col, int row) {
    const CellProperties* props = grid.CellProps(col, row);
    const CellGraphic* graphic = props ? props->Graphic() : nullptr;
    if (!graphic) return false;
    switch (graphic->CellType) {
    case TCellType::ctPicture:
    case TCellType::ctFilePicture:
    case TCellType::ctDataPicture:
    case TCellType::ctBitmap:
    case TCellType::ctIcon:
    case TCellType::ctImages:
        return true;
    default:
        return false;
    }
}

// Accepts only a non-empty run of ASCII digits no longer than kMaxPackedDigits, which keeps
// toLongLong within range; otherwise the text after the last "|" stays part of the name, so a name
// such as "A|B" survives whole.
bool allDigits(QStringView text) {
    if (text.isEmpty() || text.size() > kMaxPackedDigits) return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') return false;
    }
    return true;
}

}  // namespace

QString CellNameMark(const QString& name, const GridRect& rect) {
    QString mark = kMarkStart + name;
    // A single-cell name gets no end part and decodes with endCol and endRow left at -1.
    const bool range = rect.right != rect.left || rect.bottom != rect.top;
    if (range) mark += u'|' + QString::number(qint64(rect.bottom) * kPackedRow + rect.right);
    return mark + u']';
}

QString TakeCellNameMarks(const QString& text, std::vector<DecodedCellName>& names) {
    QString rest = text;
    std::vector<DecodedCellName> found;
    // The last mark is taken first; a text may carry the marks of several names.
    while (rest.endsWith(u']')) {
        // Each pass cuts the text at the last mark start and reads everything after it, minus the
        // closing "]", as one mark body. Example: "x[**NAME=a][**NAME=b|655365]" yields b ending
        // at column 5 and row 10, then a, and leaves "x".
        const qsizetype at = rest.lastIndexOf(kMarkStart);
        // A trailing "]" with no mark start before it ends the search, and the text is returned
        // from there on unchanged.
        if (at < 0) break;
        QString body = rest.mid(at + kMarkStart.size());
        body.chop(1);
        DecodedCellName decoded;
        const qsizetype bar = body.lastIndexOf(u'|');
        if (bar >= 0 && allDigits(QStringView(body).mid(bar + 1))) {
            const qint64 packed = body.mid(bar + 1).toLongLong();
            decoded.endCol = int(packed & 0xFFFF);
            decoded.endRow = int(packed >> 16);
            body.truncate(bar);
        }
        decoded.name = body;
        found.push_back(decoded);
        rest.truncate(at);
    }
    // found holds the marks last first; inserting it reversed gives them in the order they were
    // appended, after whatever names already held.
    names.insert(names.end(), found.rbegin(), found.rend());
    return rest;
}

void SetCellName(TAdvSpreadGrid& grid, int col, int row, int endCol, int endRow, const QString& name) {
    // Names are stored trimmed, and a blank name changes nothing.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return;
    GridRect rect{col, row, col, row};
    // An end before the start cell, including the -1 of a single-cell mark, leaves a one-cell
    // range.
    if (endCol >= col && endRow >= row) rect = GridRect{col, row, endCol, endRow};
    for (CellName& entry : grid.CellNameArr) {
        if (entry.rect.left == col && entry.rect.top == row) {
            entry.name = trimmed;
            entry.rect = rect;
            return;
        }
    }
    // Only when no name starts at this cell does a matching spelling, ignoring case and
    // surrounding spaces, move an existing name here.
    for (CellName& entry : grid.CellNameArr) {
        if (entry.name.trimmed().compare(trimmed, Qt::CaseInsensitive) == 0) {
            entry.rect = rect;
            return;
        }
    }
    grid.CellNameArr.push_back(CellName{trimmed, rect});
}

FormulaCheck XlsFormulaCheck(const Workbook& workbook) {
    // Sheet names are gathered once into an object shared by every copy of the returned function.
    // The locale is copied, so later checks use it as it was when the check was made.
    auto names = std::make_shared<XlsFormulaWorkbook>();
    for (int i = 0; i < workbook.SheetCount(); ++i) names->sheetNames << workbook.Sheet(i)->SheetName();
    const LocaleSettings locale = workbook.locale();
    return [names, locale](const QString& formula) {
        try {
            // The formula is turned into the file's form and parsed as the writer would parse it.
            // A FormatError means the file cannot hold it; any other exception passes to the
            // caller.
            TParseString parser(FormulaToFileMeaning(formula, locale), XlsRefMode::Value, *names);
            parser.Parse();
            return true;
        } catch (const FormatError&) {
            return false;
        }
    };
}

std::vector<CellTextBeforeExport> MarkCellTextsForXls(TAdvSpreadGrid& grid, const FormulaCheck& canHold) {
    // Packs column and row into one 64-bit key, with the column in the high 32 bits.
    const auto key = [](int col, int row) { return (std::uint64_t(std::uint32_t(col)) << 32) | std::uint32_t(row); };
    // The marks of each named cell, in the order of the name table.
    std::unordered_map<std::uint64_t, QString> marks;
    std::vector<GridCoord> named;
    for (const CellName& name : grid.CellNameArr) {
        const int col = name.rect.left, row = name.rect.top;
        // Names starting in column 0, in row 0 or outside the grid are skipped.
        if (col < 1 || row < 1 || col >= grid.ColCount() || row >= grid.RowCount()) continue;
        if (name.name.trimmed().isEmpty() || holdsPicture(grid, col, row)) continue;
        // Several names starting at one cell have their marks joined in table order; named records
        // each cell only once, at its first name.
        QString& mark = marks[key(col, row)];
        if (mark.isEmpty()) named.push_back(GridCoord{col, row});
        mark += CellNameMark(name.name.trimmed(), name.rect);
    }
    std::vector<std::pair<GridCoord, QString>> changes;
    grid.store().forEachCell([&](int col, int row, const CellSlot& slot) {
        if (col < 1 || row < 1) return;
        // With no names, the lookup is skipped.
        const auto mark = marks.empty() ? marks.end() : marks.find(key(col, row));
        const bool marked = mark != marks.end();
        if (slot.kind == CellKind::Formula) {
            const QString text = slot.formulaText().toString();
            // A formula kept with its stored value goes back as the file had it.
            const bool keptAsItCame = (slot.formula->recalcFlags & FormulaCell::kStoredValue) &&
                                      grid.workbook()->Kept.Expressions.count(text) > 0;
            // An unmarked formula stays as it is when there is no check, when it came from the
            // file with its stored value, or when the check passes.
            if (!marked && (!canHold || keptAsItCame || canHold(text))) return;
            // Written as "//" plus the formula text and any marks; DecodeXlsCellTexts restores
            // only texts that start with "//=".
            changes.push_back({GridCoord{col, row}, QStringLiteral("//") + text + (marked ? mark->second : QString())});
        } else if (marked) {
            // A non-formula cell keeps its displayed text with the marks appended.
            changes.push_back({GridCoord{col, row}, grid.Cells(col, row) + mark->second});
        }
    });
    // Named cells that hold nothing carry their marks alone.
    for (const GridCoord& cell : named) {
        // A named cell with no slot in the store would otherwise lose its name, so the marks
        // become its whole text.
        if (!grid.store().find(cell.col, cell.row)) changes.push_back({cell, marks[key(cell.col, cell.row)]});
    }
    std::vector<CellTextBeforeExport> saved;
    saved.reserve(changes.size());
    // Changes are applied only after the walk, so the store is not changed while forEachCell goes
    // through it. Each cell's former text is saved just before it is set.
    for (const auto& [cell, text] : changes) {
        saved.push_back(CellTextBeforeExport{cell.col, cell.row, grid.Cells(cell.col, cell.row)});
        grid.SetCells(cell.col, cell.row, text);
    }
    return saved;
}

void RestoreCellTexts(TAdvSpreadGrid& grid, const std::vector<CellTextBeforeExport>& saved) {
    for (const CellTextBeforeExport& cell : saved) grid.SetCells(cell.col, cell.row, cell.text);
}

int DecodeXlsCellTexts(TAdvSpreadGrid& grid) {
    std::vector<std::pair<GridCoord, QString>> changes;
    std::vector<std::pair<GridCoord, DecodedCellName>> names;
    grid.store().forEachCell([&](int col, int row, const CellSlot& slot) {
        // Only text cells are decoded, because exported marks and formulas arrive as texts.
        if (col < 1 || row < 1 || slot.kind != CellKind::Text) return;
        QString text = slot.text.toString();
        bool changed = false;
        if (text.endsWith(u']') && text.contains(kMarkStart)) {
            std::vector<DecodedCellName> decoded;
            text = TakeCellNameMarks(text, decoded);
            for (const DecodedCellName& name : decoded) names.push_back({GridCoord{col, row}, name});
            changed = !decoded.empty();
        }
        // Marks are stripped before this check, so a formula that carried names, such as
        // "//=A1[**NAME=x]", ends as "=A1".
        if (text.startsWith(kTextFormula)) {
            text.remove(0, 2);
            changed = true;
        }
        if (changed) changes.push_back({GridCoord{col, row}, text});
    });
    // Texts are set only once the walk has ended, and names are given after all texts.
    for (const auto& [cell, text] : changes) grid.SetCells(cell.col, cell.row, text);
    for (const auto& [cell, name] : names) {
        // A damaged end cell is kept inside the grid.
        const int endCol = std::min(name.endCol, grid.ColCount() - 1);
        const int endRow = std::min(name.endRow, grid.RowCount() - 1);
        SetCellName(grid, cell.col, cell.row, endCol, endRow, name.name);
    }
    // Counts the cells whose text changed, not the names given.
    return int(changes.size());
}

void DecodeXlsCellTexts(Workbook& workbook) {
    for (int i = 0; i < workbook.SheetCount(); ++i) DecodeXlsCellTexts(*workbook.Sheet(i));
}

XlsCellTextsForExport::XlsCellTextsForExport(Workbook& workbook) {
    const FormulaCheck check = XlsFormulaCheck(workbook);
    for (int i = 0; i < workbook.SheetCount(); ++i) {
        TAdvSpreadGrid& grid = *workbook.Sheet(i);
        // Automatic recalculation is remembered and switched off before any text is changed.
        sheets_.push_back(Sheet{&grid, grid.AutoRecalc, {}});
        grid.AutoRecalc = false;
        sheets_.back().saved = MarkCellTextsForXls(grid, check);
        for (const CellTextBeforeExport& cell : sheets_.back().saved) {
            // A saved text starting with "=" belonged to a formula cell that now travels as a
            // text.
            if (cell.text.startsWith(u'=')) ++formulasAsTexts_;
        }
    }
}

XlsCellTextsForExport::~XlsCellTextsForExport() {
    for (Sheet& sheet : sheets_) {
        // Texts are put back before automatic recalculation is restored.
        RestoreCellTexts(*sheet.grid, sheet.saved);
        sheet.grid->AutoRecalc = sheet.autoRecalc;
        // Formulas put back have no results yet.
        if (!sheet.saved.empty()) sheet.grid->Recalc();
    }
}

}  // namespace tabulon
