#pragma once

// The function libraries of the program: each knows a fixed table of functions and constants.

#include <span>

#include <QHash>

#include "formula/functions/libraries/math_lib.h"

namespace tabulon {

// One function of a library: its body, and the hint shown while its arguments are typed.
struct LibraryFunction {
    const char* name;
    double (*calc)(const TParamList& params, int& errParam, int& errType);
    const char* arguments = nullptr;  // "|"-separated, as the hint shows them; nullptr: no hint
    int repeatFrom = -1;              // from this argument on one text serves every index; -1: none
    const char* description = nullptr;
};

struct LibraryConstant {
    const char* name;
    double value;
};

// A library whose functions and constants are rows of tables.
class TTableMathLib : public TMathLib {
public:
    TTableMathLib(std::span<const LibraryFunction> functions, std::span<const LibraryConstant> constants);
    bool HandlesConstant(const QString& constant) const override;
    double GetConstant(const QString& constant) const override;
    bool HandlesFunction(const QString& funcName) const override;
    double CalcFunction(const QString& funcName, const TParamList& params, int& errParam, int& errType) const override;
    QString GetEditHint(const QString& funcName, int paramIndex) const override;

private:
    QHash<QString, const LibraryFunction*> functions_;
    QHash<QString, double> constants_;
};

// HARMEAN and GEOMEAN.
class TMiscMathLib final : public TTableMathLib {
public:
    TMiscMathLib();
    QString GetEditHint(const QString& funcName, int paramIndex) const override;
};

// Annuities, loans and depreciation.
class TFinanceMathLib final : public TTableMathLib {
public:
    TFinanceMathLib();
};

// Temperatures, volumes, lengths and weights.
class TConversionMathLib final : public TTableMathLib {
public:
    TConversionMathLib();
};

// Mathematical constants, whole-number and special functions.
class TESBMathsLib final : public TTableMathLib {
public:
    TESBMathsLib();
};

// REVERSE and CAPITALIZE, on texts.
class TStringMathLib final : public TMathLib {
public:
    bool HandlesStrFunction(const QString& funcName) const override;
    void CalcStrFunction(const QString& funcName, const QStringList& params, QString& result, int& errParam,
                         int& errType) const override;
};

// The libraries and binders the program gives its grids: the first binder lists the misc,
// finance, ESB and conversion libraries in that order; the second lists only the string library
// and is given to no grid; the grid binder lists no grids. One instance per window, and one
// for a conversion without a window, so both compute the same values.
class StandardLibraries {
public:
    StandardLibraries();
    TMiscMathLib MiscMathLib;
    TFinanceMathLib FinanceMathLib;
    TESBMathsLib ESBMathsLib;
    TConversionMathLib ConversionMathLib;
    TStringMathLib StringMathLib;
    TLibBinder LibBinder1;
    TLibBinder LibBinder2;
    TGridBinder GridBinder1;
};

// Functions of the libraries used in their tables.
namespace libraries {
// The value rounded to a whole number as the libraries round (halves to the even neighbour).
double roundWhole(double x);
// Rejects params when there are fewer than count (error 7).
bool atLeast(const TParamList& params, int count, int& errType);
}  // namespace libraries

}  // namespace tabulon
