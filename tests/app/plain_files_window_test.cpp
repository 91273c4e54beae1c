// CSV and text files saved from the window, as a user opens, freezes and saves a sheet.
#include <QFile>
#include <QTemporaryDir>

#include "app_test_support.h"
#include "fileformats/xls_file.h"
#include "formula/advspreadgrid.h"
#include "widgets/spin_edit.h"

namespace tabulon::test {
namespace {

class PlainFilesWindow : public FormTest {
protected:
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    static QByteArray bytesOf(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Runs a menu item whose file dialog the user answers with `file`; any other dialog fails.
    void withFileDialog(const char* item, const QString& file) {
        int asked = 0;
        DialogSeam::instance().setResponder([&](const DialogRequest& request) {
            ++asked;
            EXPECT_TRUE(request.kind == u"OpenDialog" || request.kind == u"SaveDialog")
                << "unexpected dialog " << request.kind.toStdString() << ": " << request.title.toStdString();
            return DialogReply{ModalResult::Ok, file};
        });
        trigger(item);
        DialogSeam::instance().reset();
        EXPECT_EQ(asked, 1) << item;
    }
    QTemporaryDir dir_;
};

TEST_F(PlainFilesWindow, SavesEveryRowAndColumnWhateverIsFrozenAndMultiLineCellsAsQuotedFields) {
    {
        QFile in(path("in.csv"));
        ASSERT_TRUE(in.open(QIODevice::WriteOnly));
        in.write("r1c1,r1c2,\"two\r\nlines\"\r\nr2c1,r2c2,r2c3\r\nr3c1,r3c2,r3c3\r\n=SUM(B2:ZY5000)\r\n");
    }
    withFileDialog("openitem", path("in.csv"));
    ASSERT_EQ(grid().GetCellsEx(3, 1), QStringLiteral("two\r\nlines"));
    // Three rows and three columns frozen, header included.
    for (int i = 0; i < 2; ++i) {
        form().fixedrowsse->stepUp();
        form().fixedcolumnsse->stepUp();
    }
    ASSERT_EQ(grid().FixedRows(), 3);
    ASSERT_EQ(grid().FixedCols(), 3);

    withFileDialog("saveasitem", path("out.csv"));
    EXPECT_EQ(bytesOf(path("out.csv")), "\xEF\xBB\xBF"
                                        "r1c1,r1c2,\"two\r\nlines\"\r\nr2c1,r2c2,r2c3\r\nr3c1,r3c2,r3c3\r\n"
                                        "=SUM(B2:ZY5000),\"\",\"\"\r\n");
    withFileDialog("saveasitem", path("out.txt"));
    EXPECT_EQ(bytesOf(path("out.txt")), "\xEF\xBB\xBF"
                                        "r1c1            r1c2 two  \r\n"
                                        "r2c1            r2c2 r2c3 \r\n"
                                        "r3c1            r3c2 r3c3 \r\n"
                                        "=SUM(B2:ZY5000)           \r\n");
}

// Hidden rows and columns of an .xls file stay hidden when the sheet is saved as a binary grid file
// from the window and opened again.
TEST_F(PlainFilesWindow, HiddenRowsAndColumnsStayHiddenThroughABinaryGridFile) {
    TXLSFile f;
    f.NewFile(1);
    for (int r = 1; r <= 6; ++r) f.SetCellValue(r, 1, TXlsCellValue::Number(r));
    f.SetRowHidden(3, true);
    f.SetColHidden(2, true);
    f.Save(path("hidden.xls"));

    withFileDialog("openitem", path("hidden.xls"));
    ASSERT_EQ(grid().RowHeights(3), 0);
    ASSERT_EQ(grid().ColWidths(2), 0);
    withFileDialog("saveasitem", path("hidden.tbbin"));
    trigger("closeitem");
    withFileDialog("openitem", path("hidden.tbbin"));
    EXPECT_EQ(grid().GetCellsEx(1, 4), QStringLiteral("4"));
    EXPECT_EQ(grid().RowHeights(3), 0);
    EXPECT_GT(grid().RowHeights(4), 0);
    EXPECT_EQ(grid().ColWidths(2), 0);
}

}  // namespace
}  // namespace tabulon::test
