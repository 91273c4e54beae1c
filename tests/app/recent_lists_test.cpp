// Recent files, favourite and recent formulas, through the shown window and its menus, kept
// across restarts. Every test starts without a settings file (app_test_support.cpp).
#include <deque>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/favorite_formulas.h"
#include "app/shell_rules.h"
#include "app_test_support.h"
#include "formula/advspreadgrid.h"
#include "widgets/grid_view.h"

namespace tabulon::test {
namespace {

// Answers dialogs in order: a result and, for the file dialogs, the file chosen; or a step that
// works the favourites dialog. Keeps "kind:title" of every dialog asked.
struct Reply {
    // Returned as the dialog's result for every dialog except the favourites form, whose result
    // comes from the step in `favorites`.
    ModalResult result = ModalResult::Ok;
    // The file chosen, handed back with the result; empty for message boxes and questions.
    QString value;
    // Runs on the favourites dialog while it is shown; what it returns becomes that dialog's
    // result.
    std::function<ModalResult(TManageFavoritesform&)> favorites;
};

// A Replies must be alive while the action that raises its dialogs runs: the constructor installs
// the responder, each dialog takes the next queued answer, and the destructor checks that every
// answer was used.
class Replies {
public:
    Replies() {
        DialogSeam::instance().reset();
        DialogSeam::instance().setResponder([this](const DialogRequest& request) {
            // Recorded before the queue is checked, so an unexpected dialog still shows up in
            // `asked` and `texts` when a test compares them.
            asked << request.kind + u':' + request.title;
            texts << request.text;
            EXPECT_FALSE(queue.empty()) << "unexpected dialog " << request.kind.toStdString() << " "
                                        << request.title.toStdString();
            // With no answer left the dialog gets ModalResult::None and no value, after the
            // failure above, and the test goes on.
            if (queue.empty()) return DialogReply{ModalResult::None, {}};
            Reply reply = queue.front();
            queue.pop_front();
            // For the favourites form, `result` and `value` of the queued answer are ignored; only
            // its step counts.
            if (auto* dialog = qobject_cast<TManageFavoritesform*>(request.dialog)) {
                EXPECT_TRUE(bool(reply.favorites)) << "the favourites dialog was not expected";
                // The step's clicks work on a visible dialog; hiding it afterwards leaves the form
                // as it was before the step.
                dialog->show();
                // If a plain answer was queued where the favourites dialog came, it gets Cancel
                // after the failure above.
                const ModalResult result = reply.favorites ? reply.favorites(*dialog) : ModalResult::Cancel;
                dialog->hide();
                return DialogReply{result, {}};
            }
            return DialogReply{reply.result, reply.value};
        });
    }
    ~Replies() {
        // The seam is reset because the responder captures `this`, which no longer exists once
        // this object is gone.
        EXPECT_TRUE(queue.empty()) << queue.size() << " answers were not asked for";
        DialogSeam::instance().reset();
    }
    // Queues an ordinary answer; `value` matters only to the open and save dialogs.
    void add(ModalResult result, const QString& value = {}) { queue.push_back({result, value, {}}); }
    void favorites(std::function<ModalResult(TManageFavoritesform&)> step) {
        // The Ok here is never returned, because the step's own result is used for the favourites
        // dialog.
        queue.push_back({ModalResult::Ok, {}, std::move(step)});
    }
    // Answers are used front first, in the order the dialogs are raised.
    std::deque<Reply> queue;
    // Kept in the same order as `texts`, so asked[i] and texts[i] belong to the same dialog.
    QStringList asked;
    QStringList texts;
};

// Each test makes its own windows, so a test can exit and start again to check what the settings
// file kept.
class RecentLists : public ::testing::Test {
protected:
    // Waits until the window is exposed, so key and mouse events reach the form.
    std::unique_ptr<TForm1> start() {
        std::unique_ptr<TForm1> form = MakeForm();
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }
    // The exit item may raise dialogs, such as the save question in the last test, so a Replies
    // must cover it when the sheet was changed.
    void exit(std::unique_ptr<TForm1>& form) {
        form->Action(QStringLiteral("exititem"))->trigger();
        form.reset();
    }
    // Reads each action's data, which holds the full path; the caption shown may differ from it.
    QStringList recentMenu(TForm1& form) {
        QStringList captions;
        for (QAction* item : form.findChild<QMenu*>(QStringLiteral("recentfilesitem_menu"))->actions()) {
            captions << item->data().toString();
        }
        return captions;
    }
    // Gives the first action whose data is `file`, or null after recording a failure.
    QAction* recentItem(TForm1& form, const QString& file) {
        for (QAction* item : form.findChild<QMenu*>(QStringLiteral("recentfilesitem_menu"))->actions()) {
            if (item->data().toString() == file) return item;
        }
        ADD_FAILURE() << "no recent item " << file.toStdString();
        return nullptr;
    }
    // "&Open" with the file chosen in its dialog.
    void open(TForm1& form, const QString& file) {
        // Scoped to this call, so the one answer must be used by the open item before the function
        // returns.
        Replies replies;
        replies.add(ModalResult::Ok, file);
        form.Action(QStringLiteral("openitem"))->trigger();
        EXPECT_EQ(form.loadedfilename, file);
    }
    QString makeFile(const QString& name) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("1,2\n");
        return path;
    }
    // The menu opens as the user opens it, which is when its formula submenus are filled.
    void openMenu(TForm1& form, const char* name) {
        // The cell popup is reached through its member; the other menus are found by object name.
        QMenu* menu = name == std::string_view("cellpopup") ? form.CellPopupMenu
                                                            : form.findChild<QMenu*>(QString::fromLatin1(name));
        ASSERT_NE(menu, nullptr) << name;
        // Emitting aboutToShow runs the code that fills the submenus without opening a popup and
        // its event loop.
        emit menu->aboutToShow();
    }
    // Looks up an action by object name and returns null, with a failure, when none exists.
    QAction* item(TForm1& form, const QString& name) {
        QAction* action = form.findChild<QAction*>(name);
        EXPECT_NE(action, nullptr) << name.toStdString();
        return action;
    }
    // Unlike recentMenu, this reads the visible captions.
    QStringList captions(TForm1& form, const char* menuName) {
        QStringList texts;
        for (QAction* action : form.findChild<QMenu*>(QString::fromLatin1(menuName))->actions()) texts << action->text();
        return texts;
    }
    // Text goes through the cell's in-place editor and Enter, the path that records recent
    // formulas; typing into the formula bar does not record them.
    void typeInCell(TForm1& form, int col, int row, const QString& text) {
        GridView& view = *form.CurrentView();
        view.SetCurrentCell(col, row);
        view.setFocus();
        QTest::keyClicks(&view, text);
        QTest::keyClick(&view, Qt::Key_Return);
    }

