// Cell names, conditional formats and read-only cells driven through the shown window: the name
// dialog with its checks, renames and deletions; the rule dialog with its refusals and the look it
// gives cells on screen; the read-only flag refusing every kind of write.

#include <deque>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include "app/cell_name_dialog.h"
#include "app/conditional_format_dialog.h"
#include "app_test_support.h"
#include "formula/advspreadgrid.h"
#include "widgets/format_cells_dialog.h"
#include "widgets/advgridworkbook.h"
#include "widgets/grid_view.h"
#include "widgets/status_panels.h"

namespace tabulon::test {
namespace {

// Answers every dialog request the window makes and records it in asked. A request that carries a
// dialog takes the next function from drives, which gets the shown dialog, clicks through it and
// returns the reply; a message without a dialog is answered Ok. A dialog that arrives when no
// function is left fails the test, and TearDown fails it if any function is left over.
class NamesAndRules : public FormTest {
protected:
    using Drive = std::function<ModalResult(QDialog&)>;

    void SetUp() override {
        FormTest::SetUp();
        // The grid view gets keyboard focus before the tests type or trigger items.
        view().setFocus(Qt::OtherFocusReason);
        DialogSeam::instance().setResponder([this](const DialogRequest& request) {
            asked.push_back(request);
            if (request.dialog && !drives.empty()) {
                Drive drive = drives.front();
                drives.pop_front();
                // The dialog is shown before it is driven, so the visibility checks inside the
                // drive functions see it as the user would.
                request.dialog->show();
                return DialogReply{drive(*request.dialog), {}};
            }
            // The streamed kind names the dialog that found no drive function.
            EXPECT_EQ(request.dialog, nullptr) << "no answer for dialog " << request.kind.toStdString();
            return DialogReply{ModalResult::Ok, {}};
        });
    }
    void TearDown() override {
        EXPECT_TRUE(drives.empty()) << "a dialog was not shown";
        DialogSeam::instance().reset();
        FormTest::TearDown();
    }

    // The titles of the messages shown (not the dialogs), and their captions.
    QStringList messages() const {
        QStringList out;
        for (const DialogRequest& r : asked) {
            if (!r.dialog) out << r.title;
        }
        return out;
    }
    QStringList captions() const {
        QStringList out;
        for (const DialogRequest& r : asked) {
            if (!r.dialog) out << r.caption;
        }
        return out;
    }

