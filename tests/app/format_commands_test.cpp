// Cell formatting driven through the shown window: the Format Cells dialog, the tool buttons, the
// format painter, merging and the number display of numeric cells.
#include <deque>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "app/format_commands.h"
#include "app/structure_commands.h"
#include "app_test_support.h"
#include "fileformats/tbbin_writer.h"
#include "formula/advspreadgrid.h"
#include "widgets/format_cells_dialog.h"
#include "widgets/grid_view.h"
#include "widgets/spin_edit.h"

namespace tabulon::test {
namespace {

// Drives the main window's formatting commands with every dialog answered by the test. The
// responder logs each request as "kind:title" in asked. A Format Cells dialog is shown and handed
// to the next queued Drive, which acts on its widgets and returns the result, or Cancel when the
// queue is empty. Any other dialog gets the next queued answer, or Ok by default.
class Formatting : public FormTest {
protected:
    using Drive = std::function<ModalResult(Tformatcellsform&)>;

    void SetUp() override {
        FormTest::SetUp();
        // LastCellOp is not owned by the form. It is reset so that an earlier test's recorded
        // format cannot leak into F4 or the coApplyFormat checks.
        LastCellOp = TLastCellOp{};
        view().setFocus();
        // Cleared so that later checks of the modified flag see only what the test's own command
        // did.
        form().MasterSettings.modified = false;
        DialogSeam::instance().setResponder([this](const DialogRequest& request) {
            asked << request.kind + u':' + request.title;
            if (auto* dialog = qobject_cast<Tformatcellsform*>(request.dialog)) {
                // The dialog is shown before the drive runs, so the key and mouse events the drive
                // sends reach visible widgets.
                dialog->show();
                const ModalResult result = formatAnswers.empty() ? ModalResult::Cancel : formatAnswers.front()(*dialog);
                if (!formatAnswers.empty()) formatAnswers.pop_front();
                return DialogReply{result, {}};
            }
            const ModalResult result = answers.empty() ? ModalResult::Ok : answers.front();
            if (!answers.empty()) answers.pop_front();
            return DialogReply{result, {}};
        });
    }
    void TearDown() override {
        // A queued drive that is still waiting means the command under test never opened the
        // dialog.
        EXPECT_TRUE(formatAnswers.empty()) << "the Format Cells dialog was not shown";
        // Removes the responder, which captures this fixture, before the fixture is destroyed.
        DialogSeam::instance().reset();
        FormTest::TearDown();
    }

    void set(int col, int row, const char* text) { grid().SetCellEx(col, row, QString::fromUtf8(text)); }
    // Returns a copy. A cell without properties of its own yields default properties, so setProps
    // can start from those.
    CellProperties props(int col, int row) {
        const CellProperties* own = grid().CellProps(col, row);
        return own ? *own : CellProperties{};
    }
    // Read, edit, write back, so the fields the edit leaves alone keep their values.
    void setProps(int col, int row, const std::function<void(CellProperties&)>& edit) {
        CellProperties p = props(col, row);
        edit(p);
        grid().SetCellProps(col, row, p);
    }
    QToolButton* button(const char* name) { return form().findChild<QToolButton*>(QString::fromLatin1(name)); }
    void click(const char* name) {
        QToolButton* tool = button(name);
        // These ASSERTs return only from this helper, but the test still fails. A missing or
        // disabled button is never clicked.
        ASSERT_NE(tool, nullptr) << name;
        ASSERT_TRUE(tool->isEnabled()) << name;
        QTest::mouseClick(tool, Qt::LeftButton);
    }
    // Selects from one cell to another with the mouse, as a drag.
    void drag(int fromCol, int fromRow, int toCol, int toRow) {
        QWidget* port = view().viewport();
        QTest::mousePress(port, Qt::LeftButton, {}, view().CellRect(fromCol, fromRow).center());
        // The move is built by hand so that it carries the held left button in its button state,
        // which a drag needs.
        QMouseEvent move(QEvent::MouseMove, view().CellRect(toCol, toRow).center(), port->mapToGlobal(view().CellRect(toCol, toRow).center()),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &move);
        QTest::mouseRelease(port, Qt::LeftButton, {}, view().CellRect(toCol, toRow).center());
    }
    // Selects a block with Shift+arrows from its top-left cell.
    void selectByKeys(int col, int row, int right, int down) {
        // The block spans right + 1 columns and down + 1 rows from (col, row). For example, (2, 2,
        // 1, 1) selects 2..3 by 2..3.
        clickCell(col, row);
        for (int i = 0; i < right; ++i) QTest::keyClick(&view(), Qt::Key_Right, Qt::ShiftModifier);
        for (int i = 0; i < down; ++i) QTest::keyClick(&view(), Qt::Key_Down, Qt::ShiftModifier);
    }
    // The sheet as the binary writer stores it, so two states can be compared byte for byte.
    QByteArray saved() { return SaveToBinStream(grid()); }
    // Runs a command, then Undo (the sheet as before) and Redo (the sheet as after), compared as
    // the .TBBIN writer writes the sheet.
    void expectUndoRedo(const std::function<void()>& command) {
        const QByteArray before = saved();
        command();
        const QByteArray after = saved();
        // The command must change the sheet, or an undo check would prove nothing.
        EXPECT_NE(before, after);
        trigger("undoitem");
        // Undo must restore the exact bytes from before the command, and Redo the exact bytes from
        // after it, each as one step.
        EXPECT_EQ(saved(), before);
        trigger("redoitem");
        EXPECT_EQ(saved(), after);
    }

