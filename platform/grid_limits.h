#pragma once

namespace tabulon {

// The largest column index that has a name (ZZ) and the largest row index.
// Column 0 and row 0 are the fixed headers, so a grid holds at most
// kMaxColCount columns and kMaxRowCount rows including them.
inline constexpr int kMaxColumnIndex = 702;
inline constexpr int kMaxRowIndex = 1048576;
inline constexpr int kMaxColCount = kMaxColumnIndex + 1;
inline constexpr int kMaxRowCount = kMaxRowIndex + 1;

}  // namespace tabulon
