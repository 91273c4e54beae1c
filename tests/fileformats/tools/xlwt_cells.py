"""Writes a one-sheet workbook with xlwt from a list of cells.

Usage: xlwt_cells.py OUT.xls CELLS.json
CELLS.json: [[row, col, kind, value, number format or ""]] with kind "text", "number", "bool",
"error" (value: the error's code) or "formula" (value: its text without "="). Rows and columns from 0.
"""
import json
import sys

import xlwt


def main():
    out, cells = sys.argv[1], json.load(open(sys.argv[2]))
    book = xlwt.Workbook()
    sheet = book.add_sheet("Values")
    styles = {}
    for row, col, kind, value, number_format in cells:
        if number_format not in styles:
            style = xlwt.XFStyle()
            if number_format:
                style.num_format_str = number_format
            styles[number_format] = style
        style = styles[number_format]
        if kind == "error":
            sheet.row(row).set_cell_error(col, value, style)
        elif kind == "formula":
            sheet.write(row, col, xlwt.Formula(value), style)
        elif kind == "bool":
            sheet.write(row, col, bool(value), style)
        elif kind == "number":
            sheet.write(row, col, float(value), style)
        else:
            sheet.write(row, col, value, style)
    book.save(out)


if __name__ == "__main__":
    main()
