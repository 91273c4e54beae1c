"""Prints the values of the first sheet of an .xlsx file as openpyxl reads them (the results of
formulas), as JSON.

Usage: openpyxl_cells.py FILE.xlsx
Output: [[row, col, data type ("s" text, "n" number, "b" logical, "e" error, "d" date), value as
text, whether the number format shows a date]], rows and columns from 1.
"""
import json
import sys

import openpyxl


def main():
    sheet = openpyxl.load_workbook(sys.argv[1], data_only=True).worksheets[0]
    cells = []
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is None:
                continue
            cells.append([cell.row, cell.column, cell.data_type, str(cell.value), bool(cell.is_date)])
    json.dump(cells, sys.stdout)


if __name__ == "__main__":
    main()
