/*
 * Drives the window's file commands through its menu actions, toolbar, drops and command line,
 * then checks the document afterwards: its sheets, cells, name, title, modified flag and the lock
 * on its file. Dialogs never wait for a person. SeamAnswers installs a responder on DialogSeam
 * that hands out scripted answers in order, records each request, and fails the test on an
 * unexpected dialog or an unused answer. The DocumentFiles fixture works in a temporary folder.
 * Its put() makes changes that count as edits, and saveAs() and open() each answer one file
 * dialog. Free functions for numbered names, the autosave interval and file locks are tested on
 * their own, and two tests start the program in a second process to show that a file one instance
 * holds is not written by another.
 */
#include <deque>
#include <optional>

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <unistd.h>

#include "app/document_files.h"
#include "app_test_support.h"
#include "fileformats/converter.h"
#include "fileformats/format_error.h"
#include "fileformats/grid_file_shared.h"
#include "formula/advspreadgrid.h"
#include "formula/workbook.h"
#include "platform/file_lock.h"
#include "widgets/advgridworkbook.h"
#include "widgets/grid_view.h"
#include "widgets/status_panels.h"

namespace tabulon::test {
namespace {

// One scripted answer; an empty kind fits any dialog.
struct Answer {
    QString kind;
    ModalResult result;
    QString value;
};

// Answers the dialogs in order, file dialogs with a file name, and keeps what was asked.
// `inspect` sees each request while its dialog still exists.
class SeamAnswers {
public:
    // Resets the seam, then installs a responder that captures this. The object must therefore
    // outlive any dialog asked while it is in place, and copying is deleted below for the same
    // reason.
    explicit SeamAnswers(std::vector<Answer> answers = {},
                         std::function<void(const DialogRequest&)> inspect = {})
        : answers_(answers.begin(), answers.end()), inspect_(std::move(inspect)) {
        DialogSeam::instance().reset();
        DialogSeam::instance().setResponder([this](const DialogRequest& request) {
            requests_.push_back(request);
            if (inspect_) inspect_(request);
            // When out of answers, the test fails and the dialog gets None.
            if (answers_.empty()) {
                ADD_FAILURE() << "unexpected dialog " << request.kind.toStdString() << ": "
                              << request.title.toStdString();
                return DialogReply{ModalResult::None, {}};
            }
            const Answer answer = answers_.front();
            answers_.pop_front();
            // A wrong kind fails the check, but the answer is still used and returned, so later
            // answers stay in step.
            EXPECT_TRUE(answer.kind.isEmpty() || answer.kind == request.kind)
                << "expected " << answer.kind.toStdString() << ", got " << request.kind.toStdString() << ": "
                << request.title.toStdString();
            return DialogReply{answer.result, answer.value};
        });
    }
    // Answers left over mean an expected dialog never came. The reset removes the responder that
    // points at this object.
    ~SeamAnswers() {
        EXPECT_TRUE(answers_.empty()) << answers_.size() << " answers were not asked for";
        DialogSeam::instance().reset();
    }
    SeamAnswers(const SeamAnswers&) = delete;
    SeamAnswers& operator=(const SeamAnswers&) = delete;

    const std::vector<DialogRequest>& requests() const { return requests_; }
    // The n-th dialog asked, or an empty one (and a failure) when there were fewer.
    DialogRequest request(std::size_t n) const {
        // Returns a copy. An empty request when n is out of range lets the caller's checks go on
        // after the failure.
        if (n < requests_.size()) return requests_[n];
        ADD_FAILURE() << "only " << requests_.size() << " dialogs were asked";
        return {};
    }
    QStringList kinds() const {
        QStringList out;
        for (const DialogRequest& request : requests_) out << request.kind;
        return out;
    }

private:
    std::deque<Answer> answers_;
    std::function<void(const DialogRequest&)> inspect_;
    std::vector<DialogRequest> requests_;
};

// A file that cannot be opened reads as empty bytes.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A fatal assertion here ends only this helper, not the calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The message a reader gives for a file, as the converter's loader reports it.
QString readerMessage(const QString& path) {
    // Loads into a throwaway Workbook. Tests get the caught FormatError's message (empty when the
    // file loads) instead of keeping their own copy of the reader's text.
    Workbook workbook;
    try {
        LoadSheetFile(workbook, path);
    } catch (const FormatError& e) {
        return e.message();
    }
    return {};
}

// Drags files over the window and drops them, as the window system delivers it.
void dropFiles(TForm1& form, const QStringList& files) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& file : files) urls << QUrl::fromLocalFile(file);
    data.setUrls(urls);
    // The window must accept the enter event for file URLs; the drop is sent either way.
    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &drop);
}

// What a run of the program's converter in a process of its own gave.
struct ConverterRun {
    int exitCode = -1;
    QString errors;
};

