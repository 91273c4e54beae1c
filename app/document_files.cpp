// The document life cycle of the main window: new, open, close, save, copies and backups,
// automatic saving, the lock on the open file, the title and the save prompt.
#include "app/document_files.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/mainform.h"
#include "app/message_dialogs.h"
#include "app/recent_files.h"
#include "fileformats/xls_cell_texts.h"
#include "fileformats/converter.h"
#include "fileformats/csv_reader.h"
#include "fileformats/format_error.h"
#include "fileformats/tbbin_reader.h"
#include "fileformats/xls_adapter.h"
#include "fileformats/xml_reader.h"
#include "formula/advspreadgrid.h"
#include "formula/workbook.h"
#include "platform/file_lock.h"
#include "widgets/advgridworkbook.h"
#include "widgets/dialog_seam.h"
#include "widgets/grid_view.h"
#include "widgets/spin_edit.h"
#include "widgets/status_panels.h"

namespace tabulon {

namespace {

const QString kUntitled = QStringLiteral("Untitled.xls");
// The kind the file dialogs open on, and that an untitled document is proposed as.
const QString kDefaultSuffix = QStringLiteral("xls");
// The lower-case pattern comes first: a save dialog gives the proposed name the first pattern's
// extension, and names are written in lower case.
const QString kOpenFilter = QStringLiteral(
    "XLS (Excel) Files (*.xls *.XLS);;CSV (Comma-separated text) Files (*.csv *.CSV);;"
    "TBBIN (Binary) Files (*.tbbin *.TBBIN);;XML Files (*.xml *.XML)");
const QString kSaveFilter = QStringLiteral(
    "XLS (Excel) Files (*.xls *.XLS);;CSV Files (*.csv *.CSV);;TXT Files (*.txt *.TXT);;"
    "TBBIN (Binary) Files (*.tbbin *.TBBIN)");
const QString kLoadExtensions =
    QStringLiteral("File to load must be .XLS (Excel) or .CSV (Comma-separated file) or .TBBIN (Binary file)");
const QString kSaveExtensions = QStringLiteral(
    "File name to save must have an extension of either \r.CSV (comma-separated file) or .XLS (Excel) or .TBBIN "
    "(Binary).");
constexpr int kCopyBufferSize = 1 << 20;
// The waits for a running save are bounded: a tick or a command that runs inside the save's own
// message loop would otherwise wait for ever.
constexpr int kSaveWaitSteps = 40;

// The extension a dialog filter stands for: "tbbin" for "TBBIN (Binary) Files (*.tbbin *.TBBIN)".
QString filterSuffix(const QString& filter) {
    static const QRegularExpression pattern(QStringLiteral(R"(\*\.(\w+))"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

// The filter a file dialog opens on: the one of the proposed name's kind, otherwise the
// workbook file's.
QString initialFilter(const QStringList& filters, const QString& proposed) {
    const SheetFileKind kind = SheetFileKindOf(proposed);
    const QString wanted = kind == SheetFileKind::Unknown ? kDefaultSuffix : QFileInfo(proposed).suffix();
    for (const QString& filter : filters) {
        if (filterSuffix(filter).compare(wanted, Qt::CaseInsensitive) == 0) return filter;
    }
    return filters.value(0);
}

// A chosen name without an extension takes the one of the chosen file type: in lower case as it
// is saved, or, on opening, the file of that name and type that exists.
QString withFilterSuffix(QString chosen, const QString& suffix, bool forSaving) {
    if (suffix.isEmpty() || !QFileInfo(chosen).suffix().isEmpty()) return chosen;
    if (!forSaving && QFileInfo::exists(chosen)) return chosen;
    if (chosen.endsWith(u'.')) chosen.chop(1);
    const QString lower = chosen + u'.' + suffix.toLower();
    const QString upper = chosen + u'.' + suffix.toUpper();
    if (!forSaving && !QFileInfo::exists(lower) && QFileInfo::exists(upper)) return upper;
    return lower;
}

// The files of the seam's answer or of the real dialog. The dialog opens on the proposed
// name's type (or one that can be used); the type chosen in it gives a name without an
// extension its extension.
QString askForFile(QWidget* parent, const QString& kind, const QString& caption, const QString& filter,
                   const QString& folder, const QString& proposed, bool forSaving) {
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The program asks about overwriting itself.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!proposed.isEmpty()) dialog.selectFile(proposed);
    const QString opening = initialFilter(filter.split(QStringLiteral(";;")), proposed);
    dialog.selectNameFilter(opening);
    dialog.setDefaultSuffix(filterSuffix(opening));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& chosen) { dialog.setDefaultSuffix(filterSuffix(chosen)); });
    DialogRequest request;
    request.kind = kind;
    request.caption = caption;
    request.text = filter;
    request.value = proposed.isEmpty() ? folder : QDir(folder).filePath(proposed);
    request.dialog = &dialog;
    const DialogReply reply = DialogSeam::instance().ask(
        request,
        [&dialog] {
            DialogReply answer;
            const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
            answer.result = accepted ? ModalResult::Ok : ModalResult::Cancel;
            if (accepted) answer.value = dialog.selectedFiles().constFirst();
            return answer;
        },
        ModalResult::Cancel);
    if (reply.result != ModalResult::Ok || reply.value.isEmpty()) return {};
    return withFilterSuffix(QFileInfo(QDir(folder), reply.value).absoluteFilePath(),
                            filterSuffix(dialog.selectedNameFilter()), forSaving);
}

// What a user is told about a file another program holds.
QString inUseMessage(const QString& fileName) {
    return QFileInfo(fileName).fileName() + QStringLiteral("\r\r") + QStringLiteral("This file is in use.") +
           QStringLiteral("\r\r") + QStringLiteral("Close the file that is open in another program.");
}

// Copies a file through a temporary file beside the target that replaces it when complete,
// so that a failed or interrupted copy never leaves a truncated backup. Empty on success,
// otherwise the system's reason.
QString copyFileAtomically(const QString& from, const QString& to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) return source.errorString();
    QSaveFile target(to);
    target.setDirectWriteFallback(false);
    if (!target.open(QIODevice::WriteOnly)) return target.errorString();
    QByteArray buffer(kCopyBufferSize, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(buffer.data(), buffer.size());
        if (n < 0) {
            target.cancelWriting();
            return source.errorString();
        }
        if (n == 0) break;
        if (target.write(buffer.constData(), n) != n) {
            const QString reason = target.errorString();
            target.cancelWriting();
            return reason;
        }
    }
    if (!target.commit()) return target.errorString();
    return {};
}

QString permissionText(QFile::Permissions permissions) {
    QString text;
    const std::pair<QFile::Permission, char> bits[] = {
        {QFile::ReadOwner, 'r'}, {QFile::WriteOwner, 'w'}, {QFile::ExeOwner, 'x'},
        {QFile::ReadGroup, 'r'}, {QFile::WriteGroup, 'w'}, {QFile::ExeGroup, 'x'},
        {QFile::ReadOther, 'r'}, {QFile::WriteOther, 'w'}, {QFile::ExeOther, 'x'}};
    for (const auto& [bit, letter] : bits) text += permissions.testFlag(bit) ? QChar::fromLatin1(letter) : u'-';
    return text;
}

// Keeps the normal cursor for the user whatever way a routine ends.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The header row and column are left out of .CSV and .TXT files, as they are read back
// from the first data cell; the flags are put back afterwards.
class DataCellsOnly {
public:
    DataCellsOnly(TAdvSpreadGrid& grid, bool on)
        : grid_(grid), cells_(grid.SaveFixedCells), rows_(grid.SaveFixedRows), cols_(grid.SaveFixedCols), on_(on) {
        if (on_) grid.SaveFixedCells = grid.SaveFixedRows = grid.SaveFixedCols = false;
    }
    ~DataCellsOnly() {
        grid_.SaveFixedCells = cells_;
        grid_.SaveFixedRows = rows_;
        grid_.SaveFixedCols = cols_;
    }
    DataCellsOnly(const DataCellsOnly&) = delete;
    DataCellsOnly& operator=(const DataCellsOnly&) = delete;

private:
    TAdvSpreadGrid& grid_;
    bool cells_, rows_, cols_, on_;
};

}  // namespace