    // Answers the name dialog: name and refers-to typed, an entry chosen (or not), then a button.
    static Drive nameDialog(const QString& name, const QString& refersTo, const QString& entry = {},
                            const char* button = "okbtn") {
        // A null name or reference leaves that field as the dialog filled it; the name is typed
        // key by key so the field's key handling runs, and an entry is chosen only when it matches
        // exactly once.
        return [=](QDialog& d) {
            auto& form = dynamic_cast<Tcellnameform&>(d);
            if (!entry.isEmpty()) {
                const auto items = form.nameslb->findItems(entry, Qt::MatchExactly);
                EXPECT_EQ(items.size(), 1) << entry.toStdString();
                if (!items.isEmpty()) form.nameslb->setCurrentItem(items.front());
            }
            if (!name.isNull()) {
                form.nameed->clear();
                QTest::keyClicks(form.nameed, name);
            }
            if (!refersTo.isNull()) form.referstoed->setText(refersTo);
            QTest::mouseClick(form.findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
            // Only an accepted dialog is answered Ok; any other outcome is answered Cancel.
            return form.result() == QDialog::Accepted ? ModalResult::Ok : ModalResult::Cancel;
        };
    }

    void setReadOnly(int col, int row) {
        // The selection and the current cell are both set to the one cell before the item is
        // triggered.
        view().SetSelection(GridRect{col, row, col, row});
        view().SetCurrentCell(col, row);
        trigger("readonlyonitem");
    }

    QColor background(const QImage& image, int col, int row) {
        const QRect r = view().CellRect(col, row);
        // The pixel is taken 3 pixels inside the cell's top-left corner, clear of the grid lines.
        return image.pixelColor(r.left() + 3, r.top() + 3);
    }
    QImage painted() {
        // The current cell is moved to L20, away from the cells being sampled, before the viewport
        // is grabbed.
        view().SetCurrentCell(12, 20);
        return view().viewport()->grab().toImage();
    }

    std::deque<Drive> drives;
    std::vector<DialogRequest> asked;
};

TEST_F(NamesAndRules, TheDialogDefinesANameAndTakesSpacesOut) {
    grid().SetCellEx(2, 2, QStringLiteral("10"));
    clickCell(2, 2);
    // The dialog takes "my total" and removes the space, so the name becomes "mytotal" with a
    // message saying so.
    drives.push_back(nameDialog(QStringLiteral("my total"), QString()));
    QTest::mouseClick(form().findChild<QToolButton*>(QStringLiteral("cellnamebtn")), Qt::LeftButton);
    EXPECT_EQ(grid().GetCellName(2, 2), QStringLiteral("mytotal"));
    EXPECT_TRUE(messages().contains(
        QStringLiteral("Spaces have been automatically removed from the name.\r\rThe name is now \"mytotal\"")))
        << messages().join(u'\n').toStdString();
    EXPECT_TRUE(form().MasterSettings.modified);
    // "MyTotal" finds "mytotal", so names match regardless of case: 10 * 2 = 20.
    enterInFormulaBar(3, 1, QStringLiteral("=MyTotal*2"));
    EXPECT_DOUBLE_EQ(grid().GetCellValue(3, 1).toDouble(), 20.0);
}

TEST_F(NamesAndRules, BadNamesAndReferencesKeepTheDialogOpen) {
    clickCell(2, 2);
    // Each refusal leaves the dialog open; the last, valid, name closes it.
    drives.push_back([](QDialog& d) {
        auto& form = dynamic_cast<Tcellnameform&>(d);
        // "A12" is read as a cell address, "1st" begins with a digit and "my-name" contains "-";
        // each is refused with a message while the dialog stays open.
        for (const char* bad : {"A12", "1st", "my-name"}) {
            form.nameed->setText(QString::fromLatin1(bad));
            QTest::mouseClick(form.okbtn, Qt::LeftButton);
            EXPECT_TRUE(form.isVisible()) << bad;
        }
        form.nameed->setText(QStringLiteral("Rate"));
        // "ZZZ" is not a valid end of a range, so the reference is refused as well.
        form.referstoed->setText(QStringLiteral("B2:ZZZ"));
        QTest::mouseClick(form.okbtn, Qt::LeftButton);
        EXPECT_TRUE(form.isVisible());
        form.referstoed->setText(QStringLiteral("B2:C4"));
        QTest::mouseClick(form.okbtn, Qt::LeftButton);
        return form.result() == QDialog::Accepted ? ModalResult::Ok : ModalResult::Cancel;
    });
    trigger("definecellnameitem");
    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 4) << shown.join(u'\n').toStdString();
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("The name \"A12\" is invalid.")));
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("The name cannot begin with a number or a period.")));
    EXPECT_TRUE(shown[2].startsWith(QStringLiteral("The name \"my-name\" uses the character \"-\"")));
    EXPECT_EQ(shown[3], QStringLiteral("\"B2:ZZZ\""));
    EXPECT_EQ(captions(), (QStringList{QStringLiteral("Invalid name"), QStringLiteral("Invalid name"),
                                       QStringLiteral("Invalid name"), QStringLiteral("Invalid \"refers to\" reference")}));
    // The name was entered as "Rate" and is found as "rate", and B2:C4 is stored as columns 2 to 3
    // and rows 2 to 4.
    ASSERT_NE(grid().FindCellName(u"rate"), nullptr);
    EXPECT_EQ(grid().FindCellName(u"rate")->rect, (GridRect{2, 2, 3, 4}));
}

