// Workbook files (.XLS) in the window: typed into the shown window, saved through the menus and
// their dialogs, opened again through File > Open, a recent file or a drop.

#include <deque>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include "fileformats/xls_cell_texts.h"
#include "app_test_support.h"
#include "fileformats/converter.h"
#include "fileformats/format_error.h"
#include "fileformats/xls_file.h"
#include "fileformats/xls_workbook.h"
#include "formula/advspreadgrid.h"
#include "formula/workbook.h"
#include "platform/file_lock.h"
#include "widgets/advgridworkbook.h"
#include "widgets/grid_view.h"
#include "widgets/spin_edit.h"
#include "widgets/status_panels.h"

namespace tabulon::test {
namespace {

// Drives the main window the way a user would to test reading and writing .xls workbooks, and
// tests the helpers that put name marks into cell texts and take them out. Replies answers every
// dialog through the DialogSeam in a set order and records what was asked. The XlsDocument fixture
// types into the focused grid with real key events, builds a two-sheet workbook, saves it and
// reads it back, then checks the window, the file lock and the cells. The free tests check the
// mark syntax directly, without a window.
struct Reply {
    QString kind;
    ModalResult result;
    QString value;
};

// Answers the program's dialogs in order (a file dialog with a file name) and keeps what they asked.
class Replies {
public:
    // Resets the seam first so that no responder left by an earlier step answers for this one; the
    // queue answers requests strictly front to back.
    explicit Replies(std::vector<Reply> replies = {}) : replies_(replies.begin(), replies.end()) {
        DialogSeam::instance().reset();
        // The lambda captures this, so the seam calls into this object until the destructor resets
        // it; that is also why copying is deleted.
        DialogSeam::instance().setResponder([this](const DialogRequest& request) {
            asked_.push_back(request);
            // An unplanned dialog fails the test but still gets an answer (ModalResult::None), so
            // the program under test is not left waiting.
            if (replies_.empty()) {
                ADD_FAILURE() << "unexpected dialog " << request.kind.toStdString() << ": " << request.title.toStdString();
                return DialogReply{ModalResult::None, {}};
            }
            // The front answer is used up even when its kind does not match the request, so one
            // wrong dialog puts every later answer out of step as well.
            const Reply reply = replies_.front();
            replies_.pop_front();
            EXPECT_EQ(reply.kind, request.kind) << request.title.toStdString();
            return DialogReply{reply.result, reply.value};
        });
    }
    // Leaving the scope checks that every planned answer was used, which makes each braced Replies
    // block an assertion that exactly those dialogs appeared.
    ~Replies() {
        EXPECT_TRUE(replies_.empty()) << replies_.size() << " answers were not asked for";
        DialogSeam::instance().reset();
    }
    Replies(const Replies&) = delete;
    Replies& operator=(const Replies&) = delete;

    const std::vector<DialogRequest>& asked() const { return asked_; }
    // When nothing was asked, records a failure and returns an empty request, so the caller's
    // field comparisons fail without crashing.
    DialogRequest last() const {
        if (asked_.empty()) {
            ADD_FAILURE() << "no dialog was asked";
            return {};
        }
        return asked_.back();
    }

private:
    std::deque<Reply> replies_;
    std::vector<DialogRequest> asked_;
};

// An unreadable or missing file gives an empty array, so a byte comparison against it fails
// instead of throwing.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper only returns from this function; the calling test goes on.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Loads into a throwaway Workbook and returns the FormatError text, or an empty string when the
// file loads. The damaged-file test uses this as the title the window's message box must show.
QString readerMessage(const QString& path) {
    Workbook workbook;
    try {
        LoadSheetFile(workbook, path);
    } catch (const FormatError& e) {
        return e.message();
    }
    return {};
}

// A drop is sent as enter then drop at the same point; the enter must be accepted, or the window
// would not take the drop.
void dropFile(TForm1& form, const QString& file) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &drop);
}

class XlsDocument : public FormTest {
protected:
    // The grid view must have focus before any test starts, because press() sends key events to
    // the window and Qt passes them to the focus widget.
    void SetUp() override {
        // Checked before FormTest::SetUp so that no window is built when no temporary folder could
        // be made.
        ASSERT_TRUE(dir_.isValid());
        FormTest::SetUp();
        view().setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(WaitUntil([this] { return QApplication::focusWidget() == &view(); }));
    }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QStringList filesInDir() const { return QDir(dir_.path()).entryList(QDir::Files, QDir::Name); }