ConverterRun convertInAnotherProcess(const QString& in, const QString& out) {
    QProcess process;
    // Runs the program with --convert and the input and output names.
    process.start(QStringLiteral(TABULON_PROGRAM), {QStringLiteral("--convert"), in, out});
    ConverterRun run;
    // Waits up to 120 s. On a timeout or an abnormal end the process is killed, and exitCode stays
    // -1.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "the converter did not finish";
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// A second instance of the program, offscreen, with a file open as its document; ended with
// the test.
class SecondInstance {
public:
    SecondInstance(const QString& file, const QString& answers) {
        // An empty answer file, named through TABULON_DIALOG_ANSWERS, gives every dialog its
        // fallback. The offscreen platform shows no window.
        writeBytes(answers, "");  // no dialog of it waits for a person
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TABULON_DIALOG_ANSWERS"), answers);
        process_.setProcessEnvironment(env);
        process_.start(QStringLiteral(TABULON_PROGRAM), {file});
    }
    ~SecondInstance() {
        // Killing the process ends its hold on the file.
        process_.kill();
        process_.waitForFinished();
    }
    SecondInstance(const SecondInstance&) = delete;
    SecondInstance& operator=(const SecondInstance&) = delete;

private:
    QProcess process_;
};

// These must match the dialogs' filter texts exactly: tests compare selectedNameFilter() with them
// and select them by name.
const QString kTbbinFilter = QStringLiteral("TBBIN (Binary) Files (*.tbbin *.TBBIN)");
const QString kXlsFilter = QStringLiteral("XLS (Excel) Files (*.xls *.XLS)");

class DocumentFiles : public FormTest {
protected:
    void SetUp() override {
        // The folder must exist before the form is made.
        ASSERT_TRUE(dir_.isValid());
        FormTest::SetUp();
    }
    QString path(const QString& name) const { return dir_.filePath(name); }
    // A change as a command makes it.
    void put(int col, int row, const QString& text) {
        grid().SetCellEx(col, row, text);
        // Marking the document modified, as commands do, is what makes New, Open, Close and Exit
        // ask to save below. SetCellEx alone does not, which the Ctrl+N check at the end relies
        // on.
        form().MarkModified();
    }
    // Saves the untitled document through Save As.
    void saveAs(const QString& file) {
        // Only the save dialog is expected. An overwrite question or a message would fail the test
        // once the answers run out.
        SeamAnswers answers({{"SaveDialog", ModalResult::Ok, file}});
        trigger("saveasitem");
    }
    void open(const QString& file) {
        SeamAnswers answers({{"OpenDialog", ModalResult::Ok, file}});
        trigger("openitem");
    }
    // Runs a menu item whose file dialog the user answers by choosing a type (none: the one it opens on) and
    // typing a name; gives the type the dialog opened on.
    QString chooseInFileDialog(const char* dialogName, const char* item, const QString& filter, const QString& typed) {
        QString openedOn;
        // The inspector runs while the dialog exists. It notes the type the dialog opened on, then
        // selects the chosen type, whose extension the save or open then uses.
        SeamAnswers answers({{dialogName, ModalResult::Ok, typed}}, [&](const DialogRequest& request) {
            auto* dialog = qobject_cast<QFileDialog*>(request.dialog);
            ASSERT_NE(dialog, nullptr);
            openedOn = dialog->selectedNameFilter();
            if (!filter.isEmpty()) dialog->selectNameFilter(filter);
        });
        trigger(item);
        return openedOn;
    }
    QStringList filesInDir() const { return QDir(dir_.path()).entryList(QDir::Files, QDir::Name); }
    // The document as it stands: what the window shows and that it still holds its file.
    void expectDocument(const QString& file, const QString& a1) {
        // Still one sheet, A1 as edited, still modified, the same name and title, and the file
        // still locked.
        ASSERT_EQ(form().advgridWorkbook1->SheetCount(), 1);
        EXPECT_EQ(grid().GetCellsEx(1, 1), a1);
        EXPECT_TRUE(form().MasterSettings.modified);
        EXPECT_EQ(form().loadedfilename, file);
        EXPECT_EQ(form().windowTitle(), QStringLiteral("Tabulon - ") + file);
        EXPECT_TRUE(FileInUse(file));
    }

    QTemporaryDir dir_;
};

// ---- names, interval, lock ----------------------------------------------------------------------

TEST(DocumentFileRules, NumberedNamesSkipExistingFilesAndUseTheFileNamePartOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("my.folder")));
    const QString d = dir.path() + u'/';
    struct Case {
        QStringList existing;
        QString name, suffix;
        bool before;
        QString expected;
    };
    // With before true, the suffix and a four-digit counter go before the first dot of the
    // file-name part, never a dot in the folder, or at the end when there is no dot. With before
    // false they follow the whole name. The counter starts at 0000 and skips names in use: with
    // 0000 and 0001 taken, the result is 0002.
    const Case cases[] = {
        {{}, "Budget.xls", "_copy", true, "Budget_copy_0000.xls"},
        {{"Budget_copy_0000.xls"}, "Budget.xls", "_copy", true, "Budget_copy_0001.xls"},
        {{}, "Budget.xls.bak", "", true, "Budget_0000.xls.bak"},
        {{"Budget_0000.xls.bak", "Budget_0001.xls.bak"}, "Budget.xls.bak", "", true, "Budget_0002.xls.bak"},
        {{}, "my.folder/Budget.xls", "_copy", true, "my.folder/Budget_copy_0000.xls"},
        {{}, "my.folder/Budget", "_copy", true, "my.folder/Budget_copy_0000"},
        {{}, "Budget.xls", "_copy", false, "Budget.xls_copy_0000"},
    };
    for (const Case& c : cases) {
        for (const QString& file : c.existing) writeBytes(d + file, "x");
        EXPECT_EQ(MakeNumberedFileName(d + c.name, c.suffix, 4, c.before), d + c.expected) << c.name.toStdString();
        // Removed so the next case starts from an empty folder.
        for (const QString& file : c.existing) QFile::remove(d + file);
    }
}

TEST(DocumentFileRules, AutosaveIntervalIsAtLeastOneMinute) {
    // Minutes become milliseconds, never below one minute: 0 and -3 give 60000, and 10 gives
    // 600000.
    EXPECT_EQ(AutosaveIntervalMs(0), 60000);
    EXPECT_EQ(AutosaveIntervalMs(-3), 60000);
    EXPECT_EQ(AutosaveIntervalMs(10), 600000);
}

TEST(DocumentFileLock, AnotherHolderIsSeenWithoutTouchingPermissions) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("held.tbbin"));
    writeBytes(file, "12345");
    // Read-only permissions, to show that locking needs no write access and changes none.
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup));
    const QFile::Permissions before = QFile::permissions(file);

    EXPECT_FALSE(FileInUse(file));
    FileLock lock;
    ASSERT_TRUE(lock.Lock(file));
    // Size is the locked file's byte count (5 here), and -1 with no lock.
    EXPECT_EQ(lock.Size(), 5);
    EXPECT_TRUE(FileInUse(file));
    EXPECT_EQ(QFile::permissions(file), before);
    lock.Unlock();
    EXPECT_FALSE(lock.Locked());
    EXPECT_EQ(lock.Size(), -1);
    EXPECT_FALSE(FileInUse(file));

    EXPECT_FALSE(FileInUse(dir.filePath(QStringLiteral("missing.csv"))));
    // A missing file cannot be locked.
    EXPECT_FALSE(lock.Lock(dir.filePath(QStringLiteral("missing.csv"))));
    EXPECT_EQ(lock.Size(), -1);
}

TEST(DocumentFileLock, OnlyOtherHoldersCountAndALockGoesWithTheFileThatReplacesTheOld) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("doc.tbbin"));
    writeBytes(file, "old");
    FileLock own;
    ASSERT_TRUE(own.Lock(file));
    EXPECT_TRUE(own.Holds(file));
    // With own excluded, no other holder is seen; with no exclusion, own counts as a holder.
    EXPECT_FALSE(FileHeldByOther(file, &own));
    EXPECT_TRUE(own.Holds(file)) << "the test put the lock back";
    EXPECT_TRUE(FileHeldByOther(file));
    {
        FileLock other;
        ASSERT_TRUE(other.Lock(file));
        EXPECT_TRUE(FileHeldByOther(file, &own));
    }

    // A new file locked under its temporary name, before it replaces the old one, is held the
    // moment it has the name.
    FileLock next;
    bool heldBeforeReplacing = false;
    // The callback gets the temporary file's handle before that file takes the name. Adopt locks
    // it under the final name while Holds(file) is still false, because the name still means the
    // old file.
    WriteFileAtomically(file, "new", {}, [&](int handle) {
        heldBeforeReplacing = next.Adopt(handle, file) && !next.Holds(file);
    });
    EXPECT_TRUE(heldBeforeReplacing);
    EXPECT_EQ(fileBytes(file), QByteArray("new"));
    EXPECT_TRUE(next.Holds(file));
    EXPECT_EQ(next.FileName(), file);
    // own still locks the old, now replaced file, so to a check that excludes own, next is another
    // holder.
    EXPECT_FALSE(own.Holds(file)) << "own is on the replaced file";
    EXPECT_TRUE(FileHeldByOther(file, &own));
    EXPECT_FALSE(FileHeldByOther(file, &next));
    // After the swap, own holds the new file and next holds the old one, which is then released.
    own.swap(next);
    next.Unlock();
    EXPECT_TRUE(own.Holds(file));
    EXPECT_TRUE(FileInUse(file));
    own.Unlock();
    EXPECT_FALSE(FileInUse(file));
}

