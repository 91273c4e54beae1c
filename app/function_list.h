#pragma once

#include <span>

namespace tabulon {

// One entry of the formula bar's function list.
struct FunctionListEntry {
    const char* name;
    bool withoutBracket;  // inserted without an opening bracket (constants)
};

// The function names the formula bar offers, in the order they are offered.
std::span<const FunctionListEntry> FunctionListEntries();

}  // namespace tabulon
