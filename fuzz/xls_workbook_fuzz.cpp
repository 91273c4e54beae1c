// Any bytes as a workbook file: a compound document is opened as it is; anything else
// is taken as the workbook stream of a document around it, so the record reader sees it
// first hand. Every cell, formula, format and comment that loads is read, the workbook is
// saved and the result opened again; each step must work or fail with a reader message,
// never crash, loop or run away with memory.
#include <cstdint>
#include <cstring>

#include "fileformats/compound_document_reader.h"
#include "fileformats/compound_document_shared.h"
#include "fileformats/compound_document_writer.h"
#include "fileformats/format_error.h"
#include "fileformats/xls_file.h"

namespace {

using namespace tabulon;

void readEverything(TXLSFile& file) {
    for (int s = 1; s <= file.SheetCount(); ++s) {
        file.SetActiveSheet(s);
        (void)file.ActiveSheetName();
        if (!file.ActiveSheetIsWorksheet()) continue;
        const auto& sheet = static_cast<const TWorkSheet&>(*file.workbook().sheets[size_t(s - 1)]);
        for (const XlsRow& row : sheet.rows) {
            for (const XlsCell& cell : row.cells) {
                (void)file.GetCellValue(row.row + 1, cell.column + 1);
                (void)file.GetFormat(cell.xf);
                try {
                    (void)file.GetCellFormula(row.row + 1, cell.column + 1);
                } catch (const FormatError&) {
                }
            }
        }
        (void)file.ParseComments();
        int r = 0, c = 0;
        file.GetFrozenPanes(r, c);
        (void)file.SheetZoom();
        (void)file.PageHeader();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!input.startsWith(QByteArray(cfb::kSignature, 8))) {
        try {
            const CompoundDocumentReader empty(cfb::minimalCompoundDocument(QStringLiteral("Workbook")));
            input = CompoundDocumentWriter::replaceStream(empty, QStringLiteral("Workbook"), input);
        } catch (const FormatError&) {
            return 0;
        }
    }
    try {
        TXLSFile file;
        file.OpenDocument(input);
        readEverything(file);
        // Objects added to whatever drawing the file has.
        for (int s = 1; s <= file.SheetCount(); ++s) {
            file.SetActiveSheet(s);
            if (!file.ActiveSheetIsWorksheet()) continue;
            try {
                file.SetCellComment(2, 2, {3, 0, 1, 0, 5, 0, 5, 0}, QStringLiteral("note"));
                file.AddImage(QByteArray("\x89PNG\r\n\x1a\n", 8), TXlsImgType::Png, {1, 0, 1, 0, 2, 0, 2, 0});
                (void)file.GetPicture(0);
            } catch (const FormatError&) {
            }
        }
        const QByteArray saved = file.SaveToDocument();
        TXLSFile again;
        again.OpenDocument(saved);
        readEverything(again);
    } catch (const FormatError&) {
    }
    return 0;
}
