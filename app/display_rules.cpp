/*
 * Answers the grid view's display questions: cell colours and fonts, horizontal alignment, hover
 * hints and the small graphs drawn in cells. Each answer reads a DisplayRuleSettings built from
 * the main form at the moment of the question, so a changed setting shows at the next paint.
 * AttachDisplayRules installs the callbacks. Its before-paint handler fills a TRuleResults that
 * the colour and alignment callbacks share. Those callbacks then read the conditional formats'
 * outcome from it instead of evaluating every rule for each cell.
 */
#include "app/display_rules.h"

#include <algorithm>
#include <exception>
#include <memory>

#include <QCheckBox>
#include <QPainter>

#include "app/mainform.h"
#include "fileformats/number_format_writer.h"
#include "formula/advspreadgrid.h"
#include "formula/value_reader.h"
#include "formula/workbook.h"
#include "widgets/grid_view.h"
#include "widgets/sparkline_paint.h"
#include "widgets/windows_colors.h"

namespace tabulon {

namespace {

const QColor kNegativeRed(0xFF, 0x00, 0x00);  // 0x0000FF

// Frozen cells included: only the header row and column are not data.
bool isDataCell(const TAdvSpreadGrid& grid, int col, int row) { return !grid.IsHeaderCell(col, row); }

// The grid's own background colour, as cells without a colour of their own show it.
QColor gridBackground(const GridView& view) {
    // A grid colour that does not convert falls back to the palette's Base colour.
    const QColor color = WindowsColorToQColor(view.grid().Color(), view.palette());
    return color.isValid() ? color : view.palette().color(QPalette::Base);
}

void setHorizontal(Qt::Alignment& alignment, Qt::Alignment to) {
    // Only the horizontal bits are replaced. For example, AlignLeft|AlignVCenter set to AlignRight
    // becomes AlignRight|AlignVCenter.
    alignment = (alignment & ~Qt::AlignHorizontal_Mask) | to;
}

// Calls f with each enabled rule that holds for the data cell, rule 1 first.
template <typename F>
void forEachRuleThatHolds(GridView& view, const DisplayRuleSettings& settings, int col, int row, F&& f) {
    // Nothing is applied when conditional formatting is off, when no rule list is attached, or for
    // a header cell.
    if (!settings.conditionalFormattingActive || !settings.conditionalFormats) return;
    TAdvSpreadGrid& grid = view.grid();
    if (!isDataCell(grid, col, row)) return;
    if (settings.ruleResults) {
        // Holding gives one bit per rule, with bit n standing for rule n+1. A result of 0b101
        // calls f with rule 1 and then rule 3, so rule 3 is applied last and wins.
        const unsigned holding = settings.ruleResults->Holding(grid, col, row);
        for (std::size_t n = 0; n < settings.conditionalFormats->size(); ++n) {
            if (holding & (1u << n)) f((*settings.conditionalFormats)[n]);
        }
        return;
    }
    for (const TSavformatrec& rule : *settings.conditionalFormats) {
        // Without prepared results each rule is checked here in list order, and disabled rules are
        // skipped.
        if (rule.enabled && RuleHolds(grid, rule, col, row)) f(rule);
    }
}

void applyRuleLook(const GridView& view, const TSavformatrec& rule, CellStyle& style) {
    // Starting from the proposed font keeps any attribute the rule does not set.
    QFont font = style.font;
    if (!rule.cffontname.isEmpty()) font.setFamily(rule.cffontname);
    if (rule.cffontsize > 0) font.setPointSize(rule.cffontsize);
    font.setBold(rule.cffontstyle & fsBold);
    font.setItalic(rule.cffontstyle & fsItalic);
    style.font = font;
    const QColor text = WindowsColorToQColor(rule.cffontcolor, view.palette());
    // A rule without a usable font colour resets the text to the palette's colour. This also
    // replaces the red that a negative number was given earlier.
    style.textColor = text.isValid() ? text : view.palette().color(QPalette::Text);
    const QColor back = WindowsColorToQColor(rule.cfbackcol, view.palette());
    // A rule always sets the background, so any background the grid proposed is replaced.
    style.background = back.isValid() ? back : gridBackground(view);
}

// A text as typed reads as a value: a number, or a date or time as the locale writes them or as
// users type them (2024-01-15, 15.01.2024), as a workbook file would keep it.
bool textReadsAsValue(const QString& text, const Workbook& workbook) {
    if (text.isEmpty()) return false;
    const LocaleSettings& locale = workbook.locale();
    double value = 0;
    // The locale's number, date and time readings are tried first, on the text as it stands.
    if (CellTextIsNumber(text, locale, value) || ReadDate(text, locale, value) || ReadTime(text, locale, value)) {
        return true;
    }
    // Every date or time has a digit; plain words need no further reading.
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); })) return false;
    QString format;
    // Only this last reading trims the text. It is given the current year from the workbook's
    // clock, and the format it finds is not used.
    return ReadDateForCell(text.trimmed(), QString(), QString(), NumberFormatLocale::fromSettings(locale),
                           workbook.clock().now().date().year(), value, format);
}

}  // namespace

