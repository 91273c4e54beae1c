// The settings file written at exit and read at start, and the Options dialog, driven through
// the shown window. Every test starts without a settings file (app_test_support.cpp).
#include <deque>
#include <functional>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontComboBox>
#include <QScreen>
#include <QLineEdit>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/ini_settings.h"
#include "app/options_dialog.h"
#include "app/shell_rules.h"
#include "app_test_support.h"
#include "formula/advspreadgrid.h"
#include "formula/workbook.h"
#include "widgets/advgridworkbook.h"
#include "widgets/grid_view.h"
#include "widgets/spin_edit.h"

namespace tabulon::test {
namespace {

// SettingsFolder() is joined with no separator, so it must end with one.
QString iniPath() { return SettingsFolder() + QStringLiteral("Tabulon.ini"); }

// A file that cannot be opened reads as empty, so the contains checks that follow fail instead of
// crashing.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An ASSERT in this void helper only returns from the helper; the calling test goes on. mkpath is
// needed because every test starts without a settings folder.
void writeFile(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A click on a check box's box, as a user clicks it.
void tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

// Answers the program's dialogs: the Options dialog by a step that works its controls, every
// other dialog by the next answer. Keeps what was asked.
class Answers {
public:
    using Drive = std::function<ModalResult(TOptionsform&)>;
    Answers() {
        // The responder is reset first so one left by an earlier test cannot answer here. Each
        // request is recorded as "kind:title" in asked.
        DialogSeam::instance().reset();
        DialogSeam::instance().setResponder([this](const DialogRequest& request) {
            asked << request.kind + u':' + request.title;
            if (auto* dialog = qobject_cast<TOptionsform*>(request.dialog)) {
                // The dialog is shown so that tick's clicks, placed by the check box's height,
                // land on laid-out controls.
                dialog->show();
                EXPECT_FALSE(options.empty()) << "the Options dialog was not expected";
                // An Options dialog with no step queued is cancelled, so nothing it holds is
                // applied.
                if (options.empty()) return DialogReply{ModalResult::Cancel, {}};
                const ModalResult result = options.front()(*dialog);
                options.pop_front();
                dialog->hide();
                return DialogReply{result, {}};
            }
            EXPECT_FALSE(answers.empty()) << "unexpected dialog " << request.title.toStdString();
            // Any other dialog with no answer queued gets None.
            if (answers.empty()) return DialogReply{ModalResult::None, {}};
            const ModalResult result = answers.front();
            answers.pop_front();
            return DialogReply{result, {}};
        });
    }
    // The destructor checks that every queued step and answer was used. It then resets the seam,
    // because the responder captures this and must not be called after the object is gone.
    ~Answers() {
        EXPECT_TRUE(options.empty());
        EXPECT_TRUE(answers.empty());
        DialogSeam::instance().reset();
    }
    std::deque<Drive> options;
    std::deque<ModalResult> answers;
    QStringList asked;
};

// Each test makes its own forms through start and exit, so one test can run the program several
// times against the same settings file.
class Settings : public ::testing::Test {
protected:
    std::unique_ptr<TForm1> start(const QStringList& arguments = {}) {
        std::unique_ptr<TForm1> form = MakeForm(arguments);
        form->show();
        // The wait for exposure ensures placement and sizes are real before a test reads them.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }
    // "E&xit", as the user chooses it; the window is gone afterwards.
    void exit(std::unique_ptr<TForm1>& form) {
        QAction* item = form->Action(QStringLiteral("exititem"));
        ASSERT_TRUE(item && item->isEnabled());
        item->trigger();
        EXPECT_FALSE(form->isVisible());
        // The form is destroyed only after the exit action has closed it and written the settings.
        form.reset();
    }
    // Replaces one line "key=..." of the settings file.
    void setKey(const QByteArray& key, const QByteArray& value) {
        QByteArray text = readFile(iniPath());
        // The key is searched with a leading newline so it matches only at a line start, never as
        // the tail of a longer key. This means it cannot be on the first line. For
        // "\nLastOpenFile=\n", at points at the first newline, end at the second, and the span
        // between them, "LastOpenFile=", becomes "LastOpenFile=" plus the value.
        const qsizetype at = text.indexOf('\n' + key + '=');
        ASSERT_GE(at, 0) << key.constData();
        const qsizetype end = text.indexOf('\n', at + 1);
        text.replace(at + 1, end - at - 1, key + '=' + value);
        writeFile(iniPath(), text);
    }
};

TEST_F(Settings, FirstRunWritesEveryDefaultAtExit) {
    // No dialog is expected on a first run; an unexpected one would be reported by
    // ScriptedDialogs.
    ScriptedDialogs none;
    std::unique_ptr<TForm1> form = start();
    EXPECT_FALSE(QFile::exists(iniPath()));
    exit(form);

    const QString text = QString::fromUtf8(readFile(iniPath()));
    // The file opens with the section and placement, and line ends are a bare newline only.
    ASSERT_TRUE(text.startsWith(QStringLiteral("[Settings]\nForm1Maximized=0\nForm1Left=")));
    EXPECT_FALSE(text.contains(u'\r'));
    // Form1Top depends on where the window was placed, so only its key is checked; width and
    // height are the fixed defaults 1100 and 720.
    for (const char* key : {"\nForm1Top=", "\nForm1Width=1100\n", "\nForm1Height=720\n"}) {
        EXPECT_TRUE(text.contains(QString::fromLatin1(key))) << key;
    }
    const QString keys = QStringLiteral(
        "QuickHighlightColor=65535\nSheetFontSize=9\nPrecision=2\nThousandsSeparators=1\n"
        "UserSetDefaultRowHeight=24\nCreateBackups=1\nAutoRecalc=1\nUserDefFontName=Tahoma\nChart3D=0\n"
        "ChartDrawArea=0\nChartType=0\nChartGrid=1\nChartMarks=1\nChartLineWidth=1\nReopenFile=1\n"
        "SmartClipboard=1\nAutoAdvanceTopToBottom=0\nShowBands=0\nBandColor=13434879\nSparkLinesColor=16711680\n"
        "LastOpenFile=\nDisplayAsCurrency=1\nAutoSave=0\nAutoSaveMinutes=10\nMicroAdjust=0.01\nGridlines=1\n"
        "ImageFileLinks=0\nLoadImageSizeable=1\nSafeMode=0\nSkinName=\nNegativeValuesRed=1\nConvertToInt=1\n"
        "ConvertCalculatedToInt=0\nShowEllipses=1\nUseDateEdit=1\nMaxImportedImageDisplaySize=500\n"
        "NumFavoriteFormulas=2\nNumRecentFormulas=0\n\n");
    // The defaults are checked as one block, in the order written, ending with the blank line
    // before the next section.
    EXPECT_TRUE(text.contains(keys)) << text.toStdString();
    // Four format sections, numbered 1 to 4, are written with the same defaults.
    for (int n = 1; n <= 4; ++n) {
        const QString section = QStringLiteral(
                                    "[Format %1]\nEnabled=0\nCondition=0\nConditionVal1=\nConditionVal2=\n"
                                    "ConditFontName=Tahoma\nConditFontSize=9\nConditFontColor=-16777208\n"
                                    "ConditBackgroundColor=536870912\nConditAlignment=2\nConditFontStyle=0\n"
                                    "DoValueCondition=1\nConditFormula=\nConditFormulaStartCellCol=-1\n"
                                    "ConditFormulaStartCellRow=-1\n")
                                    .arg(n);
        EXPECT_TRUE(text.contains(section)) << n;
    }
    // Each favourite line is key, "=", then the formula with its own leading "=", hence "==". The
    // label in brackets follows the formula.
    EXPECT_TRUE(text.endsWith(QStringLiteral(
        "[FavoriteFormulas]\n"
        "FavoriteFormula0==SUBSTITUTE(FORMULATEXT(A1),\"=\",\"\",1) [Display formula text]\n"
        "FavoriteFormula1==CONCAT(REPT(\"*\", (A1/100) * barlen), \" \", ROUND(A1),\"%\") [Progress bar]\n")))
        << text.toStdString();
    // The favourites also have their own file, beside the settings.
    EXPECT_EQ(readFile(SettingsFolder() + QStringLiteral("favoriteformulas.txt")).count('\n'), 2);
}

TEST_F(Settings, OptionsApplyAtOnceAndComeBackAfterRestart) {
    std::unique_ptr<TForm1> form = start();
    GridView* view = form->CurrentView();
    // Row 3 gets its own height so the test can show that answering No keeps it.
    view->SetRowHeights(3, 50);
    {
        Answers answers;
        answers.options.push_back([](TOptionsform& d) {
            // The dialog opens on its first page showing the defaults read at start.
            EXPECT_EQ(d.pagecontrol->currentIndex(), 0);
            EXPECT_EQ(d.fontsizecb->currentText(), QStringLiteral("9"));
            EXPECT_EQ(d.rowheightse->value(), 24);
            EXPECT_FALSE(d.bandcolorcb->isEnabled());
            d.fontsizecb->lineEdit()->selectAll();
            // Only the digits are kept, so the size becomes 12.
            QTest::keyClicks(d.fontsizecb->lineEdit(), QStringLiteral("1x2"));  // letters are not taken
            d.rowheightse->setValue(30);
            tick(d.gridlinescb);
            tick(d.showbandscb);
            // The band colour list is enabled only while bands are ticked.
            EXPECT_TRUE(d.bandcolorcb->isEnabled());
            d.bandcolorcb->setCurrentIndex(d.bandcolorcb->findText(QStringLiteral("Light Green")));
            // The page holding the next controls is chosen before they are worked, as a user
            // would.
            d.pagecontrol->setCurrentIndex(1);
            tick(d.autosavecb);
            d.autosavese->setValue(5);
            d.pagecontrol->setCurrentIndex(3);
            tick(d.reopencb);
            tick(d.topbottomcb);
            d.microadjustcb->setCurrentIndex(d.microadjustcb->findText(QStringLiteral("10")));
            return ModalResult::Ok;
        });
        // The second dialog is the question about the changed default row height.
        answers.answers.push_back(ModalResult::No);  // keep the rows' heights
        form->Action(QStringLiteral("optionsitem"))->trigger();
        // asked[0] is the Options dialog itself; asked[1] is the row-height question.
        ASSERT_EQ(answers.asked.size(), 2);
        EXPECT_TRUE(answers.asked[1].startsWith(QStringLiteral("AskYesNo:The default row height has been changed.  ")));
    }
    // The current sheet has the new look at once; its rows keep their heights.
    EXPECT_EQ(view->Options & unsigned(goVertLine | goHorzLine), 0u);
    EXPECT_EQ(view->Navigation.Direction, AdvanceDirection::TopBottom);
    EXPECT_EQ(view->font().pointSize(), 12);
    EXPECT_EQ(view->FixedFont.pointSize(), 11);
    // After the No, the open view keeps 24 and row 3 keeps 50; the 30 goes only into the settings.
    EXPECT_EQ(view->DefaultRowHeight(), 24);
    EXPECT_EQ(view->RowHeights(3), 50);
    EXPECT_TRUE(form->autosavetimer->isActive());
    // 5 minutes times 60000 milliseconds gives an interval of 300000.
    EXPECT_EQ(form->autosavetimer->interval(), 5 * 60000);
    EXPECT_EQ(form->Settings.MicroAdjust, 10.0);
    exit(form);

    const QByteArray text = readFile(iniPath());
    // The band colour is written in decimal; 13434828 is the value the restart check reads back as
    // 0xCCFFCC.
    for (const char* line : {"\nSheetFontSize=12\n", "\nUserSetDefaultRowHeight=30\n", "\nGridlines=0\n",
                             "\nShowBands=1\n", "\nBandColor=13434828\n", "\nAutoSave=1\n", "\nAutoSaveMinutes=5\n",
                             "\nReopenFile=0\n", "\nLastOpenFile=\n", "\nAutoAdvanceTopToBottom=1\n",
                             "\nMicroAdjust=10\n"}) {
        EXPECT_TRUE(text.contains(line)) << line;
    }

    form = start();
    view = form->CurrentView();
    EXPECT_EQ(form->Settings.UserSetDefaultRowHeight, 30);
    // The sheet made at restart takes the new default of 30.
    EXPECT_EQ(view->DefaultRowHeight(), 30);  // a new sheet takes the new default
    // The size chosen is the first sheet's header font again, not the 9 every later sheet starts from.
    EXPECT_EQ(view->FixedFont.pointSize(), 12);
    EXPECT_EQ(form->Settings.UserSheetFontSize, 12);
    EXPECT_EQ(view->Options & unsigned(goVertLine | goHorzLine), 0u);
    EXPECT_EQ(view->Navigation.Direction, AdvanceDirection::TopBottom);
    EXPECT_TRUE(form->Settings.ShowBands);
    EXPECT_EQ(form->Settings.BandColor, 0xCCFFCCu);
    EXPECT_TRUE(form->autosave);
    EXPECT_EQ(form->autosavemins, 5);
    EXPECT_EQ(form->Settings.MicroAdjust, 10.0);
    EXPECT_FALSE(form->Settings.ReopenFile);
    exit(form);
    // Unchanged, the size is written as chosen again.
    EXPECT_TRUE(readFile(iniPath()).contains("\nSheetFontSize=12\n"));
}

TEST_F(Settings, CancelChangesNothingAndPutsTheSkinBack) {
    std::unique_ptr<TForm1> form = start();
    // The style in use is kept so the test can show that Cancel restores it after a skin was
    // applied live.
    const QString styleBefore = QApplication::style()->name();
    QString chosen;
    {
        Answers answers;
        answers.options.push_back([&](TOptionsform& d) {
            tick(d.gridlinescb);
            d.rowheightse->setValue(35);
            // A skin other than the one in use is applied while the dialog shows.
            for (int i = 1; i < d.skincb->count() && chosen.isEmpty(); ++i) {
                if (d.skincb->itemText(i).compare(styleBefore, Qt::CaseInsensitive) != 0) {
                    d.skincb->setCurrentIndex(i);
                    chosen = d.skincb->itemText(i);
                }
            }
            // Style names are compared in lower case because the list's spelling and the style's
            // own name may differ in case.
            if (!chosen.isEmpty()) EXPECT_EQ(QApplication::style()->name().toLower(), chosen.toLower());
            return ModalResult::Cancel;
        });
        form->Action(QStringLiteral("optionsitem"))->trigger();
    }
    EXPECT_EQ(QApplication::style()->name(), styleBefore);
    EXPECT_TRUE(form->Settings.Gridlines);
    EXPECT_EQ(form->Settings.UserSetDefaultRowHeight, 24);
    EXPECT_NE(form->CurrentView()->Options & unsigned(goVertLine | goHorzLine), 0u);
}

TEST_F(Settings, SafeModeFromTheCommandLineLastsUntilTheOptionsTurnItOff) {
    QTemporaryDir dir;
    const QString last = dir.filePath(QStringLiteral("last.csv"));
    writeFile(last, "1,2\n");

    // A run that worked on the file leaves it to be reopened.
    std::unique_ptr<TForm1> form = start({last});
    EXPECT_EQ(form->loadedfilename, last);
    exit(form);
    EXPECT_TRUE(readFile(iniPath()).contains("\nLastOpenFile=" + last.toUtf8() + '\n'));

    // The argument is matched whatever its case.
    for (const char* word : {"SAFEMODE", "safemode", "SafeMode"}) {
        form = start({QString::fromLatin1(word)});
        EXPECT_TRUE(form->safemode) << word;
        EXPECT_TRUE(form->loadedfilename.isEmpty()) << word;  // the last file is not reopened
        exit(form);
        EXPECT_TRUE(readFile(iniPath()).contains("\nSafeMode=1\n")) << word;
        // The path is put back after each safe-mode run so the next run again has a file it could
        // reopen. That gives the empty-name check meaning.
        setKey("LastOpenFile", last.toUtf8());
    }

    // Later runs stay in safe mode.
    form = start();
    // No argument this time: safe mode now comes from SafeMode=1 in the file and reaches the
    // workbook too.
    EXPECT_TRUE(form->safemode);
    EXPECT_TRUE(form->advgridWorkbook1->workbook().SafeMode);
    EXPECT_TRUE(form->loadedfilename.isEmpty());
    {
        Answers answers;
        answers.options.push_back([](TOptionsform& d) {
            EXPECT_TRUE(d.safemodecb->isChecked());
            d.pagecontrol->setCurrentIndex(3);
            // Clearing the box on the fourth page turns safe mode off; the next exit writes
            // SafeMode=0.
            tick(d.safemodecb);
            return ModalResult::Ok;
        });
        form->Action(QStringLiteral("optionsitem"))->trigger();
    }
    exit(form);
    EXPECT_TRUE(readFile(iniPath()).contains("\nSafeMode=0\n"));
    setKey("LastOpenFile", last.toUtf8());

    // Out of safe mode, the last file is reopened.
    form = start();
    EXPECT_FALSE(form->safemode);
    EXPECT_EQ(form->loadedfilename, last);
}

TEST_F(Settings, ValuesReadFromTheFile) {
    struct Case {
        const char* key;
        const char* value;
        std::function<void(TForm1&)> check;
    };
    // Each case writes a file holding only its key, with a UTF-8 byte order mark, a lower-case
    // section name and CRLF line ends. It shows the reader accepts all three. Values that cannot
    // be read fall back to their defaults: 2 for Precision and 0.01 for MicroAdjust.
    const Case cases[] = {
        {"Precision", "4", [](TForm1& f) { EXPECT_EQ(f.Fmt->value(), 4); }},
        {"Precision", "ten", [](TForm1& f) { EXPECT_EQ(f.decimalplaces, 2); }},
        // An interval is kept between a minute and a day.
        {"AutoSaveMinutes", "0", [](TForm1& f) { EXPECT_EQ(f.autosavetimer->interval(), 60000); }},
        {"AutoSaveMinutes", "-20", [](TForm1& f) { EXPECT_EQ(f.autosavemins, 1); }},
        {"AutoSaveMinutes", "99999", [](TForm1& f) { EXPECT_EQ(f.autosavemins, 1440); }},
        {"AutoSaveMinutes", "30", [](TForm1& f) { EXPECT_EQ(f.autosavetimer->interval(), 30 * 60000); }},
        {"MicroAdjust", "abc", [](TForm1& f) { EXPECT_EQ(f.Settings.MicroAdjust, 0.01); }},
        {"MicroAdjust", "0.5", [](TForm1& f) { EXPECT_EQ(f.Settings.MicroAdjust, 0.5); }},
        {"CreateBackups", "0", [](TForm1& f) { EXPECT_FALSE(f.Settings.CreateBackups); }},
        {"UserDefFontName", "Courier", [](TForm1& f) { EXPECT_EQ(f.CurrentView()->font().family(), QStringLiteral("Courier")); }},
        {"QuickHighlightColor", "255", [](TForm1& f) { EXPECT_EQ(f.Settings.QuickHighlightColor, 0xFFu); }},
        {"LastOpenFile", "/no/such/file.csv", [](TForm1& f) {
             EXPECT_TRUE(f.loadedfilename.isEmpty());
             EXPECT_TRUE(f.lastloadedfilename.isEmpty());
         }},
    };
    for (const Case& c : cases) {
        writeFile(iniPath(), QByteArray("\xEF\xBB\xBF[settings]\r\n") + c.key + '=' + c.value + "\r\n");
        std::unique_ptr<TForm1> form = start();
        // The trace is set after start, so failures inside check are labelled with key=value.
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        c.check(*form);
    }
}

TEST_F(Settings, PlacementAndConditionalFormatsRoundTrip) {
    // Left -5000 puts the whole frame off the screen. Only format section 2 is given, and it maps
    // to ConditionalFormatsArray[1].
    writeFile(iniPath(), "[Settings]\nForm1Left=-5000\nForm1Top=40\nForm1Width=1000\nForm1Height=400\n"
                         "[Format 2]\nEnabled=1\nConditFontStyle=2\nConditAlignment=1\nCondition=4\n"
                         "ConditionVal1=10\nConditFontColor=255\n");
    std::unique_ptr<TForm1> form = start();
    // Pulled back onto the screen, then kept on it (a window wider than the screen ends at its right edge).
    const int screenWidth = form->screen()->availableGeometry().width();
    // The window is pulled back to x 0. If the screen is narrower than the 1000-wide window, it is
    // shifted further left so its right edge meets the screen's: a 900 screen gives -100.
    const int left = std::min(0, screenWidth - 1000);
    EXPECT_EQ(form->pos().x(), left);
    EXPECT_EQ(form->pos().y(), 40);
    EXPECT_EQ(form->size(), QSize(1000, 400));
    const TSavformatrec& rule = form->ConditionalFormatsArray[1];
    EXPECT_TRUE(rule.enabled);
    // The test maps the stored numbers to values: ConditFontStyle 2 is fsBold, alignment 1 is
    // taCenter and Condition 4 is cdGreaterThan.
    EXPECT_EQ(rule.cffontstyle, fsBold);
    EXPECT_EQ(rule.cfalign, TAlignment::taCenter);
    EXPECT_EQ(rule.condition, cdGreaterThan);
    EXPECT_EQ(rule.cffontcolor, 0xFFu);
    // One enabled rule is enough to turn conditional formatting on, while the unset first section
    // stays off.
    EXPECT_TRUE(form->ConditionalFormattingActive);
    EXPECT_FALSE(form->ConditionalFormatsArray[0].enabled);
    exit(form);
    const QByteArray text = readFile(iniPath());
    EXPECT_TRUE(text.contains("[Format 2]\nEnabled=1\nCondition=4\nConditionVal1=10\n"));
    EXPECT_TRUE(text.contains("\nConditAlignment=1\nConditFontStyle=2\n"));
    // The left written back is the corrected position, not the -5000 read.
    EXPECT_TRUE(text.contains("\nForm1Left=" + QByteArray::number(left) + "\nForm1Top=40\nForm1Width=1000\nForm1Height=400\n"));
}

TEST(IniSettings, DirectAndMemoryAccess) {
    QTemporaryDir config;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME is pointed at a temporary folder so the settings path is known; the earlier
    // value is set back at the end.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    {
        TIniSettings ini;
        // Before SetProductName, the last folder and the file name use a default product name;
        // afterwards both follow the name given.
        EXPECT_EQ(ini.GetFullIniFilename(), config.path() + QStringLiteral("/KestrandSoftware/Product1/Product1.ini"));
        ini.SetProductName(QStringLiteral("Tabulon"));
        const QString path = ini.GetFullIniFilename();
        EXPECT_EQ(path, config.path() + QStringLiteral("/KestrandSoftware/Tabulon/Tabulon.ini"));
        EXPECT_TRUE(QDir(QFileInfo(path).absolutePath()).exists());  // made on first access

        // Direct: each write is in the file at once; the file's own changes are read.
        ini.writeinteger(QStringLiteral("Precision"), 3, QStringLiteral("Settings"));
        ini.writebool(QStringLiteral("ShowBands"), true, QStringLiteral("Settings"));
        // Writes in direct mode create the section and add keys in the order written.
        EXPECT_EQ(readFile(path), QByteArray("[Settings]\nPrecision=3\nShowBands=1\n"));
        // The file is rewritten with a lower-case section and key, spaces around a value, a "$"
        // hex number, a value with trailing letters, and -1.
        writeFile(path, "[settings]\nprecision= 7 \nShowBands=0\nColor=$FF\nBad=12x\nOn=-1\n");
        const QString section = QStringLiteral("Settings");
        EXPECT_EQ(ini.readinteger(QStringLiteral("Precision"), 2, section), 7);
        EXPECT_FALSE(ini.readbool(QStringLiteral("ShowBands"), true, section));
        // "$FF" is read as hex, giving 255; " 7 " is trimmed to 7.
        EXPECT_EQ(ini.readinteger(QStringLiteral("Color"), 0, section), 255);
        // "12x" is not a number, so the default 5 comes back. The same key read as a bool also
        // gives its default.
        EXPECT_EQ(ini.readinteger(QStringLiteral("Bad"), 5, section), 5);
        // Any nonzero number, here -1, reads as true.
        EXPECT_TRUE(ini.readbool(QStringLiteral("On"), false, section));
        EXPECT_TRUE(ini.readbool(QStringLiteral("Bad"), true, section));
        EXPECT_EQ(ini.readstring(QStringLiteral("Missing"), QStringLiteral("x"), section), QStringLiteral("x"));

        // Memory: nothing reaches the file before UpdateFile.
        ini.SetUseMemInifile(true);
        ini.writeinteger(QStringLiteral("Precision"), 4, section);
        // Erasing a section that does not exist is accepted without error.
        ini.EraseSection(QStringLiteral("Nothing"));
        EXPECT_EQ(ini.readinteger(QStringLiteral("Precision"), 2, section), 4);
        EXPECT_TRUE(readFile(path).contains("precision= 7 \n"));
        ASSERT_TRUE(ini.UpdateFile());
        EXPECT_TRUE(readFile(path).contains("precision=4"));
        ini.SetUseMemInifile(false);
        // Back in direct mode, the value is read from the file, which now holds 4 after
        // UpdateFile.
        EXPECT_EQ(ini.readinteger(QStringLiteral("Precision"), 2, section), 4);
    }
    qputenv("XDG_CONFIG_HOME", saved);
}

TEST(WindowPlacement, FramesThatLeftTheScreenComeBack) {
    const QRect screen(0, 0, 1000, 800);
    // With a 1000 by 800 screen and a 60-pixel margin, a frame is moved only when less than 60
    // pixels would stay on screen. For example, left 960 is past 940, so x becomes 1000 - 400 =
    // 600; top 760 is past 740, so y becomes 800 - 300 = 500. A frame with its right edge at 100
    // is kept.
    const std::pair<QRect, QPoint> cases[] = {
        {QRect(-5000, 100, 400, 300), QPoint(0, 100)},   // right edge left of 60
        {QRect(-300, 100, 400, 300), QPoint(-300, 100)},  // still 100 pixels on the screen
        {QRect(100, -290, 400, 300), QPoint(100, 0)},     // bottom edge above 60
        {QRect(960, 100, 400, 300), QPoint(600, 100)},    // left edge past width - 60
        {QRect(100, 760, 400, 300), QPoint(100, 500)},    // top edge past height - 60
        {QRect(200, 200, 400, 300), QPoint(200, 200)},
    };
    for (const auto& [frame, expected] : cases) {
        EXPECT_EQ(PullFrameOntoScreen(frame, screen).topLeft(), expected) << frame.x() << "," << frame.y();
    }
}

TEST_F(Settings, ADamagedFileIsKeptAsideAndTheDefaultsAreUsed) {
    // The line without "=" makes the whole file unreadable, so Precision=5 is not used either.
    const QByteArray damaged("[Settings]\nPrecision=5\nthis line is no setting\n");
    writeFile(iniPath(), damaged);
    std::unique_ptr<TForm1> form;
    {
        // One Ok answers the single message, which names the file the damaged copy was moved to.
        ScriptedDialogs dialogs({ModalResult::Ok});
        form = start();
        ASSERT_EQ(dialogs.requests().size(), 1u);
        EXPECT_EQ(dialogs.requests()[0].title,
                  QStringLiteral("The settings file could not be read; the default settings are used."));
        EXPECT_TRUE(dialogs.requests()[0].text.contains(QStringLiteral("Tabulon.ini.bad")));
    }
    EXPECT_EQ(form->decimalplaces, 2);
    // The damaged file is moved aside, so none is left under the settings name until exit writes a
    // fresh one with the defaults.
    EXPECT_FALSE(QFile::exists(iniPath()));
    EXPECT_EQ(readFile(iniPath() + QStringLiteral(".bad")), damaged);
    exit(form);
    EXPECT_TRUE(readFile(iniPath()).contains("\nPrecision=2\n"));
    // The later exit leaves the kept-aside copy untouched.
    EXPECT_EQ(readFile(iniPath() + QStringLiteral(".bad")), damaged);
}

}  // namespace
}  // namespace tabulon::test