// ---- saving ---------------------------------------------------------------------------------------------

TEST_F(DocumentFiles, SaveAsBinaryNamesTheDocumentLocksItAndOpensAgain) {
    // Save As to a .tbbin file names the document, titles the window, clears modified and locks
    // the file. New unlocks it, and Open reads the cells back and locks it again.
    put(1, 1, QStringLiteral("data"));
    put(2, 3, QStringLiteral("=1+2"));
    const QString file = path(QStringLiteral("Budget.tbbin"));
    saveAs(file);
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(form().loadedfilename, file);
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Tabulon - ") + file);
    EXPECT_EQ(form().advgridWorkbook1->workbook().FileName, file);
    EXPECT_FALSE(form().MasterSettings.modified);
    EXPECT_TRUE(FileInUse(file));

    {
        SeamAnswers none;
        trigger("newitem");
    }
    EXPECT_FALSE(FileInUse(file));
    EXPECT_TRUE(form().loadedfilename.isEmpty());
    EXPECT_TRUE(grid().GetCellsEx(1, 1).isEmpty());

    open(file);
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("data"));
    EXPECT_EQ(grid().GetCellsEx(2, 3), QStringLiteral("=1+2"));
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Tabulon - ") + file);
    EXPECT_FALSE(form().MasterSettings.modified);
    EXPECT_FALSE(form().AutosavePending);
    EXPECT_TRUE(FileInUse(file));
}

TEST_F(DocumentFiles, EverySaveKeepsTheFormerFileAsANumberedBackup) {
    const QString file = path(QStringLiteral("Budget.tbbin"));
    put(1, 1, QStringLiteral("one"));
    saveAs(file);
    QByteArray previous = fileBytes(file);
    for (int i = 0; i < 3; ++i) {
        put(1, 1, QStringLiteral("version %1").arg(i));
        SeamAnswers none;
        trigger("saveitem");
        // Backup i is Budget_000i.tbbin.bak, the numbered name with an empty suffix placed before
        // .tbbin. It holds the bytes the file had before that save.
        const QString backup = path(QStringLiteral("Budget_%1.tbbin.bak").arg(i, 4, 10, QChar(u'0')));
        ASSERT_TRUE(QFileInfo::exists(backup)) << i;
        EXPECT_EQ(fileBytes(backup), previous) << i;
        previous = fileBytes(file);
    }
    EXPECT_EQ(filesInDir(), (QStringList{"Budget.tbbin", "Budget_0000.tbbin.bak", "Budget_0001.tbbin.bak",
                                         "Budget_0002.tbbin.bak"}));
    EXPECT_TRUE(FileInUse(file));

    // With backups off, a save adds no file, so there are still four.
    form().Settings.CreateBackups = false;
    put(1, 1, QStringLiteral("no backup"));
    trigger("saveitem");
    EXPECT_EQ(filesInDir().size(), 4);
}

TEST_F(DocumentFiles, AFailedBackupIsReportedAndTheSaveGoesOn) {
    // A name that still fits the file system's limit (with the save's temporary name) while
    // the backup's name does not.
    const QString file = path(QString(241, u'b') + QStringLiteral(".tbbin"));
    put(1, 1, QStringLiteral("first"));
    saveAs(file);
    put(1, 1, QStringLiteral("second"));
    {
        SeamAnswers answers({{"ShowMessageBox", ModalResult::Ok, {}}});
        trigger("saveitem");
        ASSERT_EQ(answers.requests().size(), 1u);
        // The backup failure is reported in one message, and the file is still written: the
        // document is not modified, and only its file is in the folder.
        EXPECT_TRUE(answers.request(0).title.startsWith(
            QStringLiteral("Failed to make backup copy of file when saving.\r\r\"")));
    }
    EXPECT_FALSE(form().MasterSettings.modified);
    EXPECT_EQ(filesInDir().size(), 1);
}

TEST_F(DocumentFiles, SaveCopyWritesNumberedCopiesAndLeavesTheDocumentAsItWas) {
    const QString file = path(QStringLiteral("Budget.tbbin"));
    put(1, 1, QStringLiteral("kept"));
    saveAs(file);
    put(1, 1, QStringLiteral("changed"));
    for (int i = 0; i < 2; ++i) {
        SeamAnswers none;
        // Each Save Copy writes Budget_copy_000i.tbbin from the current cells and leaves name,
        // title and modified as they were.
        trigger("savecopyitem");
    }
    EXPECT_EQ(filesInDir(), (QStringList{"Budget.tbbin", "Budget_copy_0000.tbbin", "Budget_copy_0001.tbbin"}));
    EXPECT_EQ(form().loadedfilename, file);
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Tabulon - ") + file);
    EXPECT_TRUE(form().MasterSettings.modified);
    EXPECT_FALSE(form().AutosavePending);

    // The copy holds the changed sheet, the document's file the saved one.
    Workbook workbook;
    TAdvSpreadGrid* copy = LoadSheetFile(workbook, path(QStringLiteral("Budget_copy_0001.tbbin")));
    EXPECT_EQ(copy->GetCellsEx(1, 1), QStringLiteral("changed"));
}

TEST_F(DocumentFiles, TextExportsKeepTheDocumentsNameAndReadBackIntoTheSameCells) {
    const QString file = path(QStringLiteral("Budget.tbbin"));
    put(1, 1, QStringLiteral("a"));
    put(2, 2, QStringLiteral("b,c"));
    saveAs(file);
    // Changed after the save, so the exports hold more than the .tbbin file.
    put(3, 1, QStringLiteral("later"));
    for (const char* name : {"Export.csv", "Export.txt"}) {
        SCOPED_TRACE(name);
        saveAs(path(QString::fromLatin1(name)));
        EXPECT_TRUE(QFileInfo::exists(path(QString::fromLatin1(name))));
        EXPECT_EQ(form().loadedfilename, file);
        EXPECT_EQ(form().windowTitle(), QStringLiteral("Tabulon - ") + file);
        EXPECT_FALSE(form().MasterSettings.modified);
        // Marked again so the next export also starts from a modified document.
        form().MarkModified();
    }
    // The export starts at the first data cell, where a CSV file is read back to.
    const QByteArray csv = fileBytes(path(QStringLiteral("Export.csv")));
    // The file opens with the UTF-8 byte order mark, followed directly by A1's a.
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBF" "a,")) << csv.toStdString();
    {
        // Opening asks to save, since the document was marked modified. No discards the changes
        // and the CSV is read.
        SeamAnswers answers({{"OpenDialog", ModalResult::Ok, path(QStringLiteral("Export.csv"))},
                             {"AskYesNoCancel", ModalResult::No, {}}});
        trigger("openitem");
    }
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("a"));
    // b,c comes back as one cell, so the export kept its comma inside the field.
    EXPECT_EQ(grid().GetCellsEx(2, 2), QStringLiteral("b,c"));
    EXPECT_EQ(grid().GetCellsEx(3, 1), QStringLiteral("later"));
    EXPECT_EQ(form().loadedfilename, path(QStringLiteral("Export.csv")));
}

