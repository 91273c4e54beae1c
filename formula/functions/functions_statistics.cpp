// Counting, the conditional aggregates, averages and spread, finance and SUMPRODUCT.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "formula/formula_errors.h"
#include "formula/functions/conditions.h"
#include "formula/functions/function_support.h"
#include "formula/functions/function_table.h"
#include "formula/grid_formula.h"

namespace tabulon {

namespace {

using functions::Condition;
using functions::readsAsNumber;

// The conditional aggregates take at most this many range and condition pairs.
constexpr int kMaxCriteria = 128;
// IRR gives up after this many steps.
constexpr int kMaxIrrIterations = 100;

QString quotedIn(const FunctionContext& c, const QString& text) {
    return QStringLiteral("in ") + c.name() + QStringLiteral(": \"") + text + u'"';
}

// The range of argument k, read; nullptr when the argument is no range (error reported) or when
// the evaluation waits for cells of it that are not up to date.
std::shared_ptr<const RangeCells> rangeArgCells(FunctionContext& c, int k) {
    RangeRef range;
    const FunctionContext::RangeArg kind = c.argRange(k, range);
    if (kind != FunctionContext::RangeArg::Range && kind != FunctionContext::RangeArg::Cell) {
        c.error(kErrInvalidRangeReference, quotedIn(c, range.text));
        return nullptr;
    }
    return c.readCells(range);
}

// ---- counting -----------------------------------------------------------------

enum class Counted { Numbers, NonEmpty, Blank };

// Items of ranges are cells; an expression is one item: its text, or a number.
void countItems(FunctionContext& c, Counted what) {
    if (c.argCount() == 0) {
        c.error(kErrInvalidParameterCount, QStringLiteral("in ") + c.name());
        return;
    }
    double count = 0;
    for (int k = 0; k < c.argCount(); ++k) {
        if (c.argIsEmpty(k)) continue;
        RangeRef range;
        Operand value;
        const FunctionContext::RangeArg kind = c.argRange(k, range, &value);
        if (kind == FunctionContext::RangeArg::Invalid) {
            c.error(kErrInvalidRangeReference, quotedIn(c, range.text));
            return;
        }
        if (kind == FunctionContext::RangeArg::Other) {
            const QString text = value.hasText ? WithoutMarks(value.text) : QString();
            double number = 0;
            switch (what) {
            case Counted::Numbers: count += !value.hasText || readsAsNumber(text, c.locale(), number) ? 1 : 0; break;
            case Counted::NonEmpty: count += !value.hasText || !text.isEmpty() ? 1 : 0; break;
            case Counted::Blank: count += value.hasText && text.isEmpty() ? 1 : 0; break;
            }
            continue;
        }
        const auto cells = c.readCells(range);
        if (!cells) return;
        switch (what) {
        case Counted::Numbers:
            for (const RangeCell& cell : cells->cells) count += cell.isNumber ? 1 : 0;
            break;
        case Counted::NonEmpty:
            count += double(cells->cells.size());
            break;
        case Counted::Blank:
            // A formula whose result is the empty text counts as blank here and as non-empty for COUNTA.
            count += double(cells->size() - cells->cells.size());
            for (const RangeCell& cell : cells->cells) count += !cell.isNumber && cell.text.isEmpty() ? 1 : 0;
            break;
        }
    }
    c.setNumber(count);
}

void countFunction(FunctionContext& c) { countItems(c, Counted::Numbers); }
void countA(FunctionContext& c) { countItems(c, Counted::NonEmpty); }
void countBlank(FunctionContext& c) { countItems(c, Counted::Blank); }

// ---- conditional aggregates -----------------------------------------------------

// One criteria range with its condition.
struct Criterion {
    std::shared_ptr<const RangeCells> cells;
    std::unique_ptr<Condition> condition;
};

// Calls selected(cell) for every place where each criterion holds for the cell of its range at
// that place; cell is the value range's cell there, nullptr when blank (or without a value
// range). Places blank in every range are taken together: selectedBlanks(count).
template <typename Selected, typename SelectedBlanks>
void forEachSelected(const std::vector<Criterion>& criteria, const RangeCells* values, Selected selected,
                     SelectedBlanks selectedBlanks) {
    const std::size_t n = criteria.size();
    if (n == 1 && (!values || values == criteria[0].cells.get())) {
        // One range tested and summed: no places to merge.
        const RangeCells& range = *criteria[0].cells;
        const Condition& condition = *criteria[0].condition;
        for (std::size_t k = 0; k < range.cells.size(); ++k) {
            if (condition.test(range, k)) selected(values ? &range.cells[k] : nullptr);
        }
        if (range.size() > range.cells.size() && condition.testBlank()) selectedBlanks(range.size() - range.cells.size());
        return;
    }
    std::vector<std::size_t> at(n, 0);
    std::size_t valueAt = 0;
    std::uint64_t visited = 0;
    constexpr std::uint64_t kNone = ~std::uint64_t(0);
    for (;;) {
        std::uint64_t place = kNone;
        for (std::size_t i = 0; i < n; ++i) {
            const auto& cells = criteria[i].cells->cells;
            if (at[i] < cells.size()) place = std::min(place, cells[at[i]].place);
        }
        if (values && valueAt < values->cells.size()) place = std::min(place, values->cells[valueAt].place);
        if (place == kNone) break;
        ++visited;
        bool all = true;
        for (std::size_t i = 0; i < n; ++i) {
            const RangeCells& range = *criteria[i].cells;
            const bool here = at[i] < range.cells.size() && range.cells[at[i]].place == place;
            if (all) all = here ? criteria[i].condition->test(range, at[i]) : criteria[i].condition->testBlank();
            if (here) ++at[i];
        }
        const RangeCell* value = nullptr;
        if (values && valueAt < values->cells.size() && values->cells[valueAt].place == place) {
            value = &values->cells[valueAt++];
        }
        if (all) selected(value);
    }
    const std::uint64_t size = criteria.empty() ? 0 : criteria[0].cells->size();
    if (size <= visited) return;
    for (const Criterion& criterion : criteria) {
        if (!criterion.condition->testBlank()) return;
    }
    selectedBlanks(size - visited);
}

enum class Aggregate { Sum, Count, Average, Max, Min };

// Sums, counts, averages or finds the extreme of the selected values.
void aggregateSelected(FunctionContext& c, const std::vector<Criterion>& criteria, const RangeCells* values,
                       Aggregate what) {
    double sum = 0;
    double count = 0;
    if (what == Aggregate::Sum || what == Aggregate::Count || what == Aggregate::Average) {
        forEachSelected(
            criteria, values,
            [&](const RangeCell* cell) {
                count += 1;
                if (cell && cell->isNumber) sum += cell->number;
            },
            [&](std::uint64_t blanks) { count += double(blanks); });
        if (what == Aggregate::Sum) c.setNumber(sum);
        else if (what == Aggregate::Count) c.setNumber(count);
        else if (count == 0) c.error(kErrDivisionByZero);
        else c.setNumber(sum / count);
        return;
    }
    // MAXIFS and MINIFS: numbers when the value range starts with one, else texts. A blank value
    // counts as 0 (or the empty text) for MAXIFS and is passed over by MINIFS.
    const bool wantMax = what == Aggregate::Max;
    const bool numbers = values && !values->cells.empty() && values->cells.front().isNumber;
    bool found = false;
    double best = 0;
    QString bestText;
    QString bestUpper;
    auto consider = [&](double number, const QString& text) {
        if (numbers) {
            if (!found || (wantMax ? number > best : number < best)) best = number;
        } else {
            const QString upper = text.toUpper();
            if (!found || (wantMax ? upper > bestUpper : upper < bestUpper)) {
                bestText = text;
                bestUpper = upper;
            }
        }
        found = true;
    };
    forEachSelected(
        criteria, values,
        [&](const RangeCell* cell) {
            if (!cell) {
                if (wantMax) consider(0, QString());
                return;
            }
            if (numbers) {
                if (cell->isNumber) consider(cell->number, QString());
            } else {
                consider(0, values->textOf(*cell));
            }
        },
        [&](std::uint64_t) {
            if (wantMax) consider(0, QString());
        });
    if (numbers || !found) c.setNumber(found ? best : 0);
    else c.setText(bestText);
}

// SUMIF (range, condition [, sum range]), COUNTIF (range, condition), AVERAGEIF (range, condition [, average range]).
void oneCondition(FunctionContext& c, Aggregate what) {
    const int n = c.argCount();
    const int most = what == Aggregate::Count ? 2 : 3;
    if (n < 2 || n > most) {
        c.error(n < 2 ? kErrPrematureEnd : kErrInvalidParameterCount, QStringLiteral("in ") + c.name());
        return;
    }
    std::vector<Criterion> criteria(1);
    criteria[0].cells = rangeArgCells(c, 0);
    if (!criteria[0].cells) return;
    criteria[0].condition = std::make_unique<Condition>(c.conditionArg(1), c.locale());
    std::shared_ptr<const RangeCells> values = criteria[0].cells;
    if (n == 3 && !c.argIsEmpty(2)) {
        values = rangeArgCells(c, 2);
        if (!values) return;
        if (values->size() != criteria[0].cells->size()) {
            c.error(kErrInvalidValue, QStringLiteral("Ranges of different sizes"));
            return;
        }
    }
    aggregateSelected(c, criteria, values.get(), what);
}

void sumIf(FunctionContext& c) { oneCondition(c, Aggregate::Sum); }
void countIf(FunctionContext& c) { oneCondition(c, Aggregate::Count); }
void averageIf(FunctionContext& c) { oneCondition(c, Aggregate::Average); }

// SUMIFS, AVERAGEIFS, MAXIFS, MINIFS (value range, criteria range, condition, ...) and
// COUNTIFS (criteria range, condition, ...).
void manyConditions(FunctionContext& c, Aggregate what) {
    const int n = c.argCount();
    const int first = what == Aggregate::Count ? 0 : 1;  // where the pairs start
    if (what == Aggregate::Count && (n == 0 || c.argIsEmpty(0))) {
        c.error(kErrInvalidValue, QStringLiteral("The count range is empty"));
        return;
    }
    if (n - first < 1) {
        c.error(kErrInvalidParameterCount, QStringLiteral("in ") + c.name());
        return;
    }
    if ((n - first) / 2 > kMaxCriteria) {
        c.error(kErrInvalidParameterCount, QStringLiteral("Too many criteria"));
        return;
    }
    if ((n - first) % 2 != 0) {
        c.error(kErrInvalidValue, QStringLiteral("in ") + c.name() + QStringLiteral(" at \"") + c.argText(n - 1) +
                                      QStringLiteral("\" (Missing criteria)"));
        return;
    }
    std::shared_ptr<const RangeCells> values;
    if (first == 1) {
        values = rangeArgCells(c, 0);
        if (!values) return;
    }
    std::vector<Criterion> criteria;
    for (int k = first; k + 1 < n; k += 2) {
        Criterion criterion;
        criterion.cells = rangeArgCells(c, k);
        if (!criterion.cells) return;
        const std::uint64_t expected = values ? values->size() : criteria.empty() ? criterion.cells->size()
                                                                                  : criteria[0].cells->size();
        if (criterion.cells->size() != expected) {
            c.error(kErrInvalidValue, QStringLiteral("Ranges of different sizes"));
            return;
        }
        criterion.condition = std::make_unique<Condition>(c.conditionArg(k + 1), c.locale());
        criteria.push_back(std::move(criterion));
    }
    aggregateSelected(c, criteria, values.get(), what);
}

void sumIfs(FunctionContext& c) { manyConditions(c, Aggregate::Sum); }
void countIfs(FunctionContext& c) { manyConditions(c, Aggregate::Count); }
void averageIfs(FunctionContext& c) { manyConditions(c, Aggregate::Average); }
void maxIfs(FunctionContext& c) { manyConditions(c, Aggregate::Max); }
void minIfs(FunctionContext& c) { manyConditions(c, Aggregate::Min); }

// ---- averages and spread ----------------------------------------------------------

void average(FunctionContext& c) {
    if (c.items.empty()) {
        c.error(kErrInvalidParameterCount, QStringLiteral("in AVERAGE"));
        return;
    }
    double total = 0;
    for (double x : c.items) total += x;
    c.setNumber(total / double(c.items.size()));
}

void minFunction(FunctionContext& c) {
    if (c.items.empty()) c.setNumber(0);
    else c.setNumber(*std::min_element(c.items.begin(), c.items.end()));
}

void maxFunction(FunctionContext& c) {
    if (c.items.empty()) c.setNumber(0);
    else c.setNumber(*std::max_element(c.items.begin(), c.items.end()));
}

// The items sorted ascending; false (error 7 reported) when there are none.
bool sortedItems(FunctionContext& c, std::vector<double>& sorted) {
    if (c.items.empty()) {
        c.error(kErrInvalidParameterCount, QStringLiteral("in ") + c.name());
        return false;
    }
    sorted.assign(c.items.begin(), c.items.end());
    std::sort(sorted.begin(), sorted.end());
    return true;
}

void median(FunctionContext& c) {
    std::vector<double> sorted;
    if (!sortedItems(c, sorted)) return;
    const std::size_t half = sorted.size() / 2;
    c.setNumber(sorted.size() % 2 == 1 ? sorted[half] : sorted[half - 1] / 2 + sorted[half] / 2);
}

// The value with the longest run of equal values; the smallest among equally long runs.
void mode(FunctionContext& c) {
    std::vector<double> sorted;
    if (!sortedItems(c, sorted)) return;
    double best = sorted[0];
    std::size_t bestRun = 0;
    for (std::size_t k = 0; k < sorted.size();) {
        std::size_t end = k;
        while (end < sorted.size() && sorted[end] == sorted[k]) ++end;
        if (end - k > bestRun) {
            bestRun = end - k;
            best = sorted[k];
        }
        k = end;
    }
    c.setNumber(best);
}

// Σ(x − mean)² of the items and `zeros` more values 0, in two passes: the mean first, so that large
// values with a small spread lose nothing.
double squaredDeviations(std::span<const double> items, std::uint64_t zeros = 0) {
    const double n = double(items.size()) + double(zeros);
    double total = 0;
    for (double x : items) total += x;
    const double mean = total / n;
    double squares = double(zeros) * mean * mean;
    double drift = -double(zeros) * mean;
    for (double x : items) {
        squares += (x - mean) * (x - mean);
        drift += x - mean;
    }
    // The rounding left in the mean, taken out again.
    return std::max(0.0, squares - drift * drift / n);
}

// Sample variance (divisor n − 1) or population variance (divisor n); error 7 with too few items.
// Blank cells are among the items as 0 for the functions that count them (VAR).
bool variance(FunctionContext& c, bool sample, double& out) {
    const std::uint64_t n = c.items.size() + c.blanks;
    if (n < (sample ? 2u : 1u)) {
        c.error(kErrInvalidParameterCount, QStringLiteral("in ") + c.name());
        return false;
    }
    out = squaredDeviations(c.items, c.blanks) / double(sample ? n - 1 : n);
    return true;
}

void stdevSample(FunctionContext& c) {
    double v = 0;
    if (variance(c, true, v)) c.setNumber(std::sqrt(v));
}

void stdevPopulation(FunctionContext& c) {
    double v = 0;
    if (variance(c, false, v)) c.setNumber(std::sqrt(v));
}

void varSample(FunctionContext& c) {
    double v = 0;
    if (variance(c, true, v)) c.setNumber(v);
}

void devSq(FunctionContext& c) {
    if (c.items.empty()) {
        c.error(kErrInvalidParameterCount, QStringLiteral("in DEVSQ"));
        return;
    }
    c.setNumber(squaredDeviations(c.items));
}

// SMALL (ranges..., k) and LARGE (ranges..., k): k is the last argument, never a range.
void kthValue(FunctionContext& c, bool largest) {
    const int n = c.argCount();
    if (n < 2 || c.argText(n - 1).contains(u':') || c.items.empty()) {
        c.error(kErrInvalidParameterCount, QStringLiteral("in ") + c.name());
        return;
    }
    const double k = std::trunc(c.items.back());
    std::vector<double> values(c.items.begin(), c.items.end() - 1);
    if (!(k >= 1)) {
        c.error(kErrInvalidValue, QStringLiteral("in ") + c.name() + QStringLiteral(": k must be greater than 0"));
        return;
    }
    if (k > double(values.size())) {
        c.error(kErrInvalidValue, QStringLiteral("Parameter is greater than range size"));
        return;
    }
    const std::size_t index = std::size_t(k) - 1;
    if (largest) std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(index), values.end(), std::greater<>());
    else std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(index), values.end());
    c.setNumber(values[index]);
}