// ---- rules without a window ------------------------------------------------------------------

QString MakeNumberedFileName(const QString& name, const QString& suffix, int digits, bool beforeExtension) {
    // The file-name part starts after the last separator, so a dot in a folder's name is not used.
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    const qsizetype dot = beforeExtension ? name.indexOf(u'.', slash + 1) : -1;
    const QString head = dot >= 0 ? name.left(dot) : name;
    const QString tail = dot >= 0 ? name.mid(dot) : QString();
    for (qint64 counter = 0;; ++counter) {
        const QString candidate =
            head + suffix + u'_' + QStringLiteral("%1").arg(counter, digits, 10, QChar(u'0')) + tail;
        if (!QFileInfo::exists(candidate)) return candidate;
    }
}

int AutosaveIntervalMs(int minutes) { return std::clamp(minutes, 1, 24 * 60) * 60000; }

QString DocumentTitle(const QString& loadedFileName) {
    return QStringLiteral("Tabulon - ") + (loadedFileName.isEmpty() ? kUntitled : loadedFileName);
}

// ---- the lock and the small helpers of the window ------------------------------------------------

void TForm1::LockLoadedFile() {
    // A lock already on the document's present file is kept: taking it again would leave a
    // moment in which the file is not held.
    if (!loadedfilename.isEmpty() && fileLock_.Holds(loadedfilename)) return;
    fileLock_.Unlock();
    if (!loadedfilename.isEmpty()) fileLock_.Lock(loadedfilename);
}

