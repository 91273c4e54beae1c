// The function libraries in the shown window: names offered by the formula bar, their hints,
// and formulas typed with them, also in a new document.
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "app_test_support.h"
#include "formula/advspreadgrid.h"
#include "formula/formula_errors.h"
#include "widgets/grid_view.h"

namespace tabulon::test {
namespace {

// Drives the formula bar and its completion list directly and reads computed values as doubles.
class LibrariesInTheWindow : public FormTest {
protected:
    QLineEdit& bar() { return *form().formulaed; }
    QListWidget& list() { return *form().functionslb; }
    // Waits for the bar to hold focus before typing, so the keys reach the bar; the assertion
    // fails the test if focus never arrives.
    void typeInBar(const QString& text) {
        bar().setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(WaitUntil([&] { return bar().hasFocus(); }));
        QTest::keyClicks(&bar(), text);
    }
    double value(int col, int row) { return grid().GetCalculatedValue(col, row).toDouble(); }
};

TEST_F(LibrariesInTheWindow, TheBarOffersALibraryFunctionAndItComputes) {
    clickCell(2, 2);
    // A lower-case prefix is enough for the list to offer KGTOLB first; Return then takes that
    // entry and leaves "=KGTOLB(" in the bar.
    typeInBar(QStringLiteral("=kgt"));
    ASSERT_TRUE(list().isVisible());
    ASSERT_GE(list().count(), 1);
    EXPECT_EQ(list().item(0)->text(), QStringLiteral("KGTOLB"));
    QTest::keyClick(&bar(), Qt::Key_Return);
    EXPECT_EQ(bar().text(), QStringLiteral("=KGTOLB("));
    // The library's hint, with the argument in bold.
    QTest::keyClick(&bar(), Qt::Key_End);
    EXPECT_TRUE(view().ScrollHintShowing());
    EXPECT_TRUE(view().ShowingHint().contains(QStringLiteral("KGTOLB(<b>kilograms</b>)"))) << view().ShowingHint().toStdString();
    QTest::keyClicks(&bar(), QStringLiteral("2)"));
    QTest::keyClick(&bar(), Qt::Key_Return);
    EXPECT_EQ(grid().GetCellsEx(2, 2), QStringLiteral("=KGTOLB(2)"));
    // 2 kilograms divided by 0.45359237 kilograms per pound gives about 4.409 pounds.
    EXPECT_DOUBLE_EQ(value(2, 2), 2 / 0.45359237);
}

TEST_F(LibrariesInTheWindow, TheLibrariesHintsShowWhileTyping) {
    struct Case {
        const char* typed;
        const char* inHint;
    };
    const Case cases[] = {
        {"=GCD(12,", "GCD(x, <b>y</b>)"},  // the ESB library's, not the table's list hint
        {"=PV(", "PV(<b>rate</b>, periods, payment)"},
        {"=harmean(1,2", "HarMean(<b>Param1,..ParamN</b>)<HR>Calculates the harmonic mean of parameters"},
    };
    clickCell(2, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        bar().clear();
        typeInBar(QString::fromLatin1(c.typed));
        // Escape closes the completion list when it is open, so the End key that follows moves the
        // caret in the bar.
        if (list().isVisible()) QTest::keyClick(&bar(), Qt::Key_Escape);
        QTest::keyClick(&bar(), Qt::Key_End);
        ASSERT_TRUE(view().ScrollHintShowing());
        EXPECT_TRUE(view().ShowingHint().contains(QString::fromLatin1(c.inHint))) << view().ShowingHint().toStdString();
    }
}

TEST_F(LibrariesInTheWindow, EveryLibraryAnswersInANewDocument) {
    QTest::keyClick(&view(), Qt::Key_N, Qt::ControlModifier);  // a new document: new sheets, the same libraries
    enterInFormulaBar(2, 1, QStringLiteral("=HARMEAN(1,2,4)"));
    enterInFormulaBar(2, 2, QStringLiteral("=PV(0,12,-100)"));
    enterInFormulaBar(2, 3, QStringLiteral("=esbfact(5)+sqrt2*0"));
    enterInFormulaBar(2, 4, QStringLiteral("=CELSTOFAHR(100)"));
    enterInFormulaBar(2, 5, QStringLiteral("=REVERSE(\"ab\")"));
    enterInFormulaBar(2, 6, QStringLiteral("=ESBFACT(171)"));
    // 3 / (1 + 1/2 + 1/4) = 12/7; PV at a zero rate is 12 × 100 = 1200; 5! = 120 plus sqrt2 times
    // 0; 100 degrees Celsius is 212 degrees Fahrenheit.
    EXPECT_DOUBLE_EQ(value(2, 1), 12.0 / 7);
    EXPECT_DOUBLE_EQ(value(2, 2), 1200);
    EXPECT_DOUBLE_EQ(value(2, 3), 120);
    EXPECT_DOUBLE_EQ(value(2, 4), 212);
    // The string library is bound to no grid.
    EXPECT_EQ(grid().CellCalcState(2, 5), CalcState::Error);
    // 171! is larger than the largest double, so this factorial also ends in an error.
    EXPECT_EQ(grid().CellCalcState(2, 6), CalcState::Error);
}

}  // namespace
}  // namespace tabulon::test
