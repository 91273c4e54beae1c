#pragma once

#include <QString>
#include <QStringView>

// The checks a new cell name passes before it is defined, and the search of a name in a formula.
namespace tabulon {

// What is wrong with a name typed for a cell: the text of the message (shown under the caption
// "Invalid name"), or empty when the name may be used. Checked in order: blank, a first character
// that is a digit or a period, the form of a cell or range reference (B1:C3 is told as a reference,
// not as a name with a colon), and a character other than letters, digits, "_" and ".".
QString CellNameProblem(const QString& name);

// The name written as the user typed it with every space taken out; `removed` counts them.
QString WithoutSpaces(const QString& name, int& removed);

// A formula with every use of a name (ignoring case) replaced by a text. A use stands at the start
// or after one of  ( ) * + , - / : ; = < > & ^  or a space, and ends the formula or is followed by
// one of them; texts in double quotes are left as they are.
QString ReplaceNameInFormula(QStringView formula, QStringView name, QStringView replacement);

}  // namespace tabulon