TEST_F(NamesAndRules, RenamingAndDeletingFollowTheFormulas) {
    grid().SetCellEx(2, 2, QStringLiteral("10"));
    grid().SetCellNameSimple(2, 2, QStringLiteral("Tax"));
    grid().SetCellNameSimple(3, 3, QStringLiteral("TaxRate"));
    grid().SetCellEx(4, 1, QStringLiteral("=Tax*2+TaxRate"));
    // The second formula holds "Tax" both inside a string literal and as a name.
    grid().SetCellEx(4, 2, QStringLiteral("=\"Tax \"&Tax"));
    clickCell(2, 2);
    // The current cell's name is selected; a new spelling renames it in the formulas too.
    drives.push_back([](QDialog& d) {
        auto& form = dynamic_cast<Tcellnameform&>(d);
        EXPECT_EQ(form.nameed->text(), QStringLiteral("Tax"));
        EXPECT_EQ(form.referstoed->text(), QStringLiteral("B2"));
        form.nameed->setText(QStringLiteral("Levy"));
        QTest::mouseClick(form.okbtn, Qt::LeftButton);
        return ModalResult::Ok;
    });
    trigger("definecellnameitem");
    // Only whole-name uses are renamed: TaxRate and the text in quotes keep "Tax", and the value
    // is 10 * 2 plus the empty C3, which gives 20.
    EXPECT_EQ(grid().GetCellsEx(4, 1), QStringLiteral("=Levy*2+TaxRate"));
    EXPECT_EQ(grid().GetCellsEx(4, 2), QStringLiteral("=\"Tax \"&Levy"));
    EXPECT_EQ(grid().GetCellName(2, 2), QStringLiteral("Levy"));
    EXPECT_DOUBLE_EQ(grid().GetCellValue(4, 1).toDouble(), 20.0);

    // Deleting writes the reference where the name stood.
    drives.push_back(nameDialog(QString(), QString(), QStringLiteral("Levy"), "deletebtn"));
    trigger("definecellnameitem");
    // Each use of the deleted name is replaced by the address it referred to, while TaxRate keeps
    // its own definition.
    EXPECT_EQ(grid().GetCellsEx(4, 1), QStringLiteral("=B2*2+TaxRate"));
    EXPECT_EQ(grid().GetCellsEx(4, 2), QStringLiteral("=\"Tax \"&B2"));
    EXPECT_EQ(grid().FindCellName(u"Levy"), nullptr);
    EXPECT_NE(grid().FindCellName(u"TaxRate"), nullptr);
}

TEST_F(NamesAndRules, UndoTakesANameBackAndRedoGivesItAgain) {
    clickCell(2, 3);
    // Total is defined on B3 through the dialog so that undo has a step to take back.
    drives.push_back(nameDialog(QStringLiteral("Total"), QString()));
    trigger("definecellnameitem");
    ASSERT_EQ(grid().GetCellName(2, 3), QStringLiteral("Total"));
    trigger("undoitem");
    EXPECT_EQ(grid().FindCellName(u"Total"), nullptr);
    trigger("redoitem");
    EXPECT_EQ(grid().GetCellName(2, 3), QStringLiteral("Total"));
}

