#pragma once

#include <vector>

#include <QString>
#include <QStringList>

#include "platform/locale_settings.h"

// Some formulas mean one thing in our language and another in the workbook file's: 2^3^2, -2^2,
// the remainder operator, ROUND's ties, MOD's sign, the argument orders of the finance functions.
// A formula crosses the file with its meaning: written in the file's terms on export, and read
// into ours on import (XlsFormulaReader with ourMeaning), so that every program computes the
// value its author saw.
namespace tabulon {

// Our formula (beginning with "=", in the locale's syntax) as the file's formula text ("." decimal
// point, "," between arguments) that computes the same value. A formula our parser does not read
// to its end is only given the file's separators.
QString FormulaToFileMeaning(const QString& formula, const LocaleSettings& locale);

// How the operators bind in our language, loosest first; an operand that binds more loosely than
// its place needs is put in parentheses.
enum class OurLevel : int { Other = 0, Concat = 1, Sum = 2, Term = 3, Signed = 4, Power = 5, Primary = 6 };

// One call of a file function in our terms: its text and how it binds. ok is false when our
// language has no form of it (an argument it cannot take): the formula is not read.
struct OurCall {
    bool ok = true;
    QString text;
    OurLevel level = OurLevel::Primary;
};
// args are our texts of the arguments with their levels.
OurCall FileCallInOurTerms(const QString& upperName, const QStringList& args, const std::vector<OurLevel>& levels);

// The text in parentheses when it binds more loosely than needed.
QString OurOperand(const QString& text, OurLevel level, OurLevel needed);

}  // namespace tabulon
