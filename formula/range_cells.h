#pragma once

// The cells of a range as functions that look at them one by one read them: conditions,
// lookups, counting.

#include <cstdint>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringView>

#include "platform/grid_coord.h"

namespace tabulon {

class TAdvSpreadGrid;

// A range an argument stands for.
struct RangeRef {
    TAdvSpreadGrid* grid = nullptr;
    GridRect rect;
    QString qualifier;  // the sheet qualifier as written, "!" included; empty without one
    QString text;       // the argument's text, for messages

    std::int64_t width() const { return std::int64_t(rect.right) - rect.left + 1; }
    std::int64_t height() const { return std::int64_t(rect.bottom) - rect.top + 1; }
    std::uint64_t size() const { return std::uint64_t(width() * height()); }
};

// One cell of a range that is not blank.
struct RangeCell {
    std::uint64_t place = 0;  // column by column from the top-left cell
    double number = 0;        // its number, when isNumber
    QString text;             // its value as text; empty for numbers (see RangeCells::textOf)
    bool isNumber = false;
};

// The cells of a range that are not blank, in place order; blank places are the ones missing.
class RangeCells {
public:
    RangeRef range;
    std::vector<RangeCell> cells;
    bool hasFormulas = false;
    bool kept = false;  // kept for the rest of the recalculation pass: worth an index
    QChar decimalSeparator = u'.';

    std::uint64_t size() const { return range.size(); }
    // A cell's value as text: a number in its general form.
    QString textOf(const RangeCell& cell) const;
    // The upper-case text of the cell at index in cells. The texts of all cells are made on first
    // use, one after another in one buffer, so that a pass over them reads memory in order.
    QStringView upperText(std::size_t index) const {
        if (!upperMade_) makeUpperTexts();
        return QStringView(upperChars_.data() + upperStart_[index], upperStart_[index + 1] - upperStart_[index]);
    }
    // The index in cells of the first cell of each upper-case text; made on first use.
    const QHash<QString, std::size_t>& firstOfUpperText() const;
    // The first blank place, or size() when there is none.
    std::uint64_t firstBlank() const;

private:
    void makeUpperTexts() const;

    mutable std::vector<char16_t> upperChars_;
    mutable std::vector<std::size_t> upperStart_;  // where each text starts; one more for the end
    mutable bool upperMade_ = false;
    mutable QHash<QString, std::size_t> firstOfUpper_;
    mutable bool indexMade_ = false;
};

}  // namespace tabulon
