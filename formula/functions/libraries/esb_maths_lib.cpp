// Mathematical constants, whole-number functions and special functions.

#include <cmath>
#include <numbers>

#include "formula/formula_errors.h"
#include "formula/functions/libraries/math_libraries.h"

namespace tabulon {

namespace {

using libraries::roundWhole;
using std::numbers::pi;

// Largest value Args::whole accepts; it keeps every whole argument inside the range std::uint64_t
// can hold, so the conversions in gcdOf are defined.
constexpr double kMaxWhole = 4294967295.0;
// Beyond this n! is not a finite double.
constexpr double kMaxFactorial = 170;
// Tangents of larger angles are refused: the angle's place in its period is lost in rounding.
constexpr double kMaxTanAngle = 1e15;

// Checks in argument order; the first failure is reported with its 0-based index.
class Args {
public:
    // Holds references to the caller's errParam and errType, so each check writes its failure
    // straight back to the caller; errType 0 means no error so far.
    Args(const TParamList& params, int& errParam, int& errType) : p_(params), errParam_(errParam), errType_(errType) {}
    bool atLeast(int count) { return libraries::atLeast(p_, count, errType_); }
    double operator[](int k) const { return p_.GetItem(k); }
    // Records only the first failure; once any error is set, including one from atLeast, every
    // later check returns false without overwriting it.
    bool check(int k, bool ok) {
        if (!ok && errType_ == 0) {
            errType_ = kErrInvalidValue;
            errParam_ = k;
        }
        return errType_ == 0;
    }
    // Unlike check, overwrites any error already recorded, and returns 0 so a function can report
    // and return in one statement.
    double fail(int type, int k) {
        errType_ = type;
        errParam_ = k;
        return 0;
    }
    // A whole number 0 ... 4294967295 (rounded).
    bool whole(int k, double& out) {
        // out receives the rounded value, so the range test and the caller both see the number the
        // function will actually use.
        out = roundWhole(p_.GetItem(k));
        return check(k, out >= 0 && out <= kMaxWhole);
    }

private:
    const TParamList& p_;
    int& errParam_;
    int& errType_;
};

// Euclid's algorithm on integers. Example: (12, 18) gives (18, 12), then (12, 6), then (6, 0), so
// 6. If y is 0 the result is x, and gcd(0, 0) is 0.
double gcdOf(double x, double y) {
    auto a = std::uint64_t(x);
    auto b = std::uint64_t(y);
    while (b != 0) {
        const std::uint64_t t = a % b;
        a = b;
        b = t;
    }
    return double(a);
}

double gcd(const TParamList& p, int& errParam, int& errType) {
    Args a(p, errParam, errType);
    double x, y;
    // Short-circuiting keeps the checks in argument order, so an invalid x is reported before y is
    // read.
    if (!a.atLeast(2) || !a.whole(0, x) || !a.whole(1, y)) return 0;
    return gcdOf(x, y);
}

double lcm(const TParamList& p, int& errParam, int& errType) {
    Args a(p, errParam, errType);
    double x, y;
    if (!a.atLeast(2) || !a.whole(0, x) || !a.whole(1, y)) return 0;
    // Returns 0 before gcdOf is called, which would otherwise return 0 for two zero arguments and
    // make the division below 0 / 0.
    if (x == 0 || y == 0) return 0;
    // Dividing before multiplying keeps the intermediate small: LCM(4, 6) = 4 / 2 * 6 = 12.
    return x / gcdOf(x, y) * y;
}

double relativelyPrime(const TParamList& p, int& errParam, int& errType) {
    Args a(p, errParam, errType);
    double x, y;
    if (!a.atLeast(2) || !a.whole(0, x) || !a.whole(1, y)) return 0;
    // Two zeros give gcd 0, so they are not relatively prime; 1 and any number give 1.
    return gcdOf(x, y) == 1 ? 1 : 0;
}

double distance(const TParamList& p, int& errParam, int& errType) {
    Args a(p, errParam, errType);
    if (!a.atLeast(4)) return 0;
    // Arguments are x1, y1, x2, y2; hypot avoids overflow in the squares. Example: (0, 0, 3, 4)
    // gives 5.
    return std::hypot(a[2] - a[0], a[3] - a[1]);
}

// The modulus takes the sign of the divisor (x - y floor(x / y)), the remainder that of the
// dividend (x - y trunc(x / y)).
double extendedModulus(const TParamList& p, int& errParam, int& errType) {
    Args a(p, errParam, errType);
    if (!a.atLeast(2)) return 0;
    // fmod with divisor 0 would yield NaN, so it is reported as division by zero on argument 1.
    if (a[1] == 0) return a.fail(kErrDivisionByZero, 1);
    const double r = std::fmod(a[0], a[1]);
    // fmod keeps the dividend's sign; when that differs from the divisor's, one divisor is added.
    // Example: fmod(-7, 3) = -1, so -1 + 3 = 2; fmod(7, -3) = 1, so 1 - 3 = -2.
    return r != 0 && (r < 0) != (a[1] < 0) ? r + a[1] : r;
}

double extendedRemainder(const TParamList& p, int& errParam, int& errType) {
    Args a(p, errParam, errType);
    if (!a.atLeast(2)) return 0;
    if (a[1] == 0) return a.fail(kErrDivisionByZero, 1);
    return std::fmod(a[0], a[1]);
}

double factorialOf(double n) {
    double f = 1;
    // For n of 0 or 1 the loop does not run and the result is 1.
    for (double k = 2; k <= n; ++k) f *= k;
    return f;
}

double factorial(const TParamList& p, int& errParam, int& errType) {
    Args a(p, errParam, errType);
    double n;
    if (!a.atLeast(1) || !a.whole(0, n)) return 0;
    // n has already been rounded and is at least 0, so this only rejects 171 and above.
    if (n > kMaxFactorial) return a.fail(kErrOverflow, 0);
    return factorialOf(n);
}

// n and r for permutations and combinations: whole, 0 <= r <= n <= 170.
bool readChoice(Args& a, double& n, double& r, int& errType) {
    // r greater than n fails as an invalid value on argument 1.
    if (!a.atLeast(2) || !a.whole(0, n) || !a.whole(1, r) || !a.check(1, r <= n)) return false;
    if (n > kMaxFactorial) {
        a.fail(kErrOverflow, 0);
        return false;
    }
    // errType is the same variable Args writes through, so this reads the outcome of the checks
    // above.
    return errType == 0;
}

double permutations(const TParamList& p, int& errParam, int& errType) {
    Args a(p, errParam, errType);
    double n, r;
    if (!readChoice(a, n, r, errType)) return 0;
    double result = 1;
    // Multiplies the top r factors of n!. Example: n = 5, r = 2 multiplies 4 and 5, giving 20; r =
    // 0 leaves 1.
    for (double k = n - r + 1; k <= n; ++k) result *= k;
    return result;
}

double combinations(const TParamList& p, int& errParam, int& errType) {
    Args a(p, errParam, errType);
    double n, r;
    if (!readChoice(a, n, r, errType)) return 0;
    // C(n, r) equals C(n, n - r), so the smaller r means fewer steps.
    if (r > n - r) r = n - r;
    double result = 1;
    // After step k, result is C(n - r + k, k), a whole number. Example: n = 5, r = 2: 1 * 4 / 1 =
    // 4, then 4 * 5 / 2 = 10. Rounding removes the drift of the divisions.
    for (double k = 1; k <= r; ++k) result = result * (n - r + k) / k;
    return std::round(result);
}

double tangent(const TParamList& p, int& errParam, int& errType) {
    Args a(p, errParam, errType);
    // Angles whose magnitude reaches kMaxTanAngle fail as an invalid value on argument 0.
    if (!a.atLeast(1) || !a.check(0, std::fabs(a[0]) < kMaxTanAngle)) return 0;
    return std::tan(a[0]);
}

double cotangent(const TParamList& p, int& errParam, int& errType) {
    Args a(p, errParam, errType);
    if (!a.atLeast(1) || !a.check(0, std::fabs(a[0]) < kMaxTanAngle)) return 0;
    const double t = std::tan(a[0]);
    // An angle of 0 gives a tangent of exactly 0, whose reciprocal is reported as division by
    // zero.
    if (t == 0) return a.fail(kErrDivisionByZero, 0);
    return 1 / t;
}

double arcTangent(const TParamList& p, int& errParam, int& errType) {
    Args a(p, errParam, errType);
    if (!a.atLeast(2)) return 0;
    // The first argument is the y coordinate, so the quadrant is kept; the result lies in -pi to
    // pi.
    return std::atan2(a[0], a[1]);
}

double arcSine(const TParamList& p, int& errParam, int& errType) {
    Args a(p, errParam, errType);
    if (!a.atLeast(1) || !a.check(0, std::fabs(a[0]) <= 1)) return 0;
    return std::asin(a[0]);
}

double arcCosine(const TParamList& p, int& errParam, int& errType) {
    Args a(p, errParam, errType);
    if (!a.atLeast(1) || !a.check(0, std::fabs(a[0]) <= 1)) return 0;
    return std::acos(a[0]);
}

// The poles of the gamma function: 0, -1, -2 and so on. A non-whole negative such as -0.5 is not a
// pole.
bool isPole(double x) { return x <= 0 && x == std::floor(x); }

double gamma(const TParamList& p, int& errParam, int& errType) {
    Args a(p, errParam, errType);
    if (!a.atLeast(1) || !a.check(0, !isPole(a[0]))) return 0;
    const double g = std::tgamma(a[0]);
    // tgamma overflows for arguments above about 171, which is reported instead of returning
    // infinity.
    if (!std::isfinite(g)) return a.fail(kErrOverflow, 0);
    return g;
}

double inverseGamma(const TParamList& p, int& errParam, int& errType) {
    Args a(p, errParam, errType);
    if (!a.atLeast(1)) return 0;
    // 1/Γ is 0 at the poles of Γ and tends to 0 where Γ overflows.
    if (isPole(a[0])) return 0;
    const double g = std::tgamma(a[0]);
    // Overflow of Γ gives a 0 result with no error, unlike GAMMA.
    return std::isfinite(g) ? 1 / g : 0;
}

double lnGamma(const TParamList& p, int& errParam, int& errType) {
    Args a(p, errParam, errType);
    // lgamma's value for non-positive arguments is the log of |Γ|, so they are refused here.
    if (!a.atLeast(1) || !a.check(0, a[0] > 0)) return 0;
    return std::lgamma(a[0]);
}

double beta(const TParamList& p, int& errParam, int& errType) {
    Args a(p, errParam, errType);
    if (!a.atLeast(2) || !a.check(0, a[0] > 0) || !a.check(1, a[1] > 0)) return 0;
    // B(a, b) = Γ(a)Γ(b)/Γ(a + b) is computed in logarithms so that large a and b do not overflow
    // before the division.
    return std::exp(std::lgamma(a[0]) + std::lgamma(a[1]) - std::lgamma(a[0] + a[1]));
}

// The continued fraction of the incomplete beta function (modified Lentz), good for
// x < (a + 1) / (a + b + 2).
double betaFraction(double x, double a, double b) {
    // Any partial denominator smaller than this is replaced by it, so no step divides by zero.
    constexpr double kTiny = 1e-300;
    constexpr double kEpsilon = 1e-16;
    constexpr int kMaxTerms = 1000;
    double c = 1;
    double d = 1 - (a + b) * x / (a + 1);
    if (std::fabs(d) < kTiny) d = kTiny;
    d = 1 / d;
    double h = d;
    for (int m = 1; m <= kMaxTerms; ++m) {
        const double m2 = 2.0 * m;
        double term = m * (b - m) * x / ((a + m2 - 1) * (a + m2));
        d = 1 + term * d;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = 1 + term / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1 / d;
        h *= d * c;
        term = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1));
        d = 1 + term * d;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = 1 + term / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1 / d;
        const double step = d * c;
        h *= step;
        // Stops once a full even-and-odd step changes h by a factor within kEpsilon of 1, or after
        // kMaxTerms steps.
        if (std::fabs(step - 1) < kEpsilon) break;
    }
    return h;
}