    // Holds the files the tests make; removed with the fixture.
    QTemporaryDir dir;
};

// Opening file i closes file i-1 and lists it, so 26 opens list files[0] to files[24]; with room
// for 24, files[0] drops out.
TEST_F(RecentLists, OpenedFilesAreListedNewestFirstAndARemovedOneStaysRemoved) {
    QStringList files;
    for (int i = 1; i <= 26; ++i) files << makeFile(QStringLiteral("f%1.csv").arg(i, 2, 10, QChar(u'0')));
    std::unique_ptr<TForm1> form = start();
    // Disabled while the list is empty.
    EXPECT_FALSE(form->Action(QStringLiteral("recentfilesitem"))->isEnabled());
    for (const QString& file : files) open(*form, file);
    // Each file opened closed the one before it: the 24 most recent of those, newest first.
    QStringList expected;
    for (int i = 24; i >= 1; --i) expected << files[i];
    EXPECT_EQ(recentMenu(*form), expected);
    EXPECT_TRUE(form->Action(QStringLiteral("recentfilesitem"))->isEnabled());
    exit(form);

    // The last file is open again; the first entry is the one worked on before it.
    form = start();
    // Restarting opens files[25] again; the list then reads files[24], files[25], files[23] down
    // to files[2], so files[1] no longer fits.
    ASSERT_EQ(form->loadedfilename, files[25]);
    QStringList list = recentMenu(*form);
    ASSERT_EQ(list.size(), 24);
    EXPECT_EQ(list[0], files[24]);
    EXPECT_EQ(list[1], files[25]);
    EXPECT_EQ(list.last(), files[2]);

    // Ctrl with a file that exists only offers to remove it.
    {
        Replies replies;
        replies.add(ModalResult::Yes);
        // Ctrl is held on the form while the item runs; because the file exists, only the removal
        // question is asked and, answered Yes, nothing opens.
        QTest::keyPress(form.get(), Qt::Key_Control, Qt::ControlModifier);
        recentItem(*form, files[2])->trigger();
        QTest::keyRelease(form.get(), Qt::Key_Control, Qt::NoModifier);
        ASSERT_EQ(replies.asked.size(), 1);
        EXPECT_EQ(replies.asked[0],
                  QStringLiteral("AskYesNo:Do you want to remove this entry from the recent files list?"));
        // The question's text is the entry's path.
        EXPECT_EQ(replies.texts[0], files[2]);
    }
    EXPECT_EQ(form->loadedfilename, files[25]);
    // files[2] was the last entry, so dropping it gives the expected menu.
    list.removeLast();
    EXPECT_EQ(recentMenu(*form), list);
    exit(form);

    // The removal was saved: 23 entries and no files[2] after another restart.
    form = start();
    list = recentMenu(*form);
    EXPECT_EQ(list.size(), 23);
    EXPECT_FALSE(list.contains(files[2]));
}

// gone and kept are listed when the next file opens; deleting gone from disk makes its item ask
// instead of opening.
TEST_F(RecentLists, AMissingRecentFileIsOfferedForRemovalAndAnExistingOneOpens) {
    const QString gone = makeFile(QStringLiteral("gone.csv"));
    const QString kept = makeFile(QStringLiteral("kept.csv"));
    const QString current = makeFile(QStringLiteral("current.csv"));
    std::unique_ptr<TForm1> form = start();
    open(*form, gone);
    open(*form, kept);
    open(*form, current);
    ASSERT_TRUE(QFile::remove(gone));
    {
        Replies replies;
        replies.add(ModalResult::No);
        recentItem(*form, gone)->trigger();
        ASSERT_EQ(replies.asked.size(), 1);
        EXPECT_EQ(replies.asked[0], QStringLiteral("AskYesNo:The file is not found.  Do you want to remove this "
                                                   "entry from the recent files list?"));
    }
    // Answering No keeps both the open document and the entry.
    EXPECT_EQ(form->loadedfilename, current);
    EXPECT_TRUE(recentMenu(*form).contains(gone));

    recentItem(*form, kept)->trigger();
    EXPECT_EQ(form->loadedfilename, kept);
    // Opening kept lists current first, and kept stays listed while it is open.
    EXPECT_EQ(recentMenu(*form), (QStringList{current, kept, gone}));
}

// The list is empty after the first open because no document was closed before it.
TEST_F(RecentLists, SaveAsListsTheNameTheDocumentHadBefore) {
    const QString first = makeFile(QStringLiteral("first.csv"));
    const QString saved = dir.filePath(QStringLiteral("saved.xls"));
    std::unique_ptr<TForm1> form = start();
    open(*form, first);
    EXPECT_TRUE(recentMenu(*form).isEmpty());
    {
        Replies replies;
        replies.add(ModalResult::Ok, saved);
        form->Action(QStringLiteral("saveasitem"))->trigger();
    }
    EXPECT_EQ(form->loadedfilename, saved);
    // Save As lists the name the document had before; the new name is listed only when the
    // document is closed.
    EXPECT_EQ(recentMenu(*form), QStringList{first});
    form->Action(QStringLiteral("closeitem"))->trigger();
    EXPECT_EQ(recentMenu(*form), (QStringList{saved, first}));
}

// Opening Data, data, Data gives two entries: a path already listed is not listed twice, but a
// different letter case makes a new path.
TEST_F(RecentLists, FileNamesDifferingInLetterCaseAreTwoEntries) {
    const QString upper = makeFile(QStringLiteral("Data.csv"));
    const QString lower = makeFile(QStringLiteral("data.csv"));
    std::unique_ptr<TForm1> form = start();
    open(*form, upper);
    open(*form, lower);
    open(*form, upper);
    EXPECT_EQ(recentMenu(*form), (QStringList{lower, upper}));
}

// The list starts with two entries, so the added one is at index 2, stored trimmed and with its
// description in brackets: " =A1*2 " and "Double" give "=A1*2 [Double]".
TEST_F(RecentLists, AFavoriteIsAppendedToTheCurrentCell) {
    std::unique_ptr<TForm1> form = start();
    {
        Replies replies;
        replies.favorites([](TManageFavoritesform& d) {
            d.formulaed->setText(QStringLiteral(" =A1*2 "));
            d.descriptioned->setText(QStringLiteral("Double"));
            QTest::mouseClick(d.addbtn, Qt::LeftButton);
            return ModalResult::Ok;
        });
        form->Action(QStringLiteral("managefavoritesitem"))->trigger();
    }
    ASSERT_EQ(form->favoriteformulaslist.size(), 3);
    EXPECT_EQ(form->favoriteformulaslist[2], QStringLiteral("=A1*2 [Double]"));
    openMenu(*form, "insertmenu_menu");
    EXPECT_EQ(captions(*form, "favoriteformulasitem_menu").value(2), QStringLiteral("=A1*2 [Double]"));

    TAdvSpreadGrid& grid = *form->CurrentGrid();
    GridView& view = *form->CurrentView();
    grid.SetCellEx(2, 2, QStringLiteral("5"));
    view.SetCurrentCell(2, 2);
    // Appended after a space to the cell's text, "5" giving "5 =A1*2"; an empty cell gets the
    // formula alone.
    item(*form, QStringLiteral("F2"))->trigger();
    EXPECT_EQ(grid.GetCellsEx(2, 2), QStringLiteral("5 =A1*2"));
    EXPECT_TRUE(form->MasterSettings.modified);

    view.SetCurrentCell(3, 3);
    openMenu(*form, "cellpopup");
    item(*form, QStringLiteral("FF2"))->trigger();
    EXPECT_EQ(grid.GetCellsEx(3, 3), QStringLiteral("=A1*2"));
    // Undo takes the insertion back.
    form->Action(QStringLiteral("undoitem"))->trigger();
    EXPECT_EQ(grid.GetCellsEx(3, 3), QString());

    // F4 appends the same formula to each selected cell.
    grid.SetCellEx(5, 2, QStringLiteral("x"));
    // Columns 5 to 6, rows 2 to 3; F4 appends to a cell with text and fills an empty one.
    view.SetSelection(GridRect{5, 2, 6, 3});
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_F4);
    EXPECT_EQ(grid.GetCellsEx(5, 2), QStringLiteral("x =A1*2"));
    EXPECT_EQ(grid.GetCellsEx(6, 3), QStringLiteral("=A1*2"));