void TForm1::UnlockLoadedFile() { fileLock_.Unlock(); }

bool TForm1::CellSelectorShowing() const { return cellselectorform && cellselectorform->isVisible(); }

std::function<void(int)> TForm1::FileProgressFor(const QString& verb) {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // Short loads and saves show nothing: the panel only changes once the work is noticeable.
    return [this, clock, verb](int percent) {
        if (clock->elapsed() < FileProgressDelayMs) return;
        StatusBar1->SetPanelText(2, verb + QStringLiteral(" %1%").arg(percent));
        StatusBar1->repaint();
    };
}

void TForm1::RestartAutosaveTimer() {
    autosavetimer->setInterval(AutosaveIntervalMs(autosavemins));
    if (autosave) {
        autosavetimer->start();
    } else {
        autosavetimer->stop();
    }
}

void TForm1::connectDocumentCommands() {
    connectItem(QStringLiteral("newitem"), [this] { newitemClick(); });
    connectItem(QStringLiteral("openitem"), [this] { openitemClick(); });
    connectItem(QStringLiteral("closeitem"), [this] { closeitemClick(); });
    connectItem(QStringLiteral("saveitem"), [this] { saveitemClick(); });
    connectItem(QStringLiteral("saveasitem"), [this] { SaveAsDialog(); });
    connectItem(QStringLiteral("savecopyitem"), [this] { savecopyitemClick(); });
    connectItem(QStringLiteral("filepropertiesitem"), [this] { filepropertiesitemClick(); });
    for (auto [button, item] : {std::pair{"newbtn", "newitem"}, std::pair{"openbtn", "openitem"},
                                std::pair{"savebtn", "saveitem"}}) {
        auto* tool = toolpanel->findChild<QToolButton*>(QString::fromLatin1(button));
        QAction* action = Action(QString::fromLatin1(item));
        if (!tool || !action) continue;
        tool->setEnabled(true);
        connect(tool, &QToolButton::clicked, action, &QAction::trigger);
    }
    connect(autosavetimer, &QTimer::timeout, this, [this] { autosavetimerTimer(); });
    RestartAutosaveTimer();
    setAcceptDrops(true);
}

// ---- the workbook file --------------------------------------------------------------------------------

