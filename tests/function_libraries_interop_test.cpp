// The library functions against LibreOffice's functions of the same meaning, converted by
// LibreOffice headless in one run. Where the meanings differ the LibreOffice side is written to
// match: PMT takes the principal first here and is positive, DB is sum-of-years' digits (SYD),
// INCOMPBETA is BETADIST. LibreOffice's pound ("lbm") is an older value than the 0.45359237 kg
// used here, so the weights are not compared. Skipped without soffice.
#include <cmath>

#include <gtest/gtest.h>

#include "formula/functions/libraries/math_libraries.h"
#include "platform/number_text.h"
#include "test_support.h"

namespace tabulon {
namespace {

// One row of the comparison. Entries are written into the sheet in kCases order, so the k-th line
// of LibreOffice's CSV answers kCases[k].
struct InteropCase {
    const char* ours;
    const char* theirs;  // OpenFormula, arguments separated by ";"
};

// Each entry is both a table row for LibreOffice and a formula evaluated here. Adding or removing
// an entry keeps the two sides in step; it never needs a separate count.
const InteropCase kCases[] = {
    {"=PV(0.1, 12, -100)", "PV(0.1;12;-100)"},
    {"=PV(0, 12, -100)", "PV(0;12;-100)"},
    {"=PMT(1000, 0.1, 2)", "-PMT(0.1;2;1000)"},
    {"=PMT(25000, 0.004, 60.5)", "-PMT(0.004;60.5;25000)"},
    {"=FV(0.1, 2, -100, 50, 1)", "FV(0.1;2;-100;50;1)"},
    {"=FV(0, 7, -100, 50)", "FV(0;7;-100;50)"},
    {"=NPER(0.01, 100, 1000, 0.5, 1)", "NPER(0.01;100;1000;0.5;1)"},
    {"=RATE(12, -100, 1000)", "RATE(12;-100;1000)"},
    {"=RATE(12, -100, 1000, 0, 1)", "RATE(12;-100;1000;0;1)"},
    {"=RATE(24, -50, 1000, -200)", "RATE(24;-50;1000;-200)"},
    {"=RATE(360, -700, 100000)", "RATE(360;-700;100000)"},
    {"=CUMIPMT(0.0075, 360, 125000, 13, 24, 0)", "CUMIPMT(0.0075;360;125000;13;24;0)"},
    {"=CUMIPMT(0.0075, 360, 125000, 1, 12, 1)", "CUMIPMT(0.0075;360;125000;1;12;1)"},
    {"=CUMPRINC(0.0075, 360, 125000, 13, 24, 0)", "CUMPRINC(0.0075;360;125000;13;24;0)"},
    {"=CUMPRINC(0.0075, 360, 125000, 1, 12, 1)", "CUMPRINC(0.0075;360;125000;1;12;1)"},
    {"=CUMPRINC(0.0075, 360, 125000, 1, 360, 1)", "CUMPRINC(0.0075;360;125000;1;360;1)"},
    {"=PDURATION(0.025, 2000, 2200)", "PDURATION(0.025;2000;2200)"},
    {"=SLN(10000, 1000, 5)", "SLN(10000;1000;5)"},
    {"=DB(10000, 1000, 5, 3)", "SYD(10000;1000;5;3)"},
    {"=DB(7000, 500, 9, 9)", "SYD(7000;500;9;9)"},
    {"=HARMEAN(1, 2, 4, 7.5)", "HARMEAN(1;2;4;7.5)"},
    {"=GEOMEAN(2, 8, 3.5)", "GEOMEAN(2;8;3.5)"},
    {"=GCD(1071, 462)", "GCD(1071;462)"},
    {"=LCM(21, 6)", "LCM(21;6)"},
    {"=ESBFACT(20)", "FACT(20)"},
    {"=ESBFACT(170)", "FACT(170)"},
    {"=ESBPERM(10, 3)", "PERMUT(10;3)"},
    {"=ESBCOMB(30, 7)", "COMBIN(30;7)"},
    {"=GAMMA(4.5)", "GAMMA(4.5)"},
    {"=GAMMA(-1.5)", "GAMMA(-1.5)"},
    {"=LNGAMMA(7.3)", "GAMMALN(7.3)"},
    {"=INCOMPBETA(0.3, 2, 5)", "BETADIST(0.3;2;5)"},
    {"=INCOMPBETA(0.75, 2.5, 0.7)", "BETADIST(0.75;2.5;0.7)"},
    {"=CELSTOFAHR(-40.5)", "CONVERT(-40.5;\"C\";\"F\")"},
    {"=FAHRTOCELS(100)", "CONVERT(100;\"F\";\"C\")"},
    {"=GALTOL(2)", "CONVERT(2;\"gal\";\"l\")"},
    {"=INCHTOCM(3)", "CONVERT(3;\"in\";\"cm\")"},
};

// Builds a flat OpenDocument spreadsheet, a single XML document, with one table holding one cell
// per case. Each cell carries the LibreOffice formula under the "of:" prefix.
QByteArray flatSpreadsheet() {
    QString rows;
    for (const InteropCase& c : kCases) {
        // toHtmlEscaped turns the quotes in CONVERT's unit names into entities, so a formula such
        // as CONVERT(2;"gal";"l") does not end the table:formula attribute early.
        rows += QStringLiteral("<table:table-row><table:table-cell table:formula=\"of:=%1\"/></table:table-row>\n")
                    .arg(QString::fromUtf8(c.theirs).toHtmlEscaped());
    }
    // The namespaces declared here back the office, table and of prefixes used by every row; the
    // placeholder %1 takes all the rows at once.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
               "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
               "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" office:version=\"1.2\" "
               "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">\n"
               "<office:body><office:spreadsheet><table:table table:name=\"Cases\">\n%1"
               "</table:table></office:spreadsheet></office:body></office:document>\n")
        .arg(rows)
        .toUtf8();
}

TEST(FunctionLibrariesInterop, LibreOfficeAgreesOnTheFunctionsOfTheSameMeaning) {
    // One conversion runs for all cases. Here missing means soffice could not be started, and ok
    // being false with error set covers any other failure.
    const test::LibreOfficeCsv libreOffice =
        test::ConvertWithLibreOffice(flatSpreadsheet(), QStringLiteral("tabulon-libraries-interop-libreoffice-profile"));
    if (libreOffice.missing) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    ASSERT_TRUE(libreOffice.ok) << libreOffice.error.toStdString();
    // trimmed drops the final newline, so the split gives no empty last line. The size check then
    // catches rows the conversion lost or added.
    const QStringList theirs = libreOffice.csv.trimmed().split(u'\n');
    ASSERT_EQ(theirs.size(), qsizetype(std::size(kCases)));

    StandardLibraries libraries;
    test::SheetFixture fx;
    // The same libraries the library tests bind, so the finance, ESB and conversion functions
    // resolve here.
    fx.workbook().SetLibraries(&libraries.LibBinder1, &libraries.GridBinder1);
    for (std::size_t k = 0; k < std::size(kCases); ++k) {
        SCOPED_TRACE(kCases[k].ours);
        QString expected = theirs[qsizetype(k)].trimmed();
        // A rate comes formatted as a percentage even when values are written as computed.
        const bool percent = expected.endsWith(u'%');
        // For example "2.92285407691583%" becomes 2.92285407691583 here, then 0.0292285407691583
        // after the division below, which is RATE(12, -100, 1000).
        if (percent) expected.chop(1);
        double number = 0;
        ASSERT_TRUE(parseDecimal(expected, number)) << "LibreOffice gave " << expected.toStdString();
        if (percent) number /= 100;
        const test::Evaluation e = fx.eval(QString::fromUtf8(kCases[k].ours));
        // Every case uses inputs valid on both sides, so any error here is a mismatch.
        EXPECT_EQ(e.errorType, 0) << e.extra.toStdString();
        // The tolerance is 1e-9 relative, with a floor of 1e-9 absolute. For FACT(170), about
        // 7.26e306, the allowed gap is about 7.26e297. This is looser than the 1e-12 that
        // checkFunctionCases uses, leaving room for LibreOffice's own rounding.
        EXPECT_NEAR(e.value.toDouble(), number, 1e-9 * std::max(1.0, std::fabs(number)));
    }
}

}  // namespace
}  // namespace tabulon
