#pragma once

#include <cstdint>
#include <vector>

#include <QString>

namespace tabulon {

struct FunctionDef;

enum class NodeType : std::uint8_t {
    Number,      // literal number
    String,      // literal text ("" is the empty-text mark)
    CellRef,     // [qualifier!]cell
    Range,       // [qualifier!]cell:cell; yields its text as a range operand
    Identifier,  // a name without "(": defined name, constant, or a call missing its "("
    Empty,       // an empty argument
    Negate,      // -child
    Power,       // child0 ^ child1
    Chain,       // child0 op child1 op child2 ... (one precedence level, left to right)
    Call,        // function(children...)
    Error,       // a syntax error found while parsing; children are evaluated first
};

inline constexpr std::uint8_t kAbsCol = 1, kAbsRow = 2, kAbsCol2 = 4, kAbsRow2 = 8;

// The operators of one chain all belong to one level: comparison (lowest), joining texts,
// addition, multiplication.
enum class ChainOp : std::uint8_t {
    None, Add, Subtract, Multiply, Divide, Remainder, Join,
    Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual
};

struct Node {
    NodeType type = NodeType::Error;
    ChainOp op = ChainOp::None;      // for operands of a chain after the first: the operator before it
    std::int32_t start = 0;          // span in the working text, 0-based, end exclusive
    std::int32_t end = 0;
    std::int32_t first = 0;          // children: ParsedFormula::children[first .. first+count)
    std::int32_t count = 0;
    double number = 0.0;
    std::int32_t text = -1;          // ParsedFormula::strings: literal, range text, name, or error extra text
    std::int32_t sheet = -1;         // ParsedFormula::strings: sheet qualifier with quotes removed
    std::int32_t col = 0, row = 0, col2 = 0, row2 = 0;
    std::uint8_t absolute = 0;       // CellRef/Range: which parts carried "$" (kAbsCol, kAbsRow, kAbsCol2, kAbsRow2)
    // Call/Identifier: the library of the binder the formula was parsed with that answers the name
    // (ParsedFormula::libraryStamp), and how; -1 and 0 (LibraryKind::None) for none.
    std::uint8_t libraryKind = 0;
    std::int16_t library = -1;
    std::int32_t errorType = 0;      // Error nodes, and calls whose argument list is broken
    std::int32_t errorPos = 0;       // 1-based position in the working text
    const FunctionDef* function = nullptr;
};

// A formula parsed once, shared by every cell that holds the same text.
struct ParsedFormula {
    QString original;                  // the formula as typed, without "="
    QString working;                   // spaces outside quotes removed, "" inside texts made one escape
    std::vector<std::int32_t> originalIndex;  // working index -> index in original (one past the end included)
    std::vector<Node> nodes;
    std::vector<std::int32_t> children;
    std::vector<QString> strings;
    std::int32_t root = -1;
    std::uint64_t generation = 0;      // the cache generation (locale) it was parsed for
    std::uint64_t libraryStamp = 0;    // the library binder's state its names were resolved with
    // The cell the text was written for. A parse is shared by every cell whose text is the same
    // relative to its own position (a formula filled down); references without "$" move with the
    // cell that evaluates it. -1: references are used as written.
    std::int32_t anchorCol = -1;
    std::int32_t anchorRow = -1;

    const Node& node(std::int32_t i) const { return nodes[std::size_t(i)]; }
    std::int32_t child(const Node& n, std::int32_t k) const { return children[std::size_t(n.first + k)]; }
    const QString& string(std::int32_t i) const { return strings[std::size_t(i)]; }
    // A 1-based position in the working text, as a 1-based position in the text as typed.
    std::int32_t originalPosition(std::int32_t workingPos) const;
};

}  // namespace tabulon