TEST_F(DocumentFiles, SavingOneOfSeveralSheetsAsksFirst) {
    put(1, 1, QStringLiteral("x"));
    // A second sheet makes a one-sheet format ask first.
    form().advgridWorkbook1->AddSheet(QStringLiteral("Sheet2"));
    const QString file = path(QStringLiteral("Two.csv"));
    {
        SeamAnswers answers({{"SaveDialog", ModalResult::Ok, file}, {"AskYesNo", ModalResult::No, {}}});
        trigger("saveasitem");
        EXPECT_EQ(answers.request(1).title,
                  QStringLiteral("Warning. Only the currently displayed sheet (\"Sheet1\")\rwill be saved in this "
                                 "format.\r\rTo save multiple sheets, save using the .XLS format.\r\rDo you wish to "
                                 "continue saving?"));
    }
    // After No, nothing is written and the document is still modified.
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(form().MasterSettings.modified);
    {
        SeamAnswers answers({{"SaveDialog", ModalResult::Ok, file}, {"AskYesNo", ModalResult::Yes, {}}});
        trigger("saveasitem");
    }
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(DocumentFiles, KindsThatCannotBeSavedWriteNothing) {
    put(1, 1, QStringLiteral("x"));
    {
        SeamAnswers answers({{"SaveDialog", ModalResult::Ok, path(QStringLiteral("Budget.doc"))},
                             {"ShowMessageBox", ModalResult::Ok, {}}});
        // A .doc name is refused with a message naming the kinds that can be saved, and nothing is
        // written.
        trigger("saveasitem");
        EXPECT_EQ(answers.request(1).title,
                  QStringLiteral("File name to save must have an extension of either \r.CSV (comma-separated file) "
                                 "or .XLS (Excel) or .TBBIN (Binary)."));
        EXPECT_TRUE(filesInDir().isEmpty());
        EXPECT_TRUE(form().MasterSettings.modified);
    }
    // An .XLS file is saved, without a question.
    {
        SeamAnswers answers({{"SaveDialog", ModalResult::Ok, path(QStringLiteral("Budget.xls"))}});
        trigger("saveasitem");
    }
    EXPECT_EQ(filesInDir(), QStringList{"Budget.xls"});
    EXPECT_FALSE(form().MasterSettings.modified);
    EXPECT_EQ(form().loadedfilename, path(QStringLiteral("Budget.xls")));
}

TEST_F(DocumentFiles, SaveAsProposesTheNameAndAsksBeforeOverwriting) {
    put(1, 1, QStringLiteral("x"));
    const QString file = path(QStringLiteral("Exists.tbbin"));
    // The target already exists with known bytes.
    writeBytes(file, "old");
    {
        SeamAnswers answers({{"SaveDialog", ModalResult::Ok, file},
                             {"AskYesNo", ModalResult::No, {}}});
        trigger("saveasitem");
        // For an untitled document, the save dialog proposes Untitled.xls in some folder.
        EXPECT_TRUE(answers.request(0).value.endsWith(QStringLiteral("/Untitled.xls")));
        EXPECT_EQ(answers.request(1).title, QStringLiteral("A file with this name already exists"));
        EXPECT_EQ(answers.request(1).text, QStringLiteral("Are you sure you want to overwrite it?"));
    }
    // Declining keeps the old bytes and leaves the document untitled.
    EXPECT_EQ(fileBytes(file), QByteArray("old"));
    EXPECT_TRUE(form().loadedfilename.isEmpty());
}

// ---- the save prompt never loses the work --------------------------------------------------------------

TEST_F(DocumentFiles, CancelOrAFailedSaveAtTheSavePromptKeepsTheDocument) {
    put(1, 1, QStringLiteral("precious"));
    // A folder that does not exist makes the write fail.
    const QString unwritable = path(QStringLiteral("no such folder/x.tbbin"));
    struct Case {
        const char* command;
        std::vector<Answer> answers;
    };
    // Cancel at the question, Cancel at the save dialog, and a save that fails with its message,
    // each tried through New, Close, Exit or Open.
    const std::vector<Case> cases = {
        {"newitem", {{"AskYesNoCancel", ModalResult::Cancel, {}}}},
        {"closeitem", {{"AskYesNoCancel", ModalResult::Cancel, {}}}},
        {"exititem", {{"AskYesNoCancel", ModalResult::Cancel, {}}}},
        {"newitem", {{"AskYesNoCancel", ModalResult::Yes, {}}, {"SaveDialog", ModalResult::Cancel, {}}}},
        {"closeitem",
         {{"AskYesNoCancel", ModalResult::Yes, {}}, {"SaveDialog", ModalResult::Ok, unwritable},
          {"ShowMessageBox", ModalResult::Ok, {}}}},
        {"exititem",
         {{"AskYesNoCancel", ModalResult::Yes, {}}, {"SaveDialog", ModalResult::Ok, unwritable},
          {"ShowMessageBox", ModalResult::Ok, {}}}},
        {"openitem",
         {{"OpenDialog", ModalResult::Ok, path(QStringLiteral("Other.csv"))},
          {"AskYesNoCancel", ModalResult::Yes, {}}, {"SaveDialog", ModalResult::Cancel, {}}}},
    };
    // Other.csv exists, so the open case reaches the save question.
    writeBytes(path(QStringLiteral("Other.csv")), "other\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        {
            SeamAnswers answers(c.answers);
            trigger(c.command);
        }
        // A cancelled Exit keeps the window shown.
        EXPECT_TRUE(form().isVisible());
        ASSERT_EQ(form().advgridWorkbook1->SheetCount(), 1);
        EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("precious"));
        EXPECT_TRUE(form().MasterSettings.modified);
    }
}

TEST_F(DocumentFiles, ASaveThatFailsUnderTheDocumentsNameKeepsItOpenAndModified) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Gone.tbbin"));
    put(1, 1, QStringLiteral("v1"));
    saveAs(file);
    put(1, 1, QStringLiteral("v2"));
    // With its folder gone, the save under the document's own name must fail.
    ASSERT_TRUE(folder.remove());
    {
        SeamAnswers answers({{"AskYesNoCancel", ModalResult::Yes, {}}, {"ShowMessageBox", ModalResult::Ok, {}}});
        // close() returns false: the window refused to close after the failed save.
        EXPECT_FALSE(form().close());
        EXPECT_TRUE(answers.request(1).title.contains(QStringLiteral("Gone.tbbin")));
    }
    EXPECT_TRUE(form().isVisible());
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("v2"));
    EXPECT_TRUE(form().MasterSettings.modified);
    EXPECT_EQ(form().loadedfilename, file);
}

// Yes at the open's save question first writes Mine.tbbin with its backup, then releases its lock
// and opens the other file. lastloadedfilename keeps the former name.
TEST_F(DocumentFiles, YesAtTheSavePromptSavesUnderTheDocumentsNameBeforeOpening) {
    const QString mine = path(QStringLiteral("Mine.tbbin"));
    put(1, 1, QStringLiteral("first"));
    saveAs(mine);
    put(1, 1, QStringLiteral("changed"));
    const QString other = path(QStringLiteral("Other.csv"));
    writeBytes(other, "other\r\n");
    {
        SeamAnswers answers({{"OpenDialog", ModalResult::Ok, other}, {"AskYesNoCancel", ModalResult::Yes, {}}});
        trigger("openitem");
    }
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("other"));
    EXPECT_EQ(form().loadedfilename, other);
    EXPECT_EQ(form().lastloadedfilename, mine);
    EXPECT_FALSE(FileInUse(mine));
    Workbook workbook;
    EXPECT_EQ(LoadSheetFile(workbook, mine)->GetCellsEx(1, 1), QStringLiteral("changed"));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("Mine_0000.tbbin.bak"))));
}