bool ShowsValue(const TAdvSpreadGrid& grid, int col, int row) {
    // A cell without a formula is judged only by how its typed text reads.
    if (!grid.HasFormula(col, row)) return textReadsAsValue(grid.Cells(col, row), *grid.workbook());
    const std::optional<CalcRecord> record = grid.CalcRecordOf(col, row);
    // A formula with no calculation record does not count as showing a value.
    if (!record) return false;
    switch (record->value.type()) {
    case CellValue::Type::Number:
    case CellValue::Type::DateTime: return true;
    // A formula that returns text counts when that text reads as a number, date or time, the same
    // as typed text.
    case CellValue::Type::Text: return textReadsAsValue(CellValueText(grid, col, row), *grid.workbook());
    case CellValue::Type::Empty: break;
    }
    return false;
}

DisplayRuleSettings CurrentDisplayRuleSettings(const TForm1& form) {
    DisplayRuleSettings settings;
    settings.negativeValuesRed = form.Settings.NegativeValuesRed;
    settings.showBands = form.Settings.ShowBands;
    settings.bandColor = form.Settings.BandColor;
    settings.sparkLinesColor = form.Settings.SparkLinesColor;
    settings.conditionalFormattingActive = form.ConditionalFormattingActive;
    // This points into the form, so the settings are valid only while the form exists. ruleResults
    // stays null, so a direct caller has every rule evaluated cell by cell.
    settings.conditionalFormats = &form.ConditionalFormatsArray;
    // A missing checkbox means formulas are not shown.
    settings.showFormulas = form.showformulascb && form.showformulascb->isChecked();
    settings.scale = form.ScaleAmt;
    return settings;
}

void ApplyDisplayColors(GridView& view, const DisplayRuleSettings& settings, int col, int row, CellStyle& style) {
    TAdvSpreadGrid& grid = view.grid();
    if (settings.negativeValuesRed) {
        QString text;
        try {
            // When the value cannot be read, the function returns before the rules and bands as
            // well, so the style stays entirely as proposed.
            text = CellValueText(grid, col, row);
        } catch (const std::exception&) {
            return;  // a value that cannot be read is shown as the grid proposes
        }
        double value = 0;
        // For example, -3 turns red, while 0 and 5 keep their colour.
        if (CellTextIsNumber(text, grid.workbook()->locale(), value) && !(value >= 0)) style.textColor = kNegativeRed;
    }
    forEachRuleThatHolds(view, settings, col, row, [&](const TSavformatrec& rule) { applyRuleLook(view, rule, style); });
    // Bands come last. Odd rows take the band colour and even rows the grid's background, so with
    // bands on, no proposed or rule background survives on a data cell. If the band colour does
    // not convert, every row gets the grid's background.
    if (settings.showBands && isDataCell(grid, col, row)) {
        const QColor band = WindowsColorToQColor(settings.bandColor, view.palette());
        style.background = row % 2 == 1 && band.isValid() ? band : gridBackground(view);
    }
}

void ApplyDisplayAlignment(GridView& view, const DisplayRuleSettings& settings, int col, int row,
                           Qt::Alignment& alignment) {
    // Values are right-aligned first and the rules after, so a holding rule's alignment wins.
    if (ShowsValue(view.grid(), col, row)) setHorizontal(alignment, Qt::AlignRight);
    forEachRuleThatHolds(view, settings, col, row,
                         [&](const TSavformatrec& rule) { setHorizontal(alignment, HorizontalAlignment(rule.cfalign)); });
}

void ApplyDisplayHint(GridView& view, int col, int row, QString& hint) {
    const GridRect selection = view.Selection();
    const bool several = selection.left != selection.right || selection.top != selection.bottom;
    // The selection size is shown only over a cell inside it. For example, columns 2 to 3 and rows
    // 5 to 7 give "3R x 2C".
    if ((view.MouseButtonsHeld() & (Qt::LeftButton | Qt::RightButton)) && several && view.IsSelected(col, row)) {
        hint = QString::number(selection.bottom - selection.top + 1) + QStringLiteral("R x ") +
               QString::number(selection.right - selection.left + 1) + u'C';
        return;
    }
    const TAdvSpreadGrid& grid = view.grid();
    if (!grid.HasFormula(col, row)) return;
    const CellProperties* props = grid.CellProps(col, row);
    // A cell without a formula, or one with a comment, keeps the hint it was proposed.
    if (props && !props->Comment.isEmpty()) return;
    hint = grid.GetCellsEx(col, row);
    // A note is added when the cell shows the value stored in the file instead of a computed one.
    if (grid.HoldsStoredValue(col, row)) {
        hint += QStringLiteral("\nNot recalculated: this program does not compute this formula; the cell shows the "
                               "value stored in the file.");
    }
}

