// Any bytes as a parsed expression (first byte chooses the cell it belongs to):
// decoding, shared-formula expansion and encoding the decoded text back must work
// or fail with a reader message, never crash, loop or run away.
#include <cstdint>
#include <map>

#include "fileformats/format_error.h"
#include "fileformats/xls_formula_reader.h"
#include "fileformats/xls_formula_writer.h"

namespace {

using namespace tabulon;

// A sheet whose formula cells carry the input as their ARRAY and TABLE parts too, so
// that ptgExp and ptgTbl lead back into the input (and into themselves).
class FuzzCells : public XlsFormulaCells {
public:
    std::map<std::pair<int, int>, XlsFormulaCell> cells;
    const XlsFormulaCell* formulaAt(int row, int column) const override {
        const auto it = cells.find({row, column});
        return it == cells.end() ? nullptr : &it->second;
    }
};

XlsFormulaWorkbook fuzzWorkbook() {
    XlsFormulaWorkbook wb;
    wb.sheetNames = {QStringLiteral("Data"), QStringLiteral("S")};
    wb.names = {QStringLiteral("Total")};
    wb.supBooks = {XlsSupBook{true, {}, {}, {}}, XlsSupBook{false, QStringLiteral("book.xls"), {QStringLiteral("P")},
                                                            {QStringLiteral("EXT")}}};
    wb.externSheets = {{0, 0, 0}, {0, 1, 1}, {1, 0, 0}};
    return wb;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int cell = data[0] % 4;
    const QByteArray expression(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    XlsFormulaWorkbook wb = fuzzWorkbook();
    FuzzCells cells;
    for (int c = 0; c < 4; ++c) {
        cells.cells[{c, c}] = {expression, QByteArray(12, '\0') + expression, QByteArray(6, '\0') + expression};
    }
    try {
        const XlsDecodedFormula decoded = XlsFormulaReader(wb, &cells).GetFormula(cell, cell);
        if (decoded.decoded()) {
            TParseString parser(decoded.text, XlsRefMode::Value, wb);
            parser.Parse();
        }
    } catch (const FormatError&) {
    }
    try {
        const QByteArray moved = expandSharedFormula(expression, cell * 1000, cell * 70);
        (void)XlsFormulaReader(wb, &cells).decode(moved);
    } catch (const FormatError&) {
    }
    // The same bytes as formula text.
    try {
        TParseString parser(QStringLiteral("=") + QString::fromLatin1(expression), XlsRefMode::Value, wb);
        parser.Parse();
    } catch (const FormatError&) {
    }
    return 0;
}
