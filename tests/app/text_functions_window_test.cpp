// Text and date formulas typed into the shown window: what the cells show, and a refused text
// reported in the status bar.
#include <QLineEdit>
#include <QTest>

#include "app_test_support.h"
#include "formula/advspreadgrid.h"
#include "widgets/grid_view.h"
#include "widgets/status_panels.h"

namespace tabulon::test {
namespace {

class TextFormulasInTheWindow : public FormTest {
protected:
    void enter(int col, int row, const QString& text) { enterInFormulaBar(col, row, text); }
};

TEST_F(TextFormulasInTheWindow, TypedFormulasShowTextsAndDates) {
    enter(1, 1, QStringLiteral("1234.5"));
    enter(2, 1, QStringLiteral("=TEXT(A1,\"#,##0.00\")"));
    enter(2, 2, QStringLiteral("=DATE(2024,3,15)"));
    enter(2, 3, QStringLiteral("=WORKDAY(B2,1)"));
    enter(2, 4, QStringLiteral("=WORKDAY(B2,1)+0"));
    enter(2, 5, QStringLiteral("=textjoin(\"-\",\"true\",A1:A3,\"x\")"));
    enter(2, 6, QStringLiteral("=DATEDIF(DATE(2020,2,29),DATE(2021,2,28),\"y\")"));
    EXPECT_EQ(shown(2, 1), QStringLiteral("1,234.50"));
    EXPECT_EQ(shown(2, 2), QStringLiteral("3/15/24"));
    EXPECT_EQ(shown(2, 3), QStringLiteral("3/18/24"));
    EXPECT_EQ(grid().GetCalculatedValue(2, 4), CellValue::number(45369));  // a number once added to
    EXPECT_EQ(shown(2, 5), QStringLiteral("1234.5-x"));
    EXPECT_EQ(grid().GetCalculatedValue(2, 6), CellValue::number(0));
    // The text follows its number when that is edited.
    enter(1, 1, QStringLiteral("-7"));
    EXPECT_EQ(shown(2, 1), QStringLiteral("-7.00"));
}

TEST_F(TextFormulasInTheWindow, ATooLongTextIsAnErrorInTheStatusBar) {
    enter(1, 1, QStringLiteral("=REPT(\"ab\",20000)"));
    EXPECT_EQ(grid().CellCalcState(1, 1), CalcState::Error);
    const QString status = form().StatusBar1->PanelText(1);
    EXPECT_TRUE(status.startsWith(QStringLiteral(" - Invalid value at cell: A1"))) << status.toStdString();
    EXPECT_TRUE(status.endsWith(QStringLiteral("in REPT - the text would be longer than 32767 characters")))
        << status.toStdString();
}

}  // namespace
}  // namespace tabulon::test