double incompleteBeta(const TParamList& p, int& errParam, int& errType) {
    Args args(p, errParam, errType);
    if (!args.atLeast(3)) return 0;
    const double x = args[0];
    const double a = args[1];
    const double b = args[2];
    if (!args.check(0, x >= 0 && x <= 1) || !args.check(1, a > 0) || !args.check(2, b > 0)) return 0;
    // The endpoints are exact, and at x = 0 the log below would be infinite.
    if (x == 0 || x == 1) return x;
    const double front =
        std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
    if (x < (a + 1) / (a + b + 2)) return front * betaFraction(x, a, b) / a;
    // Otherwise the symmetry I_x(a, b) = 1 - I_(1-x)(b, a) moves the fraction to the side where it
    // converges quickly.
    return 1 - front * betaFraction(1 - x, b, a) / b;
}

// Only the first three entries give argument names and help text; the others give a name and
// function only.
const LibraryFunction kEsbFunctions[] = {
    {"GCD", gcd, "x|y", -1, "Returns the greatest common divisor of two whole numbers from 0 to 4294967295<br />e.g., GCD(12, 18) returns 6"},
    {"LCM", lcm, "x|y", -1, "Returns the lowest common multiple of two whole numbers<br />e.g., LCM(4, 6) returns 12"},
    {"RELPRIME", relativelyPrime, "x|y", -1, "Returns 1 when two whole numbers have no common divisor but 1, else 0<br />e.g., RELPRIME(8, 15) returns 1"},
    {"DISTANCE", distance},
    {"EXTMOD", extendedModulus},
    {"EXTREM", extendedRemainder},
    {"ESBFACT", factorial},
    {"ESBPERM", permutations},
    {"ESBCOMB", combinations},
    {"ESBTAN", tangent},
    {"ESBCOT", cotangent},
    {"ESBARCTAN", arcTangent},
    {"ESBARCSIN", arcSine},
    {"ESBARCCOS", arcCosine},
    {"GAMMA", gamma},
    {"INVGAMMA", inverseGamma},
    {"LNGAMMA", lnGamma},
    {"BETA", beta},
    {"INCOMPBETA", incompleteBeta},
};

