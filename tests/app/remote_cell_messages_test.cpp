// Remote cell messages reaching the shown main window: tabsend's own steps run on a thread of
// their own and find the window through its socket, while the window answers on its thread.
#include <QAction>
#include <QTest>

#include "app_test_support.h"
#include "messages/messages_test_support.h"
#include "formula/advspreadgrid.h"
#include "platform/cell_properties.h"
#include "platform/messages/cell_message.h"
#include "platform/messages/window_messages.h"
#include "sender/tabsend.h"
#include "widgets/advgridworkbook.h"
#include "widgets/grid_view.h"

namespace tabulon::test {
namespace {

// Fixture for the shown main window. Each helper that reaches the window's socket wraps its
// blocking call in CallWhileAnswering, and every such call in this file passes the same 5000
// limit.
class RemoteCellMessages : public FormTest {
protected:
    // Runs the steps of tabsend with these arguments against the running window.
    sender::SendOutcome tabsend(const std::vector<std::string>& arguments) {
        std::string error;
        // MessageFolder reports its failure through error. The EXPECT only records it, so the send
        // below still runs and its outcome carries the failure to the test.
        const std::string folder = messages::MessageFolder(&error);
        EXPECT_FALSE(folder.empty()) << error;
        // error and arguments are captured by reference, so they must outlive the call;
        // CallWhileAnswering returns the lambda's result.
        return CallWhileAnswering([&] { return sender::RunTabsend(arguments, folder, error, 5000); });
    }
    // Sends a block of our own making to the window.
    std::optional<std::int64_t> sendBlock(const std::string& block, std::uint64_t tag = 0) {
        const std::string socket = windowSocket();
        // A tag of 0 means the form's own CopyDataTag. Tests pass another tag only to reach a
        // different handler, as the last check of BadBlocksAndOtherTagsChangeNothing does with
        // 0x1234.
        if (tag == 0) tag = form().CopyDataTag;
        return CallWhileAnswering([&] { return messages::SendCopyData(socket, tag, block, 5000); });
    }
    std::string windowSocket() {
        const std::vector<messages::WindowEntry> windows =
            CallWhileAnswering([] { return messages::ListWindows(messages::MessageFolder(), 5000); });
        // Exactly one window must be listed. When none is, the empty path is returned after the
        // failure is recorded, instead of indexing an empty vector.
        EXPECT_EQ(windows.size(), 1u);
        return windows.empty() ? std::string() : windows[0].socketPath;
    }
    void addSheet() {
        const int active = form().advgridWorkbook1->ActiveSheet();
        // The earlier active sheet is put back after addsheetitem, so tests can check that a
        // remote write to another sheet leaves the shown sheet as it was.
        trigger("addsheetitem");
        form().advgridWorkbook1->SetActiveSheet(active);
    }
    // Grid(index) is dereferenced unchecked, so index must be below SheetCount().
    TAdvSpreadGrid& sheet(int index) { return *form().advgridWorkbook1->Grid(index); }
};

TEST_F(RemoteCellMessages, TheWindowIsListedUnderItsTitle) {
    const auto windows = CallWhileAnswering([] { return messages::ListWindows(messages::MessageFolder(), 5000); });
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].title, form().windowTitle().toStdString());
    EXPECT_EQ(windows[0].title, "Tabulon");
}