    // A key as a keyboard sends it to the window: the modifier keys go down first and up last.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}, QChar text = {}) {
        QWindow* window = form().windowHandle();
        // Holds the modifiers already pressed, so each modifier event carries the state a real
        // keyboard would report at that moment.
        Qt::KeyboardModifiers down;
        for (auto [modifier, modifierKey] : {std::pair{Qt::ShiftModifier, Qt::Key_Shift},
                                             std::pair{Qt::ControlModifier, Qt::Key_Control}}) {
            if (!(modifiers & modifier)) continue;
            QTest::sendKeyEvent(QTest::Press, window, modifierKey, QString(), down);
            down |= modifier;
        }
        // Without text, QTest::keyClick is enough; with text, the press and release carry the
        // character so that it reaches the cell editor.
        if (text.isNull()) {
            QTest::keyClick(window, key, modifiers);
        } else {
            QTest::sendKeyEvent(QTest::Press, window, key, QString(text), modifiers);
            QTest::sendKeyEvent(QTest::Release, window, key, QString(text), modifiers);
        }
        // Releases run in reverse order (Control, then Shift), and each release reports the
        // modifiers still held down.
        for (auto [modifier, modifierKey] : {std::pair{Qt::ControlModifier, Qt::Key_Control},
                                             std::pair{Qt::ShiftModifier, Qt::Key_Shift}}) {
            if (!(down & modifier)) continue;
            down &= ~modifier;
            QTest::sendKeyEvent(QTest::Release, window, modifierKey, QString(), down);
        }
    }
    // Types into the cell at (col, row), chosen with the mouse, and ends with Enter.
    void typeInto(int col, int row, const QString& text) {
        clickCell(col, row);
        // Shifted symbols on a US keyboard; uppercase letters and these characters are sent with
        // Shift held.
        static const QString shifted = QStringLiteral("~!@#$%^&*()_+{}|:\"<>?");
        for (const QChar ch : text) {
            const bool shift = ch.isUpper() || shifted.contains(ch);
            // Letters map to Key_A plus their offset, so 'l' and 'L' both give Key_L, and only the
            // shift flag differs. Other characters use their code point, which for '=' is
            // Qt::Key_Equal.
            const Qt::Key key = ch.isLetter() ? Qt::Key(Qt::Key_A + (ch.toUpper().unicode() - u'A'))
                                              : Qt::Key(ch.unicode());
            press(key, shift ? Qt::ShiftModifier : Qt::NoModifier, ch);
        }
        press(Qt::Key_Return);
        // Return must commit the edit; if the editor is still open, later clicks and keys would go
        // to the editor.
        ASSERT_FALSE(view().EditorMode());
    }

    // A two-sheet workbook as a user makes it: values, formulas (one with a function only this
    // program has, one reading a named cell, one a named range), a second sheet renamed "Costs"
    // with two fixed rows; the fonts, colours and a merge that the window has no command for yet
    // are given to the cells directly.
    void makeWorkbook() {
        typeInto(1, 1, QStringLiteral("Label"));
        typeInto(2, 1, QStringLiteral("4"));
        typeInto(3, 1, QStringLiteral("=B1*2.5"));
        typeInto(4, 1, QStringLiteral("=GT(B1,3)"));
        typeInto(2, 3, QStringLiteral("1"));
        typeInto(3, 4, QStringLiteral("2"));
        // The names go straight into CellNameArr before the formulas that use them are typed, so
        // rate and block can be resolved when A2 and A3 are entered.
        grid().CellNameArr.push_back({QStringLiteral("rate"), GridRect{2, 1, 2, 1}});
        grid().CellNameArr.push_back({QStringLiteral("block"), GridRect{2, 3, 3, 4}});
        grid().CellNameArr.push_back({QStringLiteral("spare"), GridRect{5, 5, 5, 5}});  // an empty cell
        typeInto(1, 2, QStringLiteral("=rate*10"));
        typeInto(1, 3, QStringLiteral("=SUM(block)"));
        CellProperties bold;
        bold.FontStyle = fsBold;
        bold.FontColor = 0x0000FF;   // red
        bold.BrushColor = 0x00FFFF;  // yellow
        grid().SetCellProps(1, 1, bold);
        CellProperties merged;
        // A span of 1 in each direction makes B6 cover B6:C7, which is the one merge that the
        // external reader test expects.
        merged.CellSpanX = 1;
        merged.CellSpanY = 1;
        grid().SetCellProps(2, 6, merged);
        typeInto(2, 6, QStringLiteral("wide"));

        // The added sheet is the one the rename and the later typing act on; expectWorkbook's tab
        // texts show that it becomes "Costs".
        trigger("addsheetitem");
        {
            // The inner scope makes the InputBox answer be checked before the fixed-row step.
            Replies replies({{"InputBox", ModalResult::Ok, QStringLiteral("Costs")}});
            trigger("trenamesheetitem");
        }
        // Raises the active sheet's fixed rows from 1 to 2, so Costs and Sheet1 differ in this
        // setting.
        form().fixedrowsse->stepUp();
        ASSERT_EQ(grid().FixedRows(), 2);
        typeInto(1, 2, QStringLiteral("12.5"));
        // 4 from Sheet1!B1 plus 12.5 from A2 gives 16.5, shown later as $16.50.
        typeInto(2, 2, QStringLiteral("=Sheet1!B1+A2"));
        ASSERT_EQ(form().advgridWorkbook1->SheetCount(), 2);
    }
    void saveAs(const QString& file) {
        // The SaveDialog answer is the only dialog allowed; a question about other sheets would
        // fail the test.
        Replies replies({{"SaveDialog", ModalResult::Ok, file}});
        trigger("saveasitem");
    }
    void open(const QString& file) {
        Replies replies({{"OpenDialog", ModalResult::Ok, file}});
        trigger("openitem");
    }
    void newDocument() {
        // Any dialog here, such as a question about unsaved changes, fails the test, so this must
        // only be called on an unmodified document.
        Replies none;
        trigger("newitem");
        ASSERT_EQ(form().advgridWorkbook1->SheetCount(), 1);
        ASSERT_TRUE(grid().GetCellsEx(1, 1).isEmpty());
    }
    TAdvSpreadGrid& sheet(int index) { return *form().advgridWorkbook1->Grid(index); }
    void showSheet(int index) {
        // Changing the tab is what switches the active sheet; the assertion checks that the
        // workbook followed the tab bar.
        form().advgridWorkbook1->TabBar()->setCurrentIndex(index);
        ASSERT_EQ(form().advgridWorkbook1->ActiveSheet(), index);
    }
    // What the window has open after makeWorkbook was saved as `file` and read back.
    void expectWorkbook(const QString& file) {
        // Expects the window to be clean, titled with the file name, and holding the file's lock
        // after the read.
        EXPECT_EQ(form().loadedfilename, file);
        EXPECT_EQ(form().windowTitle(), QStringLiteral("Tabulon - ") + file);
        EXPECT_FALSE(form().MasterSettings.modified);
        EXPECT_TRUE(FileInUse(file));
        ASSERT_EQ(form().advgridWorkbook1->SheetCount(), 2);
        EXPECT_EQ(form().advgridWorkbook1->TabBar()->tabText(0), QStringLiteral("Sheet1"));
        EXPECT_EQ(form().advgridWorkbook1->TabBar()->tabText(1), QStringLiteral("Costs"));
        // A saved file opens on its first sheet.
        EXPECT_EQ(form().advgridWorkbook1->ActiveSheet(), 0);
        TAdvSpreadGrid& first = sheet(0);
        // The shown values come from B1 = 4: C1 is 4 × 2.5 = 10, GT(4,3) gives 1, rate×10 = 40,
        // and SUM(block) over B3:C4 is 1 + 2 = 3.
        const struct {
            int col, row;
            const char* text;
            const char* shown;
        } cells[] = {
            {1, 1, "Label", "Label"},
            {2, 1, "4", "4"},
            {3, 1, "=B1*2.5", "$10.00"},
            {4, 1, "=GT(B1,3)", "$1.00"},
            {1, 2, "=rate*10", "$40.00"},
            {1, 3, "=SUM(block)", "$3.00"},
            {2, 3, "1", "1"},
            {3, 4, "2", "2"},
            {2, 6, "wide", "wide"},
            {5, 5, "", ""},
        };
        for (const auto& c : cells) {
            SCOPED_TRACE(first.CellToName(c.col, c.row).toStdString());
            EXPECT_EQ(first.GetCellsEx(c.col, c.row), QString::fromUtf8(c.text));
            EXPECT_EQ(shown(c.col, c.row), QString::fromUtf8(c.shown));
        }
        // All three names must survive, including spare, whose cell is empty, so a name does not
        // depend on its cell having a value.
        ASSERT_EQ(first.CellNameArr.size(), 3u);
        const std::pair<const char*, GridRect> names[] = {
            {"rate", {2, 1, 2, 1}}, {"block", {2, 3, 3, 4}}, {"spare", {5, 5, 5, 5}}};
        for (const auto& [name, rect] : names) {
            const CellName* found = first.FindCellName(QString::fromLatin1(name));
            ASSERT_NE(found, nullptr) << name;
            EXPECT_EQ(found->rect, rect) << name;
        }
        const CellProperties* a1 = first.CellProps(1, 1);
        ASSERT_NE(a1, nullptr);
        EXPECT_TRUE(a1->FontStyle & fsBold);
        EXPECT_EQ(a1->FontColor, ColorValue(0x0000FF));
        EXPECT_EQ(first.Colors(1, 1), ColorValue(0x00FFFF));
        const CellProperties* b6 = first.CellProps(2, 6);
        ASSERT_NE(b6, nullptr);
        EXPECT_EQ(b6->CellSpanX, 1);
        EXPECT_EQ(b6->CellSpanY, 1);
        // Sheet1 keeps the default single fixed row and column, which shows that Costs' second
        // fixed row did not leak to it.
        EXPECT_EQ(first.FixedRows(), 1);
        EXPECT_EQ(first.FixedCols(), 1);

        showSheet(1);
        TAdvSpreadGrid& costs = sheet(1);
        EXPECT_EQ(costs.FixedRows(), 2);
        // The spin edit follows the sheet that is shown, not the last value typed into it.
        EXPECT_EQ(form().fixedrowsse->value(), 2);
        EXPECT_EQ(costs.GetCellsEx(1, 2), QStringLiteral("12.5"));
        EXPECT_EQ(costs.GetCellsEx(2, 2), QStringLiteral("=Sheet1!B1+A2"));
        EXPECT_EQ(shown(2, 2), QStringLiteral("$16.50"));
        // No names were made on Costs, and none of Sheet1's names may move to it on reading.
        EXPECT_TRUE(costs.CellNameArr.empty());
        // Goes back to the first sheet so callers find the window as it opened.
        showSheet(0);
    }

    QTemporaryDir dir_;
};

