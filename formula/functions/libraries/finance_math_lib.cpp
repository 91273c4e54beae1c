// Annuities, loans and depreciation. Rates are per period; payments at the end of each period
// unless the timing argument says the beginning.

#include <cmath>

#include "formula/formula_errors.h"
#include "formula/functions/libraries/math_libraries.h"

namespace tabulon {

namespace {

using libraries::roundWhole;

// The arguments of one call, checked in order: the first failure is the one reported.
class Args {
public:
    Args(const TParamList& params, int& errParam, int& errType) : p_(params), errParam_(errParam), errType_(errType) {}

    // Between lo and hi arguments, else error 7.
    bool count(int lo, int hi) {
        if (p_.Count() >= lo && p_.Count() <= hi) return true;
        errType_ = kErrInvalidParameterCount;
        return false;
    }
    bool has(int k) const { return k < p_.Count(); }
    double operator[](int k) const { return p_.GetItem(k); }
    double rounded(int k) const { return roundWhole(p_.GetItem(k)); }
    // Argument k (0-based) holds when ok; else error 3 naming it (1-based).
    bool check(int k, bool ok) {
        if (!ok && errType_ == 0) {
            errType_ = kErrInvalidValue;
            errParam_ = k + 1;
        }
        return errType_ == 0;
    }
    bool failed() const { return errType_ != 0; }
    // A computation with no result (the logarithm of a number that is not positive, an overflow).
    double invalid() {
        errType_ = kErrInvalidValue;
        return 0;
    }

private:
    const TParamList& p_;
    int& errParam_;
    int& errType_;
};

// ((1 + r)^n - 1) / r, the value of n payments of 1 at the end of each period; n when r is 0.
double annuityFactor(double r, double n) { return r == 0 ? n : std::expm1(n * std::log1p(r)) / r; }

double cumulativeInterest(const TParamList& params, int& errParam, int& errType) {
    Args a(params, errParam, errType);
    if (!a.count(3, 3)) return 0;
    double amount = a[0];
    const double rate = a[1] / 100;
    const double periods = a.rounded(2);
    // Grown period by period; beyond a few thousand periods by the power, which is the same sum.
    constexpr double kStepped = 10000;
    if (periods <= kStepped) {
        for (double p = 0; p < periods; ++p) amount += amount * rate;
        return amount;
    }
    return amount * std::pow(1 + rate, periods);
}

// The rate (not negative) and the number of periods (rounded, at least 1) that PV and FV begin with.
bool rateAndPeriods(Args& a, double& r, double& n) {
    r = a[0];
    n = a.rounded(1);
    return a.check(0, r >= 0) && a.check(1, n >= 1);
}

double presentValue(const TParamList& params, int& errParam, int& errType) {
    Args a(params, errParam, errType);
    double r, n;
    if (!a.count(3, 3) || !rateAndPeriods(a, r, n)) return 0;
    const double payment = a[2];
    // At a rate of 0 the payments are summed as they are.
    if (r == 0) return -payment * n;
    return -payment * -std::expm1(-n * std::log1p(r)) / r;
}

double payment(const TParamList& params, int& errParam, int& errType) {
    Args a(params, errParam, errType);
    if (!a.count(3, 3)) return 0;
    const double principal = a[0];
    const double r = a[1];
    const double periods = a[2];
    if (!a.check(1, r > 0) || !a.check(2, periods > 0)) return 0;
    return principal * r / -std::expm1(-periods * std::log1p(r));
}

double futureValue(const TParamList& params, int& errParam, int& errType) {
    Args a(params, errParam, errType);
    double r, n;
    if (!a.count(3, 5) || !rateAndPeriods(a, r, n)) return 0;
    const double pmt = a[2];
    const double pv = a.has(3) ? a[3] : 0;
    const bool beginning = a.has(4) && a[4] != 0;
    double factor = annuityFactor(r, n);
    if (beginning) factor *= 1 + r;
    return -pv * std::pow(1 + r, n) - pmt * factor;
}

double periodCount(const TParamList& params, int& errParam, int& errType) {
    Args a(params, errParam, errType);
    if (!a.count(3, 5)) return 0;
    const double r = a[0];
    double pmt = a[1];
    const double pv = a[2];
    if (!a.check(0, r > 0) || !a.check(1, pmt > 0) || !a.check(2, pv > 0)) return 0;
    const double fv = a.has(3) ? a[3] : 0;
    if (a.has(3) && !a.check(3, fv > 0)) return 0;
    if (a.has(4) && a[4] != 0) pmt *= 1 + r;
    if (r < 0.000061) return -(fv + pv) / pmt;
    const double ratio = (pmt - r * fv) / (pmt + r * pv);
    if (ratio <= 0) return a.invalid();
    return std::log(ratio) / std::log1p(r);
}

// The value that the rate r leaves of the annuity: pv (1 + r)^n + pmt A + fv, A as for FV; the
// rate sought makes it 0. derivative receives its slope in r.
double annuityBalance(double r, double n, double pmt, double pv, double fv, bool beginning, double& derivative) {
    const double growth = std::pow(1 + r, n);
    const double dGrowth = n * std::pow(1 + r, n - 1);
    double factor, dFactor;
    if (std::fabs(r) < 1e-10) {
        factor = n;
        dFactor = n * (n - 1) / 2;
    } else {
        factor = (growth - 1) / r;
        dFactor = (dGrowth * r - (growth - 1)) / (r * r);
    }
    if (beginning) {
        dFactor = dFactor * (1 + r) + factor;
        factor *= 1 + r;
    }
    derivative = pv * dGrowth + pmt * dFactor;
    return pv * growth + pmt * factor + fv;
}

double interestRate(const TParamList& params, int& errParam, int& errType) {
    Args a(params, errParam, errType);
    if (!a.count(3, 5)) return 0;
    const double n = a.rounded(0);
    const double pmt = a[1];
    const double pv = a[2];
    if (!a.check(0, n > 0) || !a.check(1, pmt <= 0) || !a.check(2, pv > 0)) return 0;
    const double fv = a.has(3) ? a[3] : 0;
    const bool beginning = a.has(4) && a[4] == 1;
    // Newton's method from 10 %, at most 100 steps; a rate that is not found is an invalid value.
    constexpr int kMaxIterations = 100;
    double r = 0.1;
    for (int i = 0; i < kMaxIterations; ++i) {
        double slope = 0;
        const double balance = annuityBalance(r, n, pmt, pv, fv, beginning, slope);
        if (!std::isfinite(balance) || !std::isfinite(slope) || slope == 0) break;
        const double next = r - balance / slope;
        if (!std::isfinite(next) || next <= -1) break;
        if (std::fabs(next - r) <= 1e-12 * std::max(1.0, std::fabs(next))) return next;
        r = next;
    }
    return a.invalid();
}

// The checks CUMIPMT and CUMPRINC share; false with the error set.
struct Cumulative {
    double r, n, pv, start, end;
    bool beginning;
};
bool readCumulative(Args& a, Cumulative& c) {
    if (!a.count(6, 6)) return false;
    c.r = a[0];
    c.n = a.rounded(1);
    c.pv = a[2];
    c.start = a.rounded(3);
    c.end = a.rounded(4);
    const double timing = a.rounded(5);
    c.beginning = timing != 0;
    // Periods after the last one have no payment to take apart.
    return a.check(0, c.r > 0) && a.check(1, c.n > 0) && a.check(2, c.pv > 0) && a.check(3, c.start > 0) &&
           a.check(4, c.end > 0 && c.end >= c.start && c.end <= c.n) && a.check(5, timing >= 0);
}

// The sum of (1 + r)^(p - 1) over the periods p from start to end.
double growthSum(double r, double start, double end) {
    return (std::pow(1 + r, end) - std::pow(1 + r, start - 1)) / r;
}

double cumulativeInterestPaid(const TParamList& params, int& errParam, int& errType) {
    Args a(params, errParam, errType);
    Cumulative c{};
    if (!readCumulative(a, c)) return 0;
    const double growth = std::pow(1 + c.r, c.n);
    // The interest part of period p: -pv r ((1 + r)^n - (1 + r)^(p - 1)) / ((1 + r)^n - 1).
    double start = c.start;
    if (c.beginning && start == 1) start = 2;  // paid at the start of period 1: no interest yet
    if (start > c.end) return 0;
    const double parts = (c.end - start + 1) * growth - growthSum(c.r, start, c.end);
    double sum = -c.pv * c.r * parts / (growth - 1);
    if (c.beginning) sum /= 1 + c.r;
    return sum;
}

double cumulativePrincipal(const TParamList& params, int& errParam, int& errType) {
    Args a(params, errParam, errType);
    Cumulative c{};
    if (!readCumulative(a, c)) return 0;
    const double growth = std::pow(1 + c.r, c.n);
    double sum = -c.pv * c.r * growthSum(c.r, c.start, c.end) / (growth - 1);
    if (!c.beginning) return sum;
    sum /= 1 + c.r;
    // Paid at the start of period 1, the first payment bears no interest: all of it is principal,
    // so that principal and interest of every period add up to its payment.
    if (c.start == 1) sum -= c.pv * c.r / (1 + c.r);
    return sum;
}

double duration(const TParamList& params, int& errParam, int& errType) {
    Args a(params, errParam, errType);
    if (!a.count(3, 3)) return 0;
    if (!a.check(0, a[0] > 0) || !a.check(1, a[1] > 0) || !a.check(2, a[2] > 0)) return 0;
    return std::log(a[2] / a[1]) / std::log1p(a[0]);
}

double term(const TParamList& params, int& errParam, int& errType) {
    Args a(params, errParam, errType);
    if (!a.count(3, 3)) return 0;
    const double pmt = a[0];
    const double r = a[1];
    const double fv = a[2];
    if (!a.check(1, r > 0) || !a.check(2, fv > 0)) return 0;
    if (pmt == 0) {
        errType = kErrDivisionByZero;
        errParam = 1;
        return 0;
    }
    const double x = fv * r / pmt + 1;
    if (x <= 0) return a.invalid();
    return std::log(x) / std::log1p(r);
}

double straightLine(const TParamList& params, int& errParam, int& errType) {
    Args a(params, errParam, errType);
    if (!a.count(3, 3)) return 0;
    const double life = a.rounded(2);
    if (!a.check(0, a[0] > 0) || !a.check(1, a[1] > 0) || !a.check(2, life > 0)) return 0;
    return (a[0] - a[1]) / life;
}

// Sum-of-years'-digits depreciation for one period.
double yearsDigits(const TParamList& params, int& errParam, int& errType) {
    Args a(params, errParam, errType);
    if (!a.count(4, 4)) return 0;
    const double cost = a[0];
    const double salvage = a[1];
    const double life = a.rounded(2);
    const double period = a.rounded(3);
    if (!a.check(0, cost > 0) || !a.check(1, salvage > 0) || !a.check(2, life > 0) || !a.check(3, period > 0)) return 0;
    if (period > life || salvage >= cost) return 0;
    return (cost - salvage) * (life - period + 1) * 2 / (life * (life + 1));
}

const LibraryFunction kFinanceFunctions[] = {
    {"CUMINT", cumulativeInterest, "amount|rate %|periods", -1,
     "Returns the amount grown by compound interest of rate per cent over the periods<br />e.g., CUMINT(1000, 5, 10)"},
    {"PV", presentValue, "rate|periods|payment", -1,
     "Returns the present value of equal payments at the end of each period<br />e.g., PV(0.1, 12, -100) returns 681.37"},
    {"PMT", payment, "principal|rate|periods", -1,
     "Returns the payment per period that pays off the principal with its interest<br />e.g., PMT(10000, 0.05/12, 36)"},
    {"FV", futureValue, "rate|periods|payment|present_value|timing", -1,
     "Returns the future value of equal payments and a present value; timing 1 pays at the beginning of each period<br />e.g., FV(0.05, 10, -100)"},
    {"NPER", periodCount, "rate|payment|present_value|future_value|timing", -1,
     "Returns the number of periods of an annuity<br />e.g., NPER(0.01, 100, 1000)"},
    {"RATE", interestRate, "periods|payment|present_value|future_value|timing", -1,
     "Returns the interest rate per period of an annuity<br />e.g., RATE(12, -100, 1000)"},
    {"CUMIPMT", cumulativeInterestPaid, "rate|periods|present_value|start_period|end_period|timing", -1,
     "Returns the interest paid on a loan between two periods<br />e.g., CUMIPMT(0.09/12, 360, 125000, 13, 24, 0)"},
    {"CUMPRINC", cumulativePrincipal, "rate|periods|present_value|start_period|end_period|timing", -1,
     "Returns the principal paid on a loan between two periods<br />e.g., CUMPRINC(0.09/12, 360, 125000, 13, 24, 0)"},
    {"PDURATION", duration, "rate|present_value|future_value", -1,
     "Returns the number of periods an investment needs to reach the future value<br />e.g., PDURATION(0.025, 2000, 2200)"},
    {"TERM", term, "payment|rate|future_value", -1,
     "Returns the number of payments needed to reach the future value<br />e.g., TERM(100, 0.05, 2000)"},
    {"SLN", straightLine, "cost|salvage|life", -1,
     "Returns the straight-line depreciation of an asset for one period<br />e.g., SLN(10000, 1000, 5) returns 1800"},
    {"DB", yearsDigits, "cost|salvage|life|period", -1,
     "Returns the sum-of-years'-digits depreciation of an asset for a period<br />e.g., DB(10000, 1000, 5, 3) returns 1800"},
};

}  // namespace

TFinanceMathLib::TFinanceMathLib() : TTableMathLib(kFinanceFunctions, {}) {}

}  // namespace tabulon
