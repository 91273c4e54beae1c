// Numbers typed into cells and pasted from other programs read as the file readers read them:
// thousand separators only between groups of three digits.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include "app_test_support.h"
#include "formula/advspreadgrid.h"
#include "widgets/grid_view.h"

namespace tabulon::test {
namespace {

class NumberEntry : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        view().setFocus();
    }
    // Types the text into the cell as a user does, ending with Enter.
    void type(int col, int row, const QString& text) {
        clickCell(col, row);
        QTest::keyClicks(&view(), text);
        ASSERT_TRUE(view().EditorMode());
        QTest::keyClick(view().InplaceEditor(), Qt::Key_Return);
    }
};

// en-US: "," groups thousands, "." is the decimal separator.
struct Entry {
    const char* text;
    bool number;
    double value;
};
const Entry kEntries[] = {
    {"1,5", false, 0},
    {"12,34,56", false, 0},
    {"1,0000", false, 0},
    {",123", false, 0},
    {"1,234", true, 1234},
    {"1,234,567.5", true, 1234567.5},
    {"-12,345", true, -12345},
    {"1234.5", true, 1234.5},
};

void expectRead(TAdvSpreadGrid& grid, int col, int row, const Entry& e) {
    SCOPED_TRACE(e.text);
    const QString text = QString::fromLatin1(e.text);
    ASSERT_EQ(grid.GetCellsEx(col, row), text);
    const CellValue value = grid.GetCellValue(col, row);
    if (e.number) {
        ASSERT_FALSE(value.isText());
        EXPECT_DOUBLE_EQ(value.toDouble(), e.value);
    } else {
        EXPECT_TRUE(value.isText());
    }
}

TEST_F(NumberEntry, TypedTextsFollowTheGroupRule) {
    int row = 2;
    for (const Entry& e : kEntries) {
        type(2, row, QString::fromLatin1(e.text));
        expectRead(grid(), 2, row, e);
        // A text shows as typed; a number the way the same number without separators shows.
        if (!e.number) {
            EXPECT_EQ(shown(2, row), QString::fromLatin1(e.text));
        }
        ++row;
    }
    grid().SetCellEx(3, 2, QStringLiteral("1234"));
    EXPECT_EQ(shown(2, 6), shown(3, 2));
    // Formulas read them the same way.
    type(4, 2, QStringLiteral("=SUM(B2:B9)"));
    EXPECT_DOUBLE_EQ(grid().GetCellValue(4, 2).toDouble(), 1234 + 1234567.5 - 12345 + 1234.5);
    type(4, 3, QStringLiteral("=B6+1"));
    EXPECT_DOUBLE_EQ(grid().GetCellValue(4, 3).toDouble(), 1235.0);
}

TEST_F(NumberEntry, PastedTextsFollowTheGroupRule) {
    QString clip;
    for (const Entry& e : kEntries) clip += QString::fromLatin1(e.text) + QStringLiteral("\r\n");
    QGuiApplication::clipboard()->setText(clip);
    clickCell(3, 2);
    QTest::keyClick(&view(), Qt::Key_V, Qt::ControlModifier);
    int row = 2;
    for (const Entry& e : kEntries) {
        expectRead(grid(), 3, row, e);
        if (!e.number) {
            EXPECT_EQ(shown(3, row), QString::fromLatin1(e.text));
        }
        ++row;
    }
}

}  // namespace
}  // namespace tabulon::test
