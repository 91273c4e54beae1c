// A workbook file with values another program may write, opened in the window.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app_test_support.h"
#include "fileformats/byte_order.h"
#include "fileformats/compound_document_reader.h"
#include "fileformats/compound_document_writer.h"
#include "fileformats/xls_adapter.h"
#include "formula/advspreadgrid.h"
#include "formula/cell_display.h"
#include "formula/workbook.h"

namespace tabulon::test {
namespace {

// A file whose first FORMAT record has lost its body, with a text that reads as a number in A1.
void writeFileWithAnUnreadableFormat(const QString& file) {
    // Exports a one-sheet workbook, then rewrites its Workbook stream inside the compound document
    // with four extra bytes placed ahead of the first record of type 0x041E.
    Workbook book(LocaleSettings::englishUS());
    TAdvSpreadGrid* sheet = book.AddSheet(QStringLiteral("Sheet1"));
    // The leading apostrophe makes the entry a text, so the test can check that its leading zeros
    // survive the damaged file.
    sheet->SetCellEx(1, 1, QStringLiteral("'00123"));
    TAdvGridExcelIO(&book).XLSExport(file);
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    CompoundDocumentReader reader(in.readAll(), file);
    in.close();
    QByteArray stream = reader.readStream(QStringLiteral("Workbook"));
    qsizetype pos = 0;
    while (pos + 4 <= stream.size() && le::u16(stream.constData() + pos) != 0x041E) pos += 4 + le::u16(stream.constData() + pos + 2);
    // Fails when no matching record was found, since the insert would then land at or past the end
    // of the data.
    ASSERT_LT(pos + 4, stream.size());
    stream.insert(pos, QByteArray::fromHex("1e040000"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(CompoundDocumentWriter::replaceStream(reader, QStringLiteral("Workbook"), stream));
}

TEST(XlsValuesWindow, AFileWithAnUnreadableRecordOpensAndSaysSo) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Damaged.xls"));
    writeFileWithAnUnreadableFormat(file);
    ScriptedDialogs dialogs({ModalResult::Ok});
    std::unique_ptr<TForm1> form = MakeForm({file});
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].title, QStringLiteral("Not everything in this file could be read."));
    // The inserted bytes cost exactly one record, and the rest of the file, A1 included, still
    // loads.
    EXPECT_EQ(dialogs.requests()[0].text, QStringLiteral("1 record of this file could not be read and was left out."));
    EXPECT_EQ(form->loadedfilename, file);
    TAdvSpreadGrid& grid = *form->CurrentGrid();
    EXPECT_EQ(CellDisplayText(grid, 1, 1, CellDisplayOptions{}), QStringLiteral("00123"));
    EXPECT_EQ(grid.GetCellValue(1, 1).toText(), QStringLiteral("00123"));
}

}  // namespace
}  // namespace tabulon::test
