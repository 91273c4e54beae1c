// Formulas with comparisons and joined texts typed into the shown window, and a formula with text
// it cannot read reported in the status bar.
#include <QLineEdit>
#include <QTest>

#include "app/edit_rules.h"
#include "app_test_support.h"
#include "formula/advspreadgrid.h"
#include "widgets/status_panels.h"

namespace tabulon::test {
namespace {

class OperatorsInTheWindow : public FormTest {};

TEST_F(OperatorsInTheWindow, TypedComparisonsAndJoinsShowTheirValues) {
    enterInFormulaBar(2, 1, QStringLiteral("1"));
    enterInFormulaBar(3, 1, QStringLiteral("2"));
    enterInFormulaBar(4, 1, QStringLiteral("3"));
    enterInFormulaBar(1, 2, QStringLiteral("=IF(5>2,\"yes\",\"no\")"));
    enterInFormulaBar(1, 3, QStringLiteral("=SUM(B1:D1)>5"));
    enterInFormulaBar(1, 4, QStringLiteral("=\"a\"&\"b\"&B1"));
    enterInFormulaBar(1, 5, QStringLiteral("=1+2&3"));
    enterInFormulaBar(1, 6, QStringLiteral("=IF(B1<>C1,\"differ\",\"same\")"));
    EXPECT_EQ(shown(1, 2), QStringLiteral("yes"));
    EXPECT_EQ(grid().GetCalculatedValue(1, 3), CellValue::number(1));
    EXPECT_EQ(shown(1, 4), QStringLiteral("ab1"));
    EXPECT_EQ(shown(1, 5), QStringLiteral("33"));
    EXPECT_EQ(shown(1, 6), QStringLiteral("differ"));
    // The comparison follows its cells when one is edited.
    enterInFormulaBar(2, 1, QStringLiteral("0"));
    EXPECT_EQ(grid().GetCalculatedValue(1, 3), CellValue::number(0));
    EXPECT_EQ(shown(1, 4), QStringLiteral("ab0"));
}

TEST_F(OperatorsInTheWindow, TextLeftUnreadIsAnErrorInTheStatusBar) {
    // (ending in a digit: a letter typed last would open the completion list, which takes the Enter)
    enterInFormulaBar(1, 1, QStringLiteral("=\"a\" 5"));
    EXPECT_EQ(grid().CellCalcState(1, 1), CalcState::Error);
    const QString status = form().StatusBar1->PanelText(1);
    EXPECT_EQ(status, QStringLiteral(" - Invalid token at cell: A1, Pos 5 - \"5\"")) << status.toStdString();
}

TEST(OperatorsHoverHint, TheWordUnderTheMouseStopsAtTheNewOperators) {
    const QString text = QStringLiteral("=A1&LEFT(B2)>C3<ROUND(D4)");
    EXPECT_EQ(HintWordAt(text, 5), QStringLiteral("LEFT"));
    EXPECT_EQ(HintWordAt(text, 1), QStringLiteral("A1"));
    EXPECT_EQ(HintWordAt(text, 18), QStringLiteral("ROUND"));
}

}  // namespace
}  // namespace tabulon::test