TEST_F(DocumentFiles, AnEditStillOpenIsPartOfTheSave) {
    // Typing into the view opens an editor on the current cell, A1, and Save As takes the editor's
    // text before writing.
    QTest::keyClicks(&view(), QStringLiteral("typed"));
    ASSERT_TRUE(view().EditorMode());
    const QString file = path(QStringLiteral("Edit.tbbin"));
    saveAs(file);
    Workbook workbook;
    EXPECT_EQ(LoadSheetFile(workbook, file)->GetCellsEx(1, 1), QStringLiteral("typed"));
    EXPECT_FALSE(form().MasterSettings.modified);
}

TEST_F(DocumentFiles, DecliningToOverwriteDuringCloseKeepsTheDocumentOpen) {
    const QString file = path(QStringLiteral("Exists.csv"));
    writeBytes(file, "old");
    put(1, 1, QStringLiteral("x"));
    // Yes, then a name that exists, then No to overwriting.
    SeamAnswers answers({{"AskYesNoCancel", ModalResult::Yes, {}},
                         {"SaveDialog", ModalResult::Ok, file},
                         {"AskYesNo", ModalResult::No, {}}});
    trigger("closeitem");
    EXPECT_EQ(form().advgridWorkbook1->SheetCount(), 1);
    EXPECT_TRUE(form().MasterSettings.modified);
    EXPECT_EQ(fileBytes(file), QByteArray("old"));
}

TEST_F(DocumentFiles, CloseLeavesNoSheetAndTheMenusThatNeedOneOff) {
    {
        SeamAnswers none;
        trigger("closeitem");
    }
    EXPECT_EQ(form().advgridWorkbook1->SheetCount(), 0);
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Tabulon"));
    // Menus that need a sheet, such as Edit, are disabled.
    EXPECT_FALSE(form().Action(QStringLiteral("editmenu"))->isEnabled());
    // Save and Save Copy do nothing without a sheet.
    SeamAnswers none;
    trigger("saveitem");
    trigger("savecopyitem");
    // Neither Save nor Save Copy asked anything.
    EXPECT_TRUE(none.requests().empty());
}

// ---- opening ------------------------------------------------------------------------------------------

TEST_F(DocumentFiles, AFileHeldByAnotherProgramIsNotOpened) {
    const QString current = path(QStringLiteral("Mine.tbbin"));
    put(1, 1, QStringLiteral("mine"));
    saveAs(current);
    const QString other = path(QStringLiteral("Theirs.csv"));
    writeBytes(other, "theirs\r\n");
    FileLock theirs;
    // A lock taken by this test, not by the window, counts as another program's.
    ASSERT_TRUE(theirs.Lock(other));
    {
        SeamAnswers answers({{"OpenDialog", ModalResult::Ok, other}, {"ShowInformation", ModalResult::Ok, {}}});
        trigger("openitem");
        // The message starts with the file-name part only.
        EXPECT_EQ(answers.request(1).title,
                  QStringLiteral("Theirs.csv\r\rThis file is in use.\r\rClose the file that is open in another "
                                 "program."));
    }
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("mine"));
    EXPECT_EQ(form().loadedfilename, current);
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Tabulon - ") + current);
    // The document keeps its file and its lock.
    EXPECT_TRUE(FileInUse(current));
}

TEST_F(DocumentFiles, MissingAndDamagedXlsFilesLeaveTheDocumentAsItWas) {
    put(1, 1, QStringLiteral("kept"));
    writeBytes(path(QStringLiteral("Book.xls")), "not a workbook");
    // The damaged file's message comes from the reader itself.
    const QString damaged = readerMessage(path(QStringLiteral("Book.xls")));
    ASSERT_FALSE(damaged.isEmpty());
    struct Case {
        QString file;
        std::vector<Answer> answers;  // the last one is the message expected
        QString title;
    };
    // A workbook file is read after the save question; declined, the changes stay when it cannot be read.
    const Case cases[] = {
        {path(QStringLiteral("missing.csv")), {{"ShowInformation", ModalResult::Ok, {}}}, "File not found."},
        {path(QStringLiteral("Book.xls")),
         {{"AskYesNoCancel", ModalResult::No, {}}, {"ShowMessageBox", ModalResult::Ok, {}}},
         damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        {
            SeamAnswers answers(c.answers);
            form().OpenRecentFile(c.file);
            // The last dialog asked is the message expected.
            EXPECT_EQ(answers.requests().back().title, c.title);
        }
        EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("kept"));
        EXPECT_TRUE(form().MasterSettings.modified);
    }
}

TEST_F(DocumentFiles, AnUnknownKindIsRefusedBeforeTheDocumentCloses) {
    const QString file = path(QStringLiteral("notes.doc"));
    writeBytes(file, "words");
    put(1, 1, QStringLiteral("kept"));
    const QString title = form().windowTitle();
    SeamAnswers answers({{"ShowMessageBox", ModalResult::Ok, {}}});
    // LoadFile returns false, and the kind is refused before anything closes: sheets, cells, flag
    // and title stay.
    EXPECT_FALSE(form().LoadFile(file));
    EXPECT_EQ(answers.request(0).title,
              QStringLiteral("File to load must be .XLS (Excel) or .CSV (Comma-separated file) or .TBBIN (Binary file)"));
    EXPECT_EQ(form().advgridWorkbook1->SheetCount(), 1);
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("kept"));
    EXPECT_TRUE(form().MasterSettings.modified);
    EXPECT_EQ(form().windowTitle(), title);
}

