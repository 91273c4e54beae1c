#pragma once

#include <vector>

#include <QByteArray>

#include "formula/workbook.h"

namespace tabulon {

class TWorkbook;
class TXLSFile;

// Chart, macro and dialog sheets of a workbook file, carried by a Workbook that cannot show them
// (KeptFileParts) and written back in their places. What in their records points outside them
// (other sheets, defined names, cell formats, shared strings) is taken by name or by value, so
// that it is numbered afresh in the file that is written.

// The parts of the file's sheets at sheetIndexes (0-based, in file order); their places among
// the worksheets are left for the caller to set.
KeptFileParts ReadKeptParts(const TWorkbook& book, const std::vector<int>& sheetIndexes);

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
void LinkKeptSheets(TXLSFile& file, const KeptFileParts& parts, const std::vector<int>& places);

}  // namespace tabulon
