#pragma once

#include <cstdint>
#include <span>

#include <QString>
#include <QStringView>

namespace tabulon {

class FunctionContext;
using FunctionBody = void (*)(FunctionContext&);

// How a function reads its arguments.
enum class ArgShape : std::uint8_t {
    Constant,    // no arguments: PI, TRUE, NOW
    OneNumber,   // (number)
    OneText,     // (text)
    Numbers,     // (number, number, ...): minArgs..maxArgs numbers; a text is error 3 naming the argument
    Values,      // (value, value, ...): minArgs..maxArgs operands, numbers or texts as they come
    NumberList,  // (items...), ranges expanded cell by cell, column by column
    Custom,      // the body reads its own arguments through the context
};

// What blank cells and non-numeric texts of ranges become in a number list.
enum class ListItem : std::uint8_t { Skip, Zero, BlankMark };

enum class ResultKind : std::uint8_t { Number, Text, Date };

// The smallest positive normal double: marks a blank cell in a number list.
inline constexpr double kBlankMark = 2.2250738585072014E-308;

struct FunctionDef {
    const char* name;
    ArgShape shape;
    ResultKind result;
    FunctionBody body;
    ListItem blanks = ListItem::Zero;        // number lists: empty cells of ranges
    ListItem texts = ListItem::Zero;         // number lists: range cells whose text is not a number
    bool collectsTexts = false;              // number lists: a text expression is not an error
    bool optionalParentheses = false;        // an empty "()" may follow the name (PI, NOW, TODAY)
    bool isVolatile = false;                 // re-evaluated on every recalculation
    int minArgs = 0;                         // Numbers and Values shapes: how many arguments
    int maxArgs = 0;
    bool takesConditions = false;            // an argument that starts with <, >, = or ! is read as written (>=2.5, !="")
};

// The built-in function tables, one per family.
std::span<const FunctionDef> MathFunctions();
std::span<const FunctionDef> LogicFunctions();
std::span<const FunctionDef> StatisticsFunctions();
std::span<const FunctionDef> LookupFunctions();
std::span<const FunctionDef> TextFunctions();
std::span<const FunctionDef> DateTimeFunctions();
std::span<const FunctionDef> InformationFunctions();
// Functions with the meaning workbook files give them, for formulas read from such files.
std::span<const FunctionDef> DepreciationFunctions();

// The built-in function of that upper-case name, or nullptr.
const FunctionDef* FindBuiltinFunction(QStringView upperName);
// The longest built-in name that takes parentheses and is a proper prefix of upperName, or nullptr.
const FunctionDef* FindBuiltinPrefix(QStringView upperName);

}  // namespace tabulon
