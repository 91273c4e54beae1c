#pragma once

#include <map>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QStringList>

#include "formula/workbook.h"

namespace tabulon {

class TWorkbook;
class TXLSFile;

// Chart, macro and dialog sheets of a workbook file, carried by a Workbook that cannot show them
// (KeptFileParts) and written back in their places. What in their records points outside them
// (other sheets, defined names, cell formats, shared strings) is taken by name or by value, so
// that it is numbered afresh in the file that is written.

// The parts of the file's sheets at sheetIndexes (0-based, in file order), and of the formulas
// kept with their stored values (expressions by formula text); the places of the sheets among
// the worksheets are left for the caller to set.
KeptFileParts ReadKeptParts(const TWorkbook& book, const std::vector<int>& sheetIndexes,
                            std::unordered_map<QString, QByteArray> expressions = {});

// The kept sheets of the workbook in their places among its worksheets: for each, the file sheet
// number (0-based) it gets when the worksheets are written in order around them. Fills
// worksheetIndexes with the file sheet number of each worksheet.
std::vector<int> KeptSheetPlaces(const Workbook& book, std::vector<int>& worksheetIndexes);

// Puts the kept sheets into a file of book.SheetCount() worksheets at the places KeptSheetPlaces
// gives, before the sheets are named.
void InsertKeptSheets(TXLSFile& file, const KeptFileParts& parts, const std::vector<int>& places);

// Once every sheet has its name: references, names and formats of the kept records numbered as
// the file numbers them. A reference to a sheet that is gone becomes #REF!, a name that is
// gone #NAME?: never another sheet's cells.
class KeptPartsWriter {
public:
    // Adds the names the kept parts use and links the kept sheets.
    KeptPartsWriter(TXLSFile& file, const KeptFileParts& parts, const std::vector<int>& places);
    // The expression (length, tokens, extra data) a formula of that text had in the file it came
    // from, numbered for this file; empty when there is none.
    QByteArray expression(const QString& formulaText);

private:
    void relink(char* tokens, int length, int errorRef);
    int newExtern(int old);
    int sheetNumber(const QString& name) const;

    TXLSFile& file_;
    const KeptFileParts& parts_;
    QStringList sheetNames_;
    std::unordered_map<int, int> externOf_;  // the file's reference → the new one, -1 when gone
    std::map<int, int> nameOf_;              // the file's name number → the new one
};

}  // namespace tabulon
