"""Writes a small workbook with xlwt and its raw BIFF stream beside it.

Usage: xlwt_workbook.py OUT.xls
Writes OUT.xls (a compound document made by xlwt) and OUT.xls.biff (the bytes xlwt
put into its Workbook stream).
"""
import sys

import xlwt


def main():
    out = sys.argv[1]
    book = xlwt.Workbook()
    sheet = book.add_sheet("Numbers")
    for row in range(400):
        sheet.write(row, 0, row * 1.25)
        sheet.write(row, 1, "text %d" % row)
    book.add_sheet("Second").write(0, 0, "hello")
    book.save(out)
    with open(out + ".biff", "wb") as f:
        f.write(book.get_biff_data())


if __name__ == "__main__":
    main()
