#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>

#include <QString>
#include <QStringView>

#include "platform/cell_properties.h"
#include "platform/grid_coord.h"
#include "platform/locale_settings.h"

namespace tabulon {

class TAdvSpreadGrid;

// The comparisons of a value rule, in the order the rule dialog lists them.
enum TConditionIndex : std::int32_t {
    cdBetween,
    cdNotBetween,
    cdEqualTo,
    cdNotEqualTo,
    cdGreaterThan,
    cdLessThan,
    cdGreaterOrEqual,
    cdLessOrEqual,
};
inline constexpr int kConditionCount = 8;
// "between", "not between", ... as the rule dialog lists them; empty for an index out of range.
QString ConditionName(int condition);

// One conditional format: when its rule holds for a data cell, the cell is shown in this
// font, colour, background and alignment.
struct TSavformatrec {
    bool enabled = false;
    TAlignment cfalign = TAlignment::taLeftJustify;
    QString cffontname = QStringLiteral("Tahoma");
    std::int32_t cffontsize = 9;
    std::uint8_t cffontstyle = 0;  // fsBold, fsItalic
    ColorValue cffontcolor = clWindowText;
    ColorValue cfbackcol = clDefault;
    std::int32_t condition = cdBetween;
    QString conditval1;
    QString conditval2;
    bool dovaluecondition = true;  // false: a formula rule
    QString formula;               // trimmed, beginning with "="
    std::int32_t formulastartcellcol = -1;
    std::int32_t formulastartcellrow = -1;

    bool operator==(const TSavformatrec&) const = default;
};

// The program's four rules, numbered 1 to 4 (held at 0 to 3).
using TConditionalFormats = std::array<TSavformatrec, 4>;

// Conditional formatting is active exactly when a rule is enabled.
bool AnyRuleEnabled(const TConditionalFormats& rules);

// A cell text that counts as a number: wholly a decimal number in the locale's notation (no
// thousands separators, white space around it allowed), not starting with "E" or "e".
bool CellTextIsNumber(QStringView text, const LocaleSettings& locale, double& value);

// What a cell holds, as text: the calculated value of a formula cell (numbers in the locale's
// notation, dates and times in its short forms), else the cell's text. Nothing is calculated.
QString CellValueText(const TAdvSpreadGrid& grid, int col, int row);

// Whether a value rule holds for a cell text (already trimmed).
bool ValueRuleHolds(const TSavformatrec& rule, const QString& text, const LocaleSettings& locale);

// Whether the name occurs in the formula at position as a whole reference: nothing or one of
// the delimiters  ( ) * + , - / : ; =  on either side of it.
bool IsWholeReferenceAt(QStringView formula, qsizetype position, QStringView name);
bool ContainsWholeReference(QStringView formula, QStringView name);
// The formula with every whole reference to `from` written as `to`; other references stay.
QString ReplaceWholeReferences(QStringView formula, QStringView from, QStringView to);

// Where a formula rule is evaluated: going left along the last row from the last column, the
// first empty cell; if that row has none in columns 1 and up, going up the last column, the first
// empty cell. False when there is none.
bool FindScratchCell(const TAdvSpreadGrid& grid, int& col, int& row);

// Whether a rule's test holds for the data cell (col, row), enabled or not; false for header
// cells. A formula rule is shifted from its start cell to the cell and evaluated detached at that
// cell, reading what is calculated, when the sheet has room for a scratch cell; it holds when its
// value is 1 (TRUE). The sheet is not changed.
bool RuleHolds(TAdvSpreadGrid& grid, const TSavformatrec& rule, int col, int row);
// The same for rule n (1 to 4) of the four; false for any other n.
bool ConditionalFormatHolds(TAdvSpreadGrid& grid, const TConditionalFormats& rules, int n, int col, int row);

// Which of the four rules hold for the cells of one grid, worked out ahead of painting so that
// painting only reads them. The results are kept until the grid's cells, structure or names change
// or it recalculates (its ContentVersion), or the rules change; only the cells asked for are
// evaluated, so the cost follows the cells on screen, never the size of the grid.
class TRuleResults {
public:
    // Evaluates the enabled rules for the data cells of the rectangle (clipped to the grid) that
    // are not known yet. A formula rule is evaluated detached, as RuleHolds does.
    void Prepare(TAdvSpreadGrid& grid, const TConditionalFormats& rules, bool active, const GridRect& rect);
    // The rules that hold for the cell as bits (rule 1 is bit 0); 0 for a cell not prepared or
    // when the results are out of date.
    unsigned Holding(const TAdvSpreadGrid& grid, int col, int row) const;
    // Forgets every result.
    void Clear();
    // How many cells were evaluated since the results were last cleared.
    std::size_t EvaluatedCount() const { return results_.size(); }

private:
    bool current(const TAdvSpreadGrid& grid) const;
    static std::uint64_t key(int col, int row) { return (std::uint64_t(std::uint32_t(col)) << 32) | std::uint32_t(row); }

    const TAdvSpreadGrid* grid_ = nullptr;
    std::uint64_t version_ = 0;
    TConditionalFormats rules_{};
    bool active_ = false;
    std::unordered_map<std::uint64_t, std::uint8_t> results_;
};

}  // namespace tabulon
