/*
 * Implements table-driven libraries and the libraries built on them. A table library turns its
 * static rows into hashes keyed by name when it is constructed, answers lookups from those hashes,
 * and calls a row's function with the parameters. The misc and conversion libraries are such
 * tables, the string library answers its two names by hand, and StandardLibraries adds the numeric
 * libraries to one binder and the string library to another. The helpers in libraries serve the
 * tables' functions.
 */
#include "formula/functions/libraries/math_libraries.h"

#include <cmath>

#include "formula/formula_errors.h"
#include "formula/function_hints.h"

namespace tabulon {

namespace libraries {

// Halves go to the even neighbour: 2.5 gives f 2, d 0.5 and fmod 0, so 2; 3.5 gives 4; for -2.5, f
// is -3 and fmod(-3, 2) is -1, so the result is -2.
double roundWhole(double x) {
    const double f = std::floor(x);
    const double d = x - f;
    if (d > 0.5) return f + 1;
    if (d < 0.5) return f;
    return std::fmod(f, 2) == 0 ? f : f + 1;
}

// Only errType is set on failure; errParam is left as it was.
bool atLeast(const TParamList& params, int count, int& errType) {
    if (params.Count() >= count) return true;
    errType = kErrInvalidParameterCount;
    return false;
}

}  // namespace libraries

// The hash keeps pointers into the function table, so the table must outlive the library. A name
// listed twice keeps its later row. Names are matched exactly, so only upper-case table names meet
// the upper-case names that callers pass.
TTableMathLib::TTableMathLib(std::span<const LibraryFunction> functions, std::span<const LibraryConstant> constants) {
    for (const LibraryFunction& f : functions) functions_.insert(QString::fromLatin1(f.name), &f);
    for (const LibraryConstant& c : constants) constants_.insert(QString::fromLatin1(c.name), c.value);
}

bool TTableMathLib::HandlesConstant(const QString& constant) const { return constants_.contains(constant); }

double TTableMathLib::GetConstant(const QString& constant) const { return constants_.value(constant, 0.0); }

bool TTableMathLib::HandlesFunction(const QString& funcName) const { return functions_.contains(funcName); }

// Both outputs are cleared before the row's function runs, and the functions rely on that to tell
// whether they have already reported an error. An unknown name gives 0 with no error.
double TTableMathLib::CalcFunction(const QString& funcName, const TParamList& params, int& errParam,
                                   int& errType) const {
    errParam = 0;
    errType = 0;
    const LibraryFunction* f = functions_.value(funcName, nullptr);
    return f ? f->calc(params, errParam, errType) : 0.0;
}

// A row with no argument text gives no hint, which is why TMiscMathLib supplies its own.
QString TTableMathLib::GetEditHint(const QString& funcName, int paramIndex) const {
    const LibraryFunction* f = functions_.value(funcName, nullptr);
    if (!f || !f->arguments) return {};
    return BuildFunctionHint(funcName, f->arguments, f->repeatFrom, f->description, paramIndex);
}

// ---- TMiscMathLib -----------------------------------------------------------------------------

namespace {

// The result is n divided by the sum of the reciprocals: 1, 2 and 4 sum to 1.75, giving 3 / 1.75,
// about 1.714. errParam is the zero-based index of the first zero.
double harmonicMean(const TParamList& params, int& errParam, int& errType) {
    if (params.Count() == 0) {
        errType = kErrDivisionByZero;
        return 0;
    }
    double sum = 0;
    for (int i = 0; i < params.Count(); ++i) {
        const double x = params.GetItem(i);
        if (x == 0) {
            // Reported for the first zero; every zero is left out of the sum.
            if (errType == 0) {
                errType = kErrDivisionByZero;
                errParam = i;
            }
            continue;
        }
        sum += 1 / x;
    }
    if (errType != 0) return 0;
    // Reciprocals of opposite sign can cancel, as with 2 and -2, which would divide by zero.
    if (sum == 0) {
        errType = kErrDivisionByZero;
        return 0;
    }
    return params.Count() / sum;
}

// Example: 2 and 8 give ln 16, which halved is ln 4, so the result is 4. -2 and -8 flip the sign
// twice and also give 4, while -2 and 8 are refused.
double geometricMean(const TParamList& params, int&, int& errType) {
    const int n = params.Count();
    if (n == 0) {
        errType = kErrDivisionByZero;
        return 0;
    }
    // exp(ln(product) / n), with the logarithm of the product summed so that it cannot overflow;
    // a product that is not positive has no logarithm.
    double logSum = 0;
    bool negative = false;
    for (double x : params.Items()) {
        if (x == 0) {
            errType = kErrInvalidValue;
            return 0;
        }
        if (x < 0) negative = !negative;
        logSum += std::log(std::fabs(x));
    }
    if (negative) {
        errType = kErrInvalidValue;
        return 0;
    }
    return std::exp(logSum / n);
}

// Rows with only a name and a function: their hints come from TMiscMathLib::GetEditHint.
const LibraryFunction kMiscFunctions[] = {
    {"HARMEAN", harmonicMean},
    {"GEOMEAN", geometricMean},
};

}  // namespace

TMiscMathLib::TMiscMathLib() : TTableMathLib(kMiscFunctions, {}) {}

QString TMiscMathLib::GetEditHint(const QString& funcName, int) const {
    if (funcName == u"HARMEAN") return QStringLiteral("HarMean(<b>Param1,..ParamN</b>)<HR>Calculates the harmonic mean of parameters");
    if (funcName == u"GEOMEAN") return QStringLiteral("GeoMean(<b>Param1,..ParamN</b>)<HR>Calculates the geometric mean of parameters");
    return {};
}

// ---- TConversionMathLib -----------------------------------------------------------------------

namespace {

// Turns a one-argument conversion into a table function; any count other than exactly one is
// refused with kErrInvalidParameterCount.
template <double (*convert)(double)>
double oneNumber(const TParamList& params, int&, int& errType) {
    if (params.Count() != 1) {
        errType = kErrInvalidParameterCount;
        return 0;
    }
    return convert(params.GetItem(0));
}

// One US gallon in litres, one inch in centimetres and one pound in kilograms.
constexpr double kLitresPerGallon = 3.785411784;
constexpr double kCmPerInch = 2.54;
constexpr double kKgPerPound = 0.45359237;

// 100 gives 100 × 1.8 + 32 = 212; fahrenheitToCelsius undoes it, 212 giving 180 × 5 / 9 = 100.
double celsiusToFahrenheit(double x) { return x * 1.8 + 32; }
double fahrenheitToCelsius(double x) { return (x - 32) * 5 / 9; }
double gallonsToLitres(double x) { return x * kLitresPerGallon; }
double litresToGallons(double x) { return x / kLitresPerGallon; }
double inchesToCm(double x) { return x * kCmPerInch; }
double cmToInches(double x) { return x / kCmPerInch; }
double poundsToKg(double x) { return x * kKgPerPound; }
double kgToPounds(double x) { return x / kKgPerPound; }

// Each row names its single argument for the hint and has no repeating argument (repeatFrom -1).
const LibraryFunction kConversionFunctions[] = {
    {"CELSTOFAHR", oneNumber<celsiusToFahrenheit>, "celsius", -1, "Converts degrees Celsius to degrees Fahrenheit<br />e.g., CELSTOFAHR(100) returns 212"},
    {"FAHRTOCELS", oneNumber<fahrenheitToCelsius>, "fahrenheit", -1, "Converts degrees Fahrenheit to degrees Celsius<br />e.g., FAHRTOCELS(212) returns 100"},
    {"GALTOL", oneNumber<gallonsToLitres>, "gallons", -1, "Converts US gallons to litres<br />e.g., GALTOL(1) returns 3.785411784"},
    {"LTOGAL", oneNumber<litresToGallons>, "litres", -1, "Converts litres to US gallons<br />e.g., LTOGAL(10)"},
    {"INCHTOCM", oneNumber<inchesToCm>, "inches", -1, "Converts inches to centimetres<br />e.g., INCHTOCM(1) returns 2.54"},
    {"CMTOINCH", oneNumber<cmToInches>, "centimetres", -1, "Converts centimetres to inches<br />e.g., CMTOINCH(2.54) returns 1"},
    {"LBTOKG", oneNumber<poundsToKg>, "pounds", -1, "Converts pounds to kilograms<br />e.g., LBTOKG(1) returns 0.45359237"},
    {"KGTOLB", oneNumber<kgToPounds>, "kilograms", -1, "Converts kilograms to pounds<br />e.g., KGTOLB(1) returns 2.2046226218"},
};

}  // namespace

TConversionMathLib::TConversionMathLib() : TTableMathLib(kConversionFunctions, {}) {}

// ---- TStringMathLib ---------------------------------------------------------------------------

bool TStringMathLib::HandlesStrFunction(const QString& funcName) const {
    // Names arrive in upper case, so only these exact spellings match.
    return funcName == u"REVERSE" || funcName == u"CAPITALIZE";
}

void TStringMathLib::CalcStrFunction(const QString& funcName, const QStringList& params, QString& result,
                                     int& errParam, int& errType) const {
    errParam = 0;
    errType = 0;
    result.clear();
    // Only the first parameter is used; any further ones are ignored.
    if (params.isEmpty()) {
        errType = kErrInvalidParameterCount;
        return;
    }
    const QString& text = params.first();
    if (funcName == u"REVERSE") {
        // By characters, so that a pair of surrogates stays one character.
        const QList<uint> codes = text.toUcs4();
        for (auto it = codes.crbegin(); it != codes.crend(); ++it) {
            const char32_t code = char32_t(*it);
            result += QString::fromUcs4(&code, 1);
        }
    } else if (funcName == u"CAPITALIZE") {
        // Only the first UTF-16 unit is upper-cased and the rest is kept as it is: "hello world"
        // gives "Hello world".
        result = text;
        if (!result.isEmpty()) result[0] = result[0].toUpper();
    }
}

// ---- StandardLibraries ------------------------------------------------------------------------

StandardLibraries::StandardLibraries() {
    // Resolve asks libraries in the order they are added here, so a name known to several of them
    // resolves to the earliest. The binders are declared after the libraries and are therefore
    // destroyed first, unwatching each library while it still exists.
    LibBinder1.Add(&MiscMathLib);
    LibBinder1.Add(&FinanceMathLib);
    LibBinder1.Add(&ESBMathsLib);
    LibBinder1.Add(&ConversionMathLib);
    LibBinder2.Add(&StringMathLib);
}

}  // namespace tabulon
