#pragma once

#include <QString>
#include <QStringView>

namespace tabulon {

// Formula error types. The numbers are stored and shown, so they never change.
enum FormulaErrorType : int {
    kErrNoFormula = 1,
    kErrDivisionByZero = 2,
    kErrInvalidValue = 3,
    kErrInvalidCellReference = 4,
    kErrInvalidRangeReference = 5,
    kErrInvalidGridReference = 6,
    kErrInvalidParameterCount = 7,
    kErrCircularReference = 8,
    kErrNoOpeningParenthesis = 9,
    kErrNoClosingParenthesis = 10,
    kErrPrematureEnd = 11,
    kErrUnknown = 12,
    kErrInvalidQualifier = 13,
    kErrInvalidToken = 14,
    kErrOverflow = 15,
    kErrUnderflow = 16,
    kErrCircularRange = 17,
    kErrRangeSizes = 40,
    // What the error values #N/A and #NULL! of workbook files and CSV files stand for.
    kErrNotAvailable = 41,
    kErrNullIntersection = 42,
};

// What a formula holds in place of a reference whose cells were deleted; it reads as error 4.
inline constexpr QLatin1String kInvalidReference("#REF!");

// The fixed text of an error type; empty for a type without one.
QString ErrorToString(int type);

// The error length recorded for a cell: 1, or for types 6 and 13 the length of the extra text (at least 1).
int ErrorLength(int type, const QString& extra);

// The one mapping between our error types and the error values of other programs: each type is
// written as the error value that fits it (#DIV/0!, #VALUE!, #REF!, #NAME?, #NUM!, #N/A, #NULL!),
// and a type none fits as "#ERR:" and its number, which reads back as that type.
QString ErrorValueText(int type);
// A plain cell whose whole text is an error value (or an "#ERR:" text ErrorValueText writes) holds
// that error: a formula that reads it fails with the type returned here. 0 for any other text.
int ErrorValueType(QStringView cellText);
// The number of the type's error value as ERROR.TYPE gives it, 1 (#NULL!) to 7 (#N/A), which is
// also the order of their codes in workbook files; 0 for a type written as "#ERR:".
int ErrorValueNumber(int type);

}  // namespace tabulon