TEST_F(XlsDocument, SavedAsXlsAndOpenedAgainTheWorkbookComesBack) {
    makeWorkbook();
    const QString file = path(QStringLiteral("Book.xls"));
    {
        // Every sheet goes into a workbook file: no question about the other sheets.
        Replies replies({{"SaveDialog", ModalResult::Ok, file}});
        trigger("saveasitem");
        // The save dialog is offered a default name of Untitled.xls in some folder.
        EXPECT_TRUE(replies.asked()[0].value.endsWith(QStringLiteral("/Untitled.xls")));
    }
    EXPECT_EQ(form().StatusBar1->PanelText(3), QStringLiteral("- Saved -"));
    EXPECT_EQ(form().loadedfilename, file);
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Tabulon - ") + file);
    EXPECT_FALSE(form().MasterSettings.modified);
    EXPECT_TRUE(FileInUse(file));
    // The window's own cells never show what travelled in the file for them.
    EXPECT_EQ(sheet(0).GetCellsEx(2, 1), QStringLiteral("4"));
    EXPECT_EQ(sheet(0).GetCellsEx(4, 1), QStringLiteral("=GT(B1,3)"));
    EXPECT_TRUE(sheet(0).GetCellsEx(5, 5).isEmpty());
    EXPECT_EQ(sheet(0).CellNameArr.size(), 3u);

    {
        Replies none;
        // Closing with nothing unsaved asks nothing, leaves no sheets and releases the file's
        // lock, so the file can be opened again.
        trigger("closeitem");
    }
    ASSERT_EQ(form().advgridWorkbook1->SheetCount(), 0);
    EXPECT_FALSE(FileInUse(file));

    open(file);
    expectWorkbook(file);
}

