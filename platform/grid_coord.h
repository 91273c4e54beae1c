#pragma once

#include <QString>
#include <QStringView>

namespace tabulon {

// A cell of the grid: column and row counted from 0, where row 0 and column 0 are the headers.
struct GridCoord {
    int col = -1;
    int row = -1;
    bool operator==(const GridCoord&) const = default;
};

// A rectangle of cells, corners included.
struct GridRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const GridRect&) const = default;
    bool contains(int col, int row) const { return col >= left && col <= right && row >= top && row <= bottom; }
};

// "A" .. "ZZ" for 1 .. 702; empty for any other index.
QString ColumnLetters(int col);
// 1 .. 702 for one or two letters (either case); -1 for anything else.
int ColumnIndex(QStringView letters);

}  // namespace tabulon