void DrawCellGraph(GridView& view, const DisplayRuleSettings& settings, QPainter& painter, int col, int row,
                   const QRect& rect) {
    const TAdvSpreadGrid& grid = view.grid();
    if (settings.showFormulas || grid.SparkLines.empty()) return;
    const TSparkLine* line = grid.SparkLines.at(col, row);
    // A graph with fewer than two points draws nothing.
    if (!line || line->points.size() < 2) return;
    // The percentage of a progress bar is written in the colour the cell's text has.
    CellStyle style{QColor(), view.palette().color(QPalette::Text), view.font()};
    Qt::Alignment alignment = Qt::AlignLeft;
    // The look is built as the cell itself is painted: the grid's proposal, then OnGetCellColor.
    // Once AttachDisplayRules has run, that callback applies ApplyDisplayColors, so red negatives
    // and rule colours reach the percentage text.
    view.ProposeCellLook(col, row, style, alignment);
    if (view.OnGetCellColor) view.OnGetCellColor(col, row, style);
    SparkLinePens pens;
    pens.lineColor = WindowsColorToQColor(settings.sparkLinesColor, view.palette());
    // A sparkline colour that does not convert falls back to pure blue.
    if (!pens.lineColor.isValid()) pens.lineColor = QColor(0x00, 0x00, 0xFF);
    pens.textColor = style.textColor;
    pens.scale = settings.scale;
    painter.setFont(style.font);
    DrawSparkLine(painter, rect, *line, pens);
}

void AttachDisplayRules(TForm1& form, GridView* view) {
    // One TRuleResults is shared by the before-paint handler, which fills it, and the colour and
    // alignment callbacks, which read it. The shared_ptr keeps it alive for as long as any of them
    // exists. The form is captured by reference and the view by pointer, so both must outlive
    // these callbacks.
    auto results = std::make_shared<TRuleResults>();
    view->OnBeforePaint = [&form, view, results](const GridRect& cells) {
        // The scrolled cells, then the frozen ones on screen beside and above them.
        TAdvSpreadGrid& grid = view->grid();
        // For example, with one header column and three fixed columns, the frozen columns run from
        // 1 to 2.
        const int frozenRight = grid.FixedCols() - 1, frozenBottom = grid.FixedRows() - 1;
        const int left = grid.HeaderCols(), top = grid.HeaderRows();
        for (const GridRect& rect : {cells, GridRect{cells.left, top, cells.right, frozenBottom},
                                     GridRect{left, cells.top, frozenRight, cells.bottom},
                                     GridRect{left, top, frozenRight, frozenBottom}}) {
            // Each of the four areas is prepared, so frozen cells painted beside or above the
            // scrolled area have results too.
            results->Prepare(grid, form.ConditionalFormatsArray, form.ConditionalFormattingActive, rect);
        }
    };
    const auto settingsWith = [&form, results] {
        // The settings are read afresh at every question, then pointed at the shared results.
        DisplayRuleSettings settings = CurrentDisplayRuleSettings(form);
        settings.ruleResults = results.get();
        return settings;
    };
    view->OnGetCellColor = [view, settingsWith](int col, int row, CellStyle& style) {
        ApplyDisplayColors(*view, settingsWith(), col, row, style);
    };
    view->OnGetAlignment = [view, settingsWith](int col, int row, Qt::Alignment& alignment) {
        ApplyDisplayAlignment(*view, settingsWith(), col, row, alignment);
    };
    view->OnShowsValue = [view](int col, int row) { return ShowsValue(view->grid(), col, row); };
    view->OnGridHint = [view](int col, int row, QString& hint) { ApplyDisplayHint(*view, col, row, hint); };
    view->OnDrawCell = [&form, view](QPainter& painter, int col, int row, const QRect& rect) {
        // This uses settings without prepared results, because DrawCellGraph itself reads no
        // conditional formats.
        DrawCellGraph(*view, CurrentDisplayRuleSettings(form), painter, col, row, rect);
    };
}

}  // namespace tabulon