    // A read-only cell is refused, as every other write is.
    CellProperties props;
    props.ReadOnly = true;
    grid.SetCellProps(4, 4, props);
    grid.SetCellEx(4, 4, QStringLiteral("7"));
    view.SetCurrentCell(4, 4);
    {
        Replies replies;
        replies.add(ModalResult::Ok);
        item(*form, QStringLiteral("F2"))->trigger();
        EXPECT_EQ(replies.asked, QStringList{QStringLiteral("ShowMessageBox:Item is Read-only")});
    }
    EXPECT_EQ(grid.GetCellsEx(4, 4), QStringLiteral("7"));

    // The favourites are kept in their file for the next run.
    form.reset();
    form = start();
    EXPECT_EQ(form->favoriteformulaslist.value(2), QStringLiteral("=A1*2 [Double]"));
}

// The empty placeholder item is not taken as a formula; the refusal names the problem in its text.
TEST_F(RecentLists, AnItemThatIsNoFormulaIsRefused) {
    std::unique_ptr<TForm1> form = start();
    // Before any formula was entered the recent-formula submenus hold one empty item.
    EXPECT_EQ(captions(*form, "precentformulasitem_menu"), QStringList{QString()});
    Replies replies;
    replies.add(ModalResult::Ok);
    item(*form, QStringLiteral("RR0"))->trigger();
    EXPECT_EQ(replies.asked, QStringList{QStringLiteral("ShowMessageBox:Problem with formula")});
    EXPECT_EQ(replies.texts, QStringList{QStringLiteral("Item does not appear to be a formula")});
}

