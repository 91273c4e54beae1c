#pragma once

#include <QString>
#include <QStringView>

namespace tabulon {

// The hint shown while a function's arguments are typed: its signature with the argument
// at argumentIndex (0 for the first), or the rest of a repeating list, in <b> … </b>, then
// "<HR><i>", a short description and "</i>". Empty when the name has no hint, or none for
// that argument. Names are upper case.
QString FunctionEditHint(QStringView upperName, int argumentIndex);

// Whether the table has a hint for the name at all.
bool HasFunctionEditHint(QStringView upperName);

}  // namespace tabulon
