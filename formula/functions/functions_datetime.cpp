// Date and time functions: building, reading, converting and measuring day counts.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <QDate>

#include "formula/cell_display.h"
#include "formula/formula_errors.h"
#include "formula/functions/format_codes.h"
#include "formula/functions/function_support.h"
#include "formula/functions/function_table.h"
#include "formula/functions/value_arguments.h"
#include "formula/grid_formula.h"
#include "formula/value_reader.h"
#include "platform/clock.h"

namespace tabulon {

namespace {

using functions::numberOf;
using functions::optionalNumberOf;
using functions::roundHalfEven;
using functions::textOf;

constexpr FunctionDef oneNumber(const char* name, FunctionBody body, ResultKind result = ResultKind::Number) {
    return FunctionDef{name, ArgShape::OneNumber, result, body};
}

constexpr FunctionDef numbers(const char* name, FunctionBody body, int minArgs, int maxArgs,
                              ResultKind result = ResultKind::Number) {
    return FunctionDef{name, ArgShape::Numbers, result, body, ListItem::Zero, ListItem::Zero,
                       false, false, false, minArgs, maxArgs};
}

constexpr FunctionDef values(const char* name, FunctionBody body, int minArgs, int maxArgs,
                             ResultKind result = ResultKind::Number) {
    return FunctionDef{name, ArgShape::Values, result, body, ListItem::Zero, ListItem::Zero,
                       false, false, false, minArgs, maxArgs};
}

constexpr FunctionDef custom(const char* name, FunctionBody body, ResultKind result = ResultKind::Number) {
    return FunctionDef{name, ArgShape::Custom, result, body};
}

QString inName(const FunctionContext& c) { return QStringLiteral("in ") + c.name(); }

const std::array<const char*, 7> kDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const std::array<const char*, 12> kMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};

bool inDateRange(double serial) { return serial >= kFirstSerialDate && serial < kLastSerialDate + 1; }

// The date of a day count; false, with error 3 reported, outside the years 100 to 9999.
bool dateOf(FunctionContext& c, double serial, QDate& date) {
    if (!std::isfinite(serial) || !inDateRange(std::floor(serial))) {
        c.error(kErrInvalidValue, inName(c) + QStringLiteral(" - invalid date"));
        return false;
    }
    date = SerialToDate(serial);
    return true;
}

// A day of the week counted from Monday (0) to Sunday (6); day 0 was a Saturday.
int mondayIndex(double day) {
    const double k = std::fmod(day + 5, 7);
    return int(k < 0 ? k + 7 : k);
}

// The time of day of a day count in whole seconds, rounded to the nearest second.
int secondOfDay(double serial) {
    const double seconds = std::round((serial - std::floor(serial)) * 86400.0);
    return int(seconds) % 86400;
}

void today(FunctionContext& c) { c.setNumber(DateToSerial(c.clock().now().date())); }
void now(FunctionContext& c) { c.setNumber(DateTimeToSerial(c.clock().now())); }

// DATE(year, month, day): the arguments truncated, the combination a date of the calendar.
void date(FunctionContext& c) {
    const double y = std::trunc(c.items[0]);
    const double m = std::trunc(c.items[1]);
    const double d = std::trunc(c.items[2]);
    const QDate date = y >= 100 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= 31 ? QDate(int(y), int(m), int(d)) : QDate();
    if (!date.isValid()) {
        c.error(kErrInvalidValue, QStringLiteral("Either the year, month, or day value is invalid"));
        return;
    }
    c.setNumber(DateToSerial(date));
}

// The text in the locale's short date form: its order, its separator (or "/").
void dateValue(FunctionContext& c) {
    QString text = WithoutMarks(c.text).trimmed();
    const LocaleSettings& locale = c.locale();
    if (locale.dateSeparator != u'/') text.replace(locale.dateSeparator, u'/');
    if (text.endsWith(u'/')) text.chop(1);  // some short forms end with their separator
    double serial = 0;
    if (ReadDate(text, locale, serial) && inDateRange(serial)) c.setNumber(serial);
    else c.error(kErrInvalidValue, QStringLiteral("Invalid date value"));
}

void year(FunctionContext& c) {
    QDate d;
    if (dateOf(c, c.number, d)) c.setNumber(d.year());
}
void month(FunctionContext& c) {
    QDate d;
    if (dateOf(c, c.number, d)) c.setNumber(d.month());
}
void day(FunctionContext& c) {
    QDate d;
    if (dateOf(c, c.number, d)) c.setNumber(d.day());
}
void hour(FunctionContext& c) {
    QDate d;
    if (dateOf(c, c.number, d)) c.setNumber(secondOfDay(c.number) / 3600);
}
void minute(FunctionContext& c) {
    QDate d;
    if (dateOf(c, c.number, d)) c.setNumber(secondOfDay(c.number) / 60 % 60);
}
void second(FunctionContext& c) {
    QDate d;
    if (dateOf(c, c.number, d)) c.setNumber(secondOfDay(c.number) % 60);
}

// Type 1 (or none): 1 to 7 from Sunday; 2: 1 to 7 from Monday; 3: 0 to 6 from Monday;
// 11 to 17: 1 to 7 from Monday (11) ... Sunday (17).
void weekday(FunctionContext& c) {
    QDate d;
    if (!dateOf(c, c.items[0], d)) return;
    const double type = c.items.size() > 1 && !c.argIsEmpty(1) ? std::trunc(c.items[1]) : 1;
    const int monday = mondayIndex(std::floor(c.items[0]));
    if (type == 1) c.setNumber((monday + 1) % 7 + 1);
    else if (type == 2) c.setNumber(monday + 1);
    else if (type == 3) c.setNumber(monday);
    else if (type >= 11 && type <= 17) c.setNumber((monday - int(type - 11) + 7) % 7 + 1);
    else c.error(kErrInvalidValue, QStringLiteral("in WEEKDAY, param 2"));
}

void weekdayName(FunctionContext& c) {
    QDate d;
    if (dateOf(c, c.number, d)) c.setText(QString::fromLatin1(kDayNames[std::size_t(d.dayOfWeek() % 7)]));
}

void monthName(FunctionContext& c) {
    QDate d;
    if (dateOf(c, c.number, d)) c.setText(QString::fromLatin1(kMonthNames[std::size_t(d.month() - 1)]));
}

// A value of 0 or less is not a date: the name then counts as not recognised.
void dateText(FunctionContext& c) {
    double serial = 0;
    if (!numberOf(c, 0, serial)) return;
    if (!(serial > 0)) {
        c.error(kErrInvalidQualifier, QStringLiteral("\"DATETEXT\""));
        return;
    }
    QString out;
    if (c.values.size() < 2 || c.argIsEmpty(1)) {
        if (inDateRange(std::floor(serial))) out = FormatDateTimePattern(serial, c.locale().shortDateFormat, c.locale());
        else serial = -1;
    } else if (!FormatWithDateTimeCode(serial, textOf(c, c.values[1]), c.locale(), out)) {
        serial = -1;
    }
    if (serial < 0) c.error(kErrInvalidValue, QStringLiteral("Invalid format: StrRes"));
    else if (functions::fitsTextLimit(c, double(out.size()))) c.setText(out);
}

void timeText(FunctionContext& c) {
    QDate d;
    if (dateOf(c, c.number, d)) c.setText(FormatDateTimePattern(c.number, c.locale().shortTimeFormat, c.locale()));
}

void dateTimeText(FunctionContext& c) {
    QDate d;
    if (!dateOf(c, c.number, d)) return;
    const LocaleSettings& locale = c.locale();
    c.setText(FormatDateTimePattern(c.number, locale.shortDateFormat, locale) + u' ' +
              FormatDateTimePattern(c.number, locale.shortTimeFormat, locale));
}

void days(FunctionContext& c) { c.setNumber(std::fabs(std::floor(c.items[0]) - std::floor(c.items[1]))); }

// The date months after start's (rounded months), its day limited to the target month's length.
bool monthsLater(FunctionContext& c, QDate& out) {
    QDate start;
    if (!dateOf(c, c.items[0], start)) return false;
    const double months = roundHalfEven(c.items[1]);
    if (std::fabs(months) > 12 * 10000.0) {
        c.error(kErrInvalidValue, inName(c));
        return false;
    }
    out = start.addMonths(int(months));
    if (!out.isValid() || !inDateRange(DateToSerial(out))) {
        c.error(kErrInvalidValue, inName(c));
        return false;
    }
    return true;
}

void edate(FunctionContext& c) {
    QDate d;
    if (monthsLater(c, d)) c.setNumber(DateToSerial(d));
}

void eomonth(FunctionContext& c) {
    QDate d;
    if (monthsLater(c, d)) c.setNumber(DateToSerial(QDate(d.year(), d.month(), d.daysInMonth())));
}

void yearFrac(FunctionContext& c) {
    if (c.items.size() != 2) {
        c.error(kErrInvalidParameterCount, QStringLiteral("in YEARFRAC"));
        return;
    }
    if (c.items[0] > c.items[1]) {
        c.error(kErrInvalidValue, QStringLiteral("in YEARFRAC - start date must be less than end date"));
        return;
    }
    c.setNumber((c.items[1] - c.items[0]) / 365.25);
}

// The day count of year-month-day, a day past the end of the month running on into the next.
double serialRolledOver(int year, int month, int day) {
    while (month < 1) {
        month += 12;
        --year;
    }
    return DateToSerial(QDate(year, month, 1)) + (day - 1);
}

// Whole years and months by the calendar: a month is complete when the end's day of the month
// reaches the start's (Jan 31 to Feb 29 is no whole month, Feb 29 2020 to Feb 28 2021 no whole year).
void dateDif(FunctionContext& c) {
    double startSerial = 0;
    double endSerial = 0;
    if (!numberOf(c, 0, startSerial) || !numberOf(c, 1, endSerial)) return;
    const QString unit = textOf(c, c.values[2]).toLower();
    QDate start, end;
    if (!dateOf(c, startSerial, start) || !dateOf(c, endSerial, end)) return;
    const double first = std::floor(startSerial);
    const double last = std::floor(endSerial);
    if (unit != u"y" && unit != u"m" && unit != u"d" && unit != u"md" && unit != u"ym" && unit != u"yd") {
        c.error(kErrInvalidValue, QStringLiteral(" - in DATEDIF, param 3"));
        return;
    }
    if (last < first) {
        c.error(kErrInvalidValue, QStringLiteral(" - End date is less than start date"));
        return;
    }
    const int months = (end.year() - start.year()) * 12 + end.month() - start.month() - (end.day() < start.day() ? 1 : 0);
    if (unit == u"y") {
        c.setNumber(months / 12);
    } else if (unit == u"m") {
        c.setNumber(months);
    } else if (unit == u"d") {
        c.setNumber(last - first);
    } else if (unit == u"ym") {
        c.setNumber(months % 12);
    } else if (unit == u"md") {
        // The days after the last whole month: from start's day in the month before the end's.
        if (end.day() >= start.day()) c.setNumber(end.day() - start.day());
        else c.setNumber(last - serialRolledOver(end.year(), end.month() - 1, start.day()));
    } else {
        // The days since start's day of the year in the last year begun.
        const bool reached = end.month() > start.month() || (end.month() == start.month() && end.day() >= start.day());
        const int fromYear = reached ? end.year() : end.year() - 1;
        c.setNumber(last - serialRolledOver(fromYear, start.month(), start.day()));
    }
}

// ---- working days -----------------------------------------------------------------------

// The days of the week off, Monday first.
using Weekend = std::array<bool, 7>;
constexpr Weekend kSaturdaySunday = {false, false, false, false, false, true, true};

int workdaysPerWeek(const Weekend& weekend) { return int(std::count(weekend.begin(), weekend.end(), false)); }

// The working days from first to last, both included (first <= last), holidays not counted.
double countWorkdays(double first, double last, const Weekend& weekend) {
    const double total = last - first + 1;
    const double weeks = std::floor(total / 7);
    double count = weeks * workdaysPerWeek(weekend);
    // At most six days are left over; counted by an integer, since a day number too large for
    // its ones to count would never step past the last one.
    const double rest = first + weeks * 7;
    for (int k = 0; k < 7 && rest + k <= last; ++k) {
        if (!weekend[std::size_t(mondayIndex(rest + k))]) ++count;
    }
    return count;
}

// The weekend argument: a mask of seven "0"/"1" from Monday, or a number 1 to 7 for two days
// from Saturday (1), Sunday (2) ... Friday (7); other numbers keep Saturday and Sunday.
bool weekendOf(FunctionContext& c, int k, Weekend& weekend) {
    weekend = kSaturdaySunday;
    if (k >= c.argCount() || c.argIsEmpty(k)) return true;
    Operand value;
    c.evalArg(k, value);
    if (!value.hasText) {
        const double w = value.number;
        if (w >= 1 && w <= 7 && w == std::trunc(w)) {
            weekend.fill(false);
            const int firstOff = (5 + int(w) - 1) % 7;
            weekend[std::size_t(firstOff)] = true;
            weekend[std::size_t((firstOff + 1) % 7)] = true;
        }
        return true;
    }
    const QString mask = WithoutMarks(value.text);
    if (mask.size() != 7 || std::any_of(mask.begin(), mask.end(), [](QChar ch) { return ch != u'0' && ch != u'1'; })) {
        c.error(kErrInvalidValue, inName(c) + QStringLiteral(", param ") + QString::number(k + 1));
        return false;
    }
    for (int d = 0; d < 7; ++d) weekend[std::size_t(d)] = mask[d] == u'1';
    return true;
}

// The holidays of argument k (cells of a range or one value) as sorted whole day numbers; blank
// cells and texts that are no dates are left out.
bool holidaysOf(FunctionContext& c, int k, std::vector<double>& holidays) {
    holidays.clear();
    if (k >= c.argCount() || c.argIsEmpty(k)) return true;
    Operand value;
    c.evalArg(k, value);
    if (value.hasText && value.kind == OperandKind::Range) {
        std::int64_t cells = 0;
        const bool read = c.readRange(value, false, [&](std::int64_t, const Operand& cell) {
            if (!cell.hasText && std::isfinite(cell.number)) holidays.push_back(std::floor(cell.number));
        }, cells);
        if (!read) return false;
    } else if (value.hasText) {
        const CellValue read = ReadPlainCellValue(WithoutMarks(value.text), c.locale());
        if (read.isText()) {
            c.error(kErrInvalidValue, inName(c) + QStringLiteral(", param ") + QString::number(k + 1));
            return false;
        }
        holidays.push_back(std::floor(read.toDouble()));
    } else {
        holidays.push_back(std::floor(value.number));
    }
    std::sort(holidays.begin(), holidays.end());
    holidays.erase(std::unique(holidays.begin(), holidays.end()), holidays.end());
    return true;
}

// A whole day number argument that must be a number.
bool dayArgument(FunctionContext& c, int k, double& day) {
    Operand value;
    c.evalArg(k, value);
    if (value.hasText) {
        const CellValue read = ReadPlainCellValue(WithoutMarks(value.text), c.locale());
        if (read.isText()) {
            c.error(kErrInvalidValue, functions::paramMustBeNumber(k));
            return false;
        }
        value.number = read.toDouble();
    }
    if (!std::isfinite(value.number) || !inDateRange(std::floor(value.number))) {
        c.error(kErrInvalidValue, inName(c) + QStringLiteral(" - invalid date"));
        return false;
    }
    day = std::floor(value.number);
    return true;
}

// NETWORKDAYS(start, end [, holidays]) and NETWORKDAYS.INTL(start, end [, weekend] [, holidays]):
// in either order, never negative.
void networkDaysWith(FunctionContext& c, bool international) {
    const int n = c.argCount();
    const int maxArgs = international ? 4 : 3;
    if (n < 2 || n > maxArgs) {
        Operand scratch;
        for (int k = 0; k < n; ++k) c.evalArg(k, scratch);
        c.error(kErrInvalidParameterCount, inName(c));
        return;
    }
    double start = 0, end = 0;
    if (!dayArgument(c, 0, start) || !dayArgument(c, 1, end)) return;
    Weekend weekend = kSaturdaySunday;
    if (international && !weekendOf(c, 2, weekend)) return;
    std::vector<double> holidays;
    if (!holidaysOf(c, international ? 3 : 2, holidays)) return;
    const double first = std::min(start, end);
    const double last = std::max(start, end);
    double count = countWorkdays(first, last, weekend);
    for (double h : holidays) {
        if (h >= first && h <= last && !weekend[std::size_t(mondayIndex(h))]) --count;
    }
    c.setNumber(count);
}

void networkDays(FunctionContext& c) { networkDaysWith(c, false); }
void networkDaysIntl(FunctionContext& c) { networkDaysWith(c, true); }

void workdaysFunction(FunctionContext& c) {
    const double a = std::floor(c.items[0]);
    const double b = std::floor(c.items[1]);
    c.setNumber(countWorkdays(std::min(a, b), std::max(a, b), kSaturdaySunday));
}

// WORKDAY(start, days [, holidays]) and WORKDAY.INTL(start, days [, weekend] [, holidays]): whole
// weeks are taken at once, then single days, then one more working day for each holiday passed.
void workdayWith(FunctionContext& c, bool international) {
    const int n = c.argCount();
    const int maxArgs = international ? 4 : 3;
    if (n < 2 || c.argIsEmpty(1)) {
        Operand scratch;
        for (int k = 0; k < n; ++k) c.evalArg(k, scratch);
        c.error(kErrInvalidValue, inName(c) + QStringLiteral(" - missing param 2, \"days\""));
        return;
    }
    if (n > maxArgs) {
        c.error(kErrInvalidValue, inName(c));
        return;
    }
    double start = 0;
    if (!dayArgument(c, 0, start)) return;
    Operand daysValue;
    c.evalArg(1, daysValue);
    if (daysValue.hasText) {
        c.error(kErrInvalidValue, inName(c));
        return;
    }
    const double days = std::trunc(daysValue.number);
    Weekend weekend = kSaturdaySunday;
    if (international && !weekendOf(c, 2, weekend)) return;
    std::vector<double> holidays;
    if (!holidaysOf(c, international ? 3 : 2, holidays)) return;
    const int perWeek = workdaysPerWeek(weekend);
    if (perWeek == 0) {
        c.error(kErrInvalidValue, inName(c));
        return;
    }
    const QString overflow = inName(c) + QStringLiteral(" - Overflow");
    if (!(std::fabs(days) < 1e8)) {
        c.error(kErrInvalidValue, overflow);
        return;
    }
    const double step = days < 0 ? -1 : 1;
    double remaining = std::fabs(days);
    double current = start;
    if (remaining > perWeek) {
        const double weeks = std::floor((remaining - 1) / perWeek);
        current += step * weeks * 7;
        remaining -= weeks * perWeek;
    }
    auto isHoliday = [&](double d) { return std::binary_search(holidays.begin(), holidays.end(), d); };
    // The holidays on working days that the whole weeks passed over.
    for (double h : holidays) {
        const bool passed = step > 0 ? h > start && h <= current : h < start && h >= current;
        if (passed && !weekend[std::size_t(mondayIndex(h))]) ++remaining;
    }
    while (remaining > 0) {
        current += step;
        if (!inDateRange(current)) {
            c.error(kErrInvalidValue, overflow);
            return;
        }
        if (!weekend[std::size_t(mondayIndex(current))] && !isHoliday(current)) --remaining;
    }
    if (!inDateRange(current)) {
        c.error(kErrInvalidValue, overflow);
        return;
    }
    c.setNumber(current);
}

void workday(FunctionContext& c) { workdayWith(c, false); }
void workdayIntl(FunctionContext& c) { workdayWith(c, true); }

const FunctionDef kDateTime[] = {
    {"TODAY", ArgShape::Constant, ResultKind::Date, today, ListItem::Zero, ListItem::Zero, false, true, true},
    {"NOW", ArgShape::Constant, ResultKind::Date, now, ListItem::Zero, ListItem::Zero, false, true, true},
    numbers("DATE", date, 3, 3, ResultKind::Date),
    {"DATEVALUE", ArgShape::OneText, ResultKind::Number, dateValue},
    oneNumber("YEAR", year),
    oneNumber("MONTH", month),
    oneNumber("DAY", day),
    oneNumber("HOUR", hour),
    oneNumber("MINUTE", minute),
    oneNumber("SECOND", second),
    numbers("WEEKDAY", weekday, 1, 2),
    oneNumber("WEEKDAYNAME", weekdayName, ResultKind::Text),
    oneNumber("MONTHNAME", monthName, ResultKind::Text),
    values("DATETEXT", dateText, 1, 2, ResultKind::Text),
    oneNumber("TIMETEXT", timeText, ResultKind::Text),
    oneNumber("DATETIMETEXT", dateTimeText, ResultKind::Text),
    numbers("DAYS", days, 2, 2),
    numbers("EDATE", edate, 2, 2, ResultKind::Date),
    numbers("EOMONTH", eomonth, 2, 2, ResultKind::Date),
    // Any other number of arguments is error 7 "in YEARFRAC", so the count is checked by the function.
    numbers("YEARFRAC", yearFrac, 0, 255),
    values("DATEDIF", dateDif, 3, 3),
    numbers("WORKDAYS", workdaysFunction, 2, 2),
    custom("NETWORKDAYS", networkDays),
    custom("NETWORKDAYS.INTL", networkDaysIntl),
    custom("WORKDAY", workday, ResultKind::Date),
    custom("WORKDAY.INTL", workdayIntl, ResultKind::Date),
};

}  // namespace

std::span<const FunctionDef> DateTimeFunctions() { return kDateTime; }

}  // namespace tabulon