// The add item is shown in the popup for a cell holding a formula; the first add puts it at the
// end of the list.
TEST_F(RecentLists, AddingFavoritesFromTheCellRefusesRepeatsAndTheFiftyFirst) {
    std::unique_ptr<TForm1> form = start();
    TAdvSpreadGrid& grid = *form->CurrentGrid();
    GridView& view = *form->CurrentView();
    grid.SetCellEx(1, 1, QStringLiteral("=1+2"));
    view.SetCurrentCell(1, 1);
    openMenu(*form, "cellpopup");
    EXPECT_TRUE(form->Action(QStringLiteral("paddtofavoritesitem"))->isVisible());
    form->Action(QStringLiteral("paddtofavoritesitem"))->trigger();
    EXPECT_EQ(form->favoriteformulaslist.last(), QStringLiteral("=1+2"));
    {
        Replies replies;
        replies.add(ModalResult::Ok);
        form->Action(QStringLiteral("paddtofavoritesitem"))->trigger();
        EXPECT_EQ(replies.asked,
                  QStringList{QStringLiteral("ShowMessageBox:Formula already exists in the list of favorites")});
    }
    // Padded to 50 directly, each new entry "=n" with n the size before it, so the limit is
    // reached without the dialog.
    while (form->favoriteformulaslist.size() < 50) {
        form->favoriteformulaslist << QStringLiteral("=%1").arg(form->favoriteformulaslist.size());
    }
    grid.SetCellEx(1, 2, QStringLiteral("=9*9"));
    view.SetCurrentCell(1, 2);
    {
        Replies replies;
        replies.add(ModalResult::Ok);
        form->Action(QStringLiteral("paddtofavoritesitem"))->trigger();
        EXPECT_EQ(replies.asked, QStringList{QStringLiteral("ShowMessageBox:Limit of favorite formulas reached")});
    }
    // The refused 51st entry leaves the size at 50.
    EXPECT_EQ(form->favoriteformulaslist.size(), 50);
    // And in the dialog.
    Replies replies;
    replies.favorites([](TManageFavoritesform& d) {
        d.formulaed->setText(QStringLiteral("=9*9"));
        QTest::mouseClick(d.addbtn, Qt::LeftButton);
        EXPECT_EQ(d.formulaslb->count(), 50);
        return ModalResult::Ok;
    });
    replies.add(ModalResult::Ok);
    form->Action(QStringLiteral("managefavoritesitem"))->trigger();
    // asked[0] is the favourites dialog itself; asked[1] is the refusal raised inside it.
    EXPECT_EQ(replies.asked.value(1), QStringLiteral("ShowMessageBox:Limit of favorite formulas reached"));
}

