"""Writes a workbook with xlwt that exercises the workbook records: several fonts and number
formats, merged cells, column widths, row heights, a long string table (CONTINUE records),
texts beyond Latin-1, a text with formatting runs, Booleans, errors, a formula and a hidden second sheet.

Usage: xlwt_styled.py OUT.xls
"""
import sys

import xlwt


def main():
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Styled")
    bold = xlwt.easyxf("font: name Times New Roman, bold on, height 280, colour red")
    italic = xlwt.easyxf("font: italic on, underline single; pattern: pattern solid, fore_colour yellow")
    money = xlwt.easyxf(num_format_str="#,##0.00")
    date = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    custom = xlwt.easyxf(num_format_str='0.000 "units"')
    sheet.write(0, 0, "Title", bold)
    sheet.write(0, 1, "Slanted", italic)
    sheet.write(1, 0, 1234.5, money)
    sheet.write(1, 1, 45000, date)
    sheet.write(1, 2, 2.25, custom)
    sheet.write(2, 0, True)
    sheet.write(2, 1, xlwt.Formula("A2*2"))
    sheet.write(2, 2, "\u4e2d\u6587 \u0416")
    sheet.write_merge(4, 5, 0, 2, "merged", bold)
    red = xlwt.easyfont("colour red, bold on")
    sheet.write_rich_text(3, 0, ["plain ", ("red bold", red), " plain again"])
    sheet.col(0).width = 5000
    sheet.row(1).height_mismatch = True
    sheet.row(1).height = 600
    for r in range(10, 1400):
        sheet.write(r, 0, "line %d of a long table of strings" % r)
        sheet.write(r, 1, r * 0.5)
    second = book.add_sheet("Hidden")
    second.write(0, 0, "hidden text")
    second.visibility = 1
    book.save(sys.argv[1])


if __name__ == "__main__":
    main()
