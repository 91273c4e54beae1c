#pragma once

// Small helpers shared by the built-in function families.

#include <algorithm>
#include <charconv>
#include <cmath>

#include <QString>

#include "formula/grid_formula.h"
#include "platform/locale_settings.h"
#include "platform/number_text.h"

namespace tabulon::functions {

// Rounds to the nearest whole number, halves to the even neighbour.
inline double roundHalfEven(double x) {
    const double f = std::floor(x);
    const double d = x - f;
    if (d > 0.5) return f + 1;
    if (d < 0.5) return f;
    return std::fmod(f, 2) == 0 ? f : f + 1;
}

// A double as an int within [lo, hi]; NaN gives 0. Never converts a value that does not fit.
inline int clampToInt(double x, int lo, int hi) {
    if (std::isnan(x)) return 0;
    if (x <= lo) return lo;
    if (x >= hi) return hi;
    return int(x);
}

// The value rounded to 15 significant digits: removes the binary noise of a scaled or divided
// number (2.3 * 10 is 22.999999999999996) before it is cut to a whole number.
inline double clean15(double x) {
    if (!std::isfinite(x) || x == 0) return x;
    char buf[64];
    const auto written = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 15);
    double back = x;
    std::from_chars(buf, written.ptr, back, std::chars_format::general);
    return back;
}

// Turns -0 into 0 so that no result shows a sign on zero.
inline double noNegativeZero(double x) { return x == 0 ? 0.0 : x; }

// An operand taken as text: a text as it is, a number in its shortest decimal form.
inline QString operandText(const Operand& o) { return o.hasText ? o.text : formatShortest(o.number); }

// True when the text reads as a number in the locale (its decimal separator, no grouping).
inline bool readsAsNumber(const QString& text, const LocaleSettings& locale, double& value) {
    if (text.isEmpty() || text.contains(kEmptyTextMark)) return false;
    if (locale.decimalSeparator == u'.') return parseDecimal(text, value);
    if (text.contains(u'.')) return false;
    QString t = text;
    t.replace(locale.decimalSeparator, u'.');
    return parseDecimal(t, value);
}

}  // namespace tabulon::functions