    // Each dialog request in order, as "kind:title".
    QStringList asked;
    // Answers for dialogs other than Format Cells, used front first.
    std::deque<ModalResult> answers;
    // Drives for successive Format Cells dialogs, used front first.
    std::deque<Drive> formatAnswers;
};

// ---- number display ---------------------------------------------------------------------------------

TEST_F(Formatting, NumberDisplayFollowsTheGlobalSettings) {
    struct Case {
        const char* text;
        int precision;
        bool thousands, currency, toInt, calculatedToInt;
        const char* shown;
    };
    // Currency applies only at two decimals. With ConvertToInt on, a whole value is shown without
    // decimals and without currency. A calculated whole value is converted only when both flags
    // are set, so the last row, with ConvertToInt off, keeps "1,234.000". Precision 0 rounds
    // 1234.5 to 1235.
    const Case cases[] = {
        {"1234.5", 2, true, true, true, false, "$1,234.50"},      // currency at two places
        {"1234.5", 3, true, true, true, false, "1,234.500"},      // currency only at two places
        {"1234.5", 3, false, true, true, false, "1234.500"},
        {"1234.5", 1, true, false, true, false, "1,234.5"},
        {"1234.5", 0, false, false, true, false, "1235"},
        {"1234", 2, true, true, true, false, "1,234"},           // a whole number as integer
        {"1234.00", 3, false, true, true, false, "1234"},
        {"1234", 2, true, true, false, false, "$1,234.00"},      // unless turned off
        {"=617*2", 2, true, true, true, false, "$1,234.00"},     // calculated values only when asked
        {"=617*2", 2, true, true, true, true, "1,234"},
        {"=617*2", 2, false, true, true, true, "1234"},
        {"=1/4", 3, true, true, true, true, "0.250"},
        {"=617*2", 3, true, false, false, true, "1,234.000"},     // including calculated needs the first
    };
    for (const Case& c : cases) {
        set(2, 2, c.text);
        form().Settings.ThousandsSeparators = c.thousands;
        form().Settings.DisplayAsCurrency = c.currency;
        form().Settings.ConvertToInt = c.toInt;
        form().Settings.ConvertCalculatedToInt = c.calculatedToInt;
        // Setting the spin edit's value is what redisplays the cell here, after the settings above
        // have been changed.
        form().Fmt->setValue(c.precision);
        EXPECT_EQ(shown(2, 2), QString::fromUtf8(c.shown)) << c.text << " at precision " << c.precision;
    }
}

// Typing into the spin edit and stepping it with the arrows update decimalplaces and the display
// at once. With currency on, "$" appears only at two places: at 4 the cell shows "3.1416", and two
// Down presses reach "$3.14".
TEST_F(Formatting, PrecisionSpinEditTypedByTheUser) {
    set(2, 2, "3.14159");
    form().Settings.DisplayAsCurrency = true;
    form().Fmt->setFocus();
    form().Fmt->selectAll();
    QTest::keyClicks(form().Fmt, "4");
    EXPECT_EQ(form().decimalplaces, 4);
    EXPECT_EQ(shown(2, 2), QStringLiteral("3.1416"));
    QTest::keyClick(form().Fmt, Qt::Key_Down);
    QTest::keyClick(form().Fmt, Qt::Key_Down);
    EXPECT_EQ(form().decimalplaces, 2);
    EXPECT_EQ(shown(2, 2), QStringLiteral("$3.14"));
}

TEST_F(Formatting, NumberTabSetsTheGlobalSettingsOnlyOnOk) {
    set(2, 2, "1234.5");
    formatAnswers.push_back([](Tformatcellsform& d) {
        EXPECT_EQ(d.pagecontrol->currentIndex(), 0);
        EXPECT_EQ(d.precisionse->value(), 2);
        EXPECT_EQ(d.decimalplaceslabel->text(), QStringLiteral("decimal places"));
        EXPECT_FALSE(d.convertcalculatedcb->isChecked());
        EXPECT_TRUE(d.convertcalculatedcb->isEnabled());
        d.precisionse->setFocus();
        // Stepping from 2 to 1 switches the label to the singular form.
        QTest::keyClick(d.precisionse, Qt::Key_Down);
        EXPECT_EQ(d.decimalplaceslabel->text(), QStringLiteral("decimal place"));
        d.converttointcb->setFocus();
        QTest::keyClick(d.converttointcb, Qt::Key_Space);
        // Unticking ConvertToInt disables the calculated-values box, which needs the first box to
        // be ticked.
        EXPECT_FALSE(d.convertcalculatedcb->isEnabled());
        d.currencycb->setFocus();
        QTest::keyClick(d.currencycb, Qt::Key_Space);
        return ModalResult::Cancel;
    });
    trigger("formatcellsitem");
    // After Cancel, none of the changes made in the dialog reach the settings, and the document
    // stays unmodified.
    EXPECT_EQ(form().decimalplaces, 2);
    EXPECT_TRUE(form().Settings.ConvertToInt);
    EXPECT_TRUE(form().Settings.DisplayAsCurrency);
    EXPECT_FALSE(form().MasterSettings.modified);

    formatAnswers.push_back([](Tformatcellsform& d) {
        d.precisionse->setFocus();
        // Up from the stored 2 gives 3, and the label is back in the plural.
        QTest::keyClick(d.precisionse, Qt::Key_Up);
        EXPECT_EQ(d.decimalplaceslabel->text(), QStringLiteral("decimal places"));
        d.negativeredcb->setFocus();
        QTest::keyClick(d.negativeredcb, Qt::Key_Space);
        return ModalResult::Ok;
    });
    trigger("formatcellsitem");
    EXPECT_EQ(form().decimalplaces, 3);
    EXPECT_EQ(form().Fmt->value(), 3);
    EXPECT_FALSE(form().Settings.NegativeValuesRed);
    // At three places the currency sign is dropped, while grouping stays.
    EXPECT_EQ(shown(2, 2), QStringLiteral("1,234.500"));
}

// ---- the dialog's cell formats ---------------------------------------------------------------------

TEST_F(Formatting, MixedStylesShowTheEmptyItemAndOkKeepsThem) {
    setProps(2, 2, [](CellProperties& p) { p.FontStyle = fsBold; });
    setProps(3, 2, [](CellProperties& p) { p.FontStyle = fsItalic; });
    selectByKeys(2, 2, 1, 0);
    formatAnswers.push_back([](Tformatcellsform& d) {
        // With different styles across the selection, the empty item is current.
        EXPECT_EQ(d.stylelb->currentItem()->text(), QString());
        return ModalResult::Ok;
    });
    trigger("formatcellsitem");
    // Ok without choosing a style leaves each cell's own style as it was.
    EXPECT_EQ(props(2, 2).FontStyle, fsBold);
    EXPECT_EQ(props(3, 2).FontStyle, fsItalic);
    EXPECT_EQ(LastCellOp.kind, TCellOpKind::coApplyFormat);
    EXPECT_EQ(LastCellOp.format.fontStyle, fsBold);  // the first cell's style

    // The same style everywhere shows its item; choosing one writes it to every cell.
    setProps(3, 2, [](CellProperties& p) { p.FontStyle = fsBold; });
    formatAnswers.push_back([](Tformatcellsform& d) {
        EXPECT_EQ(d.stylelb->currentItem()->text(), QStringLiteral("Bold"));
        d.stylelb->setFocus();
        // Italic is the list row just above Bold.
        QTest::keyClick(d.stylelb, Qt::Key_Up);  // Italic
        EXPECT_EQ(d.stylelb->currentItem()->text(), QStringLiteral("Italic"));
        return ModalResult::Ok;
    });
    trigger("pformatcellsitem");
    EXPECT_EQ(props(2, 2).FontStyle, fsItalic);
    EXPECT_EQ(props(3, 2).FontStyle, fsItalic);
}

TEST_F(Formatting, StyleItemsOfEachStyleSet) {
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0, "Regular"}, {fsBold, "Bold"}, {fsItalic, "Italic"}, {fsBold | fsItalic, "Bold Italic"},
        {fsUnderline, "Underline"}, {fsStrikeOut, "Strike Out"}, {fsBold | fsUnderline, "Regular"},
    };
    for (const auto& [style, item] : cases) {
        setProps(2, 2, [style](CellProperties& p) { p.FontStyle = style; });
        clickCell(2, 2);
        formatAnswers.push_back([item](Tformatcellsform& d) {
            EXPECT_EQ(d.stylelb->currentItem()->text(), QString::fromLatin1(item));
            return ModalResult::Cancel;
        });
        trigger("formatcellsitem");
    }
}

