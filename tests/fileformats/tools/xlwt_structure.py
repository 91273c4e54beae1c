"""Writes a workbook of sheet structure with xlwt: frozen panes, merged areas, zoom, sizes and hidden rows.

Usage: xlwt_structure.py OUT.xls
Sheets: "Frozen3x3" (3 rows and 3 columns frozen), "NoPanes", "RowsOnly" (2 rows frozen), "PastData"
(10 rows and 4 columns frozen over two rows of data), "Zoom50" (50 % zoom, own sizes and a 16-point
font), "Merged" (L11:Q26 merged with nothing but its first cell in it, data ending at row 18 and
column L), "Hidden" (rows 3, 4 and 9 hidden, row 6 of 25 points, column D hidden).
"""
import sys

import xlwt


def frozen(sheet, rows, cols):
    sheet.panes_frozen = True
    sheet.remove_splits = True
    sheet.horz_split_pos = rows
    sheet.vert_split_pos = cols
    sheet.horz_split_first_visible = rows
    sheet.vert_split_first_visible = cols


def grid(sheet, rows, cols):
    for r in range(rows):
        for c in range(cols):
            sheet.write(r, c, r * 10 + c)


def main():
    book = xlwt.Workbook()

    s = book.add_sheet("Frozen3x3")
    grid(s, 6, 5)
    frozen(s, 3, 3)

    grid(book.add_sheet("NoPanes"), 4, 4)

    s = book.add_sheet("RowsOnly")
    grid(s, 5, 3)
    frozen(s, 2, 0)

    s = book.add_sheet("PastData")
    grid(s, 2, 2)
    frozen(s, 10, 4)

    s = book.add_sheet("Zoom50")
    s.normal_magn = 50
    s.scl_magn = 50
    big = xlwt.easyxf("font: height 320")  # 16 points
    s.write(0, 0, "big", big)
    s.write(1, 1, 2.5)
    s.col(0).width = 6000
    s.col(2).width = 1500
    s.row(1).height_mismatch = True
    s.row(1).height = 600

    s = book.add_sheet("Merged")
    s.write(0, 0, "top")
    s.write(10, 11, "merged")
    s.merge(10, 25, 11, 16)
    s.write(17, 0, "last row")

    s = book.add_sheet("Hidden")
    grid(s, 10, 5)
    for r in (2, 3, 8):
        s.row(r).hidden = True
    s.row(5).height_mismatch = True
    s.row(5).height = 500
    s.col(3).hidden = True

    book.save(sys.argv[1])


if __name__ == "__main__":
    main()