TEST_F(XlsDocument, TheWrittenFileIsOneOtherProgramsRead) {
    // The check imports xlrd without writing a file; if the import fails, the test is skipped
    // instead of failing.
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import xlrd")}) != 0) {
        GTEST_SKIP() << "python3 with xlrd is not installed";
    }
    makeWorkbook();
    const QString file = path(QStringLiteral("Shared.xls"));
    saveAs(file);
    QProcess dump;
    dump.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(TABULON_TESTS_DIR "/fileformats/tools/xlrd_dump.py"),
                file});
    // Waits up to 120 seconds for the Python dump to finish, then requires a zero exit code.
    ASSERT_TRUE(dump.waitForFinished(120000));
    ASSERT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    const QJsonObject book = QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
    const QJsonArray sheets = book.value(QStringLiteral("sheets")).toArray();
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Sheet1"));
    EXPECT_EQ(sheets[1].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Costs"));
    // [row, col, type, value, xf] from 0: the data cells start at A1 of the file.
    const auto cellOf = [&](int sheetIndex, int row, int col) {
        for (const QJsonValue& cell : sheets[sheetIndex].toObject().value(QStringLiteral("cells")).toArray()) {
            const QJsonArray c = cell.toArray();
            if (c[0].toInt() == row && c[1].toInt() == col) return c;
        }
        return QJsonArray();
    };
    EXPECT_EQ(cellOf(0, 0, 0)[3].toString(), QStringLiteral("Label"));
    // The named cell travels as a text with its mark; the others keep their kinds.
    EXPECT_EQ(cellOf(0, 0, 1)[3].toString(), QStringLiteral("4[**NAME=rate]"));
    EXPECT_EQ(cellOf(0, 0, 2)[3].toDouble(), 10.0);  // a formula, with its value
    // A function the format does not know: the formula travels as a text.
    EXPECT_EQ(cellOf(0, 0, 3)[3].toString(), QStringLiteral("//=GT(B1,3)"));
    // The range mark sits on block's first cell B3 (file row 2, column 1). 262147 is 4 × 65536 +
    // 3, which packs the end column 3 and end row 4.
    EXPECT_EQ(cellOf(0, 2, 1)[3].toString(), QStringLiteral("1[**NAME=block|262147]"));
    // Costs' A2 is file row 1, column 0, even though that sheet has two fixed rows.
    EXPECT_EQ(cellOf(1, 1, 0)[3].toDouble(), 12.5);
    const QJsonArray merged = sheets[0].toObject().value(QStringLiteral("merged")).toArray();
    ASSERT_EQ(merged.size(), 1);
    // B6 is file row 5, column 1; spans of 1 give rows 5 to 6 and columns 1 to 2, which xlrd lists
    // as 5, 7, 1, 3 with each end one past the last.
    EXPECT_EQ(merged[0].toArray(), (QJsonArray{5, 7, 1, 3}));
}

