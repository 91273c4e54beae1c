// Formulas keep their meaning across an .xls file: ours are written in the file's terms, the file's
// are read into ours, and both sides compute the same value.
#include <gtest/gtest.h>

#include <cmath>

#include "fileformats/format_error.h"
#include "fileformats/xls_formula_meaning.h"
#include "fileformats/xls_formula_reader.h"
#include "fileformats/xls_formula_writer.h"
#include "formula/advspreadgrid.h"
#include "formula/workbook.h"

namespace tabulon {
namespace {

XlsFormulaWorkbook fileBook() {
    XlsFormulaWorkbook wb;
    wb.sheetNames = {QStringLiteral("Sheet1"), QStringLiteral("My sheet")};
    return wb;
}

// The file's formula text read as the import reads it: encoded into tokens, decoded into ours.
XlsDecodedFormula readIntoOurs(const QString& fileText) {
    XlsFormulaWorkbook wb = fileBook();
    TParseString parser(fileText, XlsRefMode::Value, wb);
    parser.Parse();
    return XlsFormulaReader(wb).ourMeaning().decode(parser.expression());
}

TEST(XlsFormulaMeaning, OurFormulasAreWrittenInTheFilesTerms) {
    struct Case {
        const char* ours;
        const char* file;
    };
    const Case cases[] = {
        // Our "^" is right-associative and binds tighter than the sign; the file's neither.
        {"=2^3^2", "=2^(3^2)"},
        {"=-2^2", "=-(2^2)"},
        {"=(-2)^2", "=(-2)^2"},
        {"=(2^3)^2", "=(2^3)^2"},
        {"=2^-1*-A1", "=2^-1*-A1"},
        {"=1-(2-3)+(4+5)*6/(7*8)", "=1-(2-3)+(4+5)*6/(7*8)"},
        // Our "%" and MOD: the remainder of the truncated operands, with the dividend's sign.
        {"=7.9%2.5", "=MOD(ABS(TRUNC(7.9)),ABS(TRUNC(2.5)))*SIGN(7.9)"},
        {"=MOD(-7,3)+1", "=MOD(ABS(TRUNC(-7)),ABS(TRUNC(3)))*SIGN(-7)+1"},
        {"=MOD.FLOOR(-7,3)", "=MOD(-7,3)"},
        // Our ROUND takes ties to even.
        {"=ROUND(-2.5)", "=IF(MOD(ROUND(ABS(-2.5)*10^(0),9),2)=0.5,ROUNDDOWN(-2.5,0),ROUND(-2.5,0))"},
        {"=ROUND.AWAY(A1,1)", "=ROUND(A1,1)"},
        {"=PMT(1000,0.1,2)", "=PMT(0.1,2,-1000)"},
        {"=PMT(A1+1,B1,2)", "=PMT(B1,2,-(A1+1))"},
        {"=PV(0.1,12,-100)+FV(0.1,2,-100,0,1)", "=PV(0.1,12,-100)+FV(0.1,2,-100,0,1)"},
        {"=NPER(0.01,100,1000)+RATE(10,-100,800)+SLN(100,10,5)", "=NPER(0.01,100,1000)+RATE(10,-100,800)+SLN(100,10,5)"},
        {"=DB(10000,1000,5,3)", "=SYD(10000,1000,5,3)"},
        {"=DB.DECLINING(10000,1000,5,3)", "=DB(10000,1000,5,3)"},
        {"=RAND(6)", "=INT(RAND()*6)"},
        {"=SUM(A1:B2;3)*PI+E", "=SUM(A1:B2,3)*PI()+EXP(1)"},
        {"=COUNTIF(A1:A5,>2)+LEN(\"a\"\"b\")", "=COUNTIF(A1:A5,\">2\")+LEN(\"a\"\"b\")"},
        {"='My sheet'!A1+Sheet1!$B$2+1.5E-7", "='My sheet'!A1+Sheet1!$B$2+1.5e-07"},
        {"=SUM(#REF!)", "=SUM(#REF!)"},
    };
    const LocaleSettings us = LocaleSettings::englishUS();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ours);
        const QString file = FormulaToFileMeaning(QString::fromUtf8(c.ours), us);
        EXPECT_EQ(file.toStdString(), c.file);
        // The file takes it as a formula.
        XlsFormulaWorkbook wb = fileBook();
        TParseString parser(file, XlsRefMode::Value, wb);
        EXPECT_NO_THROW(parser.Parse());
    }
    EXPECT_EQ(FormulaToFileMeaning(QStringLiteral("=SUM(A1;2,5)^2"), LocaleSettings::german()),
              QStringLiteral("=SUM(A1,2.5)^2"));
    // A formula our parser does not read to its end keeps its text.
    EXPECT_EQ(FormulaToFileMeaning(QStringLiteral("=2^3^2)+1"), us), QStringLiteral("=2^3^2)+1"));
    EXPECT_THROW(FormulaToFileMeaning(QStringLiteral("=SUM 1"), us), FormatError);
}

