// Conditional counts and lookups typed into the shown window: conditions written as they are,
// results that follow an edit of the cells they reach, and an argument error in the status bar.
#include <QLineEdit>
#include <QTest>

#include "app_test_support.h"
#include "formula/advspreadgrid.h"
#include "widgets/grid_view.h"
#include "widgets/status_panels.h"

namespace tabulon::test {
namespace {

class LookupFormulasInTheWindow : public FormTest {
protected:
    void enter(int col, int row, const QString& text) { enterInFormulaBar(col, row, text); }
};

TEST_F(LookupFormulasInTheWindow, TypedConditionsAndLookupsFollowEdits) {
    const char* fruit[] = {"apple", "Banana", "berry", "cherry"};
    for (int r = 1; r <= 4; ++r) {
        enter(1, r, QString::fromLatin1(fruit[r - 1]));
        enter(2, r, QString::number(r * 10));
    }
    enter(3, 1, QStringLiteral("=COUNTIF(B1:B4, >15)"));
    enter(3, 2, QStringLiteral("=SUMIF(A1:A4, =\"b*\", B1:B4)"));
    enter(3, 3, QStringLiteral("=INDEX(B1:B4, MATCH(\"cherry\", A1:A4, 0))"));
    enter(3, 4, QStringLiteral("=SUM(OFFSET(B1:B1, 1, 0, 2))"));
    enter(3, 5, QStringLiteral("=COUNTIF(A1:A4, !=\"\")"));
    EXPECT_EQ(grid().GetCalculatedValue(3, 1), CellValue::number(3));
    EXPECT_EQ(grid().GetCalculatedValue(3, 2), CellValue::number(50));
    EXPECT_EQ(grid().GetCalculatedValue(3, 3), CellValue::number(40));
    EXPECT_EQ(grid().GetCalculatedValue(3, 4), CellValue::number(50));
    EXPECT_EQ(grid().GetCalculatedValue(3, 5), CellValue::number(4));
    // An edit of a cell that a lookup reached, and of one that a condition tests.
    enter(2, 4, QStringLiteral("7"));
    enter(1, 1, QStringLiteral("blueberry"));
    EXPECT_EQ(grid().GetCalculatedValue(3, 1), CellValue::number(2));
    EXPECT_EQ(grid().GetCalculatedValue(3, 2), CellValue::number(60));
    EXPECT_EQ(grid().GetCalculatedValue(3, 3), CellValue::number(7));
}

TEST_F(LookupFormulasInTheWindow, AMissingColumnIsAnErrorInTheStatusBar) {
    enter(1, 1, QStringLiteral("=INDEX(A2:B5, 2)"));
    EXPECT_EQ(grid().CellCalcState(1, 1), CalcState::Error);
    const QString status = form().StatusBar1->PanelText(1);
    EXPECT_TRUE(status.startsWith(QStringLiteral(" - Invalid nr. of parameters at cell: A1"))) << status.toStdString();
    EXPECT_TRUE(status.endsWith(QStringLiteral("param 3 (Column) required for the given range"))) << status.toStdString();
}

}  // namespace
}  // namespace tabulon::test
