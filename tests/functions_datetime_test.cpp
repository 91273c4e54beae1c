/*
 * Checks the date and time functions against fixed expectations, with a SheetFixture whose today
 * is day 45366. Each case pairs a formula with the number, text or error it must give. The tests
 * cover building day numbers and taking them apart, weekday codes, date texts, day and month
 * counts, calendar DATEDIF units, and working days with weekends and holiday ranges. A few tests
 * evaluate directly to check whether a result keeps the date kind.
 */
#include <gtest/gtest.h>

#include "function_cases.h"

namespace tabulon {
namespace {

using test::checkFunctionCases;
using test::err;
using test::num;
using test::SheetFixture;
using test::txt;

// 2024-03-15 (the fixture's today) is day 45366, a Friday.
constexpr double kMarch15 = 45366;

TEST(DateTimeFunctions, DocumentedEdgeCases) {
    SheetFixture fx;
    checkFunctionCases(fx, {
        // Friday 2024-03-15 plus one working day with the Saturday/Sunday weekend is Monday 2024-03-18.
        num("=WORKDAY.INTL(DATE(2024,3,15), 1, 1)", kMarch15 + 3), err("=DATETEXT(0)", kErrInvalidQualifier, "\"DATETEXT\""),
        txt("=MONTHNAME(DATE(2024,3,1))", "March"),
    });
}

TEST(DateTimeFunctions, BuildingAndTakingApart) {
    // DATEVALUE reads the month first: "15/3/2024" has no month 15 and fails, and the two-digit
    // year 24 reads as 2024.
    SheetFixture fx;
    // DATE drops fractions, so DATE(2024.9,2.5,29.9) is DATE(2024,2,29), the day before March 1
    // (45352): 45351. Day 0 is 1899-12-30, which is why YEAR(-1) is 1899. NOW is today plus 0.4375
    // of a day, which is 10:30. HOUR(0.99999999) is 86399.999 seconds, which rounds up to the next
    // midnight and so gives hour 0. For Sunday 45368, WEEKDAY gives 1 with code 1 (Sunday first),
    // 7 with codes 2 and 11 (Monday as 1) and 6 with code 3 (Monday as 0).
    checkFunctionCases(fx, {
        num("=DATE(2024,3,15)", kMarch15), num("=DATE(1899,12,30)", 0), num("=DATE(2024.9,2.5,29.9)", 45351),
        num("=TODAY()", kMarch15), num("=TODAY", kMarch15), num("=NOW()", kMarch15 + 0.4375),
        err("=DATE(2023,2,29)", kErrInvalidValue, "Either the year, month, or day value is invalid"),
        err("=DATE(2024,13,1)", kErrInvalidValue, "Either the year, month, or day value is invalid"),
        err("=DATE(2024,0,1)", kErrInvalidValue, "Either the year, month, or day value is invalid"),
        err("=DATE(10000,1,1)", kErrInvalidValue, "Either the year, month, or day value is invalid"),
        err("=DATE(2024,1)", kErrPrematureEnd, "in DATE"),
        num("=YEAR(45366.7)", 2024), num("=MONTH(45366)", 3), num("=DAY(45366)", 15), num("=YEAR(-1)", 1899),
        num("=HOUR(0.75)", 18), num("=MINUTE(0.75+1/1440*7)", 7), num("=SECOND(1/86400*42)", 42),
        // The time of day is rounded to the second: a value a hair below a whole second is that second.
        num("=SECOND(1/86400*42-1E-12)", 42), num("=HOUR(0.99999999)", 0),
        err("=YEAR(1E9)", kErrInvalidValue, "in YEAR - invalid date"), err("=MONTH(\"x\")", kErrInvalidValue, "Param must be a number"),
        num("=WEEKDAY(45366)", 6), num("=WEEKDAY(45366, 2)", 5), num("=WEEKDAY(45368)", 1), num("=WEEKDAY(45368, 2)", 7),
        num("=WEEKDAY(45368, 3)", 6), num("=WEEKDAY(45368, 11)", 7), num("=WEEKDAY(45368, 17)", 1),
        err("=WEEKDAY(45368, 9)", kErrInvalidValue, "in WEEKDAY, param 2"),
        txt("=WEEKDAYNAME(45366)", "Friday"), txt("=WEEKDAYNAME(45368)", "Sunday"), txt("=MONTHNAME(45366)", "March"),
        txt("=MONTHNAME(DATE(2024,12,31))", "December"),
        num("=DATEVALUE(\"3/15/2024\")", kMarch15), num("=DATEVALUE(\"3/15/24\")", kMarch15),
        err("=DATEVALUE(\"15/3/2024\")", kErrInvalidValue, "Invalid date value"),
        err("=DATEVALUE(\"soon\")", kErrInvalidValue, "Invalid date value"),
    });
    // DATE, EDATE, EOMONTH and WORKDAY give dates; a later "+" makes a number.
    EXPECT_TRUE(fx.eval(QStringLiteral("=DATE(2024,3,15)")).value.isDateTime());
    EXPECT_TRUE(fx.eval(QStringLiteral("=EOMONTH(45366, 1)")).value.isDateTime());
    EXPECT_TRUE(fx.eval(QStringLiteral("=WORKDAY(45366, 1)")).value.isDateTime());
    // Arithmetic on a date result gives a plain number, and YEAR's result is a plain number as
    // well.
    EXPECT_FALSE(fx.eval(QStringLiteral("=DATE(2024,3,15)+1")).value.isDateTime());
    EXPECT_FALSE(fx.eval(QStringLiteral("=YEAR(45366)")).value.isDateTime());
}

TEST(DateTimeFunctions, DateTexts) {
    SheetFixture fx;
    // With one argument DATETEXT uses month/day/two-digit year. Day numbers 0 and -3 fail with the
    // qualifier error. A format with an unclosed quote fails as an invalid format, and so does a
    // day number too large for a calendar date. 45366.75 is 18:00, shown as 6:00 PM.
    checkFunctionCases(fx, {
        txt("=DATETEXT(45366)", "3/15/24"), txt("=DATETEXT(45366, \"dddd d mmmm yyyy\")", "Friday 15 March 2024"),
        txt("=DATETEXT(45366.5, \"yyyy-mm-dd hh:nn\")", "2024-03-15 12:00"), err("=DATETEXT(-3)", kErrInvalidQualifier, "\"DATETEXT\""),
        err("=DATETEXT(45366, \"d \"\"x\")", kErrInvalidValue, "Invalid format: StrRes"),
        err("=DATETEXT(1E9)", kErrInvalidValue, "Invalid format: StrRes"),
        txt("=TIMETEXT(45366.75)", "6:00 PM"), txt("=DATETIMETEXT(45366.75)", "3/15/24 6:00 PM"),
    });
}

TEST(DateTimeFunctions, DayCountsAndMonths) {
    SheetFixture fx;
    // DAYS counts whole days in either order and ignores the time, so 45366.9 and 45366.1 give 0.
    // Jan 1 to Mar 1 2024 is 31 + 29 = 60. EDATE clamps to the last day of the month, so Jan 31
    // plus one month is Feb 29 (45351). It drops the time and counts both 1.5 and 2.5 months as
    // two, as rounding half to even does. EOMONTH(Jan 15, -13) is Dec 31 2022: 45322 minus 365
    // minus 31 is 44926. YEARFRAC divides the days by 365.25, and 2024 has 366.
    checkFunctionCases(fx, {
        num("=DAYS(DATE(2024,3,1), DATE(2024,1,1))", 60), num("=DAYS(DATE(2024,1,1), DATE(2024,3,1))", 60),
        num("=DAYS(45366.9, 45366.1)", 0),
        num("=EDATE(DATE(2024,1,31), 1)", 45351), num("=EDATE(DATE(2024,3,31), -1)", 45351),
        num("=EDATE(DATE(2024,1,15)+0.7, 1.5)", kMarch15), num("=EDATE(DATE(2024,1,15), 2.5)", kMarch15),
        num("=EOMONTH(DATE(2024,1,15), 1)", 45351), num("=EOMONTH(DATE(2024,1,15), 0)", 45322),
        num("=EOMONTH(DATE(2024,1,15), -13)", 44926),
        err("=EDATE(DATE(9999,12,1), 1)", kErrInvalidValue, "in EDATE"), err("=EOMONTH(45366, 1E12)", kErrInvalidValue, "in EOMONTH"),
        num("=YEARFRAC(DATE(2024,1,1), DATE(2025,1,1))", 366 / 365.25), num("=YEARFRAC(5, 5)", 0),
        err("=YEARFRAC(2, 1)", kErrInvalidValue, "in YEARFRAC - start date must be less than end date"),
        err("=YEARFRAC(1)", kErrInvalidParameterCount, "in YEARFRAC"),
        err("=YEARFRAC(1, 2, 3)", kErrInvalidParameterCount, "in YEARFRAC"),
    });
}

// Whole years and months by the calendar, not by units of 365.25 or 30.42 days.
TEST(DateTimeFunctions, DateDifCountsCalendarYearsAndMonths) {
    SheetFixture fx;
    // A month counts only once the end day reaches the start day. So Jan 31 to Feb 29 is 0 months,
    // and 2020-02-29 to 2021-02-28 is not yet a year. "md" counts the days past the last whole
    // month: from Jan 28 to Mar 1 2024 that is Feb 29 and Mar 1, so 2. "yd" counts the days past
    // the last whole year: 2023-06-10 to 2024-03-15 is 20 + 31+31+30+31+30+31+31+29 + 15 = 279.
    // Unit letters may be upper case.
    checkFunctionCases(fx, {
        num("=DATEDIF(DATE(2023,1,1), DATE(2024,1,1), \"y\")", 1), num("=DATEDIF(DATE(2023,1,1), DATE(2024,1,1), \"m\")", 12),
        num("=DATEDIF(DATE(2024,1,31), DATE(2024,2,29), \"m\")", 0),
        num("=DATEDIF(DATE(2020,2,29), DATE(2021,2,28), \"y\")", 0),
        num("=DATEDIF(DATE(2020,2,29), DATE(2021,3,1), \"y\")", 1),
        num("=DATEDIF(DATE(2024,1,15), DATE(2024,3,14), \"M\")", 1), num("=DATEDIF(DATE(2024,1,15), DATE(2024,3,15), \"m\")", 2),
        num("=DATEDIF(DATE(2000,6,10), DATE(2024,3,15), \"Y\")", 23), num("=DATEDIF(DATE(2000,6,10), DATE(2024,3,15), \"ym\")", 9),
        num("=DATEDIF(DATE(2000,6,10), DATE(2024,3,15), \"md\")", 5), num("=DATEDIF(DATE(2024,1,28), DATE(2024,3,1), \"md\")", 2),
        num("=DATEDIF(DATE(2000,6,10), DATE(2024,3,15), \"yd\")", 279), num("=DATEDIF(DATE(2023,3,1), DATE(2024,3,1), \"yd\")", 0),
        num("=DATEDIF(DATE(2024,1,1), DATE(2024,3,1), \"d\")", 60), num("=DATEDIF(5, 5, \"d\")", 0),
        err("=DATEDIF(1, 2, \"w\")", kErrInvalidValue, " - in DATEDIF, param 3"),
        err("=DATEDIF(2, 1, \"d\")", kErrInvalidValue, " - End date is less than start date"),
    });
}

// Day numbers so large that adding one does not change them: the days left over after whole
// weeks are counted without stepping from one to the next, so the count ends at once.
TEST(DateTimeFunctions, WorkingDaysOfHugeDayNumbersEnd) {
    SheetFixture fx;
    for (const char* formula : {"=NETWORKDAYS(-1E308, -1E308)", "=WORKDAYS(1E300, 1E300+5)",
                                "=NETWORKDAYS.INTL(-1E300, -1E300, 1)"}) {
        SCOPED_TRACE(formula);
        const test::Evaluation e = fx.eval(QString::fromLatin1(formula));
        // An error is accepted here; a count, when given, must lie from 0 to 7, the days left
        // after whole weeks.
        if (e.errorType == 0) {
            EXPECT_GE(e.value.toDouble(), 0);
            EXPECT_LE(e.value.toDouble(), 7);
        }
    }
}

TEST(DateTimeFunctions, WorkingDays) {
    SheetFixture fx;
    // SetCells takes column then row, so the holidays are A1, A2 and A4 of A1:A5. This shows that
    // a holiday may be a date text or carry a time of day.
    TAdvSpreadGrid& s = fx.sheet();
    s.SetCells(1, 1, QStringLiteral("3/18/2024"));          // a Monday, as a date text
    s.SetCells(1, 2, QString::number(kMarch15 + 4.75));     // Tuesday with a time of day
    s.SetCells(1, 4, QString::number(kMarch15 + 1));        // a Saturday: no working day anyway
    // With A1:A5, the 18th and 19th drop out: the two weeks give 10 - 2 = 8, and one working day
    // after the 15th is Wednesday the 20th (+5). Ten days reach Apr 2 (+18), and ten days back
    // from Mar 29 end on Wednesday Mar 13 (-2). 2610 days are 522 whole weeks, and 522 × 7 = 3654.
    // Weekend "0000001" takes Sunday alone and gives 12. A five-character pattern fails, and
    // WORKDAY.INTL with every day off is an error.
    checkFunctionCases(fx, {
        // 2024-03-11 (Monday) to 2024-03-24 (Sunday): two weeks of five working days.
        num("=WORKDAYS(DATE(2024,3,11), DATE(2024,3,24))", 10), num("=WORKDAYS(DATE(2024,3,24), DATE(2024,3,11))", 10),
        num("=WORKDAYS(DATE(2024,3,16), DATE(2024,3,17))", 0),
        num("=NETWORKDAYS(DATE(2024,3,11), DATE(2024,3,24))", 10), num("=NETWORKDAYS(DATE(2024,3,24), DATE(2024,3,11))", 10),
        num("=NETWORKDAYS(DATE(2024,3,11), DATE(2024,3,24), A1:A5)", 8),
        num("=NETWORKDAYS(DATE(2024,3,11), DATE(2024,3,24), DATE(2024,3,12))", 9),
        err("=NETWORKDAYS(1)", kErrInvalidParameterCount, "in NETWORKDAYS"),
        num("=NETWORKDAYS.INTL(DATE(2024,3,11), DATE(2024,3,24), 7)", 10),
        num("=NETWORKDAYS.INTL(DATE(2024,3,11), DATE(2024,3,24), \"0000001\")", 12),
        num("=NETWORKDAYS.INTL(DATE(2024,3,11), DATE(2024,3,24), \"1111111\")", 0),
        num("=NETWORKDAYS.INTL(DATE(2024,3,11), DATE(2024,3,24), 99)", 10),
        num("=NETWORKDAYS.INTL(DATE(2024,3,11), DATE(2024,3,24), , A1:A5)", 8),
        err("=NETWORKDAYS.INTL(1, 9, \"00011\")", kErrInvalidValue, "in NETWORKDAYS.INTL, param 3"),
        // Weekend 7 is Friday and Saturday: from Thursday 2024-03-14 one working day is Sunday.
        num("=WORKDAY.INTL(DATE(2024,3,14), 1, 7)", kMarch15 + 2),
        num("=WORKDAY.INTL(DATE(2024,3,15), 1, \"0000011\")", kMarch15 + 3),
        num("=WORKDAY(DATE(2024,3,15), 1)", kMarch15 + 3), num("=WORKDAY(DATE(2024,3,18), -1)", kMarch15),
        num("=WORKDAY(DATE(2024,3,16), 1)", kMarch15 + 3), num("=WORKDAY(DATE(2024,3,15), 0)", kMarch15),
        num("=WORKDAY(DATE(2024,3,15), 1, A1:A5)", kMarch15 + 5), num("=WORKDAY(DATE(2024,3,15), 10)", kMarch15 + 14),
        num("=WORKDAY(DATE(2024,3,15), 10, A1:A5)", kMarch15 + 18), num("=WORKDAY(DATE(2024,3,29), -10, A1:A5)", kMarch15 - 2),
        num("=WORKDAY(DATE(2024,3,15), 2610)", kMarch15 + 3654),
        err("=WORKDAY(DATE(2024,3,15))", kErrInvalidValue, "in WORKDAY - missing param 2, \"days\""),
        err("=WORKDAY(DATE(2024,3,15), )", kErrInvalidValue, "in WORKDAY - missing param 2, \"days\""),
        err("=WORKDAY(DATE(9999,12,30), 5)", kErrInvalidValue, "in WORKDAY - Overflow"),
        err("=WORKDAY(45366, 1E300)", kErrInvalidValue, "in WORKDAY - Overflow"),
        err("=WORKDAY.INTL(DATE(9999,12,30), 5)", kErrInvalidValue, "in WORKDAY.INTL - Overflow"),
        err("=WORKDAY.INTL(45366, 5, \"1111111\")", kErrInvalidValue, "in WORKDAY.INTL"),
        err("=WORKDAY(45366, \"x\")", kErrInvalidValue, "in WORKDAY"),
    });
}

}  // namespace
}  // namespace tabulon