TEST_F(XlsDocument, ADamagedFileLeavesTheOpenWorkbookAsItWas) {
    makeWorkbook();
    const QString good = path(QStringLiteral("Good.xls"));
    saveAs(good);
    // A file cut short and one that is no workbook at all.
    const QString cut = path(QStringLiteral("Cut.xls"));
    // The first half of a good file makes a truncated workbook.
    writeBytes(cut, fileBytes(good).left(fileBytes(good).size() / 2));
    const QString text = path(QStringLiteral("Text.xls"));
    writeBytes(text, "Label,4\r\n");
    // After saveAs the second sheet is still active, so this unsaved change lands on Costs.
    typeInto(3, 3, QStringLiteral("unsaved"));  // on the second sheet, the active one
    ASSERT_TRUE(form().MasterSettings.modified);

    // Each way of opening a file must refuse a bad file in the same way.
    const std::vector<std::pair<const char*, std::function<void(const QString&)>>> ways = {
        {"open dialog", [&](const QString&) { trigger("openitem"); }},
        {"recent file", [&](const QString& file) { form().OpenRecentFile(file); }},
        {"drop", [&](const QString& file) { dropFile(form(), file); }},
    };
    for (const QString& bad : {cut, text}) {
        // A non-empty reader message proves that both bad files really fail to load.
        const QString message = readerMessage(bad);
        ASSERT_FALSE(message.isEmpty());
        const QByteArray badBytes = fileBytes(bad);
        for (const auto& [way, load] : ways) {
            SCOPED_TRACE(QFileInfo(bad).fileName().toStdString() + " by " + way);
            // Answering No at the save question and then Ok at the error message; the open dialog
            // answer comes first only for the menu path.
            std::vector<Reply> replies = {{"AskYesNoCancel", ModalResult::No, {}},
                                          {"ShowMessageBox", ModalResult::Ok, {}}};
            if (std::string(way) == "open dialog") replies.insert(replies.begin(), {"OpenDialog", ModalResult::Ok, bad});
            {
                Replies asked(replies);
                load(bad);
                // The message box title is the reader's own error text, and the body names the
                // file in native separators.
                EXPECT_EQ(asked.last().title, message);
                EXPECT_EQ(asked.last().text, QDir::toNativeSeparators(bad) +
                                                 QStringLiteral(" could not be read. The open document is left as it was."));
            }
            // The open workbook, its active sheet, its unsaved edit, its file name, its title and
            // its lock must all be as before the attempt.
            ASSERT_EQ(form().advgridWorkbook1->SheetCount(), 2);
            EXPECT_EQ(form().advgridWorkbook1->TabBar()->tabText(1), QStringLiteral("Costs"));
            EXPECT_EQ(form().advgridWorkbook1->ActiveSheet(), 1);
            EXPECT_EQ(grid().GetCellsEx(3, 3), QStringLiteral("unsaved"));
            EXPECT_EQ(sheet(0).GetCellsEx(1, 1), QStringLiteral("Label"));
            EXPECT_TRUE(form().MasterSettings.modified);
            EXPECT_EQ(form().loadedfilename, good);
            EXPECT_EQ(form().windowTitle(), QStringLiteral("Tabulon - ") + good);
            EXPECT_TRUE(FileInUse(good));
            EXPECT_FALSE(FileInUse(bad));
            // A failed read must not write to, lock or otherwise change the bad file.
            EXPECT_EQ(fileBytes(bad), badBytes);
        }
    }

    // Saved at the question, the work is in the file even though the other one cannot be read.
    {
        // Yes saves the current work first; the read then still fails and shows the message.
        Replies asked({{"AskYesNoCancel", ModalResult::Yes, {}}, {"ShowMessageBox", ModalResult::Ok, {}}});
        form().OpenRecentFile(cut);
    }
    EXPECT_EQ(grid().GetCellsEx(3, 3), QStringLiteral("unsaved"));
    EXPECT_FALSE(form().MasterSettings.modified);
    EXPECT_TRUE(FileInUse(good));
    // Reading good.xls from disk shows that the save at the question really wrote Costs!C3.
    Workbook saved;
    LoadSheetFile(saved, good);
    ASSERT_EQ(saved.SheetCount(), 2);
    EXPECT_EQ(saved.Sheet(1)->GetCellsEx(3, 3), QStringLiteral("unsaved"));
}

