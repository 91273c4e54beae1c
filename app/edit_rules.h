#pragma once

#include <optional>

#include <QString>

#include "formula/cell_address.h"
#include "platform/locale_settings.h"

namespace tabulon {

class TAdvSpreadGrid;

// The rules behind the formula bar and the cell editing of the main window, apart from the
// widgets, so that they can be checked on their own.

// The function-name prefix being typed: the bar's text with `typed` appended (when not null),
// upper-cased and trimmed, must be a formula of two characters or more; from the caret (clamped
// to the text) the prefix reaches left over letters, "." and "_" and right to the end. Empty
// when there is none.
QString CompletionPrefix(const QString& barText, int caret, QChar typed);

// A bracket and its match: the bracket just after the caret, searched forward from "(" or
// backward from ")" counting nested pairs. Indexes count from 0.
struct BracketPair {
    int caretBracket = -1;
    int match = -1;
};
std::optional<BracketPair> MatchingBracket(const QString& text, int caret);

// What a click on a cell inserts at the caret of a formula being typed: the cell's name, with
// ":" in front of it after a "(" and a digit (so that =SUM(A1 becomes a range). Empty when the
// text is no formula or the name is not a real cell name.
QString PickedCellInsertion(const QString& text, int caret, const QString& cellName);

// The word under the mouse for a function hint: from just after the nearest " ", "(", ",", ";"
// or "=" on the left to just before the nearest " ", "(", "," or ";" on the right.
QString HintWordAt(const QString& text, int index);

// A cell text that is a number: not empty, not starting with "E" or "e", and wholly a decimal
// number in the locale's notation (no thousands separators).
bool TextIsNumber(const QString& text, const LocaleSettings& locale, double& value);
// A text that reads as a date, or a date and a time, in the locale's order.
bool TextIsDate(const QString& text, const LocaleSettings& locale, double& serial);

// The quick statistics of a selection one column wide or one row high; empty otherwise, and
// when nothing in it counts. Only the cells that hold something are visited.
QString SelectionStatistics(const TAdvSpreadGrid& grid, const GridRect& selection, int decimalPlaces);

}  // namespace tabulon