// Every way a file comes in refuses one that cannot be opened before the document closes:
// the document, its name, its changes and its lock stay.
TEST_F(DocumentFiles, AFileThatCannotBeOpenedKeepsTheDocument) {
    const QString mine = path(QStringLiteral("Mine.tbbin"));
    put(1, 1, QStringLiteral("saved"));
    saveAs(mine);
    put(1, 1, QStringLiteral("changed"));

    const QString unknown = path(QStringLiteral("notes.doc"));
    writeBytes(unknown, "words");
    const QString held = path(QStringLiteral("Held.csv"));
    writeBytes(held, "held\r\n");
    FileLock holder;
    ASSERT_TRUE(holder.Lock(held));
    const QString folder = path(QStringLiteral("folder.csv"));
    // A folder named like a CSV file.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("folder.csv")));
    const QString unreadable = path(QStringLiteral("Unreadable.csv"));
    writeBytes(unreadable, "secret\r\n");
    // Write-only for the owner, so the file cannot be read.
    ASSERT_TRUE(QFile::setPermissions(unreadable, QFile::WriteOwner));
    struct Case {
        QString file;
        QString kind;
        QString title;
    };
    std::vector<Case> cases = {
        {unknown, "ShowMessageBox",
         "File to load must be .XLS (Excel) or .CSV (Comma-separated file) or .TBBIN (Binary file)"},
        {path(QStringLiteral("missing.csv")), "ShowInformation", "File not found."},
        {folder, "ShowInformation", QStringLiteral("\"%1\" is a folder, not a file.").arg(folder)},
        {held, "ShowInformation", "Held.csv\r\rThis file is in use.\r\rClose the file that is open in another program."},
    };
    // Permissions do not keep the superuser out.
    if (::geteuid() != 0) {
        cases.push_back({unreadable, "ShowMessageBox",
                         QStringLiteral("Cannot open file \"%1\".").arg(QDir::toNativeSeparators(unreadable))});
    }
    // Each case is tried by each of the three ways a file comes in.
    const std::vector<std::pair<const char*, std::function<void(const QString&)>>> ways = {
        {"open dialog", [&](const QString&) { trigger("openitem"); }},
        {"recent file", [&](const QString& file) { form().OpenRecentFile(file); }},
        {"drop", [&](const QString& file) { dropFiles(form(), {file}); }},
    };
    for (const Case& c : cases) {
        for (const auto& [way, load] : ways) {
            SCOPED_TRACE(c.file.toStdString() + " by " + way);
            std::vector<Answer> answers{{c.kind, ModalResult::Ok, {}}};
            // The open-dialog way needs its file dialog answered first.
            if (std::string(way) == "open dialog") answers.insert(answers.begin(), {"OpenDialog", ModalResult::Ok, c.file});
            {
                SeamAnswers asked(answers);
                load(c.file);
                EXPECT_EQ(asked.requests().back().title, c.title);
            }
            expectDocument(mine, QStringLiteral("changed"));
        }
    }

    // Started with such a file, the window has a new document to work in.
    DialogSeam::instance().reset();
    SeamAnswers asked({{"ShowMessageBox", ModalResult::Ok, {}}});
    // The unknown file is given as the command line; the check happens once the window is shown.
    std::unique_ptr<TForm1> started = MakeForm({unknown});
    started->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(started.get()));
    // The message comes when the window is shown, and the window is left with one untitled sheet.
    EXPECT_EQ(asked.request(0).title,
              QStringLiteral("File to load must be .XLS (Excel) or .CSV (Comma-separated file) or .TBBIN (Binary file)"));
    EXPECT_EQ(started->advgridWorkbook1->SheetCount(), 1);
    EXPECT_TRUE(started->loadedfilename.isEmpty());
}

// ---- the chosen file type ---------------------------------------------------------------------------

TEST_F(DocumentFiles, SaveAsAndOpenFollowTheChosenFileType) {
    struct Case {
        QString filter;  // the type chosen in the dialog; empty: the one it opens on
        QString typed;
        QString saved;
        QString openedOn;
    };
    // The dialog opens on the document's kind: an untitled one on the workbook file; .CSV and
    // .TXT exports leave the document's kind as it was.
    const Case cases[] = {
        {{}, "doc0", "doc0.xls", kXlsFilter},
        {kTbbinFilter, "doc1", "doc1.tbbin", kXlsFilter},
        {"CSV Files (*.csv *.CSV)", "doc2", "doc2.csv", kTbbinFilter},
        {"TXT Files (*.txt *.TXT)", "doc3", "doc3.txt", kTbbinFilter},
        {"CSV Files (*.csv *.CSV)", "doc4.tbbin", "doc4.tbbin", kTbbinFilter},
    };
    // The first save is untitled, so its dialog opens on XLS and doc0 gets .xls. doc1 gets .tbbin
    // from the chosen type, though the dialog opened on XLS for doc0.xls. The CSV and TXT exports
    // open on TBBIN from doc1 and leave it so. A typed .tbbin wins over the chosen CSV type.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        put(1, 1, QStringLiteral("value %1").arg(n++));
        const QString openedOn = chooseInFileDialog("SaveDialog", "saveasitem", c.filter, path(c.typed));
        EXPECT_TRUE(QFileInfo::exists(path(c.saved)));
        EXPECT_FALSE(form().MasterSettings.modified);
        EXPECT_EQ(openedOn, c.openedOn);
    }
    EXPECT_EQ(form().loadedfilename, path(QStringLiteral("doc4.tbbin")));
    EXPECT_EQ(filesInDir(), (QStringList{"doc0.xls", "doc1.tbbin", "doc2.csv", "doc3.txt", "doc4.tbbin"}));

    // Opening: a name without an extension is the file of the chosen type.
    const struct {
        QString filter;
        QString typed;
        QString opened;
        QString a1;
    } opens[] = {
        {{}, "doc0", "doc0.xls", "value 0"},
        {kTbbinFilter, "doc1", "doc1.tbbin", "value 1"},
        {"CSV (Comma-separated text) Files (*.csv *.CSV)", "doc2", "doc2.csv", "value 2"},
    };
    // The open dialog opens on XLS each time here, and the chosen type supplies the missing
    // extension.
    for (const auto& o : opens) {
        SCOPED_TRACE(o.typed.toStdString());
        const QString openedOn = chooseInFileDialog("OpenDialog", "openitem", o.filter, path(o.typed));
        EXPECT_EQ(openedOn, kXlsFilter);
        EXPECT_EQ(form().loadedfilename, path(o.opened));
        EXPECT_EQ(grid().GetCellsEx(1, 1), o.a1);
    }
    // A document read from a CSV file is offered as one.
    QString openedOn;
    SeamAnswers answers({{"SaveDialog", ModalResult::Cancel, {}}}, [&](const DialogRequest& request) {
        openedOn = qobject_cast<QFileDialog*>(request.dialog)->selectedNameFilter();
    });
    trigger("saveasitem");
    // Having opened doc2.csv, Save As opens on the CSV type.
    EXPECT_EQ(openedOn, QStringLiteral("CSV Files (*.csv *.CSV)"));
}

// ---- two instances: a file held by one is written by no other ------------------------------------------

TEST_F(DocumentFiles, TheConverterInAnotherProcessDoesNotWriteOverTheOpenDocument) {
    const QString file = path(QStringLiteral("Open.tbbin"));
    put(1, 1, QStringLiteral("mine"));
    saveAs(file);
    const QString in = path(QStringLiteral("in.csv"));
    writeBytes(in, "theirs\r\n");

    // The converter must fail, report the file as in use by name, and leave its bytes as they
    // were.
    const auto expectRefused = [&](const QByteArray& bytes) {
        const ConverterRun run = convertInAnotherProcess(in, file);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.errors.contains(QStringLiteral("in use"))) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(QStringLiteral("Open.tbbin"))) << run.errors.toStdString();
        EXPECT_EQ(fileBytes(file), bytes);
    };
    {
        SCOPED_TRACE("after Save As");
        expectRefused(fileBytes(file));
    }
    // A save puts a new file in the old one's place: the window holds that one too, and its
    // own lock never stood in the way of its own saves.
    for (const char* command : {"saveitem", "saveasitem"}) {
        SCOPED_TRACE(command);
        const QByteArray before = fileBytes(file);
        put(1, 1, QStringLiteral("changed by ") + QString::fromLatin1(command));
        {
            // Save writes without asking; Save As to the same name asks to overwrite.
            SeamAnswers answers(std::string(command) == "saveitem"
                                    ? std::vector<Answer>{}
                                    : std::vector<Answer>{{"SaveDialog", ModalResult::Ok, file},
                                                          {"AskYesNo", ModalResult::Yes, {}}});
            trigger(command);
        }
        EXPECT_FALSE(form().MasterSettings.modified);
        // The window's own save went through its lock, and the new file is then held, so the
        // converter is refused again.
        EXPECT_NE(fileBytes(file), before);
        expectRefused(fileBytes(file));
    }

    // Closed, the file is free again.
    {
        SeamAnswers none;
        trigger("newitem");
    }
    // After New releases the file, the converter writes it.
    const ConverterRun run = convertInAnotherProcess(in, file);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    Workbook workbook;
    EXPECT_EQ(LoadSheetFile(workbook, file)->GetCellsEx(1, 1), QStringLiteral("theirs"));
}