// The current cell is moved away from column 1, row 1 so the test can tell the addressed cell
// apart from the current one.
TEST_F(RemoteCellMessages, ATextGoesIntoTheActiveSheetAndCountsAsAChangeThatUndoTakesBack) {
    view().SetCurrentCell(3, 4);
    ASSERT_FALSE(form().MasterSettings.modified);
    // The arguments are column, row and text, so this writes column 1, row 1.
    const sender::SendOutcome outcome = tabsend({"1", "1", "hello"});
    EXPECT_TRUE(outcome.ok()) << outcome.message;
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("hello"));
    EXPECT_TRUE(form().MasterSettings.modified);
    EXPECT_TRUE(form().AutosavePending);
    // The current cell stays where it was.
    EXPECT_EQ(view().Col(), 3);
    EXPECT_EQ(view().Row(), 4);

    // Focus is needed so the key clicks reach the view's undo and redo shortcuts: Ctrl+Z takes the
    // text back, Ctrl+Shift+Z brings it again.
    view().setFocus();
    QTest::keyClick(&view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(grid().GetCellsEx(1, 1), QString());
    QTest::keyClick(&view(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("hello"));
}

// With A1 holding 21, =A1*2 in column 2, row 3 gives 42. GetCellsEx returns the formula text,
// while shown returns the formatted value with two decimals and a currency sign.
TEST_F(RemoteCellMessages, AFormulaIsStoredAsAFormulaAndCalculated) {
    grid().SetCellEx(1, 1, QStringLiteral("21"));
    EXPECT_TRUE(tabsend({"2", "3", "=A1*2"}).ok());
    EXPECT_TRUE(grid().HasFormula(2, 3));
    EXPECT_EQ(grid().GetCellsEx(2, 3), QStringLiteral("=A1*2"));
    EXPECT_EQ(shown(2, 3), QStringLiteral("$42.00"));
}

TEST_F(RemoteCellMessages, ASheetNamedInCapitalsIsAddressedWhateverSheetIsShown) {
    addSheet();
    ASSERT_EQ(form().advgridWorkbook1->SheetCount(), 2);
    ASSERT_EQ(sheet(1).SheetName(), QStringLiteral("Sheet2"));
    ASSERT_EQ(form().advgridWorkbook1->ActiveSheet(), 0);
    sheet(1).SetCellEx(1, 1, QStringLiteral("5"));
    // The sheet is named "Sheet2" but sent as "SHEET2", so names match without regard to case.
    EXPECT_TRUE(tabsend({"2", "3", "=A1*2", "SHEET2"}).ok());
    EXPECT_EQ(sheet(1).GetCellsEx(2, 3), QStringLiteral("=A1*2"));
    EXPECT_EQ(sheet(0).GetCellsEx(2, 3), QString());
    EXPECT_EQ(form().advgridWorkbook1->ActiveSheet(), 0);
    // After the next display of that sheet its value shows.
    form().advgridWorkbook1->SetActiveSheet(1);
    EXPECT_EQ(shown(2, 3), QStringLiteral("$10.00"));

    // A name no sheet has sends the text to the active sheet.
    EXPECT_TRUE(tabsend({"1", "2", "there", "Sheet9"}).ok());
    EXPECT_EQ(sheet(1).GetCellsEx(1, 2), QStringLiteral("there"));
}

// The counts include header column 0 and header row 0, so the last index is count minus one.
// Writing column 20, row 150 grows the grid from 14 by 100 to 21 by 151.
TEST_F(RemoteCellMessages, ACellPastTheGridGrowsItAndOnePastTheSheetLimitsIsRefused) {
    ASSERT_EQ(grid().ColCount(), 14);
    ASSERT_EQ(grid().RowCount(), 100);
    EXPECT_TRUE(tabsend({"20", "150", "far"}).ok());
    EXPECT_EQ(grid().ColCount(), 21);
    EXPECT_EQ(grid().RowCount(), 151);
    EXPECT_EQ(grid().GetCellsEx(20, 150), QStringLiteral("far"));

    const struct {
        const char* col;
        const char* row;
    } outside[] = {{"703", "1"}, {"1", "1048577"}, {"2147483647", "2147483647"}};
    for (const auto& c : outside) {
        EXPECT_EQ(tabsend({c.col, c.row, "x"}).message, sender::kFailedText) << c.col << ' ' << c.row;
    }
    // The refused writes leave the grid at the size the first write gave it.
    EXPECT_EQ(grid().ColCount(), 21);
    EXPECT_EQ(grid().RowCount(), 151);
    // The largest cell a sheet may have is written.
    EXPECT_TRUE(tabsend({"702", "1048576", "corner"}).ok());
    EXPECT_EQ(grid().GetCellsEx(702, 1048576), QStringLiteral("corner"));
}

// Column 0 and row 0 are headers. The send still reports success but changes no cell and does not
// mark the file modified.
TEST_F(RemoteCellMessages, HeaderCellsAreIgnoredWithoutAChange) {
    const QString rowHeader = grid().GetCellsEx(0, 1);
    const QString columnHeader = grid().GetCellsEx(1, 0);
    for (const auto& [col, row] : {std::pair{"0", "1"}, std::pair{"1", "0"}, std::pair{"0", "0"}}) {
        EXPECT_TRUE(tabsend({col, row, "x"}).ok());
    }
    EXPECT_EQ(grid().GetCellsEx(0, 1), rowHeader);
    EXPECT_EQ(grid().GetCellsEx(1, 0), columnHeader);
    // The corner cell's own content is not fixed here; the check only shows the text did not land
    // there.
    EXPECT_NE(grid().GetCellsEx(0, 0), QStringLiteral("x"));
    EXPECT_FALSE(form().MasterSettings.modified);
}

TEST_F(RemoteCellMessages, AReadOnlyCellRefusesTheText) {
    grid().SetCellEx(2, 2, QStringLiteral("kept"));
    CellProperties props;
    props.ReadOnly = true;
    // A read-only cell refuses the write, and the sender gets kFailedText rather than success.
    grid().SetCellProps(2, 2, props);
    EXPECT_EQ(tabsend({"2", "2", "over"}).message, sender::kFailedText);
    EXPECT_EQ(grid().GetCellsEx(2, 2), QStringLiteral("kept"));
    EXPECT_FALSE(form().MasterSettings.modified);
}

TEST_F(RemoteCellMessages, WithoutASheetOrWhileAFileLoadsOrSavesTheTextIsRefused) {
    // The pointer to member walks both busy flags. Each is cleared again after its send, so the
    // next case starts with neither set.
    for (bool TForm1::*busy : {&TForm1::LoadingInProgress, &TForm1::SavingInProgress}) {
        form().*busy = true;
        EXPECT_EQ(tabsend({"1", "1", "x"}).message, sender::kFailedText);
        form().*busy = false;
    }
    EXPECT_EQ(grid().GetCellsEx(1, 1), QString());
    EXPECT_FALSE(form().MasterSettings.modified);

    form().MasterSettings.modified = false;
    // With modified false, closeitem has nothing to ask about. It leaves the workbook with no
    // sheet, which is the case tested next.
    trigger("closeitem");
    ASSERT_EQ(form().advgridWorkbook1->SheetCount(), 0);
    EXPECT_EQ(tabsend({"1", "1", "x"}).message, sender::kFailedText);
    // Naming a sheet does not help when there is no sheet at all.
    EXPECT_EQ(tabsend({"1", "1", "x", "Sheet1"}).message, sender::kFailedText);
}

TEST_F(RemoteCellMessages, BadBlocksAndOtherTagsChangeNothing) {
    std::string badLength = *messages::PackCellMessage(1, 1, u"x", "");
    badLength[messages::kCellMessageTextLengthOffset + 3] = '\x7F';  // a text far past the block
    // The sheet length byte is set to 200 on a block packed with an empty sheet name.
    std::string badSheet = *messages::PackCellMessage(1, 1, u"x", "");
    badSheet[messages::kCellMessageSheetLengthOffset] = char(200);
    // Each malformed block still gets a nonzero reply, unlike the foreign tag below, which gets 0.
    for (const std::string& block : {badLength, badSheet, std::string(50, '\0')}) {
        const std::optional<std::int64_t> reply = sendBlock(block);
        // A missing reply means the send itself failed, not that the handler refused the block.
        ASSERT_TRUE(reply);
        EXPECT_NE(*reply, 0);
    }
    // Another tag is not for this handler: nothing happens and the reply is 0.
    const std::optional<std::int64_t> reply = sendBlock(*messages::PackCellMessage(1, 1, u"x", ""), 0x1234);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, 0);
    EXPECT_EQ(grid().GetCellsEx(1, 1), QString());
    EXPECT_FALSE(form().MasterSettings.modified);
}

TEST_F(RemoteCellMessages, TheActivateMessageRestoresTheMinimisedWindow) {
    form().showMinimized();
    // Minimising and restoring go through the window system and finish later, hence the waits.
    ASSERT_TRUE(WaitUntil([&] { return form().isMinimized(); }));
    const std::string socket = windowSocket();
    EXPECT_TRUE(CallWhileAnswering([&] { return messages::ActivateWindow(socket, 5000); }));
    EXPECT_TRUE(WaitUntil([&] { return !form().isMinimized(); }));
}

TEST_F(RemoteCellMessages, ClosingAfterARemoteWriteAsksToSave) {
    EXPECT_TRUE(tabsend({"1", "1", "hello"}).ok());
    // A single Cancel answers the save question, so the close is called off and the window stays
    // shown.
    ScriptedDialogs dialogs({ModalResult::Cancel});
    form().close();
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].kind, QStringLiteral("AskYesNoCancel"));
    EXPECT_TRUE(form().isVisible());
}

}  // namespace
}  // namespace tabulon::test