TEST_F(Formatting, DifferentFontsShowNoFontAndOkKeepsThem) {
    setProps(2, 2, [](CellProperties& p) { p.FontName = QStringLiteral("First Font"); });
    setProps(2, 3, [](CellProperties& p) { p.FontName = QStringLiteral("Second Font"); });
    selectByKeys(2, 2, 0, 1);
    formatAnswers.push_back([](Tformatcellsform& d) {
        EXPECT_TRUE(d.fontlb->selectedItems().isEmpty());
        return ModalResult::Ok;
    });
    trigger("formatcellsitem");
    EXPECT_EQ(props(2, 2).FontName, QStringLiteral("First Font"));
    EXPECT_EQ(props(2, 3).FontName, QStringLiteral("Second Font"));

    // A font chosen from the list goes to both, and opens selected next time.
    QString chosen;
    // Clicks the first font in the list. With an empty list it cancels and leaves chosen empty.
    formatAnswers.push_back([&chosen](Tformatcellsform& d) {
        if (d.fontlb->count() == 0) return ModalResult::Cancel;
        QTest::mouseClick(d.fontlb->viewport(), Qt::LeftButton, {}, d.fontlb->visualItemRect(d.fontlb->item(0)).center());
        chosen = d.fontlb->item(0)->text();
        return ModalResult::Ok;
    });
    trigger("formatcellsitem");
    // The skip comes after trigger, so the queued drive has already been used and TearDown's check
    // still holds.
    if (chosen.isEmpty()) GTEST_SKIP() << "no fonts installed";
    EXPECT_EQ(props(2, 2).FontName, chosen);
    EXPECT_EQ(props(2, 3).FontName, chosen);
    formatAnswers.push_back([&chosen](Tformatcellsform& d) {
        EXPECT_EQ(d.fontlb->selectedItems().size(), 1);
        if (!d.fontlb->selectedItems().isEmpty()) EXPECT_EQ(d.fontlb->selectedItems().first()->text(), chosen);
        return ModalResult::Cancel;
    });
    trigger("formatcellsitem");
}