namespace {

// The question a document is closed with: false when the user cancelled, or when the save he
// asked for did not complete (the work is never discarded then). Waits for a save still running.
bool askToSaveBeforeClosing(TForm1& form) {
    if (GridView* view = form.CurrentView()) view->TurnOffScrollHints();
    if (!form.MasterSettings.modified) return true;
    const ModalResult answer =
        AskYesNoCancel(QStringLiteral("Data has been modified"), QStringLiteral("Do you want to save the file?"));
    if (answer == ModalResult::Cancel || answer == ModalResult::None) return false;
    if (answer == ModalResult::Yes) {
        const bool saved =
            form.loadedfilename.isEmpty() ? form.SaveAsDialog() : form.SaveFile(form.loadedfilename, false);
        if (!saved) return false;
    }
    for (int step = 0; step < kSaveWaitSteps && form.SavingInProgress; ++step) DelayWithMessages(100);
    return true;
}

// Reads an .XLS file into a new workbook, as the window opens one: cell properties, sizes,
// formulas, pictures and read-only cells, the sheet the file had active. Nothing when the file
// cannot be read, with the reason in `failure`.
std::unique_ptr<Workbook> readWorkbookFile(TForm1& form, const QString& fileName, QStringList& notes,
                                           QString& failure) {
    std::unique_ptr<Workbook> book = form.advgridWorkbook1->CreateWorkbook();
    TAdvGridExcelIO io(book.get());
    io.Options.ImportCellFormats = false;
    io.Options.ImportCellSizes = true;
    io.Options.ImportCellProperties = true;
    io.Options.ImportLockedCellsAsReadonly = true;
    io.Options.ImportFormulas = true;
    io.Options.ImportImages = true;
    io.Options.ImportClearCells = true;
    io.Options.ImportActiveSheet = true;
    io.scalefactor = form.ScaleAmt;
    io.OnFileProgress = form.FileProgressFor(QStringLiteral("Loading"));
    BusyCursor busy;
    try {
        io.XLSImport(fileName);
    } catch (const FormatError& e) {
        failure = e.message();
        return nullptr;
    } catch (const std::bad_alloc&) {
        failure = OutOfMemoryMessage(fileName, true);
        return nullptr;
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
        return nullptr;
    }
    notes = io.ImportNotes();
    return book;
}

// Writes every sheet of the window's workbook as an .XLS file; throws FormatError. Gives the number
// of formulas written as their values.
int writeWorkbookFile(TForm1& form, const QString& fileName, const GridFileOptions& options) {
    Workbook& book = form.advgridWorkbook1->workbook();
    TAdvGridExcelIO io(&book);
    io.Options.ExportCellFormats = true;
    io.Options.ExportCellProperties = true;
    io.Options.ExportFormulas = true;
    io.Options.ExportCellSizes = true;
    io.Options.ExportReadonlyCellsAsLocked = true;
    io.Options.ExportImages = true;
    io.scalefactor = form.ScaleAmt;
    // Numbers are written with the number format of what the window shows (currency, for one).
    if (const GridView* view = form.CurrentView()) {
        io.DisplayOptions = view->Display;
        io.DisplayOptions.ShowFormula = false;
        io.OnGetFloatFormat = view->OnGetFloatFormat;
    }
    io.OnFileProgress = options.OnFileProgress;
    io.BeforeReplace = options.BeforeReplace;
    XlsCellTextsForExport marks(book);
    io.XLSExport(fileName);
    return io.FormulasWrittenAsValues();
}

}  // namespace

// ---- LoadFile ---------------------------------------------------------------------------------------