void small(FunctionContext& c) { kthValue(c, false); }
void large(FunctionContext& c) { kthValue(c, true); }

// ---- finance --------------------------------------------------------------------------

// NPV (rate, range): payments at the end of each period.
void npv(FunctionContext& c) {
    if (c.items.size() < 3) {
        c.error(kErrInvalidValue, QStringLiteral("in NPV"));
        return;
    }
    const double rate = c.items[0];
    double total = 0;
    double factor = 1;
    for (std::size_t k = 1; k < c.items.size(); ++k) {
        factor *= 1 + rate;
        total += c.items[k] / factor;
    }
    if (!std::isfinite(total)) {
        c.error(std::isnan(total) ? kErrInvalidValue : kErrOverflow, QStringLiteral("in NPV"));
        return;
    }
    c.setNumber(total);
}

// IRR (range [, guess]): Newton's method from the guess on the net present value of the flows,
// the first at period 0. Stops when a step moves the rate by less than 1e-12 (relative); a rate
// not found within kMaxIrrIterations steps, or one at which the value cannot be computed, is error 3.
void irr(FunctionContext& c) {
    const int n = c.argCount();
    if (n < 1 || n > 2) {
        c.error(kErrInvalidParameterCount, QStringLiteral("in IRR"));
        return;
    }
    std::span<const double> flows = c.items;
    double rate = 0.1;
    if (n == 2 && !c.argIsEmpty(1) && !flows.empty()) {
        rate = flows.back();
        flows = flows.first(flows.size() - 1);
    }
    if (flows.size() < 2) {
        c.error(kErrInvalidParameterCount, QStringLiteral("in IRR"));
        return;
    }
    if (rate < 0 || flows[0] >= 0) {
        c.error(kErrInvalidValue, QStringLiteral("in IRR"));
        return;
    }
    for (int step = 0; step < kMaxIrrIterations; ++step) {
        double value = 0;
        double slope = 0;
        double factor = 1;  // (1 + rate)^-k
        const double base = 1 + rate;
        if (!(base > 0)) break;
        for (std::size_t k = 0; k < flows.size(); ++k) {
            value += flows[k] * factor;
            slope -= double(k) * flows[k] * factor / base;
            factor /= base;
        }
        if (!std::isfinite(value) || !std::isfinite(slope) || slope == 0) break;
        const double next = rate - value / slope;
        if (!std::isfinite(next)) break;
        if (std::fabs(next - rate) <= 1e-12 * std::max(1.0, std::fabs(next))) {
            c.setNumber(next);
            return;
        }
        rate = next;
    }
    c.error(kErrInvalidValue, QStringLiteral("in IRR"));
}