TEST_F(DocumentFiles, AFileAnotherInstanceHasOpenIsNotWrittenOver) {
    const QString theirs = path(QStringLiteral("Theirs.csv"));
    writeBytes(theirs, "theirs\r\n");
    // The second instance opens Theirs.csv as its document and locks it.
    std::optional<SecondInstance> other(std::in_place, theirs, path(QStringLiteral("answers.txt")));
    // Waits up to 60 s for the other instance to lock the file.
    ASSERT_TRUE(WaitUntil([&] { return FileInUse(theirs); }, 60000)) << "the second instance did not open the file";

    put(1, 1, QStringLiteral("mine"));
    const QString inUse =
        QStringLiteral("Theirs.csv\r\rThis file is in use.\r\rClose the file that is open in another program.");
    {
        // The overwrite is agreed, then the write is refused as in use; that message is the third
        // dialog.
        SeamAnswers answers({{"SaveDialog", ModalResult::Ok, theirs},
                             {"AskYesNo", ModalResult::Yes, {}},
                             {"ShowInformation", ModalResult::Ok, {}}});
        trigger("saveasitem");
        EXPECT_EQ(answers.request(2).title, inUse);
    }
    // Asked to save before closing, the refusal keeps the document open.
    {
        // Close asks to save and gets Yes. The Save As path then meets the same refusal, now as
        // the fourth dialog.
        SeamAnswers answers({{"AskYesNoCancel", ModalResult::Yes, {}},
                             {"SaveDialog", ModalResult::Ok, theirs},
                             {"AskYesNo", ModalResult::Yes, {}},
                             {"ShowInformation", ModalResult::Ok, {}}});
        trigger("closeitem");
        EXPECT_EQ(answers.request(3).title, inUse);
    }
    EXPECT_EQ(fileBytes(theirs), QByteArray("theirs\r\n"));
    ASSERT_EQ(form().advgridWorkbook1->SheetCount(), 1);
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("mine"));
    EXPECT_TRUE(form().MasterSettings.modified);
    // The refused Save As did not name the document.
    EXPECT_TRUE(form().loadedfilename.isEmpty());

    // Once the other instance has ended, the same Save As writes the file.
    other.reset();
    // Destroying the instance killed its process, and its lock ends with it.
    ASSERT_TRUE(WaitUntil([&] { return !FileInUse(theirs); }));
    {
        SeamAnswers answers({{"SaveDialog", ModalResult::Ok, theirs}, {"AskYesNo", ModalResult::Yes, {}}});
        trigger("saveasitem");
    }
    EXPECT_TRUE(fileBytes(theirs).contains("mine"));
}

// A malformed file: the reader's message is shown and the fragment stays untitled, whichever way
// the file came in.
class FailedLoads : public DocumentFiles {
protected:
    void SetUp() override {
        DocumentFiles::SetUp();
        bad_ = path(QStringLiteral("Broken.tbbin"));
        writeBytes(bad_, QByteArray("\x01\x02garbage that is no grid", 25));
        badBytes_ = fileBytes(bad_);
        // The expected title is whatever the reader reports for this file.
        expected_ = readerMessage(bad_);
        ASSERT_FALSE(expected_.isEmpty());
        expectedText_ = QDir::toNativeSeparators(bad_) +
                        QStringLiteral(" could not be read completely. What was read is shown as an untitled document.");
    }
    void expectUntitledFragment(TForm1& form) {
        // Untitled, a bare title, no lock on the bad file, and one sheet holding what was read.
        EXPECT_TRUE(form.loadedfilename.isEmpty());
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Tabulon"));
        EXPECT_FALSE(FileInUse(bad_));
        ASSERT_EQ(form.advgridWorkbook1->SheetCount(), 1);
        // Save cannot reach the original: it asks for a name.
        {
            SeamAnswers answers({{"SaveDialog", ModalResult::Cancel, {}}});
            // Save has no name to use and opens the save dialog, cancelled here, so the bad file's
            // bytes are untouched.
            form.Action(QStringLiteral("saveitem"))->trigger();
        }
        EXPECT_EQ(fileBytes(bad_), badBytes_);
    }

    QString bad_;
    QByteArray badBytes_;
    QString expected_;
    // The message names the file and says what the window shows.
    QString expectedText_;
};

TEST_F(FailedLoads, FromTheOpenDialogARecentFileAndADrop) {
    const auto check = [&](const std::function<void()>& load) {
        {
            SeamAnswers answers({{"ShowMessageBox", ModalResult::Ok, {}}});
            load();
            EXPECT_EQ(answers.request(0).title, expected_);
            EXPECT_EQ(answers.request(0).text, expectedText_);
        }
        expectUntitledFragment(form());
    };
    {
        SCOPED_TRACE("open");
        // Through the open dialog, the message is the second request.
        SeamAnswers dialog({{"OpenDialog", ModalResult::Ok, bad_}, {"ShowMessageBox", ModalResult::Ok, {}}});
        trigger("openitem");
        EXPECT_EQ(dialog.request(1).title, expected_);
        EXPECT_EQ(dialog.request(1).text, expectedText_);
    }
    expectUntitledFragment(form());
    {
        SCOPED_TRACE("recent");
        check([&] { form().OpenRecentFile(bad_); });
    }
    {
        SCOPED_TRACE("drop");
        check([&] { dropFiles(form(), {bad_}); });
    }
}

TEST_F(FailedLoads, FromTheCommandLine) {
    // The seam is reset before the form is made, and the form's message is answered when it is
    // shown.
    DialogSeam::instance().reset();
    std::unique_ptr<TForm1> started = MakeForm({bad_});
    {
        SeamAnswers answers({{"ShowMessageBox", ModalResult::Ok, {}}});
        started->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(started.get()));
        EXPECT_EQ(answers.request(0).title, expected_);
        EXPECT_EQ(answers.request(0).text, expectedText_);
    }
    expectUntitledFragment(*started);
}

TEST_F(DocumentFiles, TheCommandLineFileIsOpenedAtStartUp) {
    const QString file = path(QStringLiteral("Start.csv"));
    writeBytes(file, "hello,world\r\n");
    std::unique_ptr<TForm1> started = MakeForm({file});
    started->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(started.get()));
    // hello,world puts world in B1; the file is locked and titles the window.
    EXPECT_EQ(started->CurrentGrid()->GetCellsEx(2, 1), QStringLiteral("world"));
    EXPECT_EQ(started->windowTitle(), QStringLiteral("Tabulon - ") + file);
    EXPECT_TRUE(FileInUse(file));

    // A missing file leaves a new document to work in.
    SeamAnswers answers({{"ShowInformation", ModalResult::Ok, {}}});
    // The answer is in place before the missing file's form is shown, so its ShowInformation
    // message is answered.
    std::unique_ptr<TForm1> missing = MakeForm({path(QStringLiteral("gone.csv"))});
    missing->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(missing.get()));
    EXPECT_EQ(missing->advgridWorkbook1->SheetCount(), 1);
}