TEST_F(RecentLists, TheFavoritesDialogChecksEditsAndRemoves) {
    std::unique_ptr<TForm1> form = start();
    Replies replies;
    replies.favorites([](TManageFavoritesform& d) {
        // The dialog opens with the first entry selected and an empty formula edit.
        EXPECT_EQ(d.formulaslb->currentRow(), 0);
        EXPECT_TRUE(d.formulaed->text().isEmpty());
        d.formulaed->setText(QStringLiteral("   "));
        QTest::mouseClick(d.addbtn, Qt::LeftButton);
        d.formulaed->setText(QStringLiteral("A1*2"));
        QTest::mouseClick(d.addbtn, Qt::LeftButton);
        d.formulaed->setText(QStringLiteral("=B1"));
        QTest::mouseClick(d.addbtn, Qt::LeftButton);
        QTest::mouseClick(d.addbtn, Qt::LeftButton);  // the same entry again: nothing happens
        // The two starting entries plus "=B1": the blank and "A1*2" were refused and the repeat
        // was ignored.
        EXPECT_EQ(d.formulaslb->count(), 3);
        // Edit puts the selected entry's parts into the edits; the entry stays.
        d.formulaslb->setCurrentRow(1);
        QTest::mouseClick(d.editbtn, Qt::LeftButton);
        EXPECT_EQ(d.formulaed->text(), QStringLiteral("=CONCAT(REPT(\"*\", (A1/100) * barlen), \" \", ROUND(A1),\"%\")"));
        EXPECT_EQ(d.descriptioned->text(), QStringLiteral("Progress bar"));
        // The cursor is placed at the end of the formula text.
        EXPECT_EQ(d.formulaed->cursorPosition(), d.formulaed->text().size());
        EXPECT_EQ(d.formulaslb->count(), 3);
        // Remove selects the entry now in its place, or the one before when the last went.
        QTest::mouseClick(d.removebtn, Qt::LeftButton);
        EXPECT_EQ(d.formulaslb->currentItem()->text(), QStringLiteral("=B1"));
        QTest::mouseClick(d.removebtn, Qt::LeftButton);
        EXPECT_EQ(d.formulaslb->currentRow(), 0);
        return ModalResult::Ok;
    });
    // One Ok for each message box raised by the two refused adds.
    replies.add(ModalResult::Ok);
    replies.add(ModalResult::Ok);
    form->Action(QStringLiteral("managefavoritesitem"))->trigger();
    // mid(1) skips the favourites dialog's own entry.
    EXPECT_EQ(replies.asked.mid(1), (QStringList{QStringLiteral("ShowMessageBox:Formula cannot be blank"),
                                                 QStringLiteral("ShowMessageBox:Formula must begin with \"=\"")}));
    ASSERT_EQ(form->favoriteformulaslist.size(), 1);
    // Of the three entries, only the one at row 0 remained after the two removals.
    EXPECT_TRUE(form->favoriteformulaslist[0].endsWith(QStringLiteral("[Display formula text]")));
    openMenu(*form, "insertmenu_menu");
    EXPECT_EQ(captions(*form, "favoriteformulasitem_menu").size(), 1);

    // Cancel keeps the list; an empty list is explained when its submenu opens.
    replies.favorites([](TManageFavoritesform& d) {
        QTest::mouseClick(d.removebtn, Qt::LeftButton);
        EXPECT_EQ(d.formulaslb->count(), 0);
        return ModalResult::Cancel;
    });
    form->Action(QStringLiteral("managefavoritesitem"))->trigger();
    EXPECT_EQ(form->favoriteformulaslist.size(), 1);
    replies.favorites([](TManageFavoritesform& d) {
        QTest::mouseClick(d.removebtn, Qt::LeftButton);
        return ModalResult::Ok;
    });
    form->Action(QStringLiteral("managefavoritesitem"))->trigger();
    EXPECT_TRUE(form->favoriteformulaslist.isEmpty());
    openMenu(*form, "insertmenu_menu");
    // With no favourites the insert submenu is disabled, while opening the popup one explains why
    // in a message box.
    EXPECT_FALSE(form->Action(QStringLiteral("favoriteformulasitem"))->isEnabled());
    replies.add(ModalResult::Ok);
    openMenu(*form, "pfavoriteformulasitem_menu");
    EXPECT_EQ(replies.asked.last(),
              QStringLiteral("ShowMessageBox:The favorite formulas list is empty.\r\rGo to \"Tools-Manage Favorite "
                             "Formulas\" to configure."));
}