// ---- SUMPRODUCT ------------------------------------------------------------------------

// SUMPRODUCT (range1, range2 [, range3 [, range4]] [, operator]): the operation applied to the
// cells at each place (blank cells and texts count as 0), summed.
void sumProduct(FunctionContext& c) {
    const int n = c.argCount();
    QChar op = u'*';
    std::vector<std::shared_ptr<const RangeCells>> ranges;
    for (int k = 0; k < n; ++k) {
        RangeRef range;
        Operand value;
        const FunctionContext::RangeArg kind = c.argRange(k, range, &value);
        if (kind == FunctionContext::RangeArg::Invalid) {
            c.error(kErrInvalidRangeReference, quotedIn(c, range.text));
            return;
        }
        if (kind == FunctionContext::RangeArg::Other) {
            const QString text = WithoutMarks(functions::operandText(value)).trimmed().toLower();
            if (k != n - 1 || text.size() != 1 || !QStringLiteral("*x+-/").contains(text[0])) {
                c.error(kErrInvalidValue, QStringLiteral("in SUMPRODUCT: \"") + text + u'"');
                return;
            }
            op = text[0] == u'x' ? u'*' : text[0];
            continue;
        }
        if (ranges.size() == 4) {
            c.error(kErrInvalidParameterCount, QStringLiteral("in SUMPRODUCT"));
            return;
        }
        auto cells = c.readCells(range);
        if (!cells) return;
        ranges.push_back(std::move(cells));
    }
    if (ranges.empty()) {
        c.error(kErrInvalidValue, QStringLiteral("No range specified"));
        return;
    }
    if (ranges.size() == 1) {
        c.error(kErrPrematureEnd, QStringLiteral("No second range specified"));
        return;
    }
    for (const auto& r : ranges) {
        if (r->size() != ranges[0]->size()) {
            c.error(kErrInvalidValue, QStringLiteral("Ranges of different sizes"));
            return;
        }
    }
    // The places where some range holds a number, merged; at all other places every value is 0.
    std::vector<std::size_t> at(ranges.size(), 0);
    std::uint64_t visited = 0;
    double total = 0;
    bool divisionByZero = false;
    constexpr std::uint64_t kNone = ~std::uint64_t(0);
    auto apply = [&](const std::vector<double>& v) {
        double r = v[0];
        for (std::size_t i = 1; i < v.size(); ++i) {
            switch (op.unicode()) {
            case '+': r += v[i]; break;
            case '-': r -= v[i]; break;
            case '/':
                if (v[i] == 0) divisionByZero = true;
                else r /= v[i];
                break;
            default: r *= v[i]; break;
            }
        }
        return r;
    };
    std::vector<double> values(ranges.size());
    for (;;) {
        std::uint64_t place = kNone;
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            if (at[i] < ranges[i]->cells.size()) place = std::min(place, ranges[i]->cells[at[i]].place);
        }
        if (place == kNone) break;
        ++visited;
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            values[i] = 0;
            const auto& cells = ranges[i]->cells;
            if (at[i] < cells.size() && cells[at[i]].place == place) {
                if (cells[at[i]].isNumber) values[i] = cells[at[i]].number;
                ++at[i];
            }
        }
        total += apply(values);
    }
    if (visited < ranges[0]->size() && op == u'/') divisionByZero = true;
    if (divisionByZero) {
        c.error(kErrDivisionByZero, QStringLiteral("in SUMPRODUCT"));
        return;
    }
    c.setNumber(total);
}