bool TForm1::LoadFile(const QString& name) {
    if (SavingInProgress) {
        for (int i = 0; i < 4 && SavingInProgress; ++i) DelayWithMessages(1000);
        if (SavingInProgress) {
            if (!AskYesNo(QStringLiteral("A file appears to still be saving."),
                          QStringLiteral("Are you sure you want to proceed with loading a file?"))) {
                return false;
            }
            SavingInProgress = false;
        }
    }
    // A file that cannot be opened is refused before anything closes, so that the open
    // document stays as it is.
    const QFileInfo info(name);
    if (info.isDir()) {
        ShowInformation(NotAFileMessage(name));
        return false;
    }
    if (!info.isFile()) {
        ShowInformation(QStringLiteral("File not found."), QDir::toNativeSeparators(name));
        return false;
    }
    const QString fileName = info.absoluteFilePath();
    const SheetFileKind kind = SheetFileKindOf(fileName);
    if (kind != SheetFileKind::Xls && kind != SheetFileKind::Tbbin && kind != SheetFileKind::Csv &&
        kind != SheetFileKind::Xml) {
        ShowMessageBox(kLoadExtensions);
        return false;
    }
    if (FileHeldByOther(fileName, &fileLock_)) {
        ShowInformation(inUseMessage(fileName));
        return false;
    }
    {
        QFile probe(fileName);
        if (!probe.open(QIODevice::ReadOnly)) {
            ShowMessageBox(QStringLiteral("Cannot open file \"%1\".").arg(QDir::toNativeSeparators(fileName)),
                           probe.errorString());
            return false;
        }
    }
    UnlockLoadedFile();

    ShowTempStatus(QStringLiteral("- Closing -"));
    const bool workbookFile = kind == SheetFileKind::Xls;
    bool ok = false;
    QStringList notes;  // what an .XLS file held that could not be read
    if (workbookFile) {
        // The document is asked about first, as for any file, but it goes only once the file has
        // been read completely: a file that cannot be read leaves it as it was.
        {
            BusyCursor busy;
            if (!askToSaveBeforeClosing(*this)) {
                LockLoadedFile();
                return false;
            }
        }
        UnlockLoadedFile();  // a save asked for above holds its file again
        LoadingInProgress = true;
        ShowTempStatus(QStringLiteral("- Loading -"));
        QString failure;
        std::unique_ptr<Workbook> book = readWorkbookFile(*this, fileName, notes, failure);
        LoadingInProgress = false;
        if (!book) {
            StatusBar1->SetPanelText(2, QString());
            LockLoadedFile();
            ShowMessageBox(failure, QDir::toNativeSeparators(fileName) +
                                        QStringLiteral(" could not be read. The open document is left as it was."));
            return false;
        }
        // The question has been answered: the document closes without asking again.
        MasterSettings.modified = false;
        {
            BusyCursor busy;
            CloseDocument();
        }
        advgridWorkbook1->ReplaceWorkbook(std::move(book));
        DecodeXlsCellTexts(advgridWorkbook1->workbook());
        rccb->setChecked(false);  // the file's references are A1 references
        ok = true;
        loadedfilename = fileName;
    } else {
        {
            BusyCursor busy;
            if (!CloseDocument()) {
                LockLoadedFile();
                return false;
            }
        }
        if (TAdvSpreadGrid* grid = CurrentGrid()) grid->AutoRecalc = false;
        LoadingInProgress = true;
        ShowTempStatus(QStringLiteral("- Loading -"));
        QString failure;
        {
            GridView* view = advgridWorkbook1->AddSheet(QStringLiteral("Sheet1"));
            TAdvSpreadGrid& grid = view->grid();
            grid.AutoRecalc = false;
            GridFileOptions options;
            options.OnFileProgress = FileProgressFor(QStringLiteral("Loading"));
            BusyCursor busy;
            try {
                if (kind == SheetFileKind::Tbbin) {
                    LoadFromBinFile(grid, fileName, options);
                } else {
                    // Text files are read from the first data cell.
                    grid.SaveFixedCells = false;
                    if (kind == SheetFileKind::Csv) {
                        LoadFromCSV(grid, fileName, -1, -1, CsvSettings(), options);
                    } else {
                        LoadFromXML(grid, fileName, true, options);
                    }
                }
                ok = true;
            } catch (const FormatError& e) {
                failure = e.message();
            } catch (const std::bad_alloc&) {
                failure = OutOfMemoryMessage(fileName, true);
            } catch (const std::exception& e) {
                failure = QString::fromLocal8Bit(e.what());
            }
            view->GridSizeChanged();
            grid.Recalc();
        }
        // A document that was not read completely stays untitled: Save must not write the
        // fragment over the file it came from.
        loadedfilename = ok ? fileName : QString();
        if (!failure.isEmpty()) {
            ShowMessageBox(failure, QDir::toNativeSeparators(fileName) +
                                        QStringLiteral(" could not be read completely. What was read is shown as an "
                                                       "untitled document."));
        }
    }
    advgridWorkbook1->workbook().FileName = loadedfilename;

    setWindowTitle(ok ? DocumentTitle(loadedfilename) : QStringLiteral("Tabulon"));
    LockLoadedFile();
    LoadingInProgress = false;
    ResetSheetFollowing();
    for (int i = 0; i < advgridWorkbook1->SheetCount(); ++i) {
        // A workbook file keeps the row heights it has.
        ConfigureSheetGrid(advgridWorkbook1->View(i), Settings.UserDefFontName,
                           workbookFile ? -1 : Settings.UserSetDefaultRowHeight);
    }
    for (int panel = 0; panel <= 2; ++panel) StatusBar1->SetPanelText(panel, QString());
    if (GridView* view = CurrentView()) {
        TAdvSpreadGrid& grid = view->grid();
        fixedrowsse->SetValueQuietly(std::max(grid.FixedRows(), fixedrowsse->minimum()));
        fixedcolumnsse->SetValueQuietly(std::max(grid.FixedCols(), fixedcolumnsse->minimum()));
        grid.Recalc();
        UpdateStatusBar(view->Col(), view->Row());
    }
    AutosavePending = false;
    MasterSettings.Sheetchanged = true;
    // A workbook opens on the sheet its file had active.
    if (!workbookFile && advgridWorkbook1->SheetCount() > 0) advgridWorkbook1->TabBar()->setCurrentIndex(0);
    MasterSettings.modified = false;
    UpdateMenusForSheets();
    if (GridView* view = CurrentView()) {
        view->show();
        view->setFocus();
        view->Invalidate();
    }
    RefreshFormulaBar();
    ResetUndoHistories();
    if (!notes.isEmpty()) {
        ShowInformation(QStringLiteral("Not everything in this file could be read."), notes.join(QLatin1Char('\n')));
    }
    return ok;
}

// ---- SaveFile ----------------------------------------------------------------------------------------

