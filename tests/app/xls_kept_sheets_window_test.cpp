// Chart, macro and dialog sheets of an .XLS file opened in the window: told about on opening,
// kept in their places through an edit and a save, their series following a renamed sheet, and
// a save to a one-sheet format warns that they stay behind.
#include <QTemporaryDir>
#include <QTest>

#include "app_test_support.h"
#include "fileformats/kept_sheets_fixture.h"
#include "fileformats/xls_file.h"
#include "formula/advspreadgrid.h"
#include "widgets/advgridworkbook.h"

namespace tabulon::test {
namespace {

class XlsKeptSheetsWindow : public FormTest {
protected:
    // Every dialog is answered Ok, a question with `yesNo`; an input box or a file dialog gets `input`.
    void answerAll(const QString& input = QString(), ModalResult yesNo = ModalResult::No) {
        asked.clear();
        DialogSeam::instance().setResponder([this, input, yesNo](const DialogRequest& request) {
            asked.push_back(request);
            if (request.kind == QStringLiteral("InputBox") || request.kind == QStringLiteral("SaveDialog")) {
                return DialogReply{ModalResult::Ok, input};
            }
            if (request.kind == QStringLiteral("AskYesNo")) return DialogReply{yesNo, {}};
            return DialogReply{ModalResult::Ok, {}};
        });
    }
    std::vector<DialogRequest> asked;
    QTemporaryDir dir;
};

TEST_F(XlsKeptSheetsWindow, OpenedEditedAndSavedTheyStayInTheirPlaces) {
    const QString file = dir.filePath(QStringLiteral("kept.xls"));
    WriteKeptSheetsFixture(file);
    form_.reset();
    answerAll();
    form_ = MakeForm({file});
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    form_->activateWindow();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Not everything in this file could be read."));
    EXPECT_TRUE(asked[0].text.contains(QStringLiteral("\"Chart1\", \"Macro1\", \"Dialog1\"")));
    EXPECT_TRUE(asked[0].text.contains(QStringLiteral("not in .TBBIN, .CSV or .TXT files")));
    ASSERT_EQ(form().advgridWorkbook1->SheetCount(), 2);
    EXPECT_EQ(grid().SheetName(), QStringLiteral("Data"));

    // An edit and Ctrl+S.
    enterInFormulaBar(4, 1, QStringLiteral("edited"));
    QTest::keyClick(&form(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(form().MasterSettings.modified);
    EXPECT_EQ(sheetList(file), kSheets);
    EXPECT_EQ(keptFormulas(file, QStringLiteral("Chart1")), kChart);
    EXPECT_EQ(keptFormulas(file, QStringLiteral("Macro1")), kMacro);
    {
        TXLSFile saved;
        saved.OpenFile(file);
        EXPECT_EQ(saved.GetCellValue(1, 4).text, QStringLiteral("edited"));
    }

    // The sheet the chart reads renamed through the tab menu: the series follow it.
    answerAll(QStringLiteral("Numbers"));
    trigger("trenamesheetitem");
    EXPECT_EQ(grid().SheetName(), QStringLiteral("Numbers"));
    QTest::keyClick(&form(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(keptFormulas(file, QStringLiteral("Chart1")),
              (QStringList{QStringLiteral("='Numbers'!$B$1"), QStringLiteral("='Numbers'!$B$1:$B$3"),
                           QStringLiteral("='Numbers'!$A$1:$A$3")}));

    // A tab cannot take a kept sheet's name.
    answerAll(QStringLiteral("chart1"));
    trigger("trenamesheetitem");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(grid().SheetName(), QStringLiteral("Numbers"));
    EXPECT_EQ(asked[1].title, QStringLiteral("Cannot rename a sheet to the same name as another sheet."));

    // A one-sheet format holds no kept sheet: the save warns, even with one worksheet left.
    form().advgridWorkbook1->SetActiveSheet(1);
    answerAll(QString(), ModalResult::Yes);
    trigger("tdeletesheetitem");
    ASSERT_EQ(form().advgridWorkbook1->SheetCount(), 1);
    answerAll(dir.filePath(QStringLiteral("one.csv")));
    trigger("saveasitem");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].kind, QStringLiteral("AskYesNo"));
    EXPECT_TRUE(asked[1].title.startsWith(QStringLiteral("Warning. Only the currently displayed sheet")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("one.csv"))));
}

}  // namespace
}  // namespace tabulon::test