TEST_F(NamesAndRules, AFormulaRuleIsCheckedThenColoursTheCellsItHoldsFor) {
    // Column B gets 800, 1200, 1600 and 2000 in rows 2 to 5.
    for (int row = 2; row <= 5; ++row) grid().SetCellEx(2, row, QString::number(row * 400));  // 800 .. 2000
    clickCell(2, 2);
    drives.push_back([](QDialog& d) {
        auto& form = dynamic_cast<Tconditformatform&>(d);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Conditional Formatting 2"));
        form.enablecb->setChecked(true);
        form.formularb->setChecked(true);
        // The first formula lacks the leading "=" and the second refers to AB2 rather than the
        // selected B2; each is refused with a message and the dialog stays open.
        form.formulaed->setText(QStringLiteral("LT(B2, 1000)"));
        QTest::mouseClick(form.okbtn, Qt::LeftButton);
        form.formulaed->setText(QStringLiteral("=LT(AB2,1)"));
        QTest::mouseClick(form.okbtn, Qt::LeftButton);
        EXPECT_TRUE(form.isVisible());
        form.formulaed->setText(QStringLiteral("=lt(b2, 1500)"));
        // The format button opens the Format Cells dialog, which the second drive function
        // answers.
        QTest::mouseClick(form.formatbtn, Qt::LeftButton);
        QTest::mouseClick(form.okbtn, Qt::LeftButton);
        return form.result() == QDialog::Accepted ? ModalResult::Ok : ModalResult::Cancel;
    });
    // The Format Cells dialog in its rule mode gives the rule a yellow background.
    drives.push_back([](QDialog& d) {
        auto& format = dynamic_cast<Tformatcellsform&>(d);
        Tformatcellsform::SelectColor(format.backgroundcb, 0x00FFFF);
        return ModalResult::Ok;
    });
    trigger("cfformat2item");
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("The formula should begin with \"=\""),
                                       QStringLiteral("The formula must contain a reference to the selected cell, B2")}));
    // The rule of the second item is stored at index 1, with the formula in the case typed and B2
    // as its start cell.
    const TSavformatrec& rule = form().ConditionalFormatsArray[1];
    EXPECT_TRUE(rule.enabled);
    EXPECT_FALSE(rule.dovaluecondition);
    EXPECT_EQ(rule.formula, QStringLiteral("=lt(b2, 1500)"));
    EXPECT_EQ(rule.formulastartcellcol, 2);
    EXPECT_EQ(rule.formulastartcellrow, 2);
    EXPECT_EQ(rule.cfbackcol, 0x00FFFFu);
    EXPECT_EQ(rule.cfalign, TAlignment::taRightJustify);  // a new rule's, as numbers stand
    EXPECT_TRUE(form().Action(QStringLiteral("cfformat2item"))->isChecked());
    EXPECT_TRUE(form().ConditionalFormattingActive);

    QImage image = painted();
    // The formula is applied relative to each cell: 800 and 1200 are below 1500 and get the rule's
    // background, 1600 does not.
    EXPECT_EQ(background(image, 2, 2), QColor(Qt::yellow));   // 800
    EXPECT_EQ(background(image, 2, 3), QColor(Qt::yellow));   // 1200
    EXPECT_EQ(background(image, 2, 4), QColor(Qt::white));    // 1600
    EXPECT_EQ(background(image, 1, 3), QColor(Qt::white));    // left of the start column
    // An edit is seen by the next paint.
    enterInFormulaBar(2, 4, QStringLiteral("7"));
    image = painted();
    EXPECT_EQ(background(image, 2, 4), QColor(Qt::yellow));

    // Turning all rules off unchecks the item and stops the painting, but the stored formula
    // stays.
    trigger("cfturnalloffitem");
    EXPECT_FALSE(form().Action(QStringLiteral("cfformat2item"))->isChecked());
    EXPECT_FALSE(form().ConditionalFormattingActive);
    EXPECT_EQ(form().ConditionalFormatsArray[1].formula, QStringLiteral("=lt(b2, 1500)"));
    image = painted();
    EXPECT_EQ(background(image, 2, 2), QColor(Qt::white));
}

TEST_F(NamesAndRules, TheShownWindowPaintsRulesAndBands) {
    grid().SetCellEx(2, 3, QStringLiteral("between"));
    grid().SetCellEx(2, 4, QStringLiteral("5"));
    grid().SetCellEx(3, 4, QStringLiteral("12"));
    TSavformatrec rule;
    rule.enabled = true;
    rule.condition = cdBetween;
    rule.conditval1 = QStringLiteral("10");
    // The bounds are given high first, and the test expects 5 to match, so either order counts.
    rule.conditval2 = QStringLiteral("1");
    rule.cfbackcol = 0x00FF00;  // green
    form().ConditionalFormatsArray[0] = rule;
    // The rule is written straight into the array, and UpdateConditionalFormatChecks makes the
    // form take it up before the grab.
    form().UpdateConditionalFormatChecks();
    view().SetCurrentCell(12, 20);
    QImage shot = form().grab().toImage();
    const auto at = [&](int col, int row) {
        const QRect r = view().CellRect(col, row);
        // The whole form is grabbed here, so the cell's point is mapped from viewport coordinates
        // into the form's.
        return shot.pixelColor(view().viewport()->mapTo(&form(), r.topLeft() + QPoint(3, 3)));
    };
    EXPECT_EQ(at(2, 4), QColor(Qt::green));  // 5 lies between 10 and 1
    EXPECT_EQ(at(3, 4), QColor(Qt::white));
    EXPECT_EQ(at(2, 3), QColor(Qt::white));  // a text against numbers

    form().Settings.ShowBands = true;
    shot = form().grab().toImage();
    EXPECT_EQ(at(3, 3), QColor(0xFF, 0xFF, 0xCC));  // odd rows banded
    EXPECT_EQ(at(3, 4), QColor(Qt::white));
    EXPECT_EQ(at(2, 4), QColor(Qt::white));  // bands cover the rule's background on even rows too
}