TEST_F(Formatting, SizeBoxTakesDigitsOnlyAndAPastedTextCountsAsSeven) {
    set(2, 2, "text");
    clickCell(2, 2);
    formatAnswers.push_back([](Tformatcellsform& d) {
        QLineEdit* edit = d.sizecb->lineEdit();
        edit->setFocus();
        edit->selectAll();
        // Typed non-digits are dropped, so "1x4a" becomes "14".
        QTest::keyClicks(edit, "1x4a");
        EXPECT_EQ(edit->text(), QStringLiteral("14"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, "2");
        EXPECT_EQ(edit->text(), QStringLiteral("12"));
        return ModalResult::Ok;
    });
    trigger("formatcellsitem");
    EXPECT_EQ(props(2, 2).FontSize, 12);
    // Applying a size leaves row 2 with a positive height.
    EXPECT_GT(view().RowHeights(2), 0);

    QGuiApplication::clipboard()->setText(QStringLiteral("1x"));
    formatAnswers.push_back([](Tformatcellsform& d) {
        QLineEdit* edit = d.sizecb->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        // A paste bypasses the digit filter. On Ok, the non-numeric "1x" is applied as size 7.
        EXPECT_EQ(edit->text(), QStringLiteral("1x"));
        return ModalResult::Ok;
    });
    trigger("formatcellsitem");
    EXPECT_EQ(props(2, 2).FontSize, 7);
}

// Sizes are kept multiplied by the display scale: rounded half away from zero when applied, and
// shown divided by it with halves to even.
TEST_F(Formatting, ScaledSizesRoundAsTheDialogSays) {
    struct Case {
        double scale;
        const char* typed;
        int stored;
    };
    // The stored size is the typed size times the scale, rounded half away from zero: 10 × 1.25 =
    // 12.5 → 13, and 9 × 1.5 = 13.5 → 14. A product of 5 or less, such as 2 × 2.0 or 4 × 1.25, is
    // not applied, so the cell keeps 20.
    const Case applied[] = {{1.25, "10", 13}, {1.25, "14", 18}, {1.5, "9", 14}, {1.5, "5", 8}, {2.0, "3", 6}, {2.0, "2", -1}, {1.25, "4", -1}};
    set(2, 2, "text");
    clickCell(2, 2);
    for (const Case& c : applied) {
        form().ScaleAmt = c.scale;
        setProps(2, 2, [](CellProperties& p) { p.FontSize = 20; });
        // Capturing c by reference is fine, because the drive runs inside trigger in this same
        // iteration.
        formatAnswers.push_back([&c](Tformatcellsform& d) {
            d.sizecb->lineEdit()->setFocus();
            d.sizecb->lineEdit()->selectAll();
            QTest::keyClicks(d.sizecb->lineEdit(), c.typed);
            return ModalResult::Ok;
        });
        trigger("formatcellsitem");
        // Sizes of 5 or less after scaling are not applied.
        EXPECT_EQ(props(2, 2).FontSize, c.stored < 0 ? 20 : c.stored) << c.typed << " at " << c.scale;
    }
    // The shown size is the stored size divided by the scale, with halves going to even: 5 / 2.0 =
    // 2.5 → 2, and 7 / 2.0 = 3.5 → 4. Other fractions round to nearest, so 13 / 1.25 = 10.4 → 10.
    const Case shownSizes[] = {{1.25, "12", 15}, {2.0, "2", 5}, {2.0, "4", 7}, {1.25, "10", 13}, {1.5, "8", 12}};
    for (const Case& c : shownSizes) {
        form().ScaleAmt = c.scale;
        setProps(2, 2, [&c](CellProperties& p) { p.FontSize = c.stored; });
        formatAnswers.push_back([&c](Tformatcellsform& d) {
            EXPECT_EQ(d.sizecb->currentText(), QString::fromLatin1(c.typed)) << c.stored << " at " << c.scale;
            return ModalResult::Cancel;
        });
        trigger("formatcellsitem");
    }
    // -5 × 1.5 = -7.5 rounds away from zero to -8. 3 / 2.0 = 1.5 goes to the even 2.
    EXPECT_EQ(ScaledFontSize(-5, 1.5), -8);
    EXPECT_EQ(UnscaledFontSize(3, 2.0), 2);
}

TEST_F(Formatting, BackgroundNoneDefaultIsWhiteNotNoColour) {
    clickCell(2, 2);
    formatAnswers.push_back([](Tformatcellsform& d) {
        // A cell with no colour of its own opens both colour boxes on "(No selection)".
        EXPECT_EQ(d.backgroundcb->currentText(), QStringLiteral("(No selection)"));
        EXPECT_EQ(d.fontcolorcb->currentText(), QStringLiteral("(No selection)"));
        d.pagecontrol->setCurrentIndex(3);
        d.backgroundcb->setFocus();
        QTest::keyClick(d.backgroundcb, Qt::Key_Down);
        EXPECT_EQ(d.backgroundcb->currentText(), QStringLiteral("(None/default)"));
        return ModalResult::Ok;
    });
    trigger("formatcellsitem");
    // "(None/default)" writes white, not an absent colour, both to the cell's properties and to
    // what the grid reports.
    EXPECT_EQ(props(2, 2).BrushColor, 0xFFFFFFu);
    EXPECT_EQ(grid().Colors(2, 2), 0xFFFFFFu);

    formatAnswers.push_back([](Tformatcellsform& d) {
        EXPECT_EQ(d.backgroundcb->currentText(), QStringLiteral("(None/default)"));
        d.backgroundcb->setCurrentIndex(d.backgroundcb->findText(QStringLiteral("Red")));
        d.fontcolorcb->setCurrentIndex(d.fontcolorcb->findText(QStringLiteral("Blue")));
        return ModalResult::Ok;
    });
    trigger("formatcellsitem");
    // Colour values keep red in the low byte, so Red is stored as 0x0000FF and Blue as 0xFF0000.
    EXPECT_EQ(props(2, 2).BrushColor, 0x0000FFu);
    EXPECT_EQ(props(2, 2).FontColor, 0xFF0000u);
    formatAnswers.push_back([](Tformatcellsform& d) {
        EXPECT_EQ(d.backgroundcb->currentText(), QStringLiteral("Red"));
        EXPECT_EQ(d.fontcolorcb->currentText(), QStringLiteral("Blue"));
        EXPECT_EQ(d.backgroundcb->count(), 49);
        return ModalResult::Cancel;
    });
    trigger("formatcellsitem");
}

TEST_F(Formatting, AlignmentButtonsAreOneGroup) {
    setProps(2, 2, [](CellProperties& p) { p.Alignment = TAlignment::taCenter; });
    setProps(3, 2, [](CellProperties& p) { p.Alignment = TAlignment::taRightJustify; });
    selectByKeys(2, 2, 1, 0);
    formatAnswers.push_back([](Tformatcellsform& d) {
        // With mixed alignments, no alignment button is checked.
        EXPECT_FALSE(d.alignleftbtn->isChecked() || d.aligncenterbtn->isChecked() || d.alignrightbtn->isChecked());
        d.pagecontrol->setCurrentIndex(1);
        QTest::mouseClick(d.alignrightbtn, Qt::LeftButton);
        QTest::mouseClick(d.aligncenterbtn, Qt::LeftButton);
        // Checking center unchecks right, so the three buttons act as one exclusive group.
        EXPECT_FALSE(d.alignrightbtn->isChecked());
        EXPECT_TRUE(d.aligncenterbtn->isChecked());
        return ModalResult::Ok;
    });
    trigger("formatcellsitem");
    // The one alignment chosen is written to every selected cell.
    EXPECT_EQ(props(2, 2).Alignment, TAlignment::taCenter);
    EXPECT_EQ(props(3, 2).Alignment, TAlignment::taCenter);
    formatAnswers.push_back([](Tformatcellsform& d) {
        EXPECT_TRUE(d.aligncenterbtn->isChecked());
        return ModalResult::Cancel;
    });
    trigger("formatcellsitem");
}

TEST_F(Formatting, FormatCellsUndoesAndRedoesAsOneStep) {
    set(2, 2, "one");
    set(3, 3, "two");
    selectByKeys(2, 2, 1, 1);
    formatAnswers.push_back([](Tformatcellsform& d) {
        QTest::mouseClick(d.alignrightbtn, Qt::LeftButton);
        d.stylelb->setCurrentRow(int(TFontStyleItem::BoldItalic));
        d.sizecb->setEditText(QStringLiteral("16"));
        d.backgroundcb->setCurrentIndex(d.backgroundcb->findText(QStringLiteral("Gold")));
        return ModalResult::Ok;
    });
    // Alignment, style, size and background over the 2 × 2 block undo and redo together as a
    // single step.
    expectUndoRedo([&] { trigger("formatcellsitem"); });
    EXPECT_TRUE(form().MasterSettings.modified);
    for (int row = 2; row <= 3; ++row) {
        for (int col = 2; col <= 3; ++col) {
            EXPECT_EQ(props(col, row).FontStyle, fsBold | fsItalic);
            EXPECT_EQ(props(col, row).FontSize, 16);
            EXPECT_EQ(props(col, row).Alignment, TAlignment::taRightJustify);
        }
    }
    // The larger font makes row 2 taller than the default height.
    EXPECT_GT(view().RowHeights(2), view().DefaultRowHeight());

    // F4 writes the recorded format onto another selection.
    selectByKeys(5, 5, 0, 0);
    QTest::keyClick(&view(), Qt::Key_F4);
    EXPECT_EQ(props(5, 5).FontStyle, fsBold | fsItalic);
    EXPECT_EQ(props(5, 5).FontSize, 16);
    // F4 repeats the last applied format, including the Gold background, which is stored as
    // 0x00CCFF.
    EXPECT_EQ(props(5, 5).BrushColor, 0x00CCFFu);
}

// ---- tool buttons ---------------------------------------------------------------------------------

TEST_F(Formatting, BoldButtonFollowsAndSetsTheCells) {
    setProps(2, 2, [](CellProperties& p) { p.FontStyle = fsItalic; });
    selectByKeys(2, 2, 1, 1);
    // Bold is added to each cell's own style bits. Italic becomes bold plus italic, and an
    // unstyled cell becomes bold.
    expectUndoRedo([&] { click("boldbtn"); });
    EXPECT_EQ(props(2, 2).FontStyle, fsBold | fsItalic);
    EXPECT_EQ(props(3, 3).FontStyle, fsBold);
    EXPECT_TRUE(form().MasterSettings.modified);
    clickCell(5, 5);
    // The button's checked state follows the current cell.
    EXPECT_FALSE(button("boldbtn")->isChecked());
    clickCell(3, 3);
    EXPECT_TRUE(button("boldbtn")->isChecked());
    click("boldbtn");
    // When the current cell is already bold, clicking removes bold from the selected cell only.
    EXPECT_EQ(props(3, 3).FontStyle, 0);
    EXPECT_EQ(props(2, 2).FontStyle, fsBold | fsItalic);
}

TEST_F(Formatting, QuickHighlightSwapsEachCell) {
    const ColorValue yellow = form().Settings.QuickHighlightColor;
    setProps(2, 2, [yellow](CellProperties& p) { p.BrushColor = yellow; });
    setProps(3, 2, [](CellProperties& p) { p.BrushColor = 0x0000FF; });
    selectByKeys(2, 2, 2, 0);
    expectUndoRedo([&] { click("highlightbtn"); });
    // Each cell is toggled on its own. The cell that already had the highlight colour returns to
    // the grid's default colour, while the others take the highlight colour.
    EXPECT_EQ(grid().Colors(2, 2), grid().Color());
    EXPECT_EQ(grid().Colors(3, 2), yellow);
    EXPECT_EQ(grid().Colors(4, 2), yellow);
    clickCell(4, 2);
    EXPECT_TRUE(button("highlightbtn")->isChecked());
    clickCell(2, 2);
    EXPECT_FALSE(button("highlightbtn")->isChecked());
}

TEST_F(Formatting, AlignButtonsSetEverySelectedCell) {
    const std::pair<const char*, TAlignment> cases[] = {
        {"alignrightbtn", TAlignment::taRightJustify},
        {"aligncenterbtn", TAlignment::taCenter},
        {"alignleftbtn", TAlignment::taLeftJustify},
    };
    setProps(4, 3, [](CellProperties& p) { p.Alignment = TAlignment::taRightJustify; });
    // After each click both cells carry that button's alignment, whatever they had before.
    for (const auto& [name, alignment] : cases) {
        selectByKeys(3, 3, 1, 0);
        click(name);
        EXPECT_EQ(props(3, 3).Alignment, alignment) << name;
        EXPECT_EQ(props(4, 3).Alignment, alignment) << name;
    }
    selectByKeys(3, 3, 1, 0);
    // The cells are left-aligned by now, so this click changes the sheet, as expectUndoRedo
    // requires.
    expectUndoRedo([&] { click("alignrightbtn"); });
}

// ---- format painter -------------------------------------------------------------------------------

TEST_F(Formatting, FormatPainterCopiesSixValuesOntoTheDraggedRange) {
    // Six values are copied: alignment, font name, size, style, font colour and background. The
    // comment is not copied.
    setProps(2, 2, [](CellProperties& p) {
        p.Alignment = TAlignment::taCenter;
        p.FontName = QStringLiteral("Painted");
        p.FontSize = 14;
        p.FontStyle = fsUnderline;
        p.FontColor = 0x0000FF;
        p.BrushColor = 0x00FFFF;
        p.Comment = QStringLiteral("not carried");
    });
    set(4, 4, "kept");
    clickCell(2, 2);
    click("formatpainterbtn");
    EXPECT_TRUE(form().FormatPainting());
    // While painting, the viewport shows a bitmap cursor.
    EXPECT_EQ(view().viewport()->cursor().shape(), Qt::BitmapCursor);
    drag(3, 4, 4, 5);
    // One drag applies the format and ends painting mode.
    EXPECT_FALSE(form().FormatPainting());
    EXPECT_NE(view().viewport()->cursor().shape(), Qt::BitmapCursor);
    EXPECT_TRUE(form().MasterSettings.modified);
    for (int row = 4; row <= 5; ++row) {
        for (int col = 3; col <= 4; ++col) {
            const CellProperties p = props(col, row);
            EXPECT_EQ(p.Alignment, TAlignment::taCenter);
            EXPECT_EQ(p.FontName, QStringLiteral("Painted"));
            EXPECT_EQ(p.FontSize, 14);
            EXPECT_EQ(p.FontStyle, fsUnderline);
            EXPECT_EQ(p.FontColor, 0x0000FFu);
            EXPECT_EQ(p.BrushColor, 0x00FFFFu);
            EXPECT_TRUE(p.Comment.isEmpty());
        }
    }
    // Painting leaves cell text alone, and cells outside the dragged range keep their formats.
    EXPECT_EQ(grid().GetCellsEx(4, 4), QStringLiteral("kept"));
    EXPECT_EQ(props(5, 4).FontStyle, 0);
}

TEST_F(Formatting, FormatPainterCancelledByButtonEscAndRightButton) {
    setProps(2, 2, [](CellProperties& p) { p.FontStyle = fsBold; });
    clickCell(2, 2);
    const QByteArray before = saved();

    click("formatpainterbtn");
    // A second click on the painter button ends painting.
    click("formatpainterbtn");
    EXPECT_FALSE(form().FormatPainting());

    click("formatpainterbtn");
    view().setFocus();
    QTest::keyClick(&view(), Qt::Key_Escape);
    EXPECT_FALSE(form().FormatPainting());

    click("formatpainterbtn");
    // A right-button press ends painting. The context menu that follows is then not shown, and the
    // cursor returns to the arrow.
    QTest::mousePress(view().viewport(), Qt::RightButton, {}, view().CellRect(5, 5).center());
    QContextMenuEvent menu(QContextMenuEvent::Mouse, view().CellRect(5, 5).center());
    QApplication::sendEvent(view().viewport(), &menu);
    QTest::mouseRelease(view().viewport(), Qt::RightButton, {}, view().CellRect(5, 5).center());
    EXPECT_FALSE(form().FormatPainting());
    EXPECT_FALSE(form().CellPopupMenu->isVisible());
    EXPECT_EQ(view().viewport()->cursor().shape(), Qt::ArrowCursor);
    // None of the three ways of ending painting wrote anything to the sheet.
    EXPECT_EQ(saved(), before);
}

// ---- merge ------------------------------------------------------------------------------------------

TEST_F(Formatting, MergeAsksOnlyWhenOtherCellsHoldData) {
    set(1, 1, "top-left");
    selectByKeys(1, 1, 1, 1);
    expectUndoRedo([&] { click("mergebtn"); });
    // With data only in the top-left cell, merging asks nothing.
    EXPECT_TRUE(asked.isEmpty());
    // The spans count the extra cells beyond the first, so a 2 × 2 block has spans of 1 and 1.
    // Covered cells stop being base cells.
    EXPECT_EQ(props(1, 1).CellSpanX, 1);
    EXPECT_EQ(props(1, 1).CellSpanY, 1);
    EXPECT_FALSE(props(2, 2).IsBaseCell);
    EXPECT_TRUE(form().MasterSettings.modified);

    // Again on its top-left cell: split.
    clickCell(1, 1);
    expectUndoRedo([&] { trigger("mergeitem"); });
    // Merging on a merged block's top-left cell splits it: the span goes back to 0, and covered
    // cells become base cells again.
    EXPECT_EQ(props(1, 1).CellSpanX, 0);
    EXPECT_TRUE(props(2, 2).IsBaseCell);

    set(2, 2, "hidden");
    selectByKeys(1, 1, 1, 1);
    answers.push_back(ModalResult::No);
    const QByteArray before = saved();
    trigger("mergeitem");
    ASSERT_EQ(asked.size(), 1);
    // When data lies outside the top-left cell, a yes/no question is asked. Answering No leaves
    // the sheet byte for byte unchanged.
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("AskYesNo:The selection contains multiple data values.\r\rMerging")));
    EXPECT_EQ(saved(), before);

    answers.push_back(ModalResult::Yes);
    trigger("mergeitem");
    EXPECT_EQ(props(1, 1).CellSpanX, 1);
    // After Yes, the covered cell keeps its text.
    EXPECT_EQ(grid().GetCellsEx(2, 2), QStringLiteral("hidden"));  // hidden, not deleted
}

