/*
 * Holds the workbook function table and the helpers shared by formula conversion: function lookup
 * by number and name, argument classes, A1 cell text, error literals, sheet and name prefixes from
 * the reference table, and the byte length of each token. The function table is built once, on
 * first use, from the list of known functions, with a placeholder entry for every unused number.
 * The XlsFormulaWorkbook methods resolve an EXTERNSHEET index through its SUPBOOK entry and throw
 * FormatError on an index outside the tables; localExternSheet is the one method that grows those
 * tables. xlsTokenSize lets a walker step from token to token without decoding them.
 */
#include "fileformats/xls_formula_shared.h"

#include <array>

#include <QHash>

#include "fileformats/byte_order.h"
#include "fileformats/format_error.h"

namespace tabulon {

namespace {

// The functions of the workbook format by number; the numbers in between have no function.
const XlsFunction kFunctions[] = {
    {0, "COUNT", 0, 30, "R", XlsTokenClass::Value, false},
    {1, "IF", 2, 3, "VRR", XlsTokenClass::Reference, false},
    {2, "ISNA", 1, 1, "V", XlsTokenClass::Value, false},
    {3, "ISERROR", 1, 1, "V", XlsTokenClass::Value, false},
    {4, "SUM", 0, 30, "R", XlsTokenClass::Value, false},
    {5, "AVERAGE", 1, 30, "R", XlsTokenClass::Value, false},
    {6, "MIN", 1, 30, "R", XlsTokenClass::Value, false},
    {7, "MAX", 1, 30, "R", XlsTokenClass::Value, false},
    {8, "ROW", 0, 1, "R", XlsTokenClass::Value, false},
    {9, "COLUMN", 0, 1, "R", XlsTokenClass::Value, false},
    {10, "NA", 0, 0, "-", XlsTokenClass::Value, false},
    {11, "NPV", 2, 30, "VR", XlsTokenClass::Value, false},
    {12, "STDEV", 1, 30, "R", XlsTokenClass::Value, false},
    {13, "DOLLAR", 1, 2, "VV", XlsTokenClass::Value, false},
    {14, "FIXED", 1, 3, "VVV", XlsTokenClass::Value, false},
    {15, "SIN", 1, 1, "V", XlsTokenClass::Value, false},
    {16, "COS", 1, 1, "V", XlsTokenClass::Value, false},
    {17, "TAN", 1, 1, "V", XlsTokenClass::Value, false},
    {18, "ATAN", 1, 1, "V", XlsTokenClass::Value, false},
    {19, "PI", 0, 0, "-", XlsTokenClass::Value, false},
    {20, "SQRT", 1, 1, "V", XlsTokenClass::Value, false},
    {21, "EXP", 1, 1, "V", XlsTokenClass::Value, false},
    {22, "LN", 1, 1, "V", XlsTokenClass::Value, false},
    {23, "LOG10", 1, 1, "V", XlsTokenClass::Value, false},
    {24, "ABS", 1, 1, "V", XlsTokenClass::Value, false},
    {25, "INT", 1, 1, "V", XlsTokenClass::Value, false},
    {26, "SIGN", 1, 1, "V", XlsTokenClass::Value, false},
    {27, "ROUND", 2, 2, "VV", XlsTokenClass::Value, false},
    {28, "LOOKUP", 2, 3, "VRR", XlsTokenClass::Value, false},
    {29, "INDEX", 2, 4, "RVVV", XlsTokenClass::Reference, false},
    {30, "REPT", 2, 2, "VV", XlsTokenClass::Value, false},
    {31, "MID", 3, 3, "VVV", XlsTokenClass::Value, false},
    {32, "LEN", 1, 1, "V", XlsTokenClass::Value, false},
    {33, "VALUE", 1, 1, "V", XlsTokenClass::Value, false},
    {34, "TRUE", 0, 0, "-", XlsTokenClass::Value, false},
    {35, "FALSE", 0, 0, "-", XlsTokenClass::Value, false},
    {36, "AND", 1, 30, "R", XlsTokenClass::Value, false},
    {37, "OR", 1, 30, "R", XlsTokenClass::Value, false},
    {38, "NOT", 1, 1, "V", XlsTokenClass::Value, false},
    {39, "MOD", 2, 2, "VV", XlsTokenClass::Value, false},
    {40, "DCOUNT", 3, 3, "RRR", XlsTokenClass::Value, false},
    {41, "DSUM", 3, 3, "RRR", XlsTokenClass::Value, false},
    {42, "DAVERAGE", 3, 3, "RRR", XlsTokenClass::Value, false},
    {43, "DMIN", 3, 3, "RRR", XlsTokenClass::Value, false},
    {44, "DMAX", 3, 3, "RRR", XlsTokenClass::Value, false},
    {45, "DSTDEV", 3, 3, "RRR", XlsTokenClass::Value, false},
    {46, "VAR", 1, 30, "R", XlsTokenClass::Value, false},
    {47, "DVAR", 3, 3, "RRR", XlsTokenClass::Value, false},
    {48, "TEXT", 2, 2, "VV", XlsTokenClass::Value, false},
    {49, "LINEST", 1, 4, "RRVV", XlsTokenClass::Array, false},
    {50, "TREND", 1, 4, "RRRV", XlsTokenClass::Array, false},
    {51, "LOGEST", 1, 4, "RRVV", XlsTokenClass::Array, false},
    {52, "GROWTH", 1, 4, "RRRV", XlsTokenClass::Array, false},
    {56, "PV", 3, 5, "VVVVV", XlsTokenClass::Value, false},
    {57, "FV", 3, 5, "VVVVV", XlsTokenClass::Value, false},
    {58, "NPER", 3, 5, "VVVVV", XlsTokenClass::Value, false},
    {59, "PMT", 3, 5, "VVVVV", XlsTokenClass::Value, false},
    {60, "RATE", 3, 6, "VVVVVV", XlsTokenClass::Value, false},
    {61, "MIRR", 3, 3, "RVV", XlsTokenClass::Value, false},
    {62, "IRR", 1, 2, "RV", XlsTokenClass::Value, false},
    {63, "RAND", 0, 0, "-", XlsTokenClass::Value, true},
    {64, "MATCH", 2, 3, "VRR", XlsTokenClass::Value, false},
    {65, "DATE", 3, 3, "VVV", XlsTokenClass::Value, false},
    {66, "TIME", 3, 3, "VVV", XlsTokenClass::Value, false},
    {67, "DAY", 1, 1, "V", XlsTokenClass::Value, false},
    {68, "MONTH", 1, 1, "V", XlsTokenClass::Value, false},
    {69, "YEAR", 1, 1, "V", XlsTokenClass::Value, false},
    {70, "WEEKDAY", 1, 2, "VV", XlsTokenClass::Value, false},
    {71, "HOUR", 1, 1, "V", XlsTokenClass::Value, false},
    {72, "MINUTE", 1, 1, "V", XlsTokenClass::Value, false},
    {73, "SECOND", 1, 1, "V", XlsTokenClass::Value, false},
    {74, "NOW", 0, 0, "-", XlsTokenClass::Value, true},
    {75, "AREAS", 1, 1, "R", XlsTokenClass::Value, false},
    {76, "ROWS", 1, 1, "R", XlsTokenClass::Value, false},
    {77, "COLUMNS", 1, 1, "R", XlsTokenClass::Value, false},
    {78, "OFFSET", 3, 5, "RVVVV", XlsTokenClass::Reference, true},
    {82, "SEARCH", 2, 3, "VVV", XlsTokenClass::Value, false},
    {83, "TRANSPOSE", 1, 1, "A", XlsTokenClass::Array, false},
    {86, "TYPE", 1, 1, "V", XlsTokenClass::Value, false},
    {97, "ATAN2", 2, 2, "VV", XlsTokenClass::Value, false},
    {98, "ASIN", 1, 1, "V", XlsTokenClass::Value, false},
    {99, "ACOS", 1, 1, "V", XlsTokenClass::Value, false},
    {100, "CHOOSE", 2, 30, "VR", XlsTokenClass::Reference, false},
    {101, "HLOOKUP", 3, 4, "VRRV", XlsTokenClass::Value, false},
    {102, "VLOOKUP", 3, 4, "VRRV", XlsTokenClass::Value, false},
    {105, "ISREF", 1, 1, "R", XlsTokenClass::Value, false},
    {109, "LOG", 1, 2, "VV", XlsTokenClass::Value, false},
    {111, "CHAR", 1, 1, "V", XlsTokenClass::Value, false},
    {112, "LOWER", 1, 1, "V", XlsTokenClass::Value, false},
    {113, "UPPER", 1, 1, "V", XlsTokenClass::Value, false},
    {114, "PROPER", 1, 1, "V", XlsTokenClass::Value, false},
    {115, "LEFT", 1, 2, "VV", XlsTokenClass::Value, false},
    {116, "RIGHT", 1, 2, "VV", XlsTokenClass::Value, false},
    {117, "EXACT", 2, 2, "VV", XlsTokenClass::Value, false},
    {118, "TRIM", 1, 1, "V", XlsTokenClass::Value, false},
    {119, "REPLACE", 4, 4, "VVVV", XlsTokenClass::Value, false},
    {120, "SUBSTITUTE", 3, 4, "VVVV", XlsTokenClass::Value, false},
    {121, "CODE", 1, 1, "V", XlsTokenClass::Value, false},
    {124, "FIND", 2, 3, "VVV", XlsTokenClass::Value, false},
    {125, "CELL", 1, 2, "VR", XlsTokenClass::Value, true},
    {126, "ISERR", 1, 1, "V", XlsTokenClass::Value, false},
    {127, "ISTEXT", 1, 1, "V", XlsTokenClass::Value, false},
    {128, "ISNUMBER", 1, 1, "V", XlsTokenClass::Value, false},
    {129, "ISBLANK", 1, 1, "V", XlsTokenClass::Value, false},
    {130, "T", 1, 1, "R", XlsTokenClass::Value, false},
    {131, "N", 1, 1, "R", XlsTokenClass::Value, false},
    {140, "DATEVALUE", 1, 1, "V", XlsTokenClass::Value, false},
    {141, "TIMEVALUE", 1, 1, "V", XlsTokenClass::Value, false},
    {142, "SLN", 3, 3, "VVV", XlsTokenClass::Value, false},
    {143, "SYD", 4, 4, "VVVV", XlsTokenClass::Value, false},
    {144, "DDB", 4, 5, "VVVVV", XlsTokenClass::Value, false},
    {148, "INDIRECT", 1, 2, "VV", XlsTokenClass::Reference, true},
    {162, "CLEAN", 1, 1, "V", XlsTokenClass::Value, false},
    {163, "MDETERM", 1, 1, "A", XlsTokenClass::Value, false},
    {164, "MINVERSE", 1, 1, "A", XlsTokenClass::Array, false},
    {165, "MMULT", 2, 2, "AA", XlsTokenClass::Array, false},
    {167, "IPMT", 4, 6, "VVVVVV", XlsTokenClass::Value, false},
    {168, "PPMT", 4, 6, "VVVVVV", XlsTokenClass::Value, false},
    {169, "COUNTA", 0, 30, "R", XlsTokenClass::Value, false},
    {183, "PRODUCT", 0, 30, "R", XlsTokenClass::Value, false},
    {184, "FACT", 1, 1, "V", XlsTokenClass::Value, false},
    {189, "DPRODUCT", 3, 3, "RRR", XlsTokenClass::Value, false},
    {190, "ISNONTEXT", 1, 1, "V", XlsTokenClass::Value, false},
    {193, "STDEVP", 1, 30, "R", XlsTokenClass::Value, false},
    {194, "VARP", 1, 30, "R", XlsTokenClass::Value, false},
    {195, "DSTDEVP", 3, 3, "RRR", XlsTokenClass::Value, false},
    {196, "DVARP", 3, 3, "RRR", XlsTokenClass::Value, false},
    {197, "TRUNC", 1, 2, "VV", XlsTokenClass::Value, false},
    {198, "ISLOGICAL", 1, 1, "V", XlsTokenClass::Value, false},
    {199, "DCOUNTA", 3, 3, "RRR", XlsTokenClass::Value, false},
    {204, "USDOLLAR", 1, 2, "VV", XlsTokenClass::Value, false},
    {205, "FINDB", 2, 3, "VVV", XlsTokenClass::Value, false},
    {206, "SEARCHB", 2, 3, "VVV", XlsTokenClass::Value, false},
    {207, "REPLACEB", 4, 4, "VVVV", XlsTokenClass::Value, false},
    {208, "LEFTB", 1, 2, "VV", XlsTokenClass::Value, false},
    {209, "RIGHTB", 1, 2, "VV", XlsTokenClass::Value, false},
    {210, "MIDB", 3, 3, "VVV", XlsTokenClass::Value, false},
    {211, "LENB", 1, 1, "V", XlsTokenClass::Value, false},
    {212, "ROUNDUP", 2, 2, "VV", XlsTokenClass::Value, false},
    {213, "ROUNDDOWN", 2, 2, "VV", XlsTokenClass::Value, false},
    {214, "ASC", 1, 1, "V", XlsTokenClass::Value, false},
    {215, "DBSC", 1, 1, "V", XlsTokenClass::Value, false},
    {216, "RANK", 2, 3, "VRV", XlsTokenClass::Value, false},
    {219, "ADDRESS", 2, 5, "VVVVV", XlsTokenClass::Value, false},
    {220, "DAYS360", 2, 3, "VVV", XlsTokenClass::Value, false},
    {221, "TODAY", 0, 0, "-", XlsTokenClass::Value, true},
    {222, "VDB", 5, 7, "VVVVVVV", XlsTokenClass::Value, false},
    {227, "MEDIAN", 1, 30, "R", XlsTokenClass::Value, false},
    {228, "SUMPRODUCT", 1, 30, "A", XlsTokenClass::Value, false},
    {229, "SINH", 1, 1, "V", XlsTokenClass::Value, false},
    {230, "COSH", 1, 1, "V", XlsTokenClass::Value, false},
    {231, "TANH", 1, 1, "V", XlsTokenClass::Value, false},
    {232, "ASINH", 1, 1, "V", XlsTokenClass::Value, false},
    {233, "ACOSH", 1, 1, "V", XlsTokenClass::Value, false},
    {234, "ATANH", 1, 1, "V", XlsTokenClass::Value, false},
    {235, "DGET", 3, 3, "RRR", XlsTokenClass::Value, false},
    {244, "INFO", 1, 1, "V", XlsTokenClass::Value, false},
    {247, "DB", 4, 5, "VVVVV", XlsTokenClass::Value, false},
    {252, "FREQUENCY", 2, 2, "RR", XlsTokenClass::Array, false},
    {261, "ERROR.TYPE", 1, 1, "V", XlsTokenClass::Value, false},
    {269, "AVEDEV", 1, 30, "R", XlsTokenClass::Value, false},
    {270, "BETADIST", 3, 5, "VVVVV", XlsTokenClass::Value, false},
    {271, "GAMMALN", 1, 1, "V", XlsTokenClass::Value, false},
    {272, "BETAINV", 3, 5, "VVVVV", XlsTokenClass::Value, false},
    {273, "BINOMDIST", 4, 4, "VVVV", XlsTokenClass::Value, false},
    {274, "CHIDIST", 2, 2, "VV", XlsTokenClass::Value, false},
    {275, "CHIINV", 2, 2, "VV", XlsTokenClass::Value, false},
    {276, "COMBIN", 2, 2, "VV", XlsTokenClass::Value, false},
    {277, "CONFIDENCE", 3, 3, "VVV", XlsTokenClass::Value, false},
    {278, "CRITBINOM", 3, 3, "VVV", XlsTokenClass::Value, false},
    {279, "EVEN", 1, 1, "V", XlsTokenClass::Value, false},
    {280, "EXPONDIST", 3, 3, "VVV", XlsTokenClass::Value, false},
    {281, "FDIST", 3, 3, "VVV", XlsTokenClass::Value, false},
    {282, "FINV", 3, 3, "VVV", XlsTokenClass::Value, false},
    {283, "FISHER", 1, 1, "V", XlsTokenClass::Value, false},
    {284, "FISHERINV", 1, 1, "V", XlsTokenClass::Value, false},
    {285, "FLOOR", 2, 2, "VV", XlsTokenClass::Value, false},
    {286, "GAMMADIST", 4, 4, "VVVV", XlsTokenClass::Value, false},
    {287, "GAMMAINV", 3, 3, "VVV", XlsTokenClass::Value, false},
    {288, "CEILING", 2, 2, "VV", XlsTokenClass::Value, false},
    {289, "HYPGEOMDIST", 4, 4, "VVVV", XlsTokenClass::Value, false},
    {290, "LOGNORMDIST", 3, 3, "VVV", XlsTokenClass::Value, false},
    {291, "LOGINV", 3, 3, "VVV", XlsTokenClass::Value, false},
    {292, "NEGBINOMDIST", 3, 3, "VVV", XlsTokenClass::Value, false},
    {293, "NORMDIST", 4, 4, "VVVV", XlsTokenClass::Value, false},
    {294, "NORMSDIST", 1, 1, "V", XlsTokenClass::Value, false},
    {295, "NORMINV", 3, 3, "VVV", XlsTokenClass::Value, false},
    {296, "NORMSINV", 1, 1, "V", XlsTokenClass::Value, false},
    {297, "STANDARDIZE", 3, 3, "VVV", XlsTokenClass::Value, false},
    {298, "ODD", 1, 1, "V", XlsTokenClass::Value, false},
    {299, "PERMUT", 2, 2, "VV", XlsTokenClass::Value, false},
    {300, "POISSON", 3, 3, "VVV", XlsTokenClass::Value, false},
    {301, "TDIST", 3, 3, "VVV", XlsTokenClass::Value, false},
    {302, "WEIBULL", 4, 4, "VVVV", XlsTokenClass::Value, false},
    {303, "SUMXMY2", 2, 2, "AA", XlsTokenClass::Value, false},
    {304, "SUMX2MY2", 2, 2, "AA", XlsTokenClass::Value, false},
    {305, "SUMX2PY2", 2, 2, "AA", XlsTokenClass::Value, false},
    {306, "CHITEST", 2, 2, "AA", XlsTokenClass::Value, false},
    {307, "CORREL", 2, 2, "AA", XlsTokenClass::Value, false},
    {308, "COVAR", 2, 2, "AA", XlsTokenClass::Value, false},
    {309, "FORECAST", 3, 3, "VAA", XlsTokenClass::Value, false},
    {310, "FTEST", 2, 2, "AA", XlsTokenClass::Value, false},
    {311, "INTERCEPT", 2, 2, "AA", XlsTokenClass::Value, false},
    {312, "PEARSON", 2, 2, "AA", XlsTokenClass::Value, false},
    {313, "RSQ", 2, 2, "AA", XlsTokenClass::Value, false},
    {314, "STEYX", 2, 2, "AA", XlsTokenClass::Value, false},
    {315, "SLOPE", 2, 2, "AA", XlsTokenClass::Value, false},
    {316, "TTEST", 4, 4, "AAVV", XlsTokenClass::Value, false},
    {317, "PROB", 3, 4, "AAVV", XlsTokenClass::Value, false},
    {318, "DEVSQ", 1, 30, "R", XlsTokenClass::Value, false},
    {319, "GEOMEAN", 1, 30, "R", XlsTokenClass::Value, false},
    {320, "HARMEAN", 1, 30, "R", XlsTokenClass::Value, false},
    {321, "SUMSQ", 0, 30, "R", XlsTokenClass::Value, false},
    {322, "KURT", 1, 30, "R", XlsTokenClass::Value, false},
    {323, "SKEW", 1, 30, "R", XlsTokenClass::Value, false},
    {324, "ZTEST", 2, 3, "RVV", XlsTokenClass::Value, false},
    {325, "LARGE", 2, 2, "RV", XlsTokenClass::Value, false},
    {326, "SMALL", 2, 2, "RV", XlsTokenClass::Value, false},
    {327, "QUARTILE", 2, 2, "RV", XlsTokenClass::Value, false},
    {328, "PERCENTILE", 2, 2, "RV", XlsTokenClass::Value, false},
    {329, "PERCENTRANK", 2, 3, "RVV", XlsTokenClass::Value, false},
    {330, "MODE", 1, 30, "A", XlsTokenClass::Value, false},
    {331, "TRIMMEAN", 2, 2, "RV", XlsTokenClass::Value, false},
    {332, "TINV", 2, 2, "VV", XlsTokenClass::Value, false},
    {336, "CONCATENATE", 0, 30, "V", XlsTokenClass::Value, false},
    {337, "POWER", 2, 2, "VV", XlsTokenClass::Value, false},
    {342, "RADIANS", 1, 1, "V", XlsTokenClass::Value, false},
    {343, "DEGREES", 1, 1, "V", XlsTokenClass::Value, false},
    {344, "SUBTOTAL", 2, 30, "VR", XlsTokenClass::Value, false},
    {345, "SUMIF", 2, 3, "RVR", XlsTokenClass::Value, false},
    {346, "COUNTIF", 2, 2, "RV", XlsTokenClass::Value, false},
    {347, "COUNTBLANK", 1, 1, "R", XlsTokenClass::Value, false},
    {350, "ISPMT", 4, 4, "VVVV", XlsTokenClass::Value, false},
    {351, "DATEDIF", 3, 3, "VVV", XlsTokenClass::Value, false},
    {352, "DATESTRING", 1, 1, "V", XlsTokenClass::Value, false},
    {353, "NUMBERSTRING", 2, 2, "VV", XlsTokenClass::Value, false},
    {354, "ROMAN", 1, 2, "VV", XlsTokenClass::Value, false},
    {358, "GETPIVOTDATA", 2, 30, "V", XlsTokenClass::Value, false},
    {359, "HYPERLINK", 1, 2, "VV", XlsTokenClass::Value, false},
    {360, "PHONETIC", 1, 1, "R", XlsTokenClass::Value, false},
    {361, "AVERAGEA", 1, 30, "R", XlsTokenClass::Value, false},
    {362, "MAXA", 1, 30, "R", XlsTokenClass::Value, false},
    {363, "MINA", 1, 30, "R", XlsTokenClass::Value, false},
    {364, "STDEVPA", 1, 30, "R", XlsTokenClass::Value, false},
    {365, "VARPA", 1, 30, "R", XlsTokenClass::Value, false},
    {366, "STDEVA", 1, 30, "R", XlsTokenClass::Value, false},
    {367, "VARA", 1, 30, "R", XlsTokenClass::Value, false},
};

// Lookup tables indexed by function number (0..kXlsFunctionCount-1), plus a name-to-number hash;
// entries hold pointers into placeholderNames, so both must live together in this one object.
struct FunctionTable {
    // Every number has an entry, real or placeholder, so an in-range lookup never lands on an
    // empty slot.
    std::array<XlsFunction, kXlsFunctionCount> entries;
    // True only for numbers listed in kFunctions; value-initialised to false for the rest.
    std::array<bool, kXlsFunctionCount> known{};
    // Owns the bytes that placeholder entries' name pointers refer to; the static table is never
    // moved, so those pointers stay valid.
    std::array<QByteArray, kXlsFunctionCount> placeholderNames;
    // Holds real names in upper case and placeholder names in their mixed-case spelling, each
    // mapped to its number.
    QHash<QString, int> byName;

