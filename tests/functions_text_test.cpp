/*
 * Checks the built-in text, date and time functions of the formula engine by writing formulas into
 * a fresh sheet and comparing each evaluated result with an expected number, text or error. Most
 * tests hand a list of cases made by num, txt and err to checkFunctionCases, which runs them
 * against one SheetFixture. The remaining tests write cells, recalculate and read results back, so
 * that references into ranges, recalculation order and locale settings are covered too. Error
 * cases give the error kind and a piece of the message to look for.
 */
#include <gtest/gtest.h>

#include "formula/function_hints.h"
#include "formula/functions/function_table.h"
#include "function_cases.h"

namespace tabulon {
namespace {

using test::checkFunctionCases;
using test::err;
using test::num;
using test::SheetFixture;
using test::txt;

// Every text, date and time function the formula bar offers is built in.
TEST(TextFunctions, EveryNameOfTheFamiliesIsBuiltInAndHinted) {
    const char* const names[] = {
        "CHAR", "CLEAN", "CONCAT", "CONCATENATE", "CURRENCYTEXT", "CURRTXTTONUM", "DATE", "DATEDIF", "DATETEXT",
        "DATETIMETEXT", "DATEVALUE", "DAY", "DAYS", "EDATE", "EOMONTH", "FIND", "FORMAT", "HOUR", "LEFT", "LEN", "LOWER",
        "MID", "MINUTE", "MONTH", "MONTHNAME", "NETWORKDAYS", "NETWORKDAYS.INTL", "NOW", "PLURAL", "PROPER", "REPLACE",
        "REPT", "RIGHT", "SEARCH", "SECOND", "SUBSTITUTE", "TAGTEXT", "TEXT", "TEXTAFTER", "TEXTFROM", "TEXTJOIN",
        "TIMETEXT", "TODAY", "TRIM", "UPPER", "VALUE", "WEEKDAY", "WEEKDAYNAME", "WORKDAY", "WORKDAY.INTL", "WORKDAYS",
        "YEAR", "YEARFRAC"};
    // Every name must be found by both lookups, so a family member added to the hint list without
    // an implementation, or the other way round, fails here.
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_NE(FindBuiltinFunction(QString::fromLatin1(name)), nullptr);
        EXPECT_TRUE(HasFunctionEditHint(QString::fromLatin1(name)));
    }
    // Names are case-insensitive in formulas.
    SheetFixture fx;
    // 45362 and 45375 are the Monday 11 and Sunday 24 March 2024, since DATEVALUE("15.03.2024") is
    // 45366 further down; two full weeks give 10 working days.
    checkFunctionCases(fx, {num("=networkdays.intl(45362, 45375)", 10), txt("=Upper(\"x\")", "X")});
}

// A leading comma in a TEXT format turns on grouping. PLURAL with one argument gives "s" for any
// count but 1. An omitted singular or plural argument gives an empty text. TEXTAFTER and TEXTFROM
// take the separator first and the text second.
TEST(TextFunctions, DocumentedEdgeCases) {
    SheetFixture fx;
    checkFunctionCases(fx, {
        txt("=TEXT(1234.89, \"#\")", "1235"), txt("=TEXT(1234.89, \",#.##\")", "1,234.89"),
        txt("=TEXT(1234.11, \"000000\")", "001234"), txt("=TEXT(DATE(2024,12,1), \"dddd\")", "Sunday"),
        txt("=SUBSTITUTE(\"aa bb aa\", \"aa\", \"cc\", 2)", "aa bb cc"), txt("=REPLACE(\"abc\", 2, 0, \"X\")", "aXbc"),
        txt("=PLURAL(1)", ""), txt("=PLURAL(3)", "s"), txt("=PLURAL(3, \"child\", \"children\")", "children"),
        txt("=PLURAL(1, \"child\", \"children\")", "child"), txt("=PLURAL(2, \"x\", )", ""), txt("=PLURAL(1, , \"y\")", ""),
        err("=PLURAL(\"one\")", kErrInvalidValue, "in PLURAL. Number required"),
        txt("=TEXTAFTER(\"-\", \"before-after\")", "after"), txt("=TEXTFROM(\"-\", \"before-after\")", "-after"),
    });
}

TEST(TextFunctions, PartsOfTexts) {
    SheetFixture fx;
    // Counts and positions that are not whole numbers are truncated: LEFT("abc", 2.9) takes 2, and
    // MID("abc", 1.9, 1.9) starts at 1 and takes 1. A start past the end gives an empty text,
    // while a start of 0 or a negative count is an error. A missing argument and an extra argument
    // are reported as different error kinds.
    checkFunctionCases(fx, {
        num("=LEN(\"abc\")", 3), num("=LEN(\"\")", 0), num("=LEN(12.5)", 4), num("=LEN(\"\xc3\xa9t\xc3\xa9\")", 3),
        // An astral character is two UTF-16 code units, as everywhere else in the text functions.
        num("=LEN(\"\xf0\x9f\x98\x80\")", 2), num("=LEN(LEFT(\"\xf0\x9f\x98\x80x\", 2))", 2),
        txt("=LEFT(\"Tabulon\", 3)", "Tab"), txt("=LEFT(\"Tabulon\")", "T"), txt("=LEFT(\"abc\", 2.9)", "ab"),
        txt("=LEFT(\"abc\", 10)", "abc"), txt("=LEFT(\"abc\", 0)", ""), num("=LEN(LEFT(\"abc\", 0))", 0),
        txt("=RIGHT(\"Tabulon\", 3)", "lon"), txt("=RIGHT(\"abc\", 10)", "abc"), txt("=RIGHT(\"abc\")", "c"),
        txt("=MID(\"Tabulon\", 2, 3)", "abu"), txt("=MID(\"abc\", 3, 5)", "c"), txt("=MID(\"abc\", 4, 1)", ""),
        txt("=MID(\"abc\", 1.9, 1.9)", "a"),
        err("=LEFT(\"abc\", -1)", kErrInvalidValue, "in LEFT, param 2"),
        err("=RIGHT(\"abc\", -1)", kErrInvalidValue, "in RIGHT, param 2"),
        err("=MID(\"abc\", 0, 1)", kErrInvalidValue, "in MID, param 2"),
        err("=MID(\"abc\", 1, -1)", kErrInvalidValue, "in MID, param 3"),
        err("=LEFT(\"abc\", \"x\")", kErrInvalidValue, "Second param must be a number"),
        err("=MID(\"abc\", 1)", kErrPrematureEnd, "in MID"), err("=LEFT(\"a\", 1, 2)", kErrInvalidParameterCount, "in LEFT"),
    });
}

// RIGHT gives at most 255 characters, counted from position length - n + 1.
TEST(TextFunctions, RightTakesAtMost255Characters) {
    SheetFixture fx;
    checkFunctionCases(fx, {
        num("=LEN(RIGHT(REPT(\"a\", 300), 255))", 255), num("=LEN(RIGHT(REPT(\"a\", 300), 300))", 255),
    });
    // The text is 300 long and n is 300, so the start is 300 - 300 + 1 = 1. The count is capped to
    // 255, which gives the leading "x" and then 254 "a".
    const test::Evaluation e = fx.eval(QStringLiteral("=RIGHT(CONCAT(\"x\", REPT(\"a\", 299)), 300)"));
    ASSERT_TRUE(e.value.isText());
    EXPECT_EQ(e.value.toText(), QStringLiteral("x") + QString(254, u'a'));
}

TEST(TextFunctions, CaseSpacesAndCharacters) {
    SheetFixture fx;
    // CHAR and REPT round halves to even: 65.5 and 66.5 both give 66 ("B"), and 2.5 and 1.5 both
    // repeat twice. CHAR gives an empty text for control codes other than 9, 10 and 13, and for
    // values out of range. PROPER capitalises a letter that follows a digit, as in "1St".
    checkFunctionCases(fx, {
        txt("=UPPER(\"abc D\xc3\xa9\")", "ABC D\xc3\xa9"), txt("=LOWER(\"ABC \xc3\x89t\xc3\xa9\")", "abc \xc3\x89t\xc3\xa9"),
        txt("=PROPER(\"hello WORLD\")", "Hello world"), txt("=PROPER(\"1st ABC\")", "1St abc"),
        txt("=TRIM(\"  a   b  \")", "a b"), txt("=TRIM(\"   \")", ""), num("=LEN(TRIM(\"   \"))", 0),
        txt("=CLEAN(CONCAT(CHAR(7), \"a\", CHAR(10), \"b\"))", "ab"),
        txt("=CHAR(65)", "A"), txt("=CHAR(65.4)", "A"), txt("=CHAR(65.5)", "B"), txt("=CHAR(66.5)", "B"), txt("=CHAR(9)", "\t"),
        txt("=CHAR(10)", "\n"), txt("=CHAR(13)", "\r"), txt("=CHAR(7)", ""), txt("=CHAR(0)", ""), txt("=CHAR(-5)", ""),
        txt("=CHAR(233)", "\xc3\xa9"), txt("=CHAR(1E20)", ""),
        txt("=REPT(\"ab\", 3)", "ababab"), txt("=REPT(\"ab\", 0)", ""), txt("=REPT(\"ab\", -2)", ""),
        txt("=REPT(\"ab\", 2.5)", "abab"), txt("=REPT(\"ab\", 1.5)", "abab"),
    });
}

// Texts are capped at 32,767 characters; a longer result is refused before it is built.
TEST(TextFunctions, ResultsLongerThanTheLimitAreErrors) {
    SheetFixture fx;
    // Builds the message expected for a function that goes over the limit; checkFunctionCases
    // looks for it inside the error text.
    auto extra = [](const char* name) {
        return "in " + std::string(name) + " - the text would be longer than 32767 characters";
    };
    const std::string rept = extra("REPT"), concat = extra("CONCAT"), concatenate = extra("CONCATENATE"),
                      textJoin = extra("TEXTJOIN"), substitute = extra("SUBSTITUTE"), replace = extra("REPLACE");
    // 32767 is the largest length allowed, so REPT of 32767 passes and 32768 fails. A count of
    // 1E300 must fail on the length check rather than overflow.
    checkFunctionCases(fx, {
        num("=LEN(REPT(\"a\", 32767))", 32767),
        err("=REPT(\"a\", 32768)", kErrInvalidValue, rept.c_str()),
        err("=REPT(\"ab\", 1E300)", kErrInvalidValue, rept.c_str()),
        num("=LEN(CONCAT(REPT(\"a\", 32766), \"b\"))", 32767),
    });
    // Each over-limit case runs on its own, so a failure names the function that let it through.
    // The lengths are 32768 for CONCAT, 40000 for CONCATENATE and SUBSTITUTE, and 33000 for
    // REPLACE.
    checkFunctionCases(fx, {err("=CONCAT(REPT(\"a\", 32767), \"b\")", kErrInvalidValue, concat.c_str())});
    checkFunctionCases(fx, {err("=CONCATENATE(REPT(\"a\", 20000), REPT(\"a\", 20000))", kErrInvalidValue, concatenate.c_str())});
    // 32767 characters, the delimiter and an empty text that is kept because param 2 is "FALSE"
    // add up to 32768.
    checkFunctionCases(fx, {err("=TEXTJOIN(\",\", \"FALSE\", REPT(\"a\", 32767), \"\")", kErrInvalidValue, textJoin.c_str())});
    checkFunctionCases(fx, {err("=SUBSTITUTE(REPT(\"a\", 20000), \"a\", \"bb\")", kErrInvalidValue, substitute.c_str())});
    checkFunctionCases(fx, {err("=REPLACE(REPT(\"a\", 30000), 1, 0, REPT(\"b\", 3000))", kErrInvalidValue, replace.c_str())});
    // Blank cells of a huge range joined with a delimiter would pass the limit too.
    fx.sheet().SetRowCount(100000);
    // 99999 cells joined with "," give 99998 delimiters even when every cell is empty, which is
    // past the limit.
    checkFunctionCases(fx, {err("=TEXTJOIN(\",\", \"FALSE\", A1:A99999)", kErrInvalidValue, textJoin.c_str())});
    // With "TRUE" the blank cells are skipped, so nothing is joined and the result is empty.
    checkFunctionCases(fx, {txt("=TEXTJOIN(\",\", \"TRUE\", A1:A99999)", "")});
}

TEST(TextFunctions, JoiningTextsAndRanges) {
    SheetFixture fx;
    TAdvSpreadGrid& s = fx.sheet();
    // SetCells takes the column first: A1 "a", A3 "0", B1 "007", B2 =1+1.5 and B3 a CONCAT
    // formula. A2 stays empty.
    s.SetCells(1, 1, QStringLiteral("a"));
    s.SetCells(1, 3, QStringLiteral("0"));
    s.SetCells(2, 1, QStringLiteral("007"));
    s.SetCells(2, 2, QStringLiteral("=1+1.5"));
    s.SetCells(2, 3, QStringLiteral("=CONCAT(\"x\", \"y\")"));
    // The blank A2 adds nothing inside CONCAT(A1:B3) and an empty item inside TEXTJOIN(A1:A3), but
    // read alone by CONCATENATE it gives "0". B1 keeps its leading zeros because it is read as
    // written. Param 2 of TEXTJOIN must be the text "True" or "False" in any case, so the number 1
    // is refused.
    checkFunctionCases(fx, {
        txt("=CONCATENATE(\"a\", \"b\", 1.5)", "ab1.5"), txt("=CONCAT(\"n\", 0)", "n0"), txt("=CONCAT(\"a\", , \"b\")", "ab"),
        txt("=TEXTJOIN(\"-\", \"FALSE\", \"a\", , \"b\")", "a--b"), txt("=TEXTJOIN(\"-\", \"TRUE\", \"a\", , \"b\")", "a-b"),
        txt("=TEXTJOIN(\"-\", \"FALSE\", 1, 0, 2)", "1--2"),
        // Column by column; the text of a cell as written, a formula cell's value.
        txt("=CONCAT(A1:B3)", "a0007" "2.5xy"), txt("=CONCATENATE(\"<\", A2, \">\")", "<0>"),
        txt("=TEXTJOIN(\"-\", \"FALSE\", A1:A3)", "a--0"), txt("=TEXTJOIN(\"-\", \"true\", A1:A3)", "a-0"),
        txt("=TEXTJOIN(\", \", \"TRUE\", \"x\", \"\", \"y\")", "x, y"), txt("=TEXTJOIN(\"\", \"FALSE\", \"x\", \"y\")", "xy"),
        err("=TEXTJOIN(\"-\", 1, \"a\")", kErrInvalidValue, "param 2 must be \"True\" or \"False\""),
        err("=TEXTJOIN(\"-\", \"yes\", \"a\")", kErrInvalidValue, "param 2 must be \"True\" or \"False\""),
        err("=CONCAT(A1:ZZ9)", kErrInvalidRangeReference, "in CONCAT: \"A1:ZZ9\""),
        err("=CONCAT()", kErrInvalidParameterCount),
    });
}

// Ranges read cell by cell wait for their formula cells, and the result follows an edit of them.
TEST(TextFunctions, JoinedRangesAreRecalculatedInOrder) {
    SheetFixture fx;
    TAdvSpreadGrid& s = fx.sheet();
    // A1 joins B1:B3, and B1 = B2*2 and B2 = B3+1 in turn depend on the plain number in B3. A2
    // takes the days 11 to 24 March 2024 and uses C1 (C2 minus one day) and C2 as holidays.
    s.SetCells(1, 1, QStringLiteral("=CONCAT(B1:B3)"));
    s.SetCells(1, 2, QStringLiteral("=NETWORKDAYS(DATE(2024,3,11), DATE(2024,3,24), C1:C2)"));
    s.SetCells(2, 1, QStringLiteral("=B2*2"));
    s.SetCells(2, 2, QStringLiteral("=B3+1"));
    s.SetCells(2, 3, QStringLiteral("5"));
    s.SetCells(3, 1, QStringLiteral("=C2-1"));
    s.SetCells(3, 2, QStringLiteral("=DATE(2024,3,13)"));
    // B3 = 5 gives B2 = 6 and B1 = 12, so A1 is "12" "6" "5". The holidays are 12 and 13 March,
    // both weekdays, which leaves 10 - 2 = 8 working days.
    s.Recalc();
    EXPECT_EQ(s.GetCalculatedValue(1, 1), CellValue::text(QStringLiteral("1265")));
    EXPECT_EQ(s.GetCalculatedValue(1, 2), CellValue::number(8));
    s.SetCells(2, 3, QStringLiteral("1"));
    s.SetCells(3, 2, QStringLiteral("=DATE(2024,3,17)"));  // a Sunday, and the Saturday before it
    s.Recalc();
    // B3 = 1 gives B2 = 2 and B1 = 4, so A1 is "421". Both holidays now fall on a weekend, so all
    // 10 working days count.
    EXPECT_EQ(s.GetCalculatedValue(1, 1), CellValue::text(QStringLiteral("421")));
    EXPECT_EQ(s.GetCalculatedValue(1, 2), CellValue::number(10));
}

TEST(TextFunctions, FindAndSearch) {
    SheetFixture fx;
    // FIND is case-sensitive, and not found or a start past the end gives 0. An empty needle
    // matches at the start given. SEARCH ignores case and takes ? for one character and * for any
    // run, so "a?a" in "aXbaYa" first matches "aYa" at 4, and "*c" matches from position 1.
    checkFunctionCases(fx, {
        num("=FIND(\"b\", \"abcb\")", 2), num("=FIND(\"b\", \"abcb\", 3)", 4), num("=FIND(\"B\", \"abc\")", 0),
        num("=FIND(\"x\", \"abc\")", 0), num("=FIND(\"\", \"abc\", 2)", 2), num("=FIND(\"c\", \"abc\", 9)", 0),
        err("=FIND(\"a\", \"abc\", 0)", kErrInvalidValue, "In FIND"), err("=FIND(\"a\", \"abc\", \"x\")", kErrInvalidValue, "In FIND"),
        num("=SEARCH(\"B\", \"abc\")", 2), num("=SEARCH(\"b?\", \"ABC\")", 2), num("=SEARCH(\"a*c\", \"xxabbbc\")", 3),
        num("=SEARCH(\"*c\", \"xxabc\")", 1), num("=SEARCH(\"b\", \"abcb\", 3)", 4), num("=SEARCH(\"z*\", \"abc\")", 0),
        num("=SEARCH(\"?\", \"\")", 0), num("=SEARCH(\"a?a\", \"aXbaYa\")", 4), num("=SEARCH(\"c*d\", \"abcxd\")", 3),
        err("=SEARCH(\"a\", \"abc\", 0)", kErrInvalidValue, "in SEARCH, param 3"),
    });
    // A pattern of many stars over a long text ends at once (no backtracking).
    checkFunctionCases(fx, {num("=SEARCH(CONCAT(REPT(\"a*\", 200), \"b\"), REPT(\"a\", 30000))", 0)});
}

TEST(TextFunctions, SubstituteAndReplace) {
    SheetFixture fx;
    // SUBSTITUTE replaces matches from left to right without overlap, so "aaa" becomes "ba". It is
    // case-sensitive, treats "*" as a plain character, and leaves the text unchanged for an empty
    // old text or an instance that is not there. REPLACE with a start past the end appends the new
    // text.
    checkFunctionCases(fx, {
        txt("=SUBSTITUTE(\"aa bb aa\", \"aa\", \"cc\")", "cc bb cc"), txt("=SUBSTITUTE(\"aaa\", \"aa\", \"b\")", "ba"),
        txt("=SUBSTITUTE(\"Aa\", \"a\", \"x\")", "Ax"), txt("=SUBSTITUTE(\"a*c\", \"*\", \"-\")", "a-c"),
        txt("=SUBSTITUTE(\"abc\", \"\", \"x\")", "abc"), txt("=SUBSTITUTE(\"abc\", \"b\", \"x\", 2)", "abc"),
        err("=SUBSTITUTE(\"abc\", \"b\", \"x\", 0)", kErrInvalidValue, ", in SUBSTITUTE, param 4 (\"0\") Invalid instance nr."),
        err("=SUBSTITUTE(\"abc\", \"b\", \"x\", 1.5)", kErrInvalidValue, ", in SUBSTITUTE, param 4 (\"1.5\") Invalid instance nr."),
        err("=SUBSTITUTE(\"abc\", \"b\")", kErrInvalidParameterCount, " in SUBSTITUTE"),
        err("=SUBSTITUTE(\"abc\", \"b\", \"x\", 1, 2)", kErrInvalidParameterCount, " in SUBSTITUTE"),
        txt("=REPLACE(\"abcdef\", 2, 3, \"X\")", "aXef"), txt("=REPLACE(\"abc\", 9, 1, \"X\")", "abcX"),
        txt("=REPLACE(\"abc\", 2, 99, \"\")", "a"),
        err("=REPLACE(\"abc\", 0, 1, \"X\")", kErrInvalidValue, "param 2, Invalid start num."),
        err("=REPLACE(\"abc\", 1, -1, \"X\")", kErrInvalidValue, "param 3, Invalid num chars."),
    });
}

TEST(TextFunctions, TagsAndOccurrences) {
    SheetFixture fx;
    // TAGTEXT matches the tag name in any case, with attributes and with spaces inside the
    // brackets, but "<bold>" is no match for "b". An occurrence of 0 acts as 1, and an occurrence
    // past the last one or a tag left open gives an empty text. TEXTAFTER matches the separator in
    // any case, as "X" in "axb" shows.
    checkFunctionCases(fx, {
        txt("=TAGTEXT(\"b\", \"x <b>bold</b> y\")", "bold"), txt("=TAGTEXT(\"B\", \"<b class='k'>one</B>\")", "one"),
        txt("=TAGTEXT(\"b\", \"< b >sp</b >\")", "sp"), txt("=TAGTEXT(\"b\", \"<b>1</b><b>2</b>\", 2)", "2"),
        txt("=TAGTEXT(\"b\", \"<b>1</b><b>2</b>\", 0)", "1"), txt("=TAGTEXT(\"b\", \"<b>1</b><b>2</b>\", 3)", ""),
        txt("=TAGTEXT(\"b\", \"<bold>x</bold>\")", ""), txt("=TAGTEXT(\"b\", \"<b>open\")", ""),
        err("=TAGTEXT(\"b\")", kErrInvalidValue, "in TAGTEXT. Two text values required"),
        err("=TAGTEXT(\"b\", \"<b>x</b>\", \"one\")", kErrInvalidValue, "in TAGTEXT, Param 3 must be a number"),
        txt("=TEXTAFTER(\"-\", \"a-b-c\", 2)", "c"), txt("=TEXTAFTER(\"X\", \"axb\")", "b"), txt("=TEXTAFTER(\"-\", \"abc\")", ""),
        txt("=TEXTFROM(\"-\", \"a-b-c\", 2)", "-c"), txt("=TEXTFROM(\"-\", \"a-b\", 9)", ""),
        err("=TEXTAFTER(\"-\")", kErrInvalidValue, "in TEXTAFTER. Two text values required"),
        err("=TEXTFROM(\"-\")", kErrInvalidValue, "in TEXTFROM. Two text values required"),
        err("=TEXTFROM(\"-\", \"a-b\", \"x\")", kErrInvalidValue, "in TEXTFROM, Param 3 must be a number"),
    });
}

TEST(TextFunctions, TextWithNumberFormats) {
    SheetFixture fx;
    // The format "0;(0);"zero"" has positive, negative and zero sections, and four sections are
    // refused. 2.675 gives 2.68 even though the double is stored just below 2.675. A value that
    // rounds to zero loses its minus sign. With an unbalanced quote, TEXT reports an error while
    // FORMAT gives an empty text.
    checkFunctionCases(fx, {
        txt("=TEXT(0, \"#\")", "0"), txt("=TEXT(1234.5, \"#,##0.00\")", "1,234.50"), txt("=TEXT(-1234.5, \"#,##0.00\")", "-1,234.50"),
        txt("=TEXT(1234567.891, \"#,##0\")", "1,234,568"), txt("=TEXT(0.5, \"0.0#\")", "0.5"), txt("=TEXT(0.456, \"0.0#\")", "0.46"),
        txt("=TEXT(2.675, \"0.00\")", "2.68"), txt("=TEXT(5, \"$0.00\")", "$5.00"), txt("=TEXT(-5, \"0;(0)\")", "(5)"),
        txt("=TEXT(0, \"0;(0);\"\"zero\"\"\")", "zero"), txt("=TEXT(7, \"0\"\" kg\"\"\")", "7 kg"),
        txt("=TEXT(12345.678, \"0.00E+00\")", "1.23E+04"), txt("=TEXT(0.00012, \"0.0E-0\")", "1.2E-4"),
        txt("=TEXT(123, \"0.0e+000\")", "1.2e+002"), txt("=TEXT(123456789, \"000-00-0000\")", "123-45-6789"),
        txt("=TEXT(5.36, \"# ?/?\")", "5 2/5"), txt("=TEXT(5.04, \"# ?/?\")", "5"), txt("=TEXT(0.25, \"# ?/?\")", "0 3/10"), txt("=TEXT(-2.5, \"# ?/?\")", "-2 1/2"),
        txt("=TEXT(-0.001, \"0.00\")", "0.00"), txt("=TEXT(5, \"abc\")", "abc"),
        err("=TEXT(5)", kErrInvalidValue, "Format string is required"), err("=TEXT(5, \"\")", kErrInvalidValue, "Format string is required"),
        err("=TEXT(5, \"0\"\"x\")", kErrInvalidValue, "The format string is invalid"),
        err("=TEXT(5, \"0;0;0;0\")", kErrInvalidValue, "The format string is invalid"),
        txt("=FORMAT(1234.5, \"#,##0.00\")", "1,234.50"), txt("=FORMAT(0, \"#\")", "0"), txt("=FORMAT(1234.5)", "1234.5"),
        txt("=FORMAT(100)", "100"), txt("=FORMAT(5, \"0\"\"x\")", ""),
        // Extreme values and codes give their texts, never a read past the digits.
        num("=LEN(TEXT(1E308, \"0\"))", 309), num("=LEN(TEXT(1.5, CONCAT(\"0.\", REPT(\"0\", 2000))))", 2002),
        num("=LEN(TEXT(1.5, CONCAT(\"0.\", REPT(\"0\", 2000), \"E+0\")))", 2005),
        err("=TEXT(DATE(2024,1,1), REPT(\"dddd \", 6000))", kErrInvalidValue, "in TEXT - the text would be longer than 32767 characters"),
    });
}

TEST(TextFunctions, TextWithDateTimeFormats) {
    SheetFixture fx;
    // 0.5 plus 7/1440 is 12:07. 0.75 is 18:00, shown as 6 PM. Both "mm" after an hour and "nn"
    // give minutes, and upper-case codes work as well. A serial of -1E9 cannot be shown as a date,
    // so TEXT fails.
    checkFunctionCases(fx, {
        txt("=TEXT(DATE(2024,3,5), \"d/m/yy\")", "5/3/24"), txt("=TEXT(DATE(2024,3,5), \"dd/mm/yyyy\")", "05/03/2024"),
        txt("=TEXT(DATE(2024,3,5), \"ddd mmm\")", "Tue Mar"), txt("=TEXT(DATE(2024,3,5), \"dddd mmmm\")", "Tuesday March"),
        txt("=TEXT(DATE(2024,3,5)+0.5+1/1440*7, \"hh:mm\")", "12:07"),
        txt("=TEXT(DATE(2024,3,5)+0.75, \"h:nn AM/PM\")", "6:00 PM"), txt("=TEXT(0.25, \"hh:nn:ss am/pm\")", "06:00:00 AM"),
        txt("=TEXT(0.5+1/86400*5, \"h:n:s\")", "12:0:5"), txt("=TEXT(DATE(2024,3,5), \"\"\"day\"\" d\")", "day 5"),
        txt("=TEXT(DATE(2024,3,5), \"YYYY-MM-DD\")", "2024-03-05"),
        err("=TEXT(-1E9, \"dd/mm/yyyy\")", kErrInvalidValue, "The format string is invalid"),
    });
}

// The locale gives separators and names; the English name tables of WEEKDAYNAME and MONTHNAME do not change.
TEST(TextFunctions, FormatsFollowTheLocale) {
    SheetFixture fx(LocaleSettings::german());
    // Under this locale, formulas use ";" between arguments and "," as the decimal mark. TEXT,
    // VALUE and DATEVALUE follow the locale, while MONTHNAME and WEEKDAYNAME stay in English.
    checkFunctionCases(fx, {
        txt("=TEXT(1234,5; \"#,##0.00\")", "1.234,50"), txt("=TEXT(DATE(2024;12;1); \"dddd\")", "Sonntag"),
        txt("=TEXT(DATE(2024;3;5); \"dd/mm/yyyy\")", "05.03.2024"), txt("=MONTHNAME(DATE(2024;3;1))", "March"),
        txt("=WEEKDAYNAME(DATE(2024;12;1))", "Sunday"), txt("=FORMAT(1234,5)", "1234,5"),
        num("=VALUE(\"1.234,5\")", 1234.5), num("=DATEVALUE(\"15.03.2024\")", 45366),
    });
}

TEST(TextFunctions, CurrencyAndValue) {
    SheetFixture fx;
    // CURRENCYTEXT rounds to cents and puts the minus sign before the symbol. CURRTXTTONUM and
    // VALUE remove the symbol, group separators, quotes and apostrophes. "3/15/2024" gives the
    // same serial, 45366, that the German DATEVALUE test gets.
    checkFunctionCases(fx, {
        txt("=CURRENCYTEXT(2411)", "$2,411.00"), txt("=CURRENCYTEXT(-2.5)", "-$2.50"), txt("=CURRENCYTEXT(0.004)", "$0.00"),
        num("=CURRTXTTONUM(\"$2,411.00\")", 2411), num("=CURRTXTTONUM(\"'$5'\")", 5), num("=VALUE(\"1,234.5\")", 1234.5),
        num("=VALUE(\"\"\"12\"\"\")", 12), num("=VALUE(12)", 12), num("=VALUE(\"3/15/2024\")", 45366),
        err("=CURRTXTTONUM(\"abc\")", kErrInvalidValue, "Cannot convert to a number"),
        err("=VALUE(\"abc\")", kErrInvalidValue, "In VALUE: Cannot convert to a number"),
        err("=VALUE(\"\")", kErrInvalidValue, "In VALUE: Cannot convert to a number"),
    });
}

}  // namespace
}  // namespace tabulon