TEST_F(Formatting, MergeFromTheContextMenuSplitsOverlappingBlocks) {
    selectByKeys(2, 2, 1, 1);
    click("mergebtn");
    selectByKeys(4, 3, 1, 0);
    click("mergebtn");
    // A block over parts of both: they are split first, no cell belongs to two blocks.
    selectByKeys(1, 3, 4, 1);
    // The context menu is opened with an event, so pmergeitem acts on the current selection.
    QContextMenuEvent event(QContextMenuEvent::Mouse, view().CellRect(2, 3).center());
    QApplication::sendEvent(view().viewport(), &event);
    ASSERT_TRUE(form().CellPopupMenu->isVisible());
    trigger("pmergeitem");
    form().CellPopupMenu->close();
    EXPECT_EQ(props(2, 2).CellSpanX, 0);
    EXPECT_TRUE(props(3, 2).IsBaseCell);
    EXPECT_EQ(props(4, 3).CellSpanX, 0);
    EXPECT_EQ(props(1, 3).CellSpanX, 4);
    EXPECT_EQ(props(1, 3).CellSpanY, 1);
    EXPECT_FALSE(props(5, 4).IsBaseCell);
    // Clicking a covered cell and merging again splits the block it belongs to.
    view().SetCurrentCell(3, 4);
    trigger("mergeitem");
    EXPECT_EQ(props(1, 3).CellSpanX, 0);
    EXPECT_TRUE(props(5, 4).IsBaseCell);
}