// Checks opening a recent file and a dropped file, Save Copy with numbered names, and Ctrl+S with
// a backup of the former file.
TEST_F(XlsDocument, RecentFilesDropsCopiesAndSavesInPlace) {
    typeInto(1, 1, QStringLiteral("first"));
    const QString file = path(QStringLiteral("Budget.xls"));
    saveAs(file);

    newDocument();
    form().OpenRecentFile(file);
    EXPECT_EQ(form().loadedfilename, file);
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("first"));

    newDocument();
    // A drop opens the file just like the recent-files entry and takes its lock.
    dropFile(form(), file);
    EXPECT_EQ(form().loadedfilename, file);
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("first"));
    EXPECT_TRUE(FileInUse(file));

    // Save Copy (Ctrl+Y) writes numbered copies and leaves the document as it was.
    typeInto(1, 1, QStringLiteral("second"));
    // Pressed twice, so the numbering can be seen to go up: 0000, then 0001.
    for (int i = 0; i < 2; ++i) {
        Replies none;
        press(Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(form().StatusBar1->PanelText(3), QStringLiteral("- Saved Copy -"));
    }
    // filesInDir sorts by name, so the copies follow the original in this order.
    EXPECT_EQ(filesInDir(), (QStringList{"Budget.xls", "Budget_copy_0000.xls", "Budget_copy_0001.xls"}));
    EXPECT_EQ(form().loadedfilename, file);
    // A copy does not clear the modified flag, and the document keeps its own file name.
    EXPECT_TRUE(form().MasterSettings.modified);
    {
        Workbook copy;
        // The newer copy holds the edit, while the document's own file still holds the last real
        // save.
        EXPECT_EQ(LoadSheetFile(copy, path(QStringLiteral("Budget_copy_0001.xls")))->GetCellsEx(1, 1),
                  QStringLiteral("second"));
        Workbook original;
        EXPECT_EQ(LoadSheetFile(original, file)->GetCellsEx(1, 1), QStringLiteral("first"));
    }

    // Ctrl+S writes the document's own file, keeps the former one as a backup, and the window holds
    // the new file.
    {
        Replies none;
        press(Qt::Key_S, Qt::ControlModifier);
    }
    EXPECT_FALSE(form().MasterSettings.modified);
    // The former file is kept as Budget_0000.xls.bak, next to the new one.
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("Budget_0000.xls.bak"))));
    EXPECT_TRUE(FileInUse(file));
    // The window's own lock object holds the rewritten file, not just some process.
    EXPECT_TRUE(form().LoadedFileLock().Holds(file));
    Workbook saved;
    EXPECT_EQ(LoadSheetFile(saved, file)->GetCellsEx(1, 1), QStringLiteral("second"));
}

TEST_F(XlsDocument, AFailedSaveSaysSoAndKeepsTheChanges) {
    typeInto(1, 1, QStringLiteral("precious"));
    const QString title = form().windowTitle();
    // The folder does not exist, so the write must fail.
    const QString unwritable = path(QStringLiteral("no such folder/Book.xls"));
    {
        Replies replies({{"SaveDialog", ModalResult::Ok, unwritable}, {"ShowMessageBox", ModalResult::Ok, {}}});
        trigger("saveasitem");
        // The failure is reported by title, with a non-empty body; the body text itself is not
        // fixed here.
        EXPECT_EQ(replies.last().title, QStringLiteral("Failed to save file."));
        EXPECT_FALSE(replies.last().text.isEmpty());
    }
    EXPECT_TRUE(form().MasterSettings.modified);
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("precious"));
    EXPECT_NE(form().StatusBar1->PanelText(3), QStringLiteral("- Saved -"));
    // The name chosen is the document's, as after a save that worked; the title stays.
    EXPECT_EQ(form().loadedfilename, unwritable);
    EXPECT_EQ(form().windowTitle(), title);
    // No partial file is left behind under the chosen name.
    EXPECT_FALSE(QFileInfo::exists(unwritable));
}

