/*
 * Builds the hint shown while a function call is typed in a formula: the function's argument list
 * with the argument being typed in bold, then its description in italics after a horizontal rule.
 * Built-in hints live in a constant table sorted by name, which findRow searches by binary search
 * with an exact, case-sensitive match. HasFunctionEditHint and the one-name FunctionEditHint read
 * only that table. The overload that takes a library binder asks each library that handles the
 * name first, and uses the table only when no library gives a non-empty hint. BuildFunctionHint
 * does the rendering from plain arguments, so it works the same for table rows and for any other
 * caller.
 */
#include "formula/function_hints.h"

#include <algorithm>
#include <iterator>

#include <QStringList>

#include "formula/functions/libraries/math_lib.h"

namespace tabulon {

namespace {

// One function's hint. The arguments are separated by "|"; a function without an argument list
// has none. From `repeatFrom` on, one argument (the rest of a repeating list) serves every index.
struct HintRow {
    // The function name in upper case, compared byte for byte with the lookup key. The table's
    // order must follow QLatin1StringView::compare on these names, or the binary search in findRow
    // can miss rows. Under that order a name sorts before any longer name it is a prefix of, as
    // "CEILING" before "CEILING.MATH" and "NETWORKDAYS" before "NETWORKDAYS.INTL".
    const char* name;
    // The "|" splits entries that are each shown as one argument. An entry may itself hold commas,
    // as in "Value 1, Value 2, . . .", so that it stands for a whole repeating list. With nullptr
    // only argument index 0 gets a hint, made of the bare name and the description.
    const char* arguments;   // nullptr: a constant, shown without parentheses
    // The index of the entry that stays bold for every argument index at or above it. For CHOOSE
    // ("Index|Value 1|Value 2, . . .", 2), index 2, index 7 and index 50 all bold "Value 2, . .
    // .". With kFixed, any index past the last entry gets an empty hint. With 0 and a single
    // entry, as for SUM, every index bolds that one entry.
    int repeatFrom;          // -1: no hint beyond the last argument
    // An HTML fragment; it may use <br /> and entities such as &gt; and &lt;. It is read as UTF-8
    // and placed unchanged inside <i>…</i>, so a literal "<" or ">" in the text has to be written
    // as an entity.
    const char* description;
};

// The repeatFrom value meaning the arguments do not repeat. BuildFunctionHint tests repeatFrom >=
// 0, so any negative value acts the same way.
constexpr int kFixed = -1;

// Sorted by name, so that a name is found by binary search.
const HintRow kHints[] = {
    {"ABS", "number", kFixed, "Returns the absolute value of a number (the number without its sign)<br />e.g., ABS(-4.5) returns 4.5"},
    {"ACOS", "number", kFixed, "Returns the arccosine of a number, in radians<br />e.g., ACOS(1) returns 0"},
    {"ACOT", "number", kFixed, "Returns the arccotangent of a number, in radians"},
    {"ADDRESS", "row|column", kFixed, "Returns the absolute address of the cell at row and column<br />e.g., ADDRESS(2, 3) returns $C$2"},
    {"AND", "Value 1, Value 2, . . .", 0, "Returns True (1) unless some value is False (0)<br />e.g., AND(GT(A1,0), LT(A1,10))"},
    {"ARABIC", "roman_text", kFixed, "Returns the value of a Roman numeral<br />e.g., ARABIC(\"XIV\") returns 14"},
    {"ASIN", "number", kFixed, "Returns the arcsine of a number, in radians"},
    {"ATAN", "number", kFixed, "Returns the arctangent of a number, in radians"},
    {"AVERAGE", "param1, param2, . . .", 0, "Returns the average of the numbers; empty cells are skipped<br />e.g., AVERAGE(A1:A10)"},
    {"AVERAGEIF", "range|criteria|average_range", kFixed, "Returns the average of the cells whose cell in range meets the criteria<br />e.g., AVERAGEIF(B2:B9, >100, C2:C9)"},
    {"AVERAGEIFS", "average_range|criteria_range1, criteria1, . . .", 1, "Returns the average of the cells of average_range that meet every criteria<br />e.g., AVERAGEIFS(C2:C9, B2:B9, \"East\", D2:D9, >5)"},
    {"BINTODEC", "number", kFixed, "Reads the digits of a number as a binary number<br />e.g., BINTODEC(101) returns 5"},
    {"BITAND", "number1|number2", kFixed, "Returns the bitwise AND of two whole numbers<br />e.g., BITAND(12, 10) returns 8"},
    {"BITLSHIFT", "number|shift_amount", kFixed, "Shifts a whole number left by shift_amount bits<br />e.g., BITLSHIFT(3, 2) returns 12"},
    {"BITOR", "number1|number2", kFixed, "Returns the bitwise OR of two whole numbers<br />e.g., BITOR(12, 10) returns 14"},
    {"BITRSHIFT", "number|shift_amount", kFixed, "Shifts a whole number right by shift_amount bits<br />e.g., BITRSHIFT(12, 2) returns 3"},
    {"BITXOR", "number1|number2", kFixed, "Returns the bitwise exclusive OR of two whole numbers<br />e.g., BITXOR(12, 10) returns 6"},
    {"BOOLTEXT", "value", kFixed, "Returns the text TRUE when value is not 0, else FALSE<br />e.g., BOOLTEXT(GT(A1,5))"},
    {"CEILING", "number|significance", kFixed, "Rounds a number away from zero to the nearest multiple of significance<br />e.g., CEILING(4.2, 0.5) returns 4.5"},
    {"CEILING.MATH", "number|significance|mode", kFixed, "Rounds a number up to the nearest multiple of significance (default 1); a mode other than 0 rounds negative numbers away from zero<br />e.g., CEILING.MATH(-4.5, 2) returns -4"},
    {"CEILING.PRECISE", "number|significance", kFixed, "Rounds a number up to the nearest multiple of significance (default 1), whatever the signs<br />e.g., CEILING.PRECISE(-4.1) returns -4"},
    {"CELLCOLOR", "cell", kFixed, "Returns the name of the background colour of a cell<br />e.g., CELLCOLOR(B4)"},
    {"CHAR", "number", kFixed, "Returns the character with that character code<br />e.g., CHAR(65) returns A"},
    {"CHOOSE", "Index|Value 1|Value 2, . . .", 2, "Returns the value at position Index in the list of values<br />e.g., CHOOSE(2, \"a\", \"b\", \"c\") returns b, or SUM(CHOOSE(2, A1:A5, B1:B5)) sums B1:B5"},
    {"CHS", "number", kFixed, "Changes the sign of a number<br />e.g., CHS(5) returns -5"},
    {"CLEAN", "text", kFixed, "Removes the control characters (codes below 32) from a text"},
    {"COLRANGE", "rownumber|sourcecolumn|rangecolumn", kFixed, "Returns the range of rangecolumn beside the block of filled cells of sourcecolumn around rownumber<br />e.g., SUM(COLRANGE(5, \"B\", \"C\"))"},
    {"COLUMN", "cell", kFixed, "Returns the column number of a cell, or of the formula's own cell without an argument<br />e.g., COLUMN(C7) returns 3"},
    {"COLUMNS", "range", kFixed, "Returns the number of columns of a range<br />e.g., COLUMNS(A1:D9) returns 4"},
    {"CONCAT", "text1, text2, . . .", 0, "Joins texts, numbers and the cells of ranges into one text<br />e.g., CONCAT(A1, \" \", B1)"},
    {"CONCATENATE", "text1, text2, . . .", 0, "Joins texts, numbers and the cells of ranges into one text<br />e.g., CONCATENATE(\"Total: \", B9)"},
    {"COS", "number", kFixed, "Returns the cosine of an angle in radians<br />e.g., COS(PI) returns -1"},
    {"COSH", "number", kFixed, "Returns the hyperbolic cosine of a number"},
    {"COT", "number", kFixed, "Returns the cotangent of an angle in radians"},
    {"COTH", "number", kFixed, "Returns the hyperbolic cotangent of a number"},
    {"COUNT", "param1, param2, . . .", 0, "Counts the values that are numbers<br />e.g., COUNT(A1:A20)"},
    {"COUNTA", "param1, param2, . . .", 0, "Counts the values that are not empty<br />e.g., COUNTA(A1:A20)"},
    {"COUNTBLANK", "param1, param2, . . .", 0, "Counts the empty cells<br />e.g., COUNTBLANK(A1:A20)"},
    {"COUNTIF", "range|criteria", kFixed, "Counts the cells of range that meet the criteria<br />e.g., COUNTIF(A1:A9, >2) or COUNTIF(B1:B9, !=\"\")"},
    {"COUNTIFS", "criteria_range1, criteria1, . . .", 0, "Counts the positions where every criteria range meets its criteria<br />e.g., COUNTIFS(B2:B9, \"East\", C2:C9, >100)"},
    {"CSC", "number", kFixed, "Returns the cosecant of an angle in radians"},
    {"CSCH", "number", kFixed, "Returns the hyperbolic cosecant of a number"},
    {"CUBE", "number", kFixed, "Returns a number to the power of 3<br />e.g., CUBE(2) returns 8"},
    {"CURRENCYTEXT", "number", kFixed, "Writes a number in the currency format with two decimals<br />e.g., CURRENCYTEXT(2411) returns $2,411.00"},
    {"CURRTXTTONUM", "text", kFixed, "Reads a currency text as a number<br />e.g., CURRTXTTONUM(\"$2,411.00\") returns 2411"},
    {"DATE", "year|month|day", kFixed, "Returns the date of year, month and day<br />e.g., DATE(2024, 12, 1)"},
    {"DATEDIF", "start_date|end_date|unit", kFixed, "Returns the time between two dates in the unit \"y\", \"m\", \"d\", \"md\", \"ym\" or \"yd\"<br />e.g., DATEDIF(A1, TODAY, \"y\") returns the complete years"},
    {"DATETEXT", "date|format", kFixed, "Writes a date as text, in the short date form or with the format<br />e.g., DATETEXT(A1, \"dddd d mmmm yyyy\")"},
    {"DATETIMETEXT", "date_time", kFixed, "Writes a date and time as text in the short date and time form<br />e.g., DATETIMETEXT(NOW)"},
    {"DATEVALUE", "date_text", kFixed, "Reads a text as a date in the short date form<br />e.g., DATEVALUE(\"3/15/2024\")"},
    {"DAY", "date", kFixed, "Returns the day of the month of a date<br />e.g., DAY(DATE(2024,3,15)) returns 15"},
    {"DAYS", "date1|date2", kFixed, "Returns the number of whole days between two dates<br />e.g., DAYS(A1, A2)"},
    {"DECTOBIN", "number", kFixed, "Writes a whole number in binary digits<br />e.g., DECTOBIN(5) returns 101"},
    {"DEGREES", "angle", kFixed, "Converts an angle in radians to degrees<br />e.g., DEGREES(PI) returns 180"},
    {"DEVSQ", "param1, param2, . . .", 0, "Returns the sum of the squared deviations from the mean<br />e.g., DEVSQ(A1:A9)"},
    {"DIV", "number|divisor", kFixed, "Returns the whole quotient of two whole numbers<br />e.g., DIV(17, 5) returns 3"},
    {"DOLLARDE", "fractional_dollar|fraction", kFixed, "Converts a price written as a fraction to a decimal number<br />e.g., DOLLARDE(3.02, 16) returns 3.125"},
    {"DOLLARFR", "decimal_dollar|fraction", kFixed, "Converts a decimal price to one written as a fraction<br />e.g., DOLLARFR(1.0625, 16) returns 1.01"},
    {"E", nullptr, kFixed, "Returns the constant e, the base of the natural logarithm"},
    {"EDATE", "start_date|months", kFixed, "Returns the date months after (before for negative months) the start date<br />e.g., EDATE(DATE(2024,1,31), 1) returns 2/29/2024"},
    {"EOMONTH", "start_date|months", kFixed, "Returns the last day of the month months away from the start date<br />e.g., EOMONTH(A1, 0)"},
    {"EQ", "Value 1|Value 2", kFixed, "Returns True (1) if Value 1 equals Value 2 (texts ignoring case), else False (0)"},
    {"EXACT", "Value 1|Value 2", kFixed, "Returns True (1) if Value 1 equals Value 2 (texts in the same case), else False (0)"},
    {"EXP", "number", kFixed, "Returns e to the power of a number<br />e.g., EXP(1) returns 2.718281828"},
    {"FACT", "number", kFixed, "Returns the factorial of a number<br />e.g., FACT(4) returns 24"},
    {"FALSE", nullptr, kFixed, "Returns the logical value False (0)"},
    {"FILENAME", nullptr, kFixed, "Returns the full path of the document, empty until it is saved"},
    {"FIND", "find_text|within_text|start_num", kFixed, "Returns the position of find_text in within_text, case-sensitive; 0 when not found<br />e.g., FIND(\"b\", \"abc\") returns 2"},
    {"FLOOR", "number|significance", kFixed, "Rounds a number towards zero to the nearest multiple of significance<br />e.g., FLOOR(4.7, 0.5) returns 4.5"},
    {"FLOOR.MATH", "number|significance|mode", kFixed, "Rounds a number down to the nearest multiple of significance (default 1); a mode other than 0 rounds negative numbers towards zero<br />e.g., FLOOR.MATH(-4.5, 2) returns -6"},
    {"FLOOR.PRECISE", "number|significance", kFixed, "Rounds a number down to the nearest multiple of significance (default 1), whatever the signs<br />e.g., FLOOR.PRECISE(-3.2) returns -4"},
    {"FORMAT", "number|format", kFixed, "Formats a number with a number format<br />e.g., FORMAT(1234.5, \"#,##0.00\") returns 1,234.50"},
    {"FORMULATEXT", "cell", kFixed, "Returns the formula of a cell as text<br />e.g., FORMULATEXT(B9)"},
    {"FRAC", "number", kFixed, "Returns the fractional part of a number<br />e.g., FRAC(3.25) returns 0.25"},
    {"GCD", "number1, number2, . . .", 0, "Returns the greatest common divisor of whole numbers<br />e.g., GCD(12, 18) returns 6"},
    {"GRAPH", "range|title|graph_type|columns_are_series|x_range|x_label|y_label", kFixed, "Opens a chart of the range; graph_type 0 line, 1 bar, 2 pie<br />e.g., GRAPH(B2:D9, \"Sales\", 1)"},
    {"GT", "Value 1|Value 2", kFixed, "Returns True (1) if Value 1 &gt; Value 2, else False (0)"},
    {"HOUR", "time", kFixed, "Returns the hour of a time<br />e.g., HOUR(NOW)"},
    {"IF", "Condition|Value 1|Value 2", kFixed, "If Condition is true (>0), returns Value 1 else Value 2<br />e.g., IF(GT(B5,60), \"Pass\", \"Fail\"), returns \"Pass\" if cell B5 is greater than 60<br />or IF(EQ(B15, \"Sold\"), B17, SUM(B17:B18)) or IF(LT(B17,70),\"C\",IF(LT(B17,85),\"B\",\"A\"))"},
    {"IFS", "Test 1, Value 1, . . .", 0, "Returns the value of the first test that is True (1)<br />e.g., IFS(LT(A1,50), \"Low\", LT(A1,80), \"Mid\", 1, \"High\")"},
    {"INDEX", "range|row|column", kFixed, "Returns the value of the cell at row and column of a range<br />e.g., INDEX(A1:B5, 2, 2) returns the value of B2"},
    {"INDIRECT", "ref_text|a1_style", kFixed, "Returns the value of the cell named by a text<br />e.g., INDIRECT(\"B\" &amp; A1) or INDIRECT(\"R2C3\", 0)"},
    {"INT", "number", kFixed, "Rounds a number down to a whole number<br />e.g., INT(-3.5) returns -4"},
    {"IRR", "values|guess", kFixed, "Returns the internal rate of return of a series of cash flows, the first one negative<br />e.g., IRR(B2:B8, 0.1)"},
    {"ISBLANK", "value", kFixed, "Returns True (1) if the value is empty, else False (0)<br />e.g., ISBLANK(A1)"},
    {"ISERROR", "expression", kFixed, "Returns True (1) if the expression gives an error, else False (0)<br />e.g., ISERROR(1/A1)"},
    {"ISEVEN", "number", kFixed, "Returns True (1) if the whole part of a number is even, else False (0)"},
    {"ISFORMULA", "cell", kFixed, "Returns True (1) if the cell holds a formula, else False (0)"},
    {"ISLOGICAL", "value", kFixed, "Returns True (1) if the value is 0 or 1, else False (0)"},
    {"ISNUMBER", "value", kFixed, "Returns True (1) if the value reads as a number, else False (0)<br />e.g., ISNUMBER(\"12\") returns 1"},
    {"ISTEXT", "value", kFixed, "Returns True (1) if the value does not read as a number, else False (0)"},
    {"LARGE", "range|k", 1, "Returns the k-th largest value of the ranges<br />e.g., LARGE(A1:A20, 2)"},
    {"LEFT", "text|num_chars", kFixed, "Returns the first characters of a text<br />e.g., LEFT(\"Tabulon\", 3) returns Tab"},
    {"LEN", "text", kFixed, "Returns the number of characters of a text<br />e.g., LEN(\"abc\") returns 3"},
    {"LN", "number", kFixed, "Returns the natural logarithm of a number<br />e.g., LN(EXP(2)) returns 2"},
    {"LOG", "number|base", kFixed, "Returns the logarithm of a number to a base (default 10)<br />e.g., LOG(100) returns 2, LOG(8, 2) returns 3"},
    {"LOOKUP", "lookup_value|lookup_range|result_range", kFixed, "Finds lookup_value in lookup_range and returns the cell of result_range at that position<br />e.g., LOOKUP(\"b*\", A1:A9, B1:B9)"},
    {"LOWER", "text", kFixed, "Converts the letters of a text to lower case"},
    {"LT", "Value 1|Value 2", kFixed, "Returns True (1) if Value 1 &lt; Value 2, else False (0)"},
    {"MATCH", "lookup_value|range|closest", kFixed, "Returns the position of the first cell of the range that matches lookup_value, -1 when none; closest 1 finds the nearest text<br />e.g., MATCH(\"b*\", A1:A9)"},
    {"MAX", "param1, param2, . . .", 0, "Returns the largest of the numbers<br />e.g., MAX(A1:A9, 100)"},
    {"MAXIFS", "max_range|criteria_range1, criteria1, . . .", 1, "Returns the largest value of max_range where every criteria is met<br />e.g., MAXIFS(C2:C9, B2:B9, \"East\")"},
    {"MEDIAN", "param1, param2, . . .", 0, "Returns the middle value of the numbers<br />e.g., MEDIAN(A1:A9)"},
    {"MID", "text|start_num|num_chars", kFixed, "Returns num_chars characters of a text from position start_num<br />e.g., MID(\"Tabulon\", 2, 3) returns abu"},
    {"MIN", "param1, param2, . . .", 0, "Returns the smallest of the numbers<br />e.g., MIN(A1:A9, 0)"},
    {"MINIFS", "min_range|criteria_range1, criteria1, . . .", 1, "Returns the smallest value of min_range where every criteria is met<br />e.g., MINIFS(C2:C9, B2:B9, \"East\")"},
    {"MINUTE", "time", kFixed, "Returns the minute of a time<br />e.g., MINUTE(NOW)"},
    {"MOD", "number|divisor", kFixed, "Returns the remainder of a division of whole numbers, with the sign of number<br />e.g., MOD(17, 5) returns 2"},
    {"MODE", "param1, param2, . . .", 0, "Returns the value that occurs most often<br />e.g., MODE(A1:A20)"},
    {"MONTH", "date", kFixed, "Returns the month of a date<br />e.g., MONTH(DATE(2024,3,15)) returns 3"},
    {"MONTHNAME", "date", kFixed, "Returns the English name of the month of a date<br />e.g., MONTHNAME(DATE(2024,3,1)) returns March"},
    {"MROUND", "number|multiple", kFixed, "Rounds a number to the nearest multiple<br />e.g., MROUND(23, 5) returns 25"},
    {"N", "value", kFixed, "Returns 0 whatever the value: a comment inside a formula<br />e.g., A1*2 + N(\"doubled\")"},
    {"NAND", "Value 1, Value 2, . . .", 0, "Returns False (0) when every value is True, else True (1)"},
    {"NETWORKDAYS", "start_date|end_date|holidays", kFixed, "Returns the number of working days between two dates, both included, without weekends and holidays<br />e.g., NETWORKDAYS(A1, A2, D1:D9)"},
    {"NETWORKDAYS.INTL", "start_date|end_date|weekend|holidays", kFixed, "Returns the number of working days between two dates with the given weekend (a number 1 to 7 or a mask such as \"0000011\")<br />e.g., NETWORKDAYS.INTL(A1, A2, 7)"},
    {"NOR", "Value 1, Value 2, . . .", 0, "Returns True (1) when every value is False (0), else False (0)"},
    {"NOT", "value", kFixed, "Returns True (1) if the value is False (0), else False (0)"},
    {"NOW", nullptr, kFixed, "Returns the current date and time"},
    {"NPV", "rate|values", kFixed, "Returns the net present value of payments at the end of each period<br />e.g., NPV(0.05, B2:B8)"},
    {"OFFSET", "reference|rows|cols|height|width", kFixed, "Returns the range moved by rows and cols, optionally with a new height and width<br />e.g., SUM(OFFSET(C1:C6, 0, 5)) sums H1:H6"},
    {"OR", "Value 1, Value 2, . . .", 0, "Returns True (1) if some value is True, else False (0)<br />e.g., OR(EQ(A1,\"x\"), GT(B1,5))"},
    {"PI", nullptr, kFixed, "Returns the geometric constant pi"},
    {"PLURAL", "number|singular|plural", kFixed, "Returns singular for the number 1, else plural (default \"s\")<br />e.g., CONCAT(A1, \" child\", PLURAL(A1, \"\", \"ren\"))"},
    {"POWER", "number|power", kFixed, "Returns a number raised to a power<br />e.g., POWER(2, 10) returns 1024"},
    {"PRODUCT", "param1, param2, . . .", 0, "Returns the product of the numbers<br />e.g., PRODUCT(A1:A5)"},
    {"PROGRESS", "percent|show_percent_text|color", kFixed, "Draws a progress bar in the cell<br />e.g., PROGRESS(B2, 1, \"Sky Blue\")"},
    {"PROPER", "text", kFixed, "Writes the first letter of a text in upper case and the others in lower case<br />e.g., PROPER(\"hello WORLD\") returns Hello world"},
    {"RADIANS", "angle", kFixed, "Converts an angle in degrees to radians<br />e.g., RADIANS(180) returns 3.14159"},
    {"RAND", "number", kFixed, "Returns a random whole number from 0 up to but not including number<br />e.g., RAND(6)+1 throws a die"},
    {"RANDBETWEEN", "bottom|top", kFixed, "Returns a random whole number from bottom to top<br />e.g., RANDBETWEEN(1, 6)"},
    {"REPLACE", "old_text|start_num|num_chars|new_text", kFixed, "Replaces num_chars characters of a text from start_num by new_text<br />e.g., REPLACE(\"abc\", 2, 0, \"X\") returns aXbc"},
    {"REPT", "text|number_times", kFixed, "Repeats a text<br />e.g., REPT(\"*\", 5) returns *****"},
    {"RIGHT", "text|num_chars", kFixed, "Returns the last characters of a text<br />e.g., RIGHT(\"Tabulon\", 3) returns lon"},
    {"ROMAN", "number", kFixed, "Writes a number in Roman numerals<br />e.g., ROMAN(14) returns XIV"},
    {"ROUND", "number|num_digits", kFixed, "Rounds a number to num_digits decimals, halves to even<br />e.g., ROUND(2.5) returns 2, ROUND(120, -2) returns 100"},
    {"ROUNDDOWN", "number|num_digits", kFixed, "Rounds a number towards zero at num_digits decimals<br />e.g., ROUNDDOWN(3.99, 0) returns 3"},
    {"ROUNDUP", "number|num_digits", kFixed, "Rounds a number away from zero at num_digits decimals<br />e.g., ROUNDUP(3.001, 0) returns 4"},
    {"ROW", "cell", kFixed, "Returns the row number of a cell, or of the formula's own cell without an argument<br />e.g., ROW(C7) returns 7"},
    {"ROWS", "range", kFixed, "Returns the number of rows of a range<br />e.g., ROWS(A1:D9) returns 9"},
    {"SEARCH", "find_text|within_text|start_num", kFixed, "Returns the position of find_text in within_text, ignoring case; * and ? are wildcards<br />e.g., SEARCH(\"b?\", \"ABC\") returns 2"},
    {"SEC", "number", kFixed, "Returns the secant of an angle in radians"},
    {"SECH", "number", kFixed, "Returns the hyperbolic secant of a number"},
    {"SECOND", "time", kFixed, "Returns the second of a time"},
    {"SIGN", "number", kFixed, "Returns -1, 0 or 1 after the sign of a number"},
    {"SIN", "number", kFixed, "Returns the sine of an angle in radians<br />e.g., SIN(PI/2) returns 1"},
    {"SINH", "number", kFixed, "Returns the hyperbolic sine of a number"},
    {"SMALL", "range|k", 1, "Returns the k-th smallest value of the ranges<br />e.g., SMALL(A1:A20, 2)"},
    {"SPARKLINE", "range|type", kFixed, "Draws a small graph of the range in the cell: type 1 line, 2 bar, 3 win-loss<br />e.g., SPARKLINE(B5:G5, 2)"},
    {"SQR", "number", kFixed, "Returns the square of a number<br />e.g., SQR(3) returns 9"},
    {"SQRT", "number", kFixed, "Returns the square root of a number<br />e.g., SQRT(16) returns 4"},
    {"STDEV", "param1, param2, . . .", 0, "Returns the standard deviation of a sample<br />e.g., STDEV(A1:A20)"},
    {"STDEVP", "param1, param2, . . .", 0, "Returns the standard deviation of a whole population<br />e.g., STDEVP(A1:A20)"},
    {"STDEVS", "param1, param2, . . .", 0, "Returns the standard deviation of a sample<br />e.g., STDEVS(A1:A20)"},
    {"SUBSTITUTE", "text|old_text|new_text|instance_num", kFixed, "Replaces old_text by new_text, every time or only at occurrence instance_num<br />e.g., SUBSTITUTE(\"aa bb aa\", \"aa\", \"cc\", 2) returns aa bb cc"},
    {"SUM", "param1, param2, . . .", 0, "Returns the sum of the numbers<br />e.g., SUM(A1:A10) or SUM(B2, B5, 10)"},
    {"SUMIF", "range|criteria|sum_range", kFixed, "Adds the cells whose cell in range meets the criteria<br />e.g., SUMIF(B2:B4, =\"TIM*\", C2:C4)"},
    {"SUMIFS", "sum_range|criteria_range1, criteria1, . . .", 1, "Adds the cells of sum_range where every criteria is met<br />e.g., SUMIFS(C2:C9, B2:B9, \"East\", D2:D9, >5)"},
    {"SUMPRODUCT", "range1, range2, . . ., operator", 0, "Returns the sum of the products of corresponding cells; the operator may be *, +, - or /<br />e.g., SUMPRODUCT(A1:A5, B1:B5)"},
    {"SWITCH", "expression, value1, result1, . . ., default", 0, "Returns the result of the first value equal to expression, or the default<br />e.g., SWITCH(A1, 1, \"one\", 2, \"two\", \"other\")"},
    {"T", "value", kFixed, "Returns the value when it is a text, else the empty text"},
    {"TAGTEXT", "tag|text|occurrence", kFixed, "Returns the text between an opening and a closing tag<br />e.g., TAGTEXT(\"b\", \"a &lt;b&gt;bold&lt;/b&gt; word\") returns bold"},
    {"TAN", "number", kFixed, "Returns the tangent of an angle in radians"},
    {"TANH", "number", kFixed, "Returns the hyperbolic tangent of a number"},
    {"TEXT", "number|format", kFixed, "Formats a number or date with a format<br />e.g., TEXT(1234.89, \",#.##\") returns 1,234.89, TEXT(A1, \"dddd\")"},
    {"TEXTAFTER", "substring|text|occurrence", kFixed, "Returns the text after an occurrence of substring, ignoring case<br />e.g., TEXTAFTER(\"-\", \"before-after\") returns after"},
    {"TEXTFROM", "substring|text|occurrence", kFixed, "Returns the text from an occurrence of substring on, ignoring case<br />e.g., TEXTFROM(\"-\", \"before-after\") returns -after"},
    {"TEXTJOIN", "delimiter|ignore_empty|text1, text2, . . .", 2, "Joins texts with a delimiter between them; ignore_empty \"TRUE\" leaves out empty ones<br />e.g., TEXTJOIN(\", \", \"TRUE\", A1:A9)"},
    {"TIMETEXT", "time", kFixed, "Writes a time as text in the time format<br />e.g., TIMETEXT(NOW)"},
    {"TODAY", nullptr, kFixed, "Returns the current date"},
    {"TRIM", "text", kFixed, "Removes the spaces around a text and repeated spaces inside it"},
    {"TRUE", nullptr, kFixed, "Returns the logical value True (1)"},
    {"TRUNC", "number", kFixed, "Removes the fractional part of a number<br />e.g., TRUNC(-3.7) returns -3"},
    {"UPPER", "text", kFixed, "Converts the letters of a text to upper case"},
    {"VALUE", "text", kFixed, "Reads a text as a number<br />e.g., VALUE(\"1,234.5\") returns 1234.5"},
    {"WEBSERVICE", "url", kFixed, "Returns the content of a web address as text<br />e.g., WEBSERVICE(\"https://example.com/rate.txt\")"},
    {"WEEKDAY", "date|type", kFixed, "Returns the day of the week: 1 (Sunday) to 7, or 1 (Monday) to 7 with type 2<br />e.g., WEEKDAY(TODAY)"},
    {"WEEKDAYNAME", "date", kFixed, "Returns the English name of the day of a date<br />e.g., WEEKDAYNAME(DATE(2024,12,1)) returns Sunday"},
    {"WORKDAY", "start_date|days|holidays", kFixed, "Returns the date days working days after the start date, skipping weekends and holidays<br />e.g., WORKDAY(A1, 10, D1:D9)"},
    {"WORKDAY.INTL", "start_date|days|weekend|holidays", kFixed, "Returns the date days working days after the start date with the given weekend<br />e.g., WORKDAY.INTL(A1, 1, 1)"},
    {"WORKDAYS", "start_date|end_date", kFixed, "Returns the number of days Monday to Friday between two dates, both included<br />e.g., WORKDAYS(A1, A2)"},
    {"XOR", "Value 1, Value 2, . . .", 0, "Returns True (1) when exactly one value is True (1), else False (0)"},
    {"YEAR", "date", kFixed, "Returns the year of a date<br />e.g., YEAR(TODAY)"},
    {"YEARFRAC", "start_date|end_date", kFixed, "Returns the years between two dates as a fraction<br />e.g., YEARFRAC(A1, A2)"},
};

// Returns the table row whose name equals upperName exactly, or nullptr. The search takes O(log n)
// comparisons and depends on the table's sort order. Case is not folded, so "sum" is not found
// while "SUM" is.
const HintRow* findRow(QStringView upperName) {
    // std::lower_bound calls its comparator as (element, value), so the row comes first and the
    // searched name second.
    const auto less = [](const HintRow& row, QStringView name) {
        // Compares the row's Latin-1 name with the UTF-16 key, case-sensitively. This is the same
        // order the table's rows must be sorted in.
        return QLatin1StringView(row.name).compare(name) < 0;
    };
    // The pointer one past the last row. It is both the search bound and the "not found" result of
    // lower_bound.
    const HintRow* end = std::end(kHints);
    // Gives the first row whose name is not less than the key. That row may belong to a longer
    // name: the key "SU" lands on "SUBSTITUTE", and "CEILING.M" lands on "CEILING.MATH".
    const HintRow* row = std::lower_bound(std::begin(kHints), end, upperName, less);
    // Accepts only an exact match, so a prefix of a name gets no row. For example, "SU" stops at
    // "SUBSTITUTE" and returns nullptr. A key that sorts after the last row, such as "ZZZ",
    // reaches end and also returns nullptr.
    if (row == end || QLatin1StringView(row->name) != upperName) return nullptr;
    // The pointer refers into the static table, so it stays valid for the whole run.
    return row;
}

}  // namespace

// Looks at the built-in table only; library functions are not counted here. The same exact,
// case-sensitive match applies, so only an upper-case name can give true.
bool HasFunctionEditHint(QStringView upperName) { return findRow(upperName) != nullptr; }

// Renders "NAME(arg0, <b>argK</b>, …)<HR><i>description</i>". For example, ADDRESS with
// argumentIndex 1 gives "ADDRESS(row, <b>column</b>)" followed by the rule and "<i>Returns the
// absolute address…</i>". An empty QString means there is no hint for that index.
QString BuildFunctionHint(const QString& name, const char* arguments, int repeatFrom, const char* description,
                          int argumentIndex) {
    // A negative argument index has no hint, whether or not the function takes arguments.
    if (argumentIndex < 0) return {};
    // Built before the branch on arguments because both the constant form and the call form end
    // with it. The <HR> puts a rule between the signature and the text.
    const QString shownDescription = QStringLiteral("<HR><i>") + QString::fromUtf8(description) + QStringLiteral("</i>");
    // A constant such as PI gets its name and description at index 0 only, with no parentheses.
    // Any later index returns an empty hint.
    if (!arguments) return argumentIndex == 0 ? name + shownDescription : QString();
    // Splits the signature into entries. With QString's default split behaviour, empty pieces
    // between two "|" are kept, so entry indices match the positions in the string.
    const QStringList argumentList = QString::fromUtf8(arguments).split(u'|');
    // Starts from the index of the argument being typed. The repeat rule below may lower it.
    int bold = argumentIndex;
    // Clamps indices past a repeating list's start onto the repeating entry. For SUMIFS
    // ("sum_range|criteria_range1, criteria1, . . .", 1), index 4 becomes 1, so the criteria entry
    // stays bold. Index 0 stays 0 and bolds sum_range.
    if (repeatFrom >= 0 && bold >= repeatFrom) bold = repeatFrom;
    // Only reached with a fixed list, or with repeatFrom at or beyond the list's size. For ADDRESS
    // with index 2, bold is 2 and the size is 2, so no hint is shown.
    if (bold >= argumentList.size()) return {};
    // The name is used as passed. Callers decide its spelling; FunctionEditHint passes the table's
    // upper-case name.
    QString text = name + u'(';
    // Every entry is written, not only up to the bold one, so the whole signature stays visible
    // while the bold mark moves.
    for (int i = 0; i < argumentList.size(); ++i) {
        // Entries are shown joined by ", ", the same way the repeating entries write their own
        // inner lists. The "|" never appears in the output.
        if (i > 0) text += QStringLiteral(", ");
        // Exactly one entry is wrapped in <b>…</b>, because bold is always below the list's size
        // at this point.
        text += i == bold ? QStringLiteral("<b>") + argumentList[i] + QStringLiteral("</b>") : argumentList[i];
    }
    // The closing parenthesis is added even for a repeating list, whose last entry already ends in
    // ". . .".
    return text + u')' + shownDescription;
}

// Gives the built-in table's hint for upperName, or an empty string when the name is not in the
// table. Library functions are not consulted here.
QString FunctionEditHint(QStringView upperName, int argumentIndex) {
    // The same exact, case-sensitive lookup as HasFunctionEditHint, so both functions agree on
    // which names have a hint.
    const HintRow* row = findRow(upperName);
    // An unknown name gives an empty hint, which the library overload also uses as its "nothing
    // found" test.
    if (!row) return {};
    // The row's Latin-1 name is turned into a QString so the shown name keeps the table's
    // spelling, whatever spelling the caller typed.
    return BuildFunctionHint(QString::fromLatin1(row->name), row->arguments, row->repeatFrom, row->description,
                             argumentIndex);
}

// Hints from the libraries of the binder take precedence over the built-in table. A null binder
// means the table alone is used.
QString FunctionEditHint(const TLibBinder* libraries, QStringView upperName, int argumentIndex) {
    // Stays empty when the binder is null or no library claims the name. The empty value sends the
    // call to the table below.
    QString hint;
    // Without a binder the loop is skipped entirely and the table answers.
    if (libraries) {
        // Every library that knows the function is asked; the last one's answer counts.
        const QString name = upperName.toString();
        // The libraries are walked in binder order from 0 to Count()-1. Each library that handles
        // the name overwrites hint, so an empty answer from a later library also replaces a
        // non-empty one from an earlier library.
        for (int i = 0; i < libraries->Count(); ++i) {
            // HandlesFunction and GetEditHint receive the name exactly as the caller gave it,
            // together with the same argumentIndex. No case folding happens on this path.
            if (libraries->Lib(i)->HandlesFunction(name)) hint = libraries->Lib(i)->GetEditHint(name, argumentIndex);
        }
    }
    // Any empty result falls back to the table. This covers a null binder, a name that no library
    // handles, and a last handling library that answered with an empty hint.
    return hint.isEmpty() ? FunctionEditHint(upperName, argumentIndex) : hint;
}

}  // namespace tabulon