TEST_F(Formatting, AMergedBlockIsDrawnByItsFirstCell) {
    // Counts dark pixels, with a value below 90, inside the cell shrunk by 2 pixels on each side.
    const auto inked = [this](int col, int row) {
        const QImage image = view().viewport()->grab().toImage();
        const QRect rect = view().CellRect(col, row).adjusted(2, 2, -2, -2);
        int dark = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) dark += QColor(image.pixel(x, y)).value() < 90;
        }
        return dark;
    };
    const auto colour = [this](int col, int row) {
        return QColor(view().viewport()->grab().toImage().pixel(view().CellRect(col, row).center() + QPoint(0, -4)));
    };
    set(1, 1, "x");
    set(2, 2, "hidden text");
    setProps(1, 1, [](CellProperties& p) { p.BrushColor = 0x0000FF; });
    clickCell(5, 5);
    // Before merging, the second cell's own text is drawn and its background is not red.
    ASSERT_GT(inked(2, 2), 0);
    EXPECT_NE(colour(2, 2), QColor(Qt::red));
    // Answers the question about data in the other cells, so the merge goes ahead.
    answers.push_back(ModalResult::Yes);
    selectByKeys(1, 1, 1, 1);
    click("mergebtn");
    clickCell(5, 5);
    // Once merged, the covered cell's text is not drawn, and the block takes the first cell's red
    // background.
    EXPECT_EQ(inked(2, 2), 0) << "the covered cell's text is hidden";
    EXPECT_EQ(colour(2, 2), QColor(Qt::red)) << "the first cell's background fills the block";
    clickCell(1, 1);
    click("mergebtn");
    clickCell(5, 5);
    // Splitting the block draws the covered cell's text again.
    EXPECT_GT(inked(2, 2), 0);
}