TEST_F(NamesAndRules, ReadOnlyCellsRefuseEveryWrite) {
    grid().SetCellEx(2, 2, QStringLiteral("5"));
    // C1's formula is used further down for the fill-down attempt over C3.
    grid().SetCellEx(3, 1, QStringLiteral("=B1+1"));
    setReadOnly(2, 2);
    setReadOnly(3, 3);
    EXPECT_TRUE(form().IsCellReadOnly(2, 2));
    // The flag is cleared so that the edit made after read-only is turned off shows as a change.
    form().MasterSettings.modified = false;

    // Typing on the cell starts no editor.
    clickCell(2, 2);
    EXPECT_FALSE(form().formulaed->isEnabled());
    // With B2 read-only no editor opens, so the typed "9" and the Return leave it unchanged.
    QTest::keyClicks(view().viewport(), QStringLiteral("9"));
    QTest::keyClick(view().viewport(), Qt::Key_Return);
    EXPECT_EQ(grid().GetCellsEx(2, 2), QStringLiteral("5"));

    // Shift and the wheel.
    clickCell(2, 2);
    const QPoint pos = view().CellRect(2, 2).center();
    // A Shift wheel step over the cell is another way of writing to it, and it too is refused.
    QWheelEvent wheel(pos, view().viewport()->mapToGlobal(pos), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view().viewport(), &wheel);
    EXPECT_EQ(grid().GetCellsEx(2, 2), QStringLiteral("5"));

    // Paste, cut and clearing over it.
    QApplication::clipboard()->setText(QStringLiteral("x\ty\nz\tw"));
    view().SetSelection(GridRect{1, 1, 1, 1});
    view().SetCurrentCell(1, 1);
    trigger("pasteitem");
    EXPECT_EQ(grid().GetCellsEx(2, 2), QStringLiteral("5"));
    EXPECT_EQ(grid().GetCellsEx(1, 1), QString());  // nothing of the paste went in
    // The selection A2:B2 includes B2, so cutting and both kinds of clearing are refused.
    view().SetSelection(GridRect{1, 2, 2, 2});
    trigger("cutitem");
    trigger("clearcontentsitem");
    trigger("clearallitem");
    EXPECT_EQ(grid().GetCellsEx(2, 2), QStringLiteral("5"));

    // Fill-down of a formula over a read-only cell below.
    view().SetSelection(GridRect{3, 1, 3, 1});
    view().SetCurrentCell(3, 1);
    // Filling C1's formula down is refused as a whole, so neither the free C2 nor the read-only C3
    // receives it.
    form().FillDown();
    EXPECT_EQ(grid().GetCellsEx(3, 3), QString());
    EXPECT_EQ(grid().GetCellsEx(3, 2), QString());

    // Cells shifted up into it.
    view().SetSelection(GridRect{2, 1, 2, 1});
    view().SetCurrentCell(2, 1);
    // The delete-cells dialog is answered with "Shift cells up", which would move cells into B2.
    drives.push_back([](QDialog& d) {
        for (auto* radio : d.findChildren<QRadioButton*>()) {
            if (radio->text() == QStringLiteral("Shift cells up")) radio->setChecked(true);
        }
        return ModalResult::Ok;
    });
    trigger("deletecellsitem");
    EXPECT_EQ(grid().GetCellsEx(2, 2), QStringLiteral("5"));

    const QStringList shown = messages();
    // The refusals made above show the read-only message seven times in all.
    EXPECT_EQ(shown.count(QStringLiteral("Item is Read-only")), 7) << shown.join(u'\n').toStdString();

    // Read-only OFF makes it editable again, with the bar enabled.
    view().SetSelection(GridRect{2, 2, 2, 2});
    view().SetCurrentCell(2, 2);
    // Turning read-only off on B2 enables the formula bar again with the cell's text.
    trigger("readonlyoffitem");
    EXPECT_TRUE(form().formulaed->isEnabled());
    EXPECT_EQ(form().formulaed->text(), QStringLiteral("5"));
    enterInFormulaBar(2, 2, QStringLiteral("6"));
    EXPECT_EQ(grid().GetCellsEx(2, 2), QStringLiteral("6"));
    EXPECT_TRUE(form().MasterSettings.modified);

    // F4 repeats the last read-only command on another selection.
    setReadOnly(4, 4);
    // F4 repeats the last read-only command on E5:F6; the bar is disabled and the status bar marks
    // the cell as read-only.
    view().SetSelection(GridRect{5, 5, 6, 6});
    view().setFocus(Qt::OtherFocusReason);
    QTest::keyClick(&view(), Qt::Key_F4);
    EXPECT_TRUE(form().IsCellReadOnly(5, 5));
    EXPECT_TRUE(form().IsCellReadOnly(6, 6));
    EXPECT_FALSE(form().formulaed->isEnabled());
    EXPECT_TRUE(form().StatusBar1->PanelText(0).endsWith(QStringLiteral(" - ReadOnly")));
}