// Two sheets; the formula at A1 of "Second" has an expression no reader can turn into text (3 is
// stored as its value), the one at B1 is fine; the file opens on "Second".
void writeFileWithAnUnreadableFormula(const QString& file) {
    // TXLSFile numbers sheets and cells from 1, while the workbook's sheets vector and findCell
    // count from 0, so sheets[1] and (0, 0) are Second's A1.
    TXLSFile f;
    f.NewFile(2);
    f.SetActiveSheet(1);
    f.SetActiveSheetName(QStringLiteral("First"));
    f.SetCellValue(1, 1, TXlsCellValue::Text(QStringLiteral("on the first sheet")));
    f.SetActiveSheet(2);
    f.SetActiveSheetName(QStringLiteral("Second"));
    f.SetCellFormula(1, 1, QStringLiteral("=SUM(1,2)"));
    f.SetCellFormula(1, 2, QStringLiteral("=1+1"));
    // The cast reaches the stored formula records so the expression can be replaced after it was
    // written.
    auto& sheet = static_cast<TWorkSheet&>(*f.workbook().sheets[1]);
    XlsCell* cell = sheet.findCell(0, 0);
    ASSERT_NE(cell, nullptr);
    XlsFormulaData& data = sheet.formulas[cell->index];
    const double three = 3;
    // The stored result is the 8 raw bytes of the double 3, so the window shows 3 when it cannot
    // read the expression.
    data.result = QByteArray(reinterpret_cast<const char*>(&three), 8);
    data.parts.expression = QByteArray::fromHex("0100FF");
    // Selecting Second before saving is what makes the file open on that sheet.
    f.SelectSheet(2);
    f.Save(file);
}

// Checks that the file opens on its selected sheet, reports the one unreadable formula, and that
// the same happens when the file is named at start-up.
TEST_F(XlsDocument, TheFileOpensOnItsActiveSheetAndSaysWhichFormulasItCouldNotRead) {
    const QString file = path(QStringLiteral("Other.xls"));
    writeFileWithAnUnreadableFormula(file);
    {
        // The notice is an information box, not an error; the file still opens.
        Replies replies({{"OpenDialog", ModalResult::Ok, file}, {"ShowInformation", ModalResult::Ok, {}}});
        trigger("openitem");
        EXPECT_EQ(replies.last().title, QStringLiteral("Not everything in this file could be read."));
        EXPECT_TRUE(replies.last().text.startsWith(QStringLiteral("1 formula of this file could not be read;")));
    }
    ASSERT_EQ(form().advgridWorkbook1->SheetCount(), 2);
    // The workbook's active sheet and the tab bar must agree on Second.
    EXPECT_EQ(form().advgridWorkbook1->ActiveSheet(), 1);
    EXPECT_EQ(form().advgridWorkbook1->TabBar()->currentIndex(), 1);
    EXPECT_TRUE(view().isVisible());
    EXPECT_EQ(grid().SheetName(), QStringLiteral("Second"));
    // The unreadable formula is replaced by its stored value, while the readable one in B1 stays a
    // formula worth 2.
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("3"));
    EXPECT_EQ(grid().GetCellsEx(2, 1), QStringLiteral("=1+1"));
    EXPECT_EQ(shown(2, 1), QStringLiteral("$2.00"));
    EXPECT_EQ(sheet(0).GetCellsEx(1, 1), QStringLiteral("on the first sheet"));
    // Opening a file with a lost formula still counts as unmodified.
    EXPECT_FALSE(form().MasterSettings.modified);
    // The other sheet is there to work in.
    showSheet(0);
    EXPECT_TRUE(view().isVisible());
    typeInto(2, 1, QStringLiteral("=LEN(A1)"));
    // LEN of "on the first sheet" counts 2 + 1 + 3 + 1 + 5 + 1 + 5 = 18 characters.
    EXPECT_EQ(shown(2, 1), QStringLiteral("$18.00"));

    // Named on the command line, the file opens the same way at start-up.
    form_.reset();
    // Declared before started, so it is destroyed after it and still answers any dialog raised
    // while that window is torn down.
    Replies replies({{"ShowInformation", ModalResult::Ok, {}}});
    std::unique_ptr<TForm1> started = MakeForm({file});
    started->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(started.get()));
    EXPECT_EQ(replies.last().title, QStringLiteral("Not everything in this file could be read."));
    EXPECT_TRUE(replies.last().text.startsWith(QStringLiteral("1 formula of this file could not be read;")));
    EXPECT_EQ(started->advgridWorkbook1->SheetCount(), 2);
    EXPECT_EQ(started->CurrentGrid()->SheetName(), QStringLiteral("Second"));
    EXPECT_EQ(started->loadedfilename, file);
}

// ---- the marks in cell texts, as another program may have left them ------------------------------------

