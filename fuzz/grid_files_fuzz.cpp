// Any bytes as a binary grid file, a CSV file or an XML file (the first byte chooses which):
// reading must end with the cells or a reader message, never a crash, a hang or a huge
// allocation; what was read is then written back and read again.
#include <cstdint>

#include <QByteArray>

#include "fileformats/csv_reader.h"
#include "fileformats/csv_writer.h"
#include "fileformats/format_error.h"
#include "fileformats/tbbin_reader.h"
#include "fileformats/tbbin_writer.h"
#include "fileformats/xml_reader.h"
#include "formula/advspreadgrid.h"
#include "formula/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tabulon;
    if (size < 1 || size > (1 << 20)) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    Workbook workbook;
    TAdvSpreadGrid* grid = workbook.AddSheet(QStringLiteral("Sheet1"));
    grid->AutoRecalc = false;
    grid->SetColCount(30);
    grid->SetRowCount(100);
    try {
        switch (data[0] % 3) {
        case 0: LoadFromBinStream(*grid, bytes); break;
        case 1: LoadFromCSVBytes(*grid, bytes); break;
        default: LoadFromXMLBytes(*grid, bytes); break;
        }
    } catch (const FormatError&) {
        return 0;
    }
    // What was read survives a save and a load.
    try {
        const QByteArray saved = SaveToBinStream(*grid);
        TAdvSpreadGrid* copy = workbook.AddSheet(QStringLiteral("Copy"));
        copy->AutoRecalc = false;
        LoadFromBinStream(*copy, saved);
        if (SaveToBinStream(*copy) != saved) __builtin_trap();
    } catch (const FormatError&) {
        __builtin_trap();  // our own output must read back
    }
    return 0;
}
