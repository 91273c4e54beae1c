#pragma once

#include <functional>

#include <QString>

namespace tabulon {

class TAdvSpreadGrid;

// The developer's check of a sheet of formula tests: a yellow "RESULT" header in rows
// 1 to 8 marks the header row; each "RESULT" column followed by a "TARGET" column holds
// formulas whose values must match the "[expected]" texts beside them.
struct SelfTestResult {
    bool hasTestData = false;
    int passes = 0;
    int failures = 0;
    int testedColumns = 0;
};

// Colours are Windows colour values (0x00BBGGRR).
inline constexpr unsigned kSelfTestHeaderColor = 0x00FFFF;  // yellow
using CellColorFunction = std::function<unsigned(int col, int row)>;

// Runs the check on one sheet. Each of the first 10 failures is shown through `showFailure`.
SelfTestResult RunFormulaSelfTest(TAdvSpreadGrid& grid, const CellColorFunction& colorOf, unsigned gridColor,
                                  const std::function<void(const QString&)>& showFailure);

QString SheetSelfTestReport(const QString& sheetName, const SelfTestResult& result);
QString AllSheetsSelfTestReport(int passes, int failures, int sheetsWithTestData);

}  // namespace tabulon
