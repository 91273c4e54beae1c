// Formulas encoded by xlwt (written into a small workbook) decoded by ours, and
// encoded back by ours: the same bytes wherever both fix the same token classes.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "fileformats/byte_order.h"
#include "fileformats/compound_document_reader.h"
#include "fileformats/xls_formula_reader.h"
#include "fileformats/xls_formula_writer.h"
#include "interop_support.h"

namespace tabulon {
namespace {

// Where xlwt's tokens differ from ours for the same formula text.
enum class Difference {
    None,
    ValueClassReferenceArgument,  // xlwt passes single cells to reference-class arguments as values
    SumAttribute,                 // xlwt writes a one-argument SUM as the SUM attribute
    IfAttributes,                 // xlwt adds the jump attributes of IF
    FunctionClass,                // xlwt keeps a reference-class function in reference class inside a value
};

struct Case {
    const char* xlwt;     // the formula as xlwt takes it
    const char* decoded;  // what ours decodes from xlwt's tokens
    Difference difference;
};

const Case kCases[] = {
    {"A1+B2", "=A1+B2", Difference::None},
    {"-2^2", "=-2^2", Difference::None},
    {"PI()", "=PI()", Difference::None},
    {"ROUND(A1,2)", "=ROUND(A1,2)", Difference::None},
    {"'Other'!B2+1", "='Other'!B2+1", Difference::None},
    {"Other!$A$1:$B$5", "='Other'!$A$1:$B$5", Difference::None},
    {"AVERAGE(Other!A1:B2)", "=AVERAGE('Other'!A1:B2)", Difference::None},
    {"'Third Sheet'!C3*2", "='Third Sheet'!C3*2", Difference::None},
    {"\"a\"\"b\"", "=\"a\"\"b\"", Difference::None},
    {"65535", "=65535", Difference::None},
    {"65536", "=65536", Difference::None},
    {"1.5", "=1.5", Difference::None},
    {"TRUE", "=TRUE", Difference::None},
    {"A1&\"x\"", "=A1&\"x\"", Difference::None},
    {"(A1+B1)*C1", "=(A1+B1)*C1", Difference::None},
    {"A1%", "=A1%", Difference::None},
    {"$A$1", "=$A$1", Difference::None},
    {"A$1", "=A$1", Difference::None},
    {"$A1", "=$A1", Difference::None},
    {"MAX(A1:B2,5)", "=MAX(A1:B2,5)", Difference::None},
    {"VLOOKUP(A1,B1:C5,2,FALSE)", "=VLOOKUP(A1,B1:C5,2,FALSE)", Difference::None},
    {"LEN(\"abc\")", "=LEN(\"abc\")", Difference::None},
    {"NOT(A1)", "=NOT(A1)", Difference::None},
    {"A1<>B1", "=A1<>B1", Difference::None},
    {"A1<=B1", "=A1<=B1", Difference::None},
    {"SUM(A1,B2,C3)", "=SUM(A1,B2,C3)", Difference::ValueClassReferenceArgument},
    {"SUM(A1:A3)*2", "=SUM(A1:A3)*2", Difference::SumAttribute},
    {"IF(A1>0,\"yes\",\"no\")", "=IF(A1>0,\"yes\",\"no\")", Difference::IfAttributes},
    {"INDEX(A1:B2,1,1)+1", "=INDEX(A1:B2,1,1)+1", Difference::FunctionClass},
};

QString shortString(const QByteArray& body, qsizetype pos) {
    const int count = quint8(body[pos]);
    const bool wide = quint8(body[pos + 1]) & 1;
    QString s;
    for (int i = 0; i < count; ++i) {
        s += wide ? QChar(le::u16(body.constData() + pos + 2 + 2 * i)) : QChar(quint8(body[pos + 2 + i]));
    }
    return s;
}

class XlwtFormulas : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QByteArray list;
        for (const Case& c : kCases) list += QByteArray(c.xlwt) + '\n';
        const QString listFile = dir.filePath(QStringLiteral("formulas.txt"));
        const QString book = dir.filePath(QStringLiteral("formulas.xls"));
        test::writeFile(listFile, list);
        const test::ToolRun run = test::runPythonTool(QStringLiteral("xlwt_formulas.py"), {book, listFile});
        ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();

        // The globals give the sheet names and the reference table; the first sheet's
        // FORMULA records give the expressions by row.
        CompoundDocumentReader reader = CompoundDocumentReader::fromFile(book);
        int section = 0;
        for (const test::BiffRecord& r : test::biffRecords(reader.readStream(QStringLiteral("Workbook")))) {
            if (r.id == 0x0809) ++section;
            if (r.id == 0x0085) workbook.sheetNames << shortString(r.body, 6);
            if (r.id == 0x01AE) {
                XlsSupBook supBook;
                supBook.isSelf = le::u16(r.body.constData() + 2) == 0x0401;
                workbook.supBooks << supBook;
            }
            if (r.id == 0x0017) {
                const int count = le::u16(r.body.constData());
                for (int i = 0; i < count; ++i) {
                    const char* x = r.body.constData() + 2 + 6 * i;
                    workbook.externSheets << XlsExternSheet{le::u16(x), le::u16(x + 2), le::u16(x + 4)};
                }
            }
            if (r.id == 0x0006 && section == 2) {
                expressions.insert(le::u16(r.body.constData()), r.body.mid(20));
            }
        }
    }

    QTemporaryDir dir;
    XlsFormulaWorkbook workbook;
    QMap<int, QByteArray> expressions;
};

TEST_F(XlwtFormulas, DecodeToTheSameTextAndEncodeBackToTheSameTokens) {
    ASSERT_EQ(expressions.size(), int(std::size(kCases)));
    for (int row = 0; row < int(std::size(kCases)); ++row) {
        const Case& c = kCases[row];
        SCOPED_TRACE(c.xlwt);
        const QByteArray theirs = expressions.value(row);
        const XlsDecodedFormula decoded = XlsFormulaReader(workbook).decode(theirs);
        EXPECT_EQ(decoded.text, QString::fromUtf8(c.decoded));
        EXPECT_EQ(decoded.unknownFunction, -1);

        TParseString parser(decoded.text, XlsRefMode::Value, workbook);
        parser.Parse();
        const QByteArray ours = parser.expression();
        if (c.difference == Difference::None) {
            EXPECT_EQ(ours.toHex(), theirs.toHex());
        } else {
            // Named differences: other bytes, the same formula.
            EXPECT_NE(ours.toHex(), theirs.toHex());
            EXPECT_EQ(XlsFormulaReader(workbook).decode(ours).text, decoded.text);
        }
    }
}

}  // namespace
}  // namespace tabulon
