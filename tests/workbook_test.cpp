/*
 * Exercises a Workbook's sheet list through the test fixture: naming, inserting, removing, moving
 * and renaming sheets while the active sheet is tracked. It also checks how a formula that names
 * another sheet resolves as that sheet appears, is renamed and is removed. names collects the
 * sheet names in order, so a whole list can be compared at once.
 */
#include <gtest/gtest.h>

#include "test_support.h"

namespace tabulon {
namespace {

QStringList names(const Workbook& wb) {
    QStringList list;
    for (int i = 0; i < wb.SheetCount(); ++i) list << wb.Sheet(i)->SheetName();
    return list;
}

TEST(Workbook, SheetsAddInsertRemoveMoveAndRename) {
    test::SheetFixture fx;
    Workbook& wb = fx.workbook();
    // The fixture starts with one sheet, Sheet1; FreeSheetName supplies the next unused SheetN.
    wb.AddSheet(wb.FreeSheetName());
    wb.AddSheet(wb.FreeSheetName());
    EXPECT_EQ(names(wb), (QStringList{"Sheet1", "Sheet2", "Sheet3"}));
    wb.SetActiveSheet(1);
    ASSERT_TRUE(wb.RemoveSheet(1));
    EXPECT_EQ(wb.ActiveSheet()->SheetName(), "Sheet3");  // the neighbour takes its place
    EXPECT_EQ(wb.FreeSheetName(), "Sheet4");             // Sheet3 exists
    // Inserting at the active index pushes the active sheet one place to the right, yet it stays
    // active.
    wb.InsertSheet(wb.ActiveSheetIndex(), wb.FreeSheetName());
    EXPECT_EQ(names(wb), (QStringList{"Sheet1", "Sheet4", "Sheet3"}));
    EXPECT_EQ(wb.ActiveSheet()->SheetName(), "Sheet3");  // still the sheet that was active
    EXPECT_FALSE(wb.RenameSheet(0, QStringLiteral("sheet4")));  // taken, whatever the case
    EXPECT_TRUE(wb.RenameSheet(0, QStringLiteral("SHEET1")));   // its own name in another case
    EXPECT_TRUE(wb.RenameSheet(0, QStringLiteral("Costs")));
    // Moving index 2 to 0 shifts the others right; the active sheet stays with its sheet, not with
    // its index.
    wb.MoveSheet(2, 0);
    EXPECT_EQ(names(wb), (QStringList{"Sheet3", "Costs", "Sheet4"}));
    EXPECT_EQ(wb.ActiveSheet()->SheetName(), "Sheet3");
    ASSERT_TRUE(wb.RemoveSheet(0));
    ASSERT_TRUE(wb.RemoveSheet(0));
    EXPECT_FALSE(wb.RemoveSheet(0));  // the last sheet stays
    EXPECT_EQ(wb.SheetCount(), 1);
}

// AutoRecalc is off, so each Recalc marks when the reference is resolved again. A missing sheet
// reads as 0, so the cell shows 1 whenever no sheet is named Data.
TEST(Workbook, FormulasFollowSheetsThatComeAndGo) {
    test::SheetFixture fx;
    Workbook& wb = fx.workbook();
    TAdvSpreadGrid& s1 = fx.sheet();
    s1.AutoRecalc = false;
    s1.SetCellEx(1, 1, QStringLiteral("=Data!A1+1"));
    s1.Recalc();
    EXPECT_EQ(s1.GetCalculatedValue(1, 1).toDouble(), 1);  // no sheet "Data": reads 0
    TAdvSpreadGrid* data = fx.addSheet(QStringLiteral("Data"));
    data->SetCellEx(1, 1, QStringLiteral("41"));
    s1.Recalc();
    EXPECT_EQ(s1.GetCalculatedValue(1, 1).toDouble(), 42);
    ASSERT_TRUE(wb.RenameSheet(wb.IndexOf(data), QStringLiteral("Old data")));
    s1.Recalc();
    EXPECT_EQ(s1.GetCalculatedValue(1, 1).toDouble(), 1);
    ASSERT_TRUE(wb.RenameSheet(wb.IndexOf(data), QStringLiteral("Data")));
    s1.Recalc();
    EXPECT_EQ(s1.GetCalculatedValue(1, 1).toDouble(), 42);
    ASSERT_TRUE(wb.RemoveSheet(wb.IndexOf(data)));
    s1.Recalc();
    EXPECT_EQ(s1.GetCalculatedValue(1, 1).toDouble(), 1);
}

}  // namespace
}  // namespace tabulon