// ---- the table ------------------------------------------------------------------------

constexpr FunctionDef custom(const char* name, FunctionBody body, bool takesConditions = false) {
    return FunctionDef{name, ArgShape::Custom, ResultKind::Number, body, ListItem::Zero, ListItem::Zero,
                       false, false, false, 0, 0, takesConditions};
}

constexpr FunctionDef numberList(const char* name, FunctionBody body, ListItem blanks, ListItem texts) {
    return FunctionDef{name, ArgShape::NumberList, ResultKind::Number, body, blanks, texts};
}

const FunctionDef kStatistics[] = {
    custom("COUNT", countFunction),
    custom("COUNTA", countA),
    custom("COUNTBLANK", countBlank),
    custom("SUMIF", sumIf, true),
    custom("COUNTIF", countIf, true),
    custom("AVERAGEIF", averageIf, true),
    custom("SUMIFS", sumIfs, true),
    custom("COUNTIFS", countIfs, true),
    custom("AVERAGEIFS", averageIfs, true),
    custom("MAXIFS", maxIfs, true),
    custom("MINIFS", minIfs, true),
    // Empty cells of ranges are skipped, texts count as 0.
    numberList("AVERAGE", average, ListItem::Skip, ListItem::Zero),
    numberList("MIN", minFunction, ListItem::Skip, ListItem::Skip),
    numberList("MAX", maxFunction, ListItem::Skip, ListItem::Skip),
    numberList("MEDIAN", median, ListItem::Skip, ListItem::Skip),
    numberList("MODE", mode, ListItem::Skip, ListItem::Skip),
    numberList("STDEV", stdevSample, ListItem::Skip, ListItem::Skip),
    numberList("STDEVS", stdevSample, ListItem::Skip, ListItem::Skip),
    numberList("STDEVP", stdevPopulation, ListItem::Skip, ListItem::Skip),
    // VAR counts empty cells of ranges as 0.
    numberList("VAR", varSample, ListItem::Zero, ListItem::Skip),
    numberList("DEVSQ", devSq, ListItem::Skip, ListItem::Skip),
    numberList("SMALL", small, ListItem::Skip, ListItem::Skip),
    numberList("LARGE", large, ListItem::Skip, ListItem::Skip),
    numberList("NPV", npv, ListItem::Skip, ListItem::Skip),
    numberList("IRR", irr, ListItem::Skip, ListItem::Skip),
    custom("SUMPRODUCT", sumProduct),
};

}  // namespace

std::span<const FunctionDef> StatisticsFunctions() { return kStatistics; }

}  // namespace tabulon