TEST_F(NamesAndRules, NamesSurviveABinaryFileSavedAndOpenedAgain) {
    QTemporaryDir folder;
    grid().SetCellEx(2, 2, QStringLiteral("10"));
    for (int row = 1; row <= 3; ++row) grid().SetCellEx(1, row, QString::number(row));
    grid().SetCellNameSimple(2, 2, QStringLiteral("Tax"));
    // Block covers A1:A3, which holds 1, 2 and 3.
    grid().SetCellName(1, 1, 3, 1, QStringLiteral("Block"));
    grid().SetCellEx(4, 1, QStringLiteral("=Tax*2+SUM(Block)"));
    const QString file = folder.filePath(QStringLiteral("names.tbbin"));
    // The document is saved to the binary file and loaded back into the same form.
    ASSERT_TRUE(form().SaveFile(file, false));
    form().MasterSettings.modified = false;
    ASSERT_TRUE(form().LoadFile(file));
    // Both names come back in their order with their ranges, and the formula still gives 10 * 2 +
    // (1 + 2 + 3) = 26.
    ASSERT_EQ(grid().CellNameArr.size(), 2u);
    EXPECT_EQ(grid().CellNameArr[0].name, QStringLiteral("Tax"));
    EXPECT_EQ(grid().CellNameArr[0].rect, (GridRect{2, 2, 2, 2}));
    EXPECT_EQ(grid().CellNameArr[1].name, QStringLiteral("Block"));
    EXPECT_EQ(grid().CellNameArr[1].rect, (GridRect{1, 1, 1, 3}));
    EXPECT_DOUBLE_EQ(grid().GetCellValue(4, 1).toDouble(), 26.0);
}