TEST(XlsCellTexts, MarksAreTakenOffTheEndOfATextWhateverTheyHold) {
    // Each case gives the input, the text left after the marks are taken off, and the names with
    // their end column and row (-1 when the mark has no packed end).
    const struct {
        const char* text;
        const char* rest;
        std::vector<DecodedCellName> names;
    } cases[] = {
        {"42[**NAME=rate]", "42", {{"rate", -1, -1}}},
        {"[**NAME=block|262147]", "", {{"block", 3, 4}}},
        {"x[**NAME=a][**NAME=b|65538]", "x", {{"a", -1, -1}, {"b", 2, 1}}},
        {"x[**NAME=a|12b]", "x", {{"a|12b", -1, -1}}},  // not a packed cell: part of the name
        {"x[**NAME=a|]", "x", {{"a|", -1, -1}}},
        {"x[**NAME=]", "x", {{"", -1, -1}}},
        {"x[**NAME=a|99999999999999]", "x", {{"a|99999999999999", -1, -1}}},  // too long for a cell
        {"[**NAME=a] and more", "[**NAME=a] and more", {}},  // the mark must end the text
        {"plain]", "plain]", {}},
        {"[**NAME=[**NAME=a]", "[**NAME=", {{"a", -1, -1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<DecodedCellName> names;
        EXPECT_EQ(TakeCellNameMarks(QString::fromUtf8(c.text), names), QString::fromUtf8(c.rest));
        ASSERT_EQ(names.size(), c.names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(names[i].name, c.names[i].name);
            EXPECT_EQ(names[i].endCol, c.names[i].endCol);
            EXPECT_EQ(names[i].endRow, c.names[i].endRow);
        }
    }
    // A range gets a packed end, while a single-cell name gets a mark with no bar at all.
    EXPECT_EQ(CellNameMark(QStringLiteral("block"), GridRect{2, 3, 3, 4}), QStringLiteral("[**NAME=block|262147]"));
    EXPECT_EQ(CellNameMark(QStringLiteral("rate"), GridRect{2, 1, 2, 1}), QStringLiteral("[**NAME=rate]"));
}

TEST(XlsCellTexts, ReadTextsGiveNamesAndFormulasBackAndDamagedOnesStayInTheSheet) {
    Workbook book;
    TAdvSpreadGrid& grid = *book.AddSheet(QStringLiteral("S"));
    // Recalculation is off, so the decoded formula is only evaluated by the Recalc call at the
    // end.
    grid.AutoRecalc = false;
    // A 10 × 10 grid makes 9 the last column and row, which is where huge is clamped.
    grid.SetColCount(10);
    grid.SetRowCount(10);
    grid.CellNameArr.push_back({QStringLiteral("old"), GridRect{1, 1, 1, 1}});
    // moved starts at E5, so the test can see it move to C1 when its mark is read.
    grid.CellNameArr.push_back({QStringLiteral("moved"), GridRect{5, 5, 5, 5}});
    const std::pair<GridCoord, const char*> texts[] = {
        {{1, 1}, "1[**NAME=renamed]"},              // a name already at the cell: renamed
        {{2, 1}, "//=A1*2[**NAME=twice]"},           // a formula that travelled as a text, with a name
        {{3, 1}, "[**NAME=moved]"},                  // the name of another cell moves here
        {{4, 1}, "2[**NAME=huge|4294967295]"},       // an end far outside: kept inside the sheet
        {{5, 1}, "3[**NAME=backwards|65537]"},       // an end before the cell: a single cell
        {{6, 1}, "[**NAME=]"},                       // no name
        {{7, 1}, "//comment"},
        {{0, 1}, "//=1+1"},                          // header cells are not data
    };
    for (const auto& [cell, text] : texts) grid.SetCells(cell.col, cell.row, QString::fromUtf8(text));
    // Six cells are rewritten, A1 to F1; the comment in G1 and the header cell in column 0 are not
    // counted.
    EXPECT_EQ(DecodeXlsCellTexts(grid), 6);
    EXPECT_EQ(grid.GetCellsEx(1, 1), QStringLiteral("1"));
    EXPECT_EQ(grid.GetCellsEx(2, 1), QStringLiteral("=A1*2"));
    EXPECT_TRUE(grid.HasFormula(2, 1));
    // A cell that held only a mark is left empty.
    EXPECT_EQ(grid.GetCellsEx(3, 1), QString());
    EXPECT_EQ(grid.GetCellsEx(6, 1), QString());
    EXPECT_EQ(grid.GetCellsEx(7, 1), QStringLiteral("//comment"));
    // The header cell is read from the raw store, because its text must stay exactly as it was
    // set.
    ASSERT_TRUE(grid.store().find(0, 1));
    EXPECT_EQ(grid.store().find(0, 1)->text.toString(), QStringLiteral("//=1+1"));
    const std::pair<const char*, GridRect> names[] = {
        {"renamed", {1, 1, 1, 1}}, {"twice", {2, 1, 2, 1}}, {"moved", {3, 1, 3, 1}},
        {"huge", {4, 1, 9, 9}},    {"backwards", {5, 1, 5, 1}},
    };
    // Five names remain: old is replaced by renamed and the empty name is dropped, so the count is
    // exact.
    ASSERT_EQ(grid.CellNameArr.size(), std::size(names));
    for (const auto& [name, rect] : names) {
        const CellName* found = grid.FindCellName(QString::fromLatin1(name));
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(found->rect, rect) << name;
    }
    // After recalculation, B1's formula =A1*2 gives 2 from A1 = 1.
    grid.Recalc();
    EXPECT_EQ(grid.GetCellValue(2, 1).toDouble(), 2.0);
}

}  // namespace
}  // namespace tabulon::test
