/*
 * Holds the formula bar's list of function names and hands it out as a read-only span. Each entry
 * pairs a name with a flag. The flag is true for exactly six entries, TODAY, NOW, TRUE, FALSE, PI
 * and E, which are inserted without an opening bracket. Dotted forms such as FLOOR.PRECISE and
 * CEILING.MATH are separate entries beside their plain names. Nothing here sorts, searches or
 * checks the names for duplicates, so adding a function means adding one entry at the place in the
 * array where it should be offered.
 */
#include "app/function_list.h"

namespace tabulon {

namespace {

// The order is the one users know from the list, not alphabetical: the most used come first.
const FunctionListEntry kFunctionList[] = {
    {"SUM", false}, {"SUMIF", false}, {"SUMIFS", false}, {"COUNT", false}, {"COUNTIF", false}, {"COUNTIFS", false},
    {"COUNTA", false}, {"COUNTBLANK", false}, {"IF", false}, {"IFS", false}, {"EQ", false}, {"EXACT", false},
    {"LT", false}, {"GT", false}, {"PRODUCT", false}, {"SUMPRODUCT", false}, {"AVERAGE", false},
    {"AVERAGEIF", false}, {"AVERAGEIFS", false}, {"MEDIAN", false}, {"CONCAT", false}, {"CONCATENATE", false},
    {"PLURAL", false}, {"MIN", false}, {"MAX", false}, {"MINIFS", false}, {"MAXIFS", false}, {"SMALL", false},
    {"LARGE", false}, {"MODE", false}, {"LOOKUP", false}, {"MATCH", false}, {"INDEX", false}, {"INDIRECT", false},
    {"OFFSET", false}, {"COLRANGE", false}, {"STDEV", false}, {"STDEVS", false}, {"STDEVP", false}, {"DEVSQ", false},
    {"LEN", false}, {"LOWER", false}, {"UPPER", false}, {"PROPER", false}, {"SUBSTITUTE", false}, {"REPLACE", false},
    {"LEFT", false}, {"RIGHT", false}, {"MID", false}, {"TRIM", false}, {"CLEAN", false}, {"CHAR", false},
    {"TEXTJOIN", false}, {"T", false}, {"N", false}, {"DOLLARDE", false}, {"DOLLARFR", false}, {"ROMAN", false},
    {"ARABIC", false}, {"CURRENCYTEXT", false}, {"CURRTXTTONUM", false}, {"VALUE", false}, {"FORMAT", false},
    {"TEXT", false}, {"FIND", false}, {"SEARCH", false}, {"REPT", false}, {"FORMULATEXT", false},
    {"CELLCOLOR", false}, {"BOOLTEXT", false}, {"ISNUMBER", false}, {"ISTEXT", false}, {"ISEVEN", false},
    {"ISBLANK", false}, {"ISFORMULA", false}, {"ISLOGICAL", false}, {"ISERROR", false}, {"ADDRESS", false},
    {"COLUMN", false}, {"ROW", false}, {"COLUMNS", false}, {"ROWS", false}, {"FILENAME", false}, {"PV", false},
    {"FV", false}, {"TERM", false}, {"PDURATION", false}, {"PMT", false}, {"CUMIPMT", false}, {"CUMPRINC", false},
    {"NPER", false}, {"NPV", false}, {"IRR", false}, {"SLN", false}, {"DB", false}, {"RATE", false}, {"ABS", false},
    {"ROUND", false}, {"ROUNDUP", false}, {"ROUNDDOWN", false}, {"MROUND", false}, {"TRUNC", false},
    {"FLOOR", false}, {"FLOOR.PRECISE", false}, {"FLOOR.MATH", false}, {"MOD", false}, {"DIV", false},
    {"CEILING", false}, {"CEILING.PRECISE", false}, {"CEILING.MATH", false}, {"FRAC", false}, {"FACT", false},
    {"INT", false}, {"GCD", false}, {"LCM", false}, {"RELPRIME", false}, {"DISTANCE", false}, {"EXTMOD", false},
    {"EXTREM", false}, {"ESBPERM", false}, {"ESBCOMB", false}, {"GAMMA", false}, {"INVGAMMA", false},
    {"LNGAMMA", false}, {"BETA", false}, {"INCOMPBETA", false}, {"CELSTOFAHR", false}, {"FAHRTOCELS", false},
    {"GALTOL", false}, {"LTOGAL", false}, {"INCHTOCM", false}, {"CMTOINCH", false}, {"LBTOKG", false},
    {"KGTOLB", false}, {"SIN", false}, {"COS", false}, {"TAN", false}, {"COT", false}, {"SINH", false},
    {"COSH", false}, {"TANH", false}, {"COTH", false}, {"ASIN", false}, {"ACOS", false}, {"ATAN", false},
    {"ACOT", false}, {"SEC", false}, {"SECH", false}, {"CSC", false}, {"CSCH", false}, {"LN", false}, {"LOG", false},
    {"EXP", false}, {"RAND", false}, {"RANDBETWEEN", false}, {"RADIANS", false}, {"DEGREES", false}, {"SQR", false},
    {"SQRT", false}, {"CUBE", false}, {"SIGN", false}, {"CHS", false}, {"POWER", false}, {"HOUR", false},
    {"MINUTE", false}, {"SECOND", false}, {"DAY", false}, {"DAYS", false}, {"WORKDAY", false},
    {"WORKDAY.INTL", false}, {"WORKDAYS", false}, {"NETWORKDAYS", false}, {"NETWORKDAYS.INTL", false},
    {"MONTH", false}, {"MONTHNAME", false}, {"YEAR", false}, {"WEEKDAY", false}, {"WEEKDAYNAME", false},
    {"EDATE", false}, {"EOMONTH", false}, {"DATE", false}, {"DATEVALUE", false}, {"TIMETEXT", false},
    {"DATETIMETEXT", false}, {"DATETEXT", false}, {"DATEDIF", false}, {"TODAY", true}, {"NOW", true},
    {"YEARFRAC", false}, {"WEBSERVICE", false}, {"TAGTEXT", false}, {"TEXTAFTER", false}, {"TEXTFROM", false},
    {"PROGRESS", false}, {"SPARKLINE", false}, {"GRAPH", false}, {"CHOOSE", false}, {"SWITCH", false},
    {"AND", false}, {"OR", false}, {"NAND", false}, {"NOR", false}, {"XOR", false}, {"NOT", false},
    {"DECTOBIN", false}, {"BINTODEC", false}, {"BITAND", false}, {"BITOR", false}, {"BITXOR", false},
    {"BITRSHIFT", false}, {"BITLSHIFT", false}, {"TRUE", true}, {"FALSE", true}, {"PI", true}, {"E", true},
};

}  // namespace

// The span covers the whole static array, so it stays valid for the life of the program. Its size
// comes from the array, so a new entry needs no other change. Callers get the entries in array
// order, with no index or lookup provided here.
std::span<const FunctionListEntry> FunctionListEntries() { return kFunctionList; }

}  // namespace tabulon