const LibraryConstant kEsbConstants[] = {
    {"SQRT2", std::numbers::sqrt2},
    {"SQRT3", std::numbers::sqrt3},
    {"SQRT5", 2.23606797749978969641},
    {"SQRT10", 3.16227766016837933200},
    {"SQRTPI", 1.77245385090551602730},
    {"CBRT2", 1.25992104989487316477},
    {"CBRT3", 1.44224957030740838232},
    {"CBRT10", 2.15443469003188372176},
    {"CBRT100", 4.64158883361277889241},
    {"CBRTPI", 1.46459188756152326302},
    {"INVSQRT2", 0.70710678118654752440},
    {"INVSQRT3", std::numbers::inv_sqrt3},
    {"INVSQRT5", 0.44721359549995793928},
    {"INVSQRTPI", std::numbers::inv_sqrtpi},
    {"INVCBRTPI", 0.68278406325529568147},
    {"ESBE", std::numbers::e},
    {"ESBE2", 7.38905609893064951876},
    {"ESBEPI", 23.1406926327792690057},
    {"ESBEPION2", 4.81047738096535165547},
    {"ESBEPION4", 2.19328005073801545656},
    {"LN2", std::numbers::ln2},
    {"LN10", std::numbers::ln10},
    {"LNPI", 1.14472988584940017414},
    {"LOG10BASE2", 3.32192809488736234787},
    {"LOG2BASE10", 0.30102999566398119521},
    {"LOG3BASE10", 0.47712125471966243730},
    {"LOGPIBASE10", 0.49714987269413385435},
    {"LOGEBASE10", std::numbers::log10e},
    {"ESBPI", pi},
    {"INVPI", std::numbers::inv_pi},
    {"TWOPI", 2 * pi},
    {"THREEPI", 3 * pi},
    {"PI2", 9.86960440108935861883},
    {"PITOE", 22.4591577183610454734},
    {"PION2", pi / 2},
    {"PION3", pi / 3},
    {"PION4", pi / 4},
    {"THREEPION2", 3 * pi / 2},
    {"FOURPION3", 4 * pi / 3},
    {"TWOTO63", 9223372036854775808.0},
    {"ONERADIAN", 180 / pi},
    {"ONEDEGREE", pi / 180},
    {"ONEMINUTE", pi / (180 * 60)},
    {"ONESECOND", pi / (180 * 3600)},
    {"ESBGAMMA", std::numbers::egamma},
    {"LNRT2PI", 0.91893853320467274178},
};

}  // namespace

// Hands both tables to the base class TTableMathLib.
TESBMathsLib::TESBMathsLib() : TTableMathLib(kEsbFunctions, kEsbConstants) {}

}  // namespace tabulon
