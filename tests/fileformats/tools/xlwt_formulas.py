"""Writes a small workbook whose cells hold formulas encoded by xlwt.

Usage: xlwt_formulas.py OUT.xls FORMULAS.txt
FORMULAS.txt holds one formula per line (without "="); cell A(n) of sheet "Data"
gets line n. The workbook also has sheets "Other" and "Third Sheet" so that
formulas may refer to them. The raw Workbook stream is written to OUT.xls.biff.
"""
import sys

import xlwt


def main():
    out, source = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        formulas = [line.rstrip("\n") for line in f if line.strip()]
    book = xlwt.Workbook()
    data = book.add_sheet("Data")
    book.add_sheet("Other")
    book.add_sheet("Third Sheet")
    for row, text in enumerate(formulas):
        data.write(row, 0, xlwt.Formula(text))
    book.save(out)
    with open(out + ".biff", "wb") as f:
        f.write(book.get_biff_data())


if __name__ == "__main__":
    main()