TEST_F(NamesAndRules, RulesTurnedOffStayOffAfterARestartAndKeepTheirSettings) {
    TSavformatrec rule;
    rule.enabled = true;
    rule.dovaluecondition = false;
    rule.formula = QStringLiteral("=LT(B2, 5)");
    rule.formulastartcellcol = 2;
    rule.formulastartcellrow = 2;
    rule.cfbackcol = 0x00FF00;
    // A formula rule is put at index 3 and all rules are turned off before the form is closed.
    form().ConditionalFormatsArray[3] = rule;
    form().UpdateConditionalFormatChecks();
    trigger("cfturnalloffitem");
    // The flag is cleared so that exiting asks no question.
    form().MasterSettings.modified = false;
    trigger("exititem");
    form_.reset();
    // A fresh form reads the rules back, so the turned-off state and the kept settings come from
    // what the first form left.
    form_ = MakeForm();
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    for (const TSavformatrec& r : form().ConditionalFormatsArray) EXPECT_FALSE(r.enabled);
    EXPECT_FALSE(form().ConditionalFormattingActive);
    const TSavformatrec& kept = form().ConditionalFormatsArray[3];
    EXPECT_EQ(kept.formula, QStringLiteral("=LT(B2, 5)"));
    EXPECT_FALSE(kept.dovaluecondition);
    EXPECT_EQ(kept.cfbackcol, 0x00FF00u);
    EXPECT_EQ(kept.formulastartcellrow, 2);
}


TEST_F(NamesAndRules, NamesMoveWithRowsInsertedAndGoWithTheirRow) {
    grid().SetCellEx(2, 4, QStringLiteral("10"));
    grid().SetCellNameSimple(2, 4, QStringLiteral("Tax"));
    grid().SetCellName(1, 2, 6, 1, QStringLiteral("Column"));  // A2:A6
    clickCell(3, 3);
    // A row is inserted at row 3: Tax moves from B4 to B5 and Column grows from A2:A6 to A2:A7.
    trigger("insertrowitem");
    EXPECT_EQ(grid().FindCellName(u"Tax")->rect, (GridRect{2, 5, 2, 5}));
    EXPECT_EQ(grid().FindCellName(u"Column")->rect, (GridRect{1, 2, 1, 7}));
    enterInFormulaBar(4, 1, QStringLiteral("=Tax+1"));
    // Tax still holds 10 after the move, so =Tax+1 gives 11.
    EXPECT_DOUBLE_EQ(grid().GetCellValue(4, 1).toDouble(), 11.0);
    // The status bar names the cell.
    clickCell(2, 5);
    EXPECT_TRUE(form().StatusBar1->PanelText(0).contains(QStringLiteral("[Tax]")));
    // Deleting row 5 removes the only row of Tax, so the name goes, while Column loses one row and
    // is again A2:A6.
    trigger("deleterowitem");
    EXPECT_EQ(grid().FindCellName(u"Tax"), nullptr);
    EXPECT_EQ(grid().FindCellName(u"Column")->rect, (GridRect{1, 2, 1, 6}));
}

TEST_F(NamesAndRules, TheRuleDialogFollowsEnableAndTheCondition) {
    clickCell(3, 4);
    drives.push_back([](QDialog& d) {
        auto& form = dynamic_cast<Tconditformatform&>(d);
        // A rule that is not enabled leaves its fields and format button disabled.
        EXPECT_FALSE(form.enablecb->isChecked());
        EXPECT_FALSE(form.ed1->isEnabled());
        EXPECT_FALSE(form.formatbtn->isEnabled());
        form.enablecb->setChecked(true);
        // Enabling it turns on the fields and starts as a value condition.
        EXPECT_TRUE(form.ed1->isEnabled());
        EXPECT_TRUE(form.valuerb->isChecked());
        // ed2 and "and" only for "between" and "not between".
        EXPECT_TRUE(form.ed2->isVisible());
        form.conditioncb->setCurrentIndex(cdGreaterThan);
        EXPECT_FALSE(form.ed2->isVisible());
        form.conditioncb->setCurrentIndex(cdNotBetween);
        EXPECT_TRUE(form.ed2->isVisible());
        // The note's example formula uses the current cell, C4.
        EXPECT_TRUE(form.notelbl->text().contains(QStringLiteral("=LT(C4, 1000)")));
        form.ed1->setText(QStringLiteral("1"));
        form.ed2->setText(QStringLiteral(" 9 "));
        QTest::mouseClick(form.okbtn, Qt::LeftButton);
        return form.result() == QDialog::Accepted ? ModalResult::Ok : ModalResult::Cancel;
    });
    trigger("cfformat4item");
    const TSavformatrec& rule = form().ConditionalFormatsArray[3];
    EXPECT_TRUE(rule.enabled);
    EXPECT_TRUE(rule.dovaluecondition);
    // The second bound is stored as typed, spaces included, and a value rule has no start cell, so
    // its column is -1.
    EXPECT_EQ(rule.condition, cdNotBetween);
    EXPECT_EQ(rule.conditval2, QStringLiteral(" 9 "));
    EXPECT_EQ(rule.formulastartcellcol, -1);
    EXPECT_TRUE(form().Action(QStringLiteral("cfformat4item"))->isChecked());

    // Cancel leaves the rule as it was.
    drives.push_back([](QDialog& d) {
        auto& form = dynamic_cast<Tconditformatform&>(d);
        // Unchecking Enable and then cancelling must not reach the stored rule.
        form.enablecb->setChecked(false);
        return ModalResult::Cancel;
    });
    trigger("cfformat4item");
    EXPECT_TRUE(form().ConditionalFormatsArray[3].enabled);
}