TEST(XlsFormulaMeaning, FileFormulasAreReadIntoOurTerms) {
    struct Case {
        const char* file;
        const char* ours;  // nullptr: ours cannot express it
    };
    const Case cases[] = {
        {"=2^3^2", "=(2^3)^2"},
        {"=2^(3^2)", "=2^(3^2)"},
        {"=-2^2", "=(-2)^2"},
        {"=-(2^2)", "=-(2^2)"},
        {"=--A1", "=-(-A1)"},
        {"=50%*A1%^2", "=50/100*(A1/100)^2"},
        {"=1+\"abc\"", "=1+VALUE(\"abc\")"},
        {"=LEN(\"abc\")", "=LEN(\"abc\")"},
        {"=ROUND(-2.5,0)", "=ROUND.AWAY(-2.5,0)"},
        {"=MOD(-7,3)", "=MOD.FLOOR(-7,3)"},
        {"=PMT(0.1,2,1000)", "=PMT(-1000,0.1,2)"},
        {"=PMT(0.1,2,A1+B1)", "=PMT(-(A1+B1),0.1,2)"},
        {"=PMT(0.1,2,1000,0,1)", nullptr},
        {"=PV(0.1,12,-100,0,1)", nullptr},
        {"=RATE(10,-100,800,0,0,0.1)", "=RATE(10,-100,800,0,0)"},
        {"=DB(10000,1000,5,3)", "=DB.DECLINING(10000,1000,5,3)"},
        {"=SYD(10000,1000,5,3)", "=DB(10000,1000,5,3)"},
        {"=TRUNC(1.25,1)+TRUNC(2.5)", "=ROUNDDOWN(1.25,1)+TRUNC(2.5)"},
        {"=FACT(4.6)", "=FACT(TRUNC(4.6))"},
        {"=RAND()*2", "=RAND(1E15)/1E15*2"},
        {"=TRUE()+1", "=TRUE+1"},
        {"=1-(2-3)", "=1-(2-3)"},
        {"=A1<>B1+1", "=A1<>B1+1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const XlsDecodedFormula decoded = readIntoOurs(QString::fromUtf8(c.file));
        if (c.ours) {
            EXPECT_EQ(decoded.text.toStdString(), c.ours);
            EXPECT_EQ(decoded.unknownFunction, -1);
        } else {
            EXPECT_GE(decoded.unknownFunction, 0);
        }
    }
}

// Values of both sides where the functions are ours: what the file's program computes for its
// formula (as LibreOffice gives it) is what ours computes for the formula read.
TEST(XlsFormulaMeaning, ReadFormulasComputeTheFilesValues) {
    struct Case {
        const char* file;
        double value;  // NaN: an error
    };
    const double error = std::nan("");
    const Case cases[] = {
        {"=2^3^2", 64},
        {"=-2^2", 4},
        {"=ROUND(-2.5,0)", -3},
        {"=ROUND(2.5,0)+ROUND(0.125,2)", 3.13},
        {"=MOD(-7,3)", 2},
        {"=MOD(7,-3)", -2},
        {"=MOD(7.5,2)", 1.5},
        {"=DB(10000,1000,5,3)", 1469.21409},
        {"=DB(10000,1000,5,6,7)", 191.277499509851},
        {"=50%", 0.5},
        {"=1+\"abc\"", error},
        {"=1+\"2\"", 3},
        {"=TRUE()+1", 2},
        {"=TRUNC(-1.25,1)", -1.2},
        {"=FACT(4.6)", 24},
    };
    Workbook book;
    TAdvSpreadGrid& sheet = *book.AddSheet(QStringLiteral("Sheet1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const XlsDecodedFormula decoded = readIntoOurs(QString::fromUtf8(c.file));
        sheet.SetCells(1, 1, decoded.text);
        sheet.RecalcCell(1, 1);
        if (std::isnan(c.value)) {
            EXPECT_EQ(sheet.CellCalcState(1, 1), CalcState::Error);
        } else {
            ASSERT_EQ(sheet.CellCalcState(1, 1), CalcState::Calculated) << decoded.text.toStdString();
            EXPECT_NEAR(sheet.GetCalculatedValue(1, 1).toDouble(), c.value, 1e-6);
        }
    }
}

}  // namespace
}  // namespace tabulon