bool TForm1::SaveFile(const QString& requestedName, bool asCopy) {
    if (SavingInProgress) return false;
    TAdvSpreadGrid* grid = CurrentGrid();
    if (!grid) return false;
    QString name = requestedName;
    if (asCopy && name.isEmpty()) name = kUntitled;
    const SheetFileKind kind = SheetFileKindOf(name);
    const bool workbookFile = kind == SheetFileKind::Xls;
    // Nothing is written, not even a backup, for a kind that cannot be saved.
    if (!workbookFile && kind != SheetFileKind::Tbbin && kind != SheetFileKind::Csv && kind != SheetFileKind::Txt) {
        ShowMessageBox(kSaveExtensions);
        return false;
    }
    // A workbook file holds every sheet, the kept chart and macro sheets too; the other kinds the one shown.
    if (!workbookFile && (advgridWorkbook1->SheetCount() > 1 || !advgridWorkbook1->workbook().Kept.empty())) {
        const QString warning = QStringLiteral("Warning. Only the currently displayed sheet (\"") + grid->SheetName() +
                                QStringLiteral("\")") + u'\r' + QStringLiteral("will be saved in this format.") +
                                QStringLiteral("\r\r") +
                                QStringLiteral("To save multiple sheets, save using the .XLS format.") +
                                QStringLiteral("\r\r") + QStringLiteral("Do you wish to continue saving?");
        if (!AskYesNo(warning)) return false;
    }

    if (asCopy) name = MakeNumberedFileName(name, QStringLiteral("_copy"), 4, true);
    // Nothing is written over a file that another program, or another window, holds open;
    // the document's own lock does not count.
    if (FileHeldByOther(name, &fileLock_)) {
        ShowInformation(inUseMessage(name));
        return false;
    }
    if (!asCopy && Settings.CreateBackups && QFileInfo::exists(name)) {
        const QString backup = MakeNumberedFileName(name + QStringLiteral(".bak"), QString(), 4, true);
        const QString reason = copyFileAtomically(name, backup);
        if (!reason.isEmpty()) {
            ShowMessageBox(QStringLiteral("Failed to make backup copy of file when saving.\r\r\"") + reason +
                           u'"');
        }
    }

    SavingInProgress = true;
    // The document's lock stays on its file while the new one is written; a file that becomes
    // the document is locked before it replaces the old one, so it is never without a holder.
    const QString absoluteName = QFileInfo(name).absoluteFilePath();
    const bool becomesDocument =
        !asCopy && (kind == SheetFileKind::Tbbin || workbookFile || absoluteName == loadedfilename);
    FileLock newLock;
    GridView* view = CurrentView();
    // An edit still open is part of what is saved.
    if (view->EditorMode()) view->CommitEdit();
    view->viewport()->setUpdatesEnabled(false);

    bool ok = false;
    int formulasAsValues = 0;
    {
        GridFileOptions options;
        options.OnFileProgress = FileProgressFor(asCopy ? QStringLiteral("Saving copy") : QStringLiteral("Saving"));
        if (becomesDocument) {
            options.BeforeReplace = [&newLock, &absoluteName](int handle) { newLock.Adopt(handle, absoluteName); };
        }
        DataCellsOnly dataOnly(*grid, kind != SheetFileKind::Tbbin && !workbookFile);
        BusyCursor busy;
        QString failure;
        try {
            if (workbookFile) {
                formulasAsValues = writeWorkbookFile(*this, name, options);
            } else {
                SaveSheetFile(*grid, name, options);
            }
            ok = true;
        } catch (const FormatError& e) {
            failure = e.message();
        } catch (const std::bad_alloc&) {
            failure = OutOfMemoryMessage(name, false);
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        if (!ok) {
            SavingInProgress = false;
            if (workbookFile) {
                ShowMessageBox(QStringLiteral("Failed to save file."), failure);
            } else {
                ShowMessageBox(failure);
            }
        }
    }
    // A workbook file becomes the document's name, whether or not it could be written.
    if (workbookFile && !asCopy) loadedfilename = absoluteName;
    if (ok) {
        if (!asCopy) {
            // The binary grid file becomes the document's name too; .CSV and .TXT are exports.
            if (kind == SheetFileKind::Tbbin) loadedfilename = absoluteName;
            MasterSettings.modified = false;
            ResetUndoHistories();
        } else {
            AutosavePending = false;
        }
        if (newLock.Locked()) {
            fileLock_.swap(newLock);
            newLock.Unlock();  // the former file's
        }
    }
    advgridWorkbook1->workbook().FileName = loadedfilename;

    SavingInProgress = false;
    LockLoadedFile();
    StatusBar1->SetPanelText(1, QString());
    StatusBar1->SetPanelText(2, QString());
    autosavetimer->setInterval(AutosaveIntervalMs(autosavemins));
    if (autosave) autosavetimer->start();
    view->viewport()->setUpdatesEnabled(true);
    view->Invalidate();
    // Last, as it lets timers run: an automatic save may start from here.
    if (ok) ShowTempStatus(asCopy ? QStringLiteral("- Saved Copy -") : QStringLiteral("- Saved -"));
    if (ok && formulasAsValues > 0) {
        ShowInformation(formulasAsValues == 1
                            ? QStringLiteral("1 formula was saved as its value.")
                            : QStringLiteral("%1 formulas were saved as their values.").arg(formulasAsValues),
                        QStringLiteral("The file cannot hold them as formulas: ") + QDir::toNativeSeparators(name));
    }
    return ok;
}

// ---- CloseDocument and SaveAsDialog ------------------------------------------------------------------

bool TForm1::CloseDocument() {
    if (!askToSaveBeforeClosing(*this)) return false;
    UnlockLoadedFile();
    // The document closed becomes the first of the recent files; an untitled one adds nothing.
    RecentFiles1->addfile(loadedfilename);
    RebuildRecentFilesMenu();
    lastloadedfilename = loadedfilename;
    loadedfilename.clear();
    advgridWorkbook1->workbook().FileName.clear();
    hideFunctionList();
    formulaed->clear();
    transposerect.left = -1;
    if (TAdvSpreadGrid* grid = CurrentGrid()) {
        CurrentView()->hide();
        grid->SaveFixedCells = true;
        setWindowTitle(DocumentTitle(QString()));
        MasterSettings.modified = false;
        AutosavePending = false;
        grid->AutoRecalc = Settings.AutoRecalc;
    }
    StatusBar1->SetPanelText(1, QString());
    StatusBar1->SetPanelText(2, QString());
    for (int i = 0; i < advgridWorkbook1->SheetCount(); ++i) advgridWorkbook1->Grid(i)->AutoRecalc = false;
    advgridWorkbook1->RemoveAllSheets();
    return true;
}

bool TForm1::SaveAsDialog() {
    GridView* view = CurrentView();
    if (!view) return false;
    if (view->EditorMode()) view->CommitEdit();
    const QFileInfo current(loadedfilename);
    const QString proposed = loadedfilename.isEmpty() ? kUntitled : current.fileName();
    const QString folder = loadedfilename.isEmpty() ? QDir::currentPath() : current.absolutePath();
    const QString chosen =
        askForFile(this, QStringLiteral("SaveDialog"), QStringLiteral("Save As"), kSaveFilter, folder, proposed, true);
    if (chosen.isEmpty()) return false;
    if (QFileInfo::exists(chosen) &&
        !AskYesNo(QStringLiteral("A file with this name already exists"),
                  QStringLiteral("Are you sure you want to overwrite it?"))) {
        return false;
    }
    // The name the document had is one to come back to.
    RecentFiles1->addfile(loadedfilename);
    RebuildRecentFilesMenu();
    const bool ok = SaveFile(chosen, false);
    if (ok) setWindowTitle(DocumentTitle(loadedfilename));
    return ok;
}

// ---- commands -----------------------------------------------------------------------------------------

void TForm1::newitemClick() {
    if (CellSelectorShowing()) {
        ShowMessageBox(QStringLiteral("Cannot create new spreadsheet while cell selector form is displaying"));
        return;
    }
    NewDocument();
}

void TForm1::openitemClick() {
    if (CellSelectorShowing()) {
        ShowMessageBox(QStringLiteral("Cannot open spreadsheet while cell selector form is displaying"));
        return;
    }
    UnlockLoadedFile();
    const QString chosen = askForFile(this, QStringLiteral("OpenDialog"), QStringLiteral("Open"), kOpenFilter,
                                      QDir::currentPath(), QString(), false);
    if (chosen.isEmpty()) {
        LockLoadedFile();
        return;
    }
    // A file that was refused leaves the document open: it is held again.
    if (!LoadFile(chosen)) LockLoadedFile();
    if (TAdvSpreadGrid* grid = CurrentGrid()) grid->AutoRecalc = Settings.AutoRecalc;
}

void TForm1::closeitemClick() {
    if (CellSelectorShowing()) {
        ShowMessageBox(QStringLiteral("Cannot close spreadsheet while cell selector form is displaying"));
        return;
    }
    for (int i = 0; i < 4 && SavingInProgress; ++i) DelayWithMessages(1000);
    if (SavingInProgress && !AskYesNo(QStringLiteral("The file appears to still be saving."),
                                      QStringLiteral("Are you sure you want to close it?"))) {
        return;
    }
    SavingInProgress = false;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    ResetSheetFollowing();
    ShowTempStatus(QStringLiteral("- Closing -"));
    bool agreed;
    {
        BusyCursor busy;
        agreed = CloseDocument();
    }
    if (agreed) {
        UpdateMenusForSheets();
        loadedfilename.clear();
        setWindowTitle(QStringLiteral("Tabulon"));
        MasterSettings.modified = false;
    }
    MasterSettings.Sheetchanged = true;
    if (GridView* view = CurrentView()) {
        UpdateStatusBar(view->Col(), view->Row());
        view->show();
    }
}

void TForm1::saveitemClick() {
    if (!CurrentGrid()) return;
    if (loadedfilename.isEmpty()) {
        SaveAsDialog();
    } else {
        SaveFile(loadedfilename, false);
    }
}

void TForm1::savecopyitemClick() {
    if (!CurrentGrid()) return;
    if (loadedfilename.isEmpty()) {
        SaveAsDialog();
    } else {
        SaveFile(loadedfilename, true);
    }
}

void TForm1::filepropertiesitemClick() {
    const QFileInfo info(loadedfilename);
    if (loadedfilename.isEmpty() || !info.isFile()) {
        ShowMessageBox(QStringLiteral("File not found on disk."));
        return;
    }
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("File properties"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    const QLocale locale;
    const auto stamp = [&locale](const QDateTime& time) {
        return time.isValid() ? locale.toString(time, QLocale::LongFormat) : QStringLiteral("-");
    };
    const struct {
        const char* objectName;
        QString caption;
        QString value;
    } rows[] = {
        {"namevalue", QStringLiteral("Name:"), info.fileName()},
        {"foldervalue", QStringLiteral("Folder:"), QDir::toNativeSeparators(info.absolutePath())},
        {"sizevalue", QStringLiteral("Size:"), locale.toString(info.size()) + QStringLiteral(" bytes")},
        {"createdvalue", QStringLiteral("Created:"), stamp(info.birthTime())},
        {"modifiedvalue", QStringLiteral("Modified:"), stamp(info.lastModified())},
        {"accessedvalue", QStringLiteral("Accessed:"), stamp(info.lastRead())},
        {"permissionsvalue", QStringLiteral("Permissions:"),
         permissionText(info.permissions()) + QStringLiteral("  (") + info.owner() + u'/' + info.group() + u')'},
    };
    for (const auto& row : rows) {
        auto* value = new QLabel(row.value, &dialog);
        value->setObjectName(QString::fromLatin1(row.objectName));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(row.caption, value);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    ExecModalDialog(dialog, QStringLiteral("FileProperties"));
}

void TForm1::OpenRecentFile(const QString& fileName) {
    if (CellSelectorShowing()) {
        ShowMessageBox(QStringLiteral("Cannot open spreadsheet while cell selector form is displaying"));
        return;
    }
    for (int step = 0; step < kSaveWaitSteps / 2 && SavingInProgress; ++step) DelayWithMessages(200);
    LoadFile(fileName);
}

void TForm1::autosavetimerTimer() {
    if (autosave && AutosavePending) {
        if (!loadedfilename.isEmpty()) {
            for (int step = 0; step < kSaveWaitSteps && SavingInProgress; ++step) DelayWithMessages(100);
            // A save that is still running is one this tick interrupted: the next tick tries again.
            if (!SavingInProgress) SaveFile(loadedfilename, true);
        } else {
            ShowMessageBox(QStringLiteral("Autosave requires that the current\rfile be given a file name."));
            SaveAsDialog();
        }
    }
    autosavetimer->setInterval(AutosaveIntervalMs(autosavemins));
}

void TForm1::OpenStartDocument() {
    if (!CommandLineFile.isEmpty()) {
        LoadFile(CommandLineFile);
    } else if (Settings.ReopenFile && !lastloadedfilename.isEmpty() && !safemode && LoadFile(lastloadedfilename)) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (TAdvSpreadGrid* grid = CurrentGrid()) grid->Recalc();
    }
    // A file that could not be opened at all leaves a new document rather than an empty window.
    if (advgridWorkbook1->SheetCount() == 0) NewDocument();
}

// ---- dropping files on the window ----------------------------------------------------------------------

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    if (data && data->hasUrls() && !data->urls().isEmpty() && data->urls().constFirst().isLocalFile()) {
        event->acceptProposedAction();
    }
}

void TForm1::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (!data || !data->hasUrls() || data->urls().isEmpty()) return;
    const QUrl first = data->urls().constFirst();
    if (!first.isLocalFile()) return;
    event->acceptProposedAction();
    if (CellSelectorShowing()) {
        ShowMessageBox(QStringLiteral("Cannot open spreadsheet while cell selector form is displaying"));
        return;
    }
    LoadFile(first.toLocalFile());
}

}  // namespace tabulon