TEST_F(NamesAndRules, TheRangeChooserTakesTheRangeSelectedOnTheSheet) {
    // Column C gets 2 to 5 in rows 2 to 5.
    for (int row = 2; row <= 5; ++row) grid().SetCellEx(3, row, QString::number(row));
    clickCell(2, 2);
    drives.push_back([this](QDialog& d) {
        auto& names = dynamic_cast<Tcellnameform&>(d);
        names.nameed->setText(QStringLiteral("Picked"));
        // While the chooser is open the user selects C2:C5 on the sheet and accepts.
        QTimer::singleShot(0, [this] {
            QWidget* chooser = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() == QStringLiteral("rangechooserform") && w->isVisible()) chooser = w;
            }
            ASSERT_NE(chooser, nullptr);
            EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Select cell or range for name to refer to"));
            // The workbook stays enabled while the chooser is open, so the range can be selected
            // on the sheet.
            EXPECT_TRUE(form().advgridWorkbook1->isEnabled());
            view().SetSelection(GridRect{3, 2, 3, 5});
            // The selection made on the sheet appears in the chooser's field as "C2:C5".
            EXPECT_EQ(chooser->findChild<QLineEdit*>(QStringLiteral("rangeed"))->text(), QStringLiteral("C2:C5"));
            QTest::mouseClick(chooser->findChild<QPushButton*>(QStringLiteral("okbtn")), Qt::LeftButton);
        });
        QTest::mouseClick(names.selectbtn, Qt::LeftButton);
        // The name dialog closes while the range is chosen; the chooser then shows it again, which
        // is the second request.
        return ModalResult::Cancel;
    });
    // Shown again as it was, with the chosen range.
    drives.push_back([](QDialog& d) {
        auto& form = dynamic_cast<Tcellnameform&>(d);
        EXPECT_EQ(form.nameed->text(), QStringLiteral("Picked"));
        EXPECT_EQ(form.referstoed->text(), QStringLiteral("C2:C5"));
        // The shown dialog keeps the typed name and takes the chosen range in both the field and
        // the label.
        EXPECT_EQ(form.referslbl->text(), QStringLiteral("Refers to C2:C5"));
        QTest::mouseClick(form.okbtn, Qt::LeftButton);
        return ModalResult::Ok;
    });
    trigger("definecellnameitem");
    ASSERT_NE(grid().FindCellName(u"Picked"), nullptr);
    EXPECT_EQ(grid().FindCellName(u"Picked")->rect, (GridRect{3, 2, 3, 5}));
    enterInFormulaBar(5, 1, QStringLiteral("=SUM(Picked)"));
    // Picked covers C2:C5, so the sum is 2 + 3 + 4 + 5 = 14.
    EXPECT_DOUBLE_EQ(grid().GetCellValue(5, 1).toDouble(), 14.0);
}

}  // namespace
}  // namespace tabulon::test
