// Mathematical functions and constants.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "formula/formula_errors.h"
#include "formula/functions/function_support.h"
#include "formula/functions/function_table.h"
#include "formula/grid_formula.h"

namespace tabulon {

namespace {

using functions::clampToInt;
using functions::clean15;
using functions::noNegativeZero;
using functions::roundHalfEven;

// ---- table rows -------------------------------------------------------------

constexpr FunctionDef oneNumber(const char* name, FunctionBody body, ResultKind result = ResultKind::Number) {
    return FunctionDef{name, ArgShape::OneNumber, result, body};
}

constexpr FunctionDef numbers(const char* name, FunctionBody body, int minArgs, int maxArgs, bool isVolatile = false) {
    return FunctionDef{name, ArgShape::Numbers, ResultKind::Number, body, ListItem::Zero, ListItem::Zero,
                       false, false, isVolatile, minArgs, maxArgs};
}

constexpr FunctionDef numberList(const char* name, FunctionBody body, ListItem blanks, ListItem texts) {
    return FunctionDef{name, ArgShape::NumberList, ResultKind::Number, body, blanks, texts};
}

// An optional argument of a Numbers call: its value, or the default when it is missing or empty.
double optionalArg(const FunctionContext& c, int k, double fallback) {
    if (k >= int(c.items.size()) || c.argIsEmpty(k)) return fallback;
    return c.items[std::size_t(k)];
}

// ---- constants and lists ----------------------------------------------------

void constantPi(FunctionContext& c) { c.setNumber(3.141592653589793); }
void constantE(FunctionContext& c) { c.setNumber(std::exp(1.0)); }
void constantTrue(FunctionContext& c) { c.setNumber(1); }
void constantFalse(FunctionContext& c) { c.setNumber(0); }

void sum(FunctionContext& c) {
    double total = 0;
    for (double x : c.items) total += x;
    c.setNumber(total);
}

void product(FunctionContext& c) {
    double total = 1;
    for (double x : c.items) total *= x;
    c.setNumber(total);
}

// ---- one number ---------------------------------------------------------------

// 1/d for the reciprocal trigonometric functions; a zero denominator is a division by zero.
void reciprocal(FunctionContext& c, double d) {
    if (d == 0) c.error(kErrDivisionByZero);
    else c.setNumber(1 / d);
}

void lnFunction(FunctionContext& c) {
    if (c.number <= 0) c.error(kErrInvalidValue, QStringLiteral("Param must be greater than 0"));
    else c.setNumber(std::log(c.number));
}

// The loop stops once the product is infinite, which the evaluator reports as an overflow.
void fact(FunctionContext& c) {
    const double n = roundHalfEven(c.number);
    double result = 1;
    for (double k = 2; k <= n && std::isfinite(result); ++k) result *= k;
    c.setNumber(result);
}

void randFunction(FunctionContext& c) {
    const double n = roundHalfEven(c.number);
    if (!(n >= 1)) {
        c.setNumber(0);
        return;
    }
    c.setNumber(std::min(std::floor(c.random01() * n), n - 1));
}

// Numerals for 1 to 3999; 0 is the empty text. Larger values would need ever longer runs of M.
void roman(FunctionContext& c) {
    const double n = roundHalfEven(c.number);
    if (n == 0) {
        c.setText(QString());
        return;
    }
    if (!(n >= 1 && n <= 3999)) {
        c.error(kErrInvalidValue, QStringLiteral("in ROMAN - number out of range"));
        return;
    }
    static const struct { int value; const char* numeral; } kNumerals[] = {
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
        {40, "XL"}, {10, "X"}, {9, "IX"}, {5, "V"}, {4, "IV"}, {1, "I"},
    };
    int rest = int(n);
    QString text;
    for (const auto& step : kNumerals) {
        while (rest >= step.value) {
            text += QLatin1String(step.numeral);
            rest -= step.value;
        }
    }
    c.setText(text);
}

int romanDigit(QChar ch) {
    switch (ch.toUpper().unicode()) {
    case 'I': return 1;
    case 'V': return 5;
    case 'X': return 10;
    case 'L': return 50;
    case 'C': return 100;
    case 'D': return 500;
    case 'M': return 1000;
    default: return 0;
    }
}

// A smaller numeral before a larger one is subtracted (IV, XC); the form is not checked further.
void arabic(FunctionContext& c) {
    QString text = WithoutMarks(c.text).trimmed();
    bool negative = false;
    if (text.startsWith(u'-')) {
        negative = true;
        text = text.mid(1);
    }
    double total = 0;
    for (qsizetype k = 0; k < text.size(); ++k) {
        const int value = romanDigit(text[k]);
        if (value == 0) {
            c.error(kErrInvalidValue, QStringLiteral("in ARABIC - invalid Roman numeral"));
            return;
        }
        const int next = k + 1 < text.size() ? romanDigit(text[k + 1]) : 0;
        total += next > value ? -value : value;
    }
    c.setNumber(negative ? -total : total);
}

// The binary digits of n truncated, read back as a decimal number: DECTOBIN(5) is 101.
void decToBin(FunctionContext& c) {
    double n = std::fabs(std::trunc(c.number));
    if (!std::isfinite(n)) {
        c.error(kErrOverflow, QStringLiteral("in DECTOBIN"));
        return;
    }
    QString digits;
    do {
        digits += std::fmod(n, 2) == 0 ? u'0' : u'1';
        n = std::floor(n / 2);
    } while (n > 0);
    std::reverse(digits.begin(), digits.end());
    double value = 0;
    if (!parseDecimal(digits, value)) {
        c.error(kErrOverflow, QStringLiteral("in DECTOBIN"));
        return;
    }
    c.setNumber(c.number <= -1 ? -value : value);
}

// The decimal digits of n truncated, read as a binary number: BINTODEC(101) is 5.
void binToDec(FunctionContext& c) {
    const double n = std::trunc(c.number);
    const QString digits = QString::number(std::fabs(n), 'f', 0);
    double value = 0;
    for (QChar ch : digits) {
        if (ch != u'0' && ch != u'1') {
            c.error(kErrInvalidValue, QStringLiteral("in BINTODEC - not a binary number"));
            return;
        }
        value = value * 2 + (ch == u'1' ? 1 : 0);
    }
    c.setNumber(n < 0 ? -value : value);
}

// ---- two numbers ----------------------------------------------------------------

// As the "^" operator: a negative base gives a negative result except for even whole exponents.
void power(FunctionContext& c) {
    const double b = c.items[0];
    const double e = c.items[1];
    if (b == 0) {
        c.setNumber(e != 0 ? 0 : 1);
        return;
    }
    double r = std::pow(std::fabs(b), e);
    if (b < 0) r = -r;
    if (r < 0 && e / 2 == std::trunc(e / 2)) r = -r;
    c.setNumber(r);
}

void modFunction(FunctionContext& c) {
    const double a = std::trunc(c.items[0]);
    const double b = std::trunc(c.items[1]);
    if (b == 0) c.error(kErrDivisionByZero);
    else c.setNumber(noNegativeZero(std::fmod(a, b)));
}

// The remainder of workbook files: a - b * floor(a / b), with the divisor's sign, untruncated.
void modFloor(FunctionContext& c) {
    const double a = c.items[0];
    const double b = c.items[1];
    if (b == 0) {
        c.error(kErrDivisionByZero);
        return;
    }
    double r = std::fmod(a, b);
    if (r != 0 && (r < 0) != (b < 0)) r += b;
    c.setNumber(noNegativeZero(r));
}

void divFunction(FunctionContext& c) {
    const double a = std::trunc(c.items[0]);
    const double b = std::trunc(c.items[1]);
    if (b == 0) c.error(kErrDivisionByZero);
    else c.setNumber(noNegativeZero(std::trunc(a / b)));
}

void logFunction(FunctionContext& c) {
    const double x = c.items[0];
    const double base = optionalArg(c, 1, 10);
    if (x <= 0) {
        c.error(kErrInvalidValue, QStringLiteral("Param 1 must be greater than 0"));
        return;
    }
    if (base <= 0) {
        c.error(kErrInvalidValue, QStringLiteral("Param 2 must be greater than 0"));
        return;
    }
    if (base == 1) {  // ln 1 is 0: no logarithm to that base
        c.error(kErrInvalidValue, QStringLiteral("Param 2 cannot be 1"));
        return;
    }
    // The dedicated functions are exact for powers of their base (LOG(1000) is 3).
    if (base == 10) c.setNumber(std::log10(x));
    else if (base == 2) c.setNumber(std::log2(x));
    else c.setNumber(std::log(x) / std::log(base));
}

enum class Rounding { HalfEven, HalfAwayFromZero, AwayFromZero, TowardZero };

double toWhole(double x, Rounding mode) {
    switch (mode) {
    case Rounding::HalfEven: return roundHalfEven(x);
    case Rounding::HalfAwayFromZero: return std::round(x);
    case Rounding::AwayFromZero: return x < 0 ? std::floor(x) : std::ceil(x);
    case Rounding::TowardZero: return std::trunc(x);
    }
    return x;
}

// x rounded at `digits` decimals (negative: to tens, hundreds, ...). Everything stays in doubles,
// so values of any size work.
double roundAtDigits(double x, double digits, Rounding mode) {
    if (x == 0 || !std::isfinite(x)) return x;
    const int d = clampToInt(roundHalfEven(digits), -400, 400);
    if (d >= 0) {
        const double scale = std::pow(10.0, std::min(d, 308));
        const double scaled = x * scale;
        // At this scale a double has no fractional digits left to round.
        if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0) return x;
        return noNegativeZero(toWhole(clean15(scaled), mode) / scale);
    }
    if (d < -308) {
        // Every finite x is below half of 10^-d: only rounding away from zero leaves something.
        return mode == Rounding::AwayFromZero ? std::copysign(HUGE_VAL, x) : 0.0;
    }
    const double scale = std::pow(10.0, -d);
    return noNegativeZero(toWhole(clean15(x / scale), mode) * scale);
}

void roundFunction(FunctionContext& c) { c.setNumber(roundAtDigits(c.items[0], optionalArg(c, 1, 0), Rounding::HalfEven)); }
// The rounding of workbook files: ties away from zero.
void roundAway(FunctionContext& c) {
    c.setNumber(roundAtDigits(c.items[0], optionalArg(c, 1, 0), Rounding::HalfAwayFromZero));
}
void roundUp(FunctionContext& c) { c.setNumber(roundAtDigits(c.items[0], optionalArg(c, 1, 0), Rounding::AwayFromZero)); }
void roundDown(FunctionContext& c) { c.setNumber(roundAtDigits(c.items[0], optionalArg(c, 1, 0), Rounding::TowardZero)); }

// The nearest multiple of m; of two equally near the lower one. h is taken one |m| above g so that
// a negative m still compares the two multiples around x.
void mround(FunctionContext& c) {
    const double x = c.items[0];
    const double m = optionalArg(c, 1, 1);
    if (m == 0) {
        c.error(kErrInvalidValue, QStringLiteral("in MROUND, param 2 cannot be 0"));
        return;
    }
    const double q = roundHalfEven(clean15(x / m));
    const double g = m * q;
    const double h = g + std::fabs(m);
    c.setNumber(noNegativeZero(h - x >= x - g ? g : h));
}

// CEILING and FLOOR: x and s must not have opposite signs, s must not be 0.
bool checkSignificance(FunctionContext& c, double x, double s) {
    if (s == 0 || (x > 0 && s < 0) || (x < 0 && s > 0)) {
        c.error(kErrInvalidValue);
        return false;
    }
    return true;
}

// Away from zero for both signs.
void ceiling(FunctionContext& c) {
    const double x = c.items[0];
    const double s = c.items[1];
    if (!checkSignificance(c, x, s)) return;
    c.setNumber(noNegativeZero(std::ceil(clean15(x / s)) * s));
}

// Down for a positive s, towards zero for a negative one.
void floorFunction(FunctionContext& c) {
    const double x = c.items[0];
    const double s = c.items[1];
    if (!checkSignificance(c, x, s)) return;
    if (s > 0) c.setNumber(noNegativeZero(std::floor(clean15(x / s)) * s));
    else c.setNumber(noNegativeZero(std::ceil(clean15(x / -s)) * -s));
}

// The significance of the PRECISE and MATH forms: default 1, sign ignored, 0 an error.
bool significance(FunctionContext& c, double& s) {
    s = std::fabs(optionalArg(c, 1, 1));
    if (s != 0) return true;
    c.error(kErrInvalidValue, QStringLiteral("in ") + c.name() + QStringLiteral(" - param 2 cannot be 0"));
    return false;
}

void ceilingPrecise(FunctionContext& c) {
    double s;
    if (significance(c, s)) c.setNumber(noNegativeZero(std::ceil(clean15(c.items[0] / s)) * s));
}

void floorPrecise(FunctionContext& c) {
    double s;
    if (significance(c, s)) c.setNumber(noNegativeZero(std::floor(clean15(c.items[0] / s)) * s));
}

// A non-zero mode turns the direction round for negative numbers.
void ceilingMath(FunctionContext& c) {
    double s;
    if (!significance(c, s)) return;
    const double x = c.items[0];
    const bool reversed = x < 0 && optionalArg(c, 2, 0) != 0;
    const double q = clean15(x / s);
    c.setNumber(noNegativeZero((reversed ? std::floor(q) : std::ceil(q)) * s));
}

void floorMath(FunctionContext& c) {
    double s;
    if (!significance(c, s)) return;
    const double x = c.items[0];
    const bool reversed = x < 0 && optionalArg(c, 2, 0) != 0;
    const double q = clean15(x / s);
    c.setNumber(noNegativeZero((reversed ? std::ceil(q) : std::floor(q)) * s));
}

void randBetween(FunctionContext& c) {
    const double a = roundHalfEven(c.items[0]);
    const double b = roundHalfEven(c.items[1]);
    if (a == b) {
        c.error(kErrInvalidValue, QStringLiteral("bottom and top cannot be equal"));
        return;
    }
    const double low = std::min(a, b);
    const double high = std::max(a, b);
    c.setNumber(std::min(low + std::floor(c.random01() * (high - low + 1)), high));
}

// DOLLARDE and DOLLARFR take exactly two arguments and a positive fraction.
bool dollarArguments(FunctionContext& c) {
    if (c.items.size() != 2) {
        c.error(kErrInvalidParameterCount, QStringLiteral("in ") + c.name());
        return false;
    }
    if (c.items[1] <= 0) {
        c.error(kErrInvalidValue, QStringLiteral("in ") + c.name() + QStringLiteral(" - param 2 must be greater than 0"));
        return false;
    }
    return true;
}

// The hundredths of d are a count of 1/f: DOLLARDE(3.02, 16) is 3 + 2/16.
void dollarDe(FunctionContext& c) {
    if (!dollarArguments(c)) return;
    const double d = c.items[0];
    const double whole = std::trunc(d);
    c.setNumber(whole + roundHalfEven((d - whole) * 100) / c.items[1]);
}

void dollarFr(FunctionContext& c) {
    if (!dollarArguments(c)) return;
    const double d = c.items[0];
    const double whole = std::trunc(d);
    c.setNumber(whole + clean15((d - whole) * c.items[1]) / 100);
}

// ---- bit functions ----------------------------------------------------------------

constexpr double kTwoTo63 = 9223372036854775808.0;

// Exactly two numbers, the first not negative; both truncated. Operands beyond 64 bits overflow.
bool bitOperands(FunctionContext& c, double& a, double& b) {
    if (c.items.size() + c.blanks != 2) {
        c.error(kErrInvalidParameterCount, QStringLiteral("in ") + c.name());
        return false;
    }
    const std::vector<double> items = c.itemsWithBlanks();  // blank cells of ranges count 0, in their places
    a = std::trunc(items[0]);
    b = std::trunc(items[1]);
    if (a < 0) {
        c.error(kErrInvalidValue, QStringLiteral("in ") + c.name() + QStringLiteral(" - param 1 cannot be negative"));
        return false;
    }
    if (!(a < kTwoTo63) || !(std::fabs(b) < kTwoTo63)) {
        c.error(kErrOverflow, QStringLiteral("in ") + c.name());
        return false;
    }
    return true;
}

template <typename Op>
void bitwise(FunctionContext& c, Op op) {
    double a, b;
    if (!bitOperands(c, a, b)) return;
    c.setNumber(double(op(std::int64_t(a), std::int64_t(b))));
}

void bitAnd(FunctionContext& c) { bitwise(c, [](std::int64_t a, std::int64_t b) { return a & b; }); }
void bitOr(FunctionContext& c) { bitwise(c, [](std::int64_t a, std::int64_t b) { return a | b; }); }
void bitXor(FunctionContext& c) { bitwise(c, [](std::int64_t a, std::int64_t b) { return a ^ b; }); }

// Shifts by scaling with powers of two, which is exact and has no limit on the shift count;
// a negative count shifts the other way.
void shift(FunctionContext& c, bool left) {
    double n, k;
    if (!bitOperands(c, n, k)) return;
    if (n <= 0) {
        c.setNumber(0);
        return;
    }
    int count = clampToInt(k, -2200, 2200);
    if (!left) count = -count;
    c.setNumber(count >= 0 ? std::ldexp(n, count) : std::floor(std::ldexp(n, count)));
}

void bitLShift(FunctionContext& c) { shift(c, true); }
void bitRShift(FunctionContext& c) { shift(c, false); }

const FunctionDef kMath[] = {
    {"PI", ArgShape::Constant, ResultKind::Number, constantPi, ListItem::Zero, ListItem::Zero, false, true},
    {"E", ArgShape::Constant, ResultKind::Number, constantE},
    {"TRUE", ArgShape::Constant, ResultKind::Number, constantTrue},
    {"FALSE", ArgShape::Constant, ResultKind::Number, constantFalse},

    // Text and empty cells of ranges count 0 in a sum, but would make every product 0: skipped.
    numberList("SUM", sum, ListItem::Zero, ListItem::Zero),
    numberList("PRODUCT", product, ListItem::Skip, ListItem::Skip),

    oneNumber("SIN", [](FunctionContext& c) { c.setNumber(std::sin(c.number)); }),
    oneNumber("COS", [](FunctionContext& c) { c.setNumber(std::cos(c.number)); }),
    oneNumber("TAN", [](FunctionContext& c) { c.setNumber(std::tan(c.number)); }),
    oneNumber("COT", [](FunctionContext& c) { reciprocal(c, std::tan(c.number)); }),
    oneNumber("SEC", [](FunctionContext& c) { reciprocal(c, std::cos(c.number)); }),
    oneNumber("CSC", [](FunctionContext& c) { reciprocal(c, std::sin(c.number)); }),
    oneNumber("ASIN", [](FunctionContext& c) { c.setNumber(std::asin(c.number)); }),
    oneNumber("ACOS", [](FunctionContext& c) { c.setNumber(std::acos(c.number)); }),
    oneNumber("ATAN", [](FunctionContext& c) { c.setNumber(std::atan(c.number)); }),
    // atan(1/0) is the limit pi/2, which is ACOT(0).
    oneNumber("ACOT", [](FunctionContext& c) { c.setNumber(std::atan(1 / c.number)); }),
    oneNumber("SINH", [](FunctionContext& c) { c.setNumber(std::sinh(c.number)); }),
    oneNumber("COSH", [](FunctionContext& c) { c.setNumber(std::cosh(c.number)); }),
    oneNumber("TANH", [](FunctionContext& c) { c.setNumber(std::tanh(c.number)); }),
    oneNumber("COTH", [](FunctionContext& c) { reciprocal(c, std::tanh(c.number)); }),
    oneNumber("SECH", [](FunctionContext& c) { reciprocal(c, std::cosh(c.number)); }),
    oneNumber("CSCH", [](FunctionContext& c) { reciprocal(c, std::sinh(c.number)); }),
    oneNumber("DEGREES", [](FunctionContext& c) { c.setNumber(c.number * 180 / std::numbers::pi); }),
    oneNumber("RADIANS", [](FunctionContext& c) { c.setNumber(c.number * std::numbers::pi / 180); }),
    oneNumber("EXP", [](FunctionContext& c) { c.setNumber(std::exp(c.number)); }),
    oneNumber("LN", lnFunction),
    oneNumber("SQR", [](FunctionContext& c) { c.setNumber(c.number * c.number); }),
    oneNumber("SQRT", [](FunctionContext& c) { c.setNumber(std::sqrt(c.number)); }),
    oneNumber("CUBE", [](FunctionContext& c) { c.setNumber(c.number * c.number * c.number); }),
    oneNumber("ABS", [](FunctionContext& c) { c.setNumber(std::fabs(c.number)); }),
    oneNumber("CHS", [](FunctionContext& c) { c.setNumber(noNegativeZero(-c.number)); }),
    oneNumber("SIGN", [](FunctionContext& c) { c.setNumber(c.number > 0 ? 1 : c.number < 0 ? -1 : 0); }),
    oneNumber("INT", [](FunctionContext& c) { c.setNumber(noNegativeZero(std::floor(c.number))); }),
    oneNumber("TRUNC", [](FunctionContext& c) { c.setNumber(noNegativeZero(std::trunc(c.number))); }),
    oneNumber("FRAC", [](FunctionContext& c) { c.setNumber(noNegativeZero(c.number - std::trunc(c.number))); }),
    oneNumber("FACT", fact),
    {"RAND", ArgShape::OneNumber, ResultKind::Number, randFunction, ListItem::Zero, ListItem::Zero, false, false, true},
    oneNumber("ROMAN", roman, ResultKind::Text),
    {"ARABIC", ArgShape::OneText, ResultKind::Number, arabic},
    oneNumber("DECTOBIN", decToBin),
    oneNumber("BINTODEC", binToDec),

    numbers("POWER", power, 2, 2),
    numbers("MOD", modFunction, 2, 2),
    numbers("MOD.FLOOR", modFloor, 2, 2),
    numbers("DIV", divFunction, 2, 2),
    numbers("LOG", logFunction, 1, 2),
    numbers("ROUND", roundFunction, 1, 2),
    numbers("ROUND.AWAY", roundAway, 1, 2),
    numbers("ROUNDUP", roundUp, 1, 2),
    numbers("ROUNDDOWN", roundDown, 1, 2),
    numbers("MROUND", mround, 1, 2),
    numbers("CEILING", ceiling, 2, 2),
    numbers("FLOOR", floorFunction, 2, 2),
    numbers("CEILING.PRECISE", ceilingPrecise, 1, 2),
    numbers("FLOOR.PRECISE", floorPrecise, 1, 2),
    numbers("CEILING.MATH", ceilingMath, 1, 3),
    numbers("FLOOR.MATH", floorMath, 1, 3),
    numbers("RANDBETWEEN", randBetween, 2, 2, true),
    // Any other number of arguments is error 7, so the count is checked by the functions.
    numbers("DOLLARDE", dollarDe, 0, 2),
    numbers("DOLLARFR", dollarFr, 0, 2),

    numberList("BITAND", bitAnd, ListItem::Zero, ListItem::Zero),
    numberList("BITOR", bitOr, ListItem::Zero, ListItem::Zero),
    numberList("BITXOR", bitXor, ListItem::Zero, ListItem::Zero),
    numberList("BITLSHIFT", bitLShift, ListItem::Zero, ListItem::Zero),
    numberList("BITRSHIFT", bitRShift, ListItem::Zero, ListItem::Zero),
};

}  // namespace

std::span<const FunctionDef> MathFunctions() { return kMath; }

}  // namespace tabulon