TEST_F(RecentLists, FormulasEnteredInCellsAreOfferedAndKept) {
    std::unique_ptr<TForm1> form = start();
    typeInCell(*form, 1, 1, QStringLiteral("=1+1"));
    typeInCell(*form, 1, 2, QStringLiteral("=1+1"));
    // Entering the same formula twice records it once.
    EXPECT_EQ(form->recentformulaslist, QStringList{QStringLiteral("=1+1")});
    for (int i = 2; i <= 21; ++i) typeInCell(*form, 2, i, QStringLiteral("=%1*2").arg(i));
    // Twenty more formulas fill the list to its 20 entries, newest first, and the oldest, "=1+1",
    // is dropped.
    ASSERT_EQ(form->recentformulaslist.size(), 20);
    EXPECT_EQ(form->recentformulaslist.first(), QStringLiteral("=21*2"));
    EXPECT_FALSE(form->recentformulaslist.contains(QStringLiteral("=1+1")));  // the oldest went

    // Typed into the formula bar, a formula is not recorded.
    form->CurrentView()->SetCurrentCell(3, 1);
    QLineEdit& bar = *form->formulaed;
    bar.setFocus();
    QTest::keyClicks(&bar, QStringLiteral("=5+5"));
    QTest::keyClick(&bar, Qt::Key_Return);
    EXPECT_EQ(form->CurrentGrid()->GetCellsEx(3, 1), QStringLiteral("=5+5"));
    EXPECT_FALSE(form->recentformulaslist.contains(QStringLiteral("=5+5")));

    openMenu(*form, "insertmenu_menu");
    EXPECT_TRUE(form->Action(QStringLiteral("recentformulasitem"))->isEnabled());
    EXPECT_EQ(captions(*form, "recentformulasitem_menu"), form->recentformulaslist);
    form->CurrentView()->SetCurrentCell(4, 4);
    // The first recent item is the newest formula, "=21*2".
    item(*form, QStringLiteral("R0"))->trigger();
    EXPECT_EQ(form->CurrentGrid()->GetCellsEx(4, 4), QStringLiteral("=21*2"));

    const QStringList before = form->recentformulaslist;
    {
        Replies replies;
        // The typed cells made the document modified, so exiting asks to save.
        replies.add(ModalResult::No);  // do not save the document
        exit(form);
    }
    form = start();
    // The list came back from the settings file, and the popup submenu shows the same entries in
    // the same order.
    EXPECT_EQ(form->recentformulaslist, before);
    openMenu(*form, "cellpopup");
    EXPECT_EQ(captions(*form, "precentformulasitem_menu"), before);
}

}  // namespace
}  // namespace tabulon::test