    FunctionTable() {
        for (int n = 0; n < kXlsFunctionCount; ++n) {
            // The number is appended, e.g. 53 gives "NotAFunction53", so each unused number has a
            // distinct name.
            placeholderNames[size_t(n)] = "NotAFunction" + QByteArray::number(n);
            // A placeholder accepts 0 to 30 arguments, all of value class, and returns a value.
            entries[size_t(n)] = {n, placeholderNames[size_t(n)].constData(), 0, 30, "V", XlsTokenClass::Value, false};
        }
        // Real functions overwrite their placeholders, which is why the placeholders are filled
        // first.
        for (const XlsFunction& f : kFunctions) {
            entries[size_t(f.number)] = f;
            known[size_t(f.number)] = true;
        }
        // First match wins, as the lookup walks the numbers upwards.
        for (int n = kXlsFunctionCount - 1; n >= 0; --n) byName.insert(QString::fromLatin1(entries[size_t(n)].name), n);
    }
};

// Built on the first call; a function-local static is initialised exactly once, even when calls
// come from several threads.
const FunctionTable& functionTable() {
    static const FunctionTable table;
    return table;
}

// One error literal: its code byte and its text.
struct ErrorLiteral {
    quint8 code;
    const char* text;
};
// Seven literals; the longest text is seven characters, the value kMaxErrorLength gives.
const ErrorLiteral kErrors[] = {{0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"}, {0x17, "#REF!"},
                                {0x1D, "#NAME?"}, {0x24, "#NUM!"},   {0x2A, "#N/A"}};

}  // namespace

// No range check here: number must lie in 0..kXlsFunctionCount-1, or the array is read out of
// bounds. xlsFunctionIsKnown does check.
const XlsFunction& xlsFunction(int number) { return functionTable().entries[size_t(number)]; }

bool xlsFunctionIsKnown(int number) {
    // False for negative numbers, numbers of 368 and above, and unused numbers in between, e.g.
    // 53.
    return number >= 0 && number < kXlsFunctionCount && functionTable().known[size_t(number)];
}

// The lookup is exact and case-sensitive, so the caller passes the name upper-cased; a name not in
// the table gives -1.
int xlsFunctionNumber(const QString& upperName) { return functionTable().byName.value(upperName, -1); }

// Positions past the end of argClasses take its last letter: for "VRR", index 0 gives 'V' and
// index 5 gives 'R'. Zero-argument functions use "-", so index 0 returns '-'.
char xlsArgumentClass(const XlsFunction& f, int index) {
    const int n = int(qstrlen(f.argClasses));
    // An empty class string is read as all value arguments.
    if (n == 0) return 'V';
    return f.argClasses[std::min(index, n - 1)];
}

// Bijective base 26, with no zero digit: n = 28 gives 27 % 26 = 1 → 'B', then n = 1 gives 0 → 'A',
// so "AB"; n = 256 gives "IV". n of 0 or less gives an empty string.
QString xlsColumnLetters(int n) {
    QString s;
    while (n > 0) {
        // Subtracting 1 before the modulus maps 1..26 onto 'A'..'Z', so 26 is 'Z' and not a carry
        // into "A@".
        s.prepend(QChar(u'A' + (n - 1) % 26));
        n = (n - 1) / 26;
    }
    return s;
}

// Only the low 8 bits of columnField are the column; the relative bits are read separately. E.g.
// row 4 with columnField 0x4002 (column relative, row absolute) gives "C$5".
QString xlsCellText(quint16 row, quint16 columnField) {
    QString s;
    if (!(columnField & kColumnRelative)) s += u'$';
    // The stored column is 0-based and the letters are 1-based, hence the + 1.
    s += xlsColumnLetters((columnField & 0xFF) + 1);
    if (!(columnField & kRowRelative)) s += u'$';
    s += QString::number(int(row) + 1);
    return s;
}

// Linear search through the seven literals; a code not among them gets a fixed marker text and not
// an exception.
QString xlsErrorText(quint8 code) {
    for (const ErrorLiteral& e : kErrors) {
        if (e.code == code) return QString::fromLatin1(e.text);
    }
    return QStringLiteral("#CELLARK_UNKNOWN");
}

// The comparison is case-sensitive, so the caller upper-cases the text; code is written only when
// a literal matches, and is left alone on false.
bool xlsErrorCode(const QString& upperText, quint8& code) {
    for (const ErrorLiteral& e : kErrors) {
        if (upperText == QLatin1String(e.text)) {
            code = e.code;
            return true;
        }
    }
    return false;
}

// Produces e.g. The index "9" of the property "Name Index" is not in the range 1-4.
QString indexOutOfRangeMessage(long long index, const char* property, long long low, long long high) {
    return QString::asprintf("The index \"%lld\" of the property \"%s\" is not in the range %lld-%lld", index, property,
                             low, high);
}

// The row and column are printed as the caller passes them; the token id is printed in
// hexadecimal.
QString unsupportedTokenMessage(int row, int column, int tokenId) {
    return QString::asprintf("Formula at Row %d, column %d is not supported. Token Id: 0x%2x", row, column, tokenId);
}

// The EXTERNSHEET index is checked first, then the SUPBOOK index it points to; both failures throw
// FormatError.
QString XlsFormulaWorkbook::sheetPrefix(int index) const {
    if (index < 0 || index >= externSheets.size()) {
        throw FormatError(indexOutOfRangeMessage(index, "Sheet Reference", 0, externSheets.size() - 1));
    }
    const XlsExternSheet& x = externSheets[index];
    if (x.supBook < 0 || x.supBook >= supBooks.size()) {
        throw FormatError(indexOutOfRangeMessage(index, "Sheet Reference", 0, externSheets.size() - 1));
    }
    const XlsSupBook& book = supBooks[x.supBook];
    // A SUPBOOK for this workbook uses the workbook's own sheet list; any other uses the names
    // stored with that SUPBOOK.
    const QStringList& sheets = book.isSelf ? sheetNames : book.sheetNames;
    // A sheet index outside the list gives an empty name rather than throwing, so a reference to a
    // missing sheet yields no prefix.
    auto sheetName = [&](int i) { return i >= 0 && i < sheets.size() ? sheets[i] : QString(); };
    QString part = sheetName(x.firstSheet);
    // A range of sheets becomes "First:Last", but only when the last sheet's name is found.
    if (x.lastSheet != x.firstSheet) {
        const QString last = sheetName(x.lastSheet);
        if (!last.isEmpty()) part += u':' + last;
    }
    QString text = part;
    // For another workbook, "[" goes after the last backslash or colon of the file name:
    // "x\book.xls" with sheet "Data" gives "x\[book.xls]Data". With neither separator, cut is -1
    // and "[" goes at the very start.
    if (!book.isSelf && !part.isEmpty()) {
        QString name = book.bookName;
        const qsizetype cut = std::max(name.lastIndexOf(u'\\'), name.lastIndexOf(u':'));
        name.insert(cut + 1, u'[');
        text = name + u']' + part;
    }
    // Nothing to name: the caller gets "" and writes a bare reference.
    if (text.isEmpty()) return QString();
    // A non-empty prefix is quoted whatever its characters, e.g. 'Data'! or 'First:Last'!.
    return u'\'' + text + QStringLiteral("'!");
}

// Modifies the tables: adds a self SUPBOOK and an EXTERNSHEET entry when needed, and returns the
// existing index for a repeated range so duplicates are not added.
int XlsFormulaWorkbook::localExternSheet(int firstSheet, int lastSheet) {
    int self = -1;
    // The first SUPBOOK marked isSelf is the one used; any later self entries are ignored.
    for (int i = 0; i < supBooks.size(); ++i) {
        if (supBooks[i].isSelf) {
            self = i;
            break;
        }
    }
    // A workbook read without a self SUPBOOK gets one appended at the end, so existing EXTERNSHEET
    // indexes into supBooks stay valid.
    if (self < 0) {
        XlsSupBook book;
        book.isSelf = true;
        supBooks.append(book);
        self = int(supBooks.size()) - 1;
    }
    // Matching needs the same book and the same first and last sheet; a sheet range that differs
    // only in order is a new entry.
    for (int i = 0; i < externSheets.size(); ++i) {
        const XlsExternSheet& x = externSheets[i];
        if (x.supBook == self && x.firstSheet == firstSheet && x.lastSheet == lastSheet) return i;
    }
    // Appended entries go last, so every index returned earlier keeps its meaning.
    externSheets.append({self, firstSheet, lastSheet});
    return int(externSheets.size()) - 1;
}

// ptgName indexes are 1-based: index 1 is names[0], and 0 throws.
QString XlsFormulaWorkbook::nameText(int index) const {
    if (index < 1 || index > names.size()) throw FormatError(indexOutOfRangeMessage(index, "Name Index", 1, names.size()));
    return names[index - 1];
}

// The EXTERNSHEET index picks the book; the name index then reads the workbook's defined names for
// a self book and that book's EXTERNNAME list otherwise.
QString XlsFormulaWorkbook::externNameText(int externSheetIndex, int index) const {
    sheetPrefix(externSheetIndex);  // checks the index
    // Safe to index here only because the sheetPrefix call above has already thrown on either
    // index out of range.
    const XlsSupBook& book = supBooks[externSheets[externSheetIndex].supBook];
    if (book.isSelf) return nameText(index);
    if (index < 1 || index > book.externNames.size()) {
        throw FormatError(indexOutOfRangeMessage(index, "Name Index", 1, book.externNames.size()));
    }
    // 1-based like nameText: index 1 is the first EXTERNNAME.
    return book.externNames[index - 1];
}

// Sizes count the id byte and any fixed data after it but not the extra data stored after all
// tokens. Any value returned is positive and fits in the bytes left from pos.
int xlsTokenSize(QByteArrayView t, qsizetype pos) {
    if (pos >= t.size()) return -1;
    const quint8 id = quint8(t[pos]);
    const qsizetype left = t.size() - pos;
    int size = -1;
    // Folding makes the value and array classes of an operand id share the case of its
    // reference-class id.
    switch (foldTokenClass(id)) {
    case ptg::Exp: case ptg::Tbl: size = 5; break;
    case ptg::Str:
        if (left < 3) return -1;
        // The byte after the id is the character count and bit 0 of the next byte marks 2-byte
        // characters: 5 characters with the bit set give 3 + 10 = 13.
        size = 3 + quint8(t[pos + 1]) * ((quint8(t[pos + 2]) & 1) ? 2 : 1);
        break;
    case ptg::Attr:
        if (left < 4) return -1;
        size = 4;
        // A choose attribute is followed by a jump table of count + 1 two-byte entries: a count of
        // 3 gives 4 + 8 = 12.
        if (quint8(t[pos + 1]) & ptg::AttrChoose) size += 2 * (le::u16(t.data() + pos + 2) + 1);
        break;
    case ptg::Err: case ptg::Bool: size = 2; break;
    case ptg::Int: size = 3; break;
    case ptg::Num: size = 9; break;
    case ptg::Array: size = 8; break;
    case ptg::Func: size = 3; break;
    case ptg::FuncVar: size = 4; break;
    case ptg::Name: case ptg::Ref: case ptg::RefErr: case ptg::RefN: size = 5; break;
    case ptg::Area: case ptg::AreaErr: case ptg::AreaN: size = 9; break;
    case ptg::MemArea: case ptg::MemErr: case ptg::MemNoMem: size = 7; break;
    case ptg::MemFunc: case ptg::MemAreaN: case ptg::MemNoMemN: size = 3; break;
    case ptg::NameX: case ptg::Ref3d: case ptg::RefErr3d: size = 7; break;
    case ptg::Area3d: case ptg::AreaErr3d: size = 11; break;
    default: {
        const quint8 folded = foldTokenClass(id);
        // The remaining one-byte ids are operators, parentheses and the missing-argument marker,
        // from Add through 0x1B without 0x18; any other id keeps size -1.
        if (folded >= ptg::Add && folded <= 0x1B && folded != 0x18) size = 1;
        }
        break;
    }
    // A token whose size is unknown or runs past the end of the data gives -1, so the caller can
    // stop instead of reading beyond the expression.
    return size > 0 && size <= left ? size : -1;
}

}  // namespace tabulon