// ---- refusals -----------------------------------------------------------------------------------------

TEST_F(Formatting, SelectionOutsideTheSheetIsRefusedNeverWritten) {
    // The view has not caught up with a sheet made smaller: no events run until the commands are
    // given, so the buttons are clicked without the mouse.
    view().SetSelection(GridRect{3, 50, 4, 60});
    // The sheet is cut to 10 rows while the selection still covers rows 50..60.
    grid().SetRowCount(10);
    const QByteArray before = saved();
    for (const char* name : {"boldbtn", "highlightbtn", "alignleftbtn", "aligncenterbtn", "alignrightbtn", "mergebtn",
                             "formatpainterbtn"}) {
        button(name)->click();
    }
    trigger("formatcellsitem");
    trigger("pmergeitem");
    // Each of the seven buttons and both menu commands gives exactly one refusal message, nine in
    // all.
    EXPECT_EQ(asked.size(), 9);
    for (const QString& title : asked) EXPECT_EQ(title, QStringLiteral("ShowMessageBox:The selection lies outside the sheet."));
    EXPECT_EQ(saved(), before);
    EXPECT_FALSE(form().FormatPainting());
    // Neither the painter mode nor the bold button's state changes on a refused command.
    EXPECT_FALSE(button("boldbtn")->isChecked());

    // The grid's merge accessors check their blocks too.
    EXPECT_FALSE(MergeCells(grid(), 3, 9, 1, 2));
    EXPECT_FALSE(MergeCells(grid(), 0, 1, 2, 1));
    EXPECT_FALSE(MergeCells(grid(), 13, 1, 2, 1));
    EXPECT_FALSE(MergeCells(grid(), 2, 2, 0, 3));
    EXPECT_FALSE(SplitCells(grid(), 50, 50));
    EXPECT_EQ(saved(), before);
}

TEST_F(Formatting, TooLargeASelectionIsRefused) {
    // GridSizeChanged lets the view take a selection over the new row count.
    grid().SetRowCount(kMaxRowCount);
    view().GridSizeChanged();
    view().SetSelection(GridRect{1, 1, 2, kMaxRowIndex});
    click("boldbtn");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], QStringLiteral("ShowMessageBox:The selection is too large to format."));
    // The refusal comes before any cell gets properties, so the grid holds none.
    EXPECT_EQ(grid().CellPropsCount(), 0u);
}

TEST_F(Formatting, CommandsDoNothingWithoutASheet) {
    ASSERT_TRUE(form().CloseDocument());
    // click asserts that each button is enabled, so these stay enabled without a sheet, yet do
    // nothing.
    for (const char* name : {"boldbtn", "highlightbtn", "alignleftbtn", "mergebtn", "formatpainterbtn"}) click(name);
    form().FormatCellsCommand();
    // Without a sheet, no command opens a dialog and painting never starts.
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(form().FormatPainting());
}

}  // namespace
}  // namespace tabulon::test
