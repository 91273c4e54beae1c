"""Formulas in frozen rows and columns through the converter, as xlrd and the CSV output read them.

Usage: xls_frozen_formulas_round_trip.py TABULON
xlwt writes a workbook whose sheets are frozen at 1 row ("Rows1") and at 3 rows and 3 columns
("Panes3x3"), with formulas inside the frozen part, formulas outside it that read them, and frozen
formulas that read other frozen formulas (xlwt stores no results: every cached value is 0). It goes
through `TABULON --convert` to .xls (formulas with their results, and --values) and to one --values
CSV file per sheet. Every formula must come back as its computed value, and the panes as they were.
Exit 0 when everything matched, 1 on a difference, 77 when python3 lacks xlrd or xlwt.
"""
import csv
import os
import subprocess
import sys
import tempfile

try:
    import xlrd
    import xlwt
except ImportError:
    sys.exit(77)

from xlwt_structure import frozen  # noqa: E402  (beside this script)

# Per sheet: frozen rows and columns, and the cells (0-based row, column) with a number or a
# formula (xlwt.Formula text) and the value it must give.
SHEETS = [
    ("Rows1", 1, 0, [
        (0, 0, "SUM(A2:A3)", 3.0),
        (0, 1, 'CONCATENATE(A2,"x")', "1x"),
        (0, 2, "A1*B3", 12.0),         # a frozen formula reading one
        (1, 0, 1, 1.0),
        (2, 0, 2, 2.0),
        (2, 1, 4, 4.0),
        (1, 1, "A1*10", 30.0),         # outside the freeze, reading a frozen formula
        (3, 3, "COUNTIF(A1:C1,\">2\")", 2.0),
    ]),
    ("Panes3x3", 3, 3, [
        (0, 0, 1, 1.0),
        (0, 1, 2, 2.0),
        (0, 2, "A1+B1", 3.0),
        (1, 0, "C1*2", 6.0),
        (2, 1, "SUM(A1:B2)", 9.0),
        (2, 2, "MAX(A1:C2)", 6.0),
        (1, 4, "B3+C1", 12.0),         # a frozen row, past the frozen columns
        (4, 1, "A2-1", 5.0),           # a frozen column, past the frozen rows
        (4, 4, "E2*A2+B5", 77.0),
    ]),
]


def run(args):
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=240)
    if result.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(args), result.stdout.decode(errors="replace")))


def make(path):
    book = xlwt.Workbook()
    for name, rows, cols, cells in SHEETS:
        sheet = book.add_sheet(name)
        frozen(sheet, rows, cols)
        for r, c, content, _ in cells:
            sheet.write(r, c, xlwt.Formula(content) if isinstance(content, str) else content)
    book.save(path)


def same(expected, got):
    if isinstance(expected, float):
        try:
            return abs(float(got) - expected) < 1e-9
        except (TypeError, ValueError):
            return False
    return got == expected


def check_xls(where, path, problems):
    book = xlrd.open_workbook(path)
    for index, (name, rows, cols, cells) in enumerate(SHEETS):
        sheet = book.sheet_by_index(index)
        panes = (bool(sheet.panes_are_frozen), sheet.horz_split_pos, sheet.vert_split_pos)
        if panes != (True, rows, cols):
            problems.append("%s, %s: frozen panes %r, expected %r" % (where, name, panes, (True, rows, cols)))
        for r, c, _, expected in cells:
            got = sheet.cell_value(r, c) if r < sheet.nrows and c < sheet.ncols else None
            if not same(expected, got):
                problems.append("%s, %s: cell (%d, %d) is %r, expected %r" % (where, name, r + 1, c + 1, got, expected))


def check_csv(where, path, name, cells, problems):
    with open(path, encoding="utf-8-sig", newline="") as f:
        lines = list(csv.reader(f))
    # Written without the header row and column: line r, field c is cell (r, c), 0-based.
    for r, c, _, expected in cells:
        got = lines[r][c] if r < len(lines) and c < len(lines[r]) else None
        if not same(expected, got):
            problems.append("%s, %s: cell (%d, %d) is %r, expected %r" % (where, name, r + 1, c + 1, got, expected))


def main():
    tabulon = os.path.abspath(sys.argv[1])
    problems = []
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "frozen.xls")
        make(source)
        for label, extra in (("xls -> xls", []), ("xls -> xls --values", ["--values"])):
            out = os.path.join(work, "out%d.xls" % len(extra))
            run([tabulon, "--convert", source, out] + extra)
            check_xls(label, out, problems)
        run([tabulon, "--convert", source, os.path.join(work, "values_%n.csv"), "--values"])
        for index, (name, _, _, cells) in enumerate(SHEETS):
            check_csv("xls -> csv --values", os.path.join(work, "values_%d.csv" % (index + 1)), name, cells, problems)
    for p in problems:
        print(p)
    print("%d difference(s)" % len(problems))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
