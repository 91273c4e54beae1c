#pragma once

#include <QString>
#include <QStringView>

namespace tabulon {

// The hint shown while a function's arguments are typed: its signature with the argument
// at argumentIndex (0 for the first), or the rest of a repeating list, in <b> … </b>, then
// "<HR><i>", a short description and "</i>". Empty when the name has no hint, or none for
// that argument. Names are upper case.
QString FunctionEditHint(QStringView upperName, int argumentIndex);

// The hint of a grid's formula: the libraries of its binder that know the function are asked
// first, the table after them.
class TLibBinder;
QString FunctionEditHint(const TLibBinder* libraries, QStringView upperName, int argumentIndex);

// A hint as the table writes them: name(arguments) with the argument at argumentIndex in bold
// (arguments "|"-separated; from repeatFrom on, when not -1, one serves every index; nullptr for a
// constant), then the description in italics.
QString BuildFunctionHint(const QString& name, const char* arguments, int repeatFrom, const char* description,
                          int argumentIndex);

// Whether the table has a hint for the name at all.
bool HasFunctionEditHint(QStringView upperName);

}  // namespace tabulon