TEST_F(DocumentFiles, DroppingAFileOpensIt) {
    const QString file = path(QStringLiteral("Dropped.csv"));
    writeBytes(file, "1,2\r\n");
    // With two files dropped, the document becomes the first; the second does not exist.
    dropFiles(form(), {file, path(QStringLiteral("second.csv"))});
    EXPECT_EQ(grid().GetCellsEx(2, 1), QStringLiteral("2"));
    EXPECT_EQ(form().loadedfilename, file);
}

TEST_F(DocumentFiles, FileCommandsAreRefusedWhileTheCellSelectorShows) {
    QWidget selector;
    selector.show();
    // A shown cell selector makes New, Open and Close each refuse with a message.
    form().cellselectorform = &selector;
    put(1, 1, QStringLiteral("kept"));
    struct Case {
        const char* command;
        const char* message;
    };
    const Case cases[] = {
        {"newitem", "Cannot create new spreadsheet while cell selector form is displaying"},
        {"openitem", "Cannot open spreadsheet while cell selector form is displaying"},
        {"closeitem", "Cannot close spreadsheet while cell selector form is displaying"},
    };
    for (const Case& c : cases) {
        SeamAnswers answers({{"ShowMessageBox", ModalResult::Ok, {}}});
        trigger(c.command);
        EXPECT_EQ(answers.request(0).title, QString::fromLatin1(c.message));
    }
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("kept"));
}

// ---- automatic saving, properties, progress, menus -----------------------------------------------------

TEST_F(DocumentFiles, AutosaveWritesACopyOnlyWhenSomethingChanged) {
    const QString file = path(QStringLiteral("Auto.tbbin"));
    put(1, 1, QStringLiteral("x"));
    saveAs(file);
    form().autosave = true;
    form().autosavemins = 0;
    // 0 minutes is raised to the one-minute interval, and the timer runs.
    form().RestartAutosaveTimer();
    EXPECT_EQ(form().autosavetimer->interval(), 60000);
    EXPECT_TRUE(form().autosavetimer->isActive());

    // With nothing pending, a tick writes nothing.
    form().AutosavePending = false;
    form().autosavetimerTimer();
    EXPECT_EQ(filesInDir(), QStringList{"Auto.tbbin"});

    // A change makes the next tick write Auto_copy_0000.tbbin, clear pending and leave the
    // document modified, as Save Copy does.
    put(1, 1, QStringLiteral("y"));
    form().autosavetimerTimer();
    EXPECT_EQ(filesInDir(), (QStringList{"Auto.tbbin", "Auto_copy_0000.tbbin"}));
    EXPECT_FALSE(form().AutosavePending);
    EXPECT_TRUE(form().MasterSettings.modified);

    // Off, a tick does nothing at all.
    form().autosave = false;
    put(1, 1, QStringLiteral("z"));
    form().autosavetimerTimer();
    EXPECT_EQ(filesInDir().size(), 2);
}

TEST_F(DocumentFiles, AutosaveOfAnUntitledDocumentAsksForAName) {
    form().autosave = true;
    put(1, 1, QStringLiteral("x"));
    // An untitled document gets a message and then the save dialog. When that is cancelled, the
    // autosave stays pending.
    SeamAnswers answers({{"ShowMessageBox", ModalResult::Ok, {}}, {"SaveDialog", ModalResult::Cancel, {}}});
    form().autosavetimerTimer();
    EXPECT_EQ(answers.request(0).title, QStringLiteral("Autosave requires that the current\rfile be given a file name."));
    EXPECT_TRUE(form().AutosavePending);
}

TEST_F(DocumentFiles, FilePropertiesShowTheFileOrSayItIsMissing) {
    {
        // While untitled, there is no file to describe.
        SeamAnswers answers({{"ShowMessageBox", ModalResult::Ok, {}}});
        trigger("filepropertiesitem");
        EXPECT_EQ(answers.request(0).title, QStringLiteral("File not found on disk."));
    }
    put(1, 1, QStringLiteral("x"));
    saveAs(path(QStringLiteral("Props.tbbin")));
    QString name, folder, size;
    SeamAnswers answers({{"FileProperties", ModalResult::Ok, {}}}, [&](const DialogRequest& request) {
        ASSERT_NE(request.dialog, nullptr);
        name = request.dialog->findChild<QLabel*>(QStringLiteral("namevalue"))->text();
        folder = request.dialog->findChild<QLabel*>(QStringLiteral("foldervalue"))->text();
        size = request.dialog->findChild<QLabel*>(QStringLiteral("sizevalue"))->text();
    });
    trigger("filepropertiesitem");
    EXPECT_EQ(name, QStringLiteral("Props.tbbin"));
    EXPECT_EQ(folder, QDir::toNativeSeparators(dir_.path()));
    // The size label begins with the byte count in the current locale's format.
    EXPECT_TRUE(size.startsWith(QLocale().toString(QFileInfo(path(QStringLiteral("Props.tbbin"))).size())));
}

TEST_F(DocumentFiles, ProgressShowsOnlyOnceTheWorkIsNoticeable) {
    form().FileProgressDelayMs = 60000;
    // FileProgressFor gives a callback taking a percentage. With a 60 s delay, 40 % shows nothing
    // yet.
    form().FileProgressFor(QStringLiteral("Loading"))(40);
    EXPECT_TRUE(form().StatusBar1->PanelText(2).isEmpty());
    form().FileProgressDelayMs = 0;
    form().FileProgressFor(QStringLiteral("Loading"))(40);
    // With no delay, it writes Loading 40% to panel 2.
    EXPECT_EQ(form().StatusBar1->PanelText(2), QStringLiteral("Loading 40%"));
}

TEST_F(DocumentFiles, TheFileItemsAndButtonsAreEnabled) {
    for (const char* name : {"newitem", "openitem", "closeitem", "saveitem", "saveasitem", "savecopyitem",
                             "filepropertiesitem", "exititem"}) {
        EXPECT_TRUE(form().Action(QString::fromLatin1(name))->isEnabled()) << name;
    }
    // Print items are disabled.
    for (const char* name : {"printitem", "printersetupitem"}) {
        EXPECT_FALSE(form().Action(QString::fromLatin1(name))->isEnabled()) << name;
    }
    for (const char* name : {"newbtn", "openbtn", "savebtn"}) {
        EXPECT_TRUE(form().findChild<QToolButton*>(QString::fromLatin1(name))->isEnabled()) << name;
    }
    // Ctrl+N starts a new document now.
    grid().SetCellEx(1, 1, QStringLiteral("x"));
    SeamAnswers none;
    // A1 was set without marking the document modified, so Ctrl+N asks nothing and clears it.
    QTest::keyClick(&view(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(grid().GetCellsEx(1, 1).isEmpty());
}

}  // namespace
}  // namespace tabulon::test
