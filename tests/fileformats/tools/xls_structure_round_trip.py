"""Sheet structure through the converter, as xlrd reads it.

Usage: xls_structure_round_trip.py TABULON [--values]
Workbooks made by xlwt (tools/xlwt_structure.py) and, where installed, written again by LibreOffice
and by ssconvert go through `TABULON --convert` .xls -> .xls and .xls -> .TBBIN -> .xls (one sheet
file each). Each sheet that comes back is compared with the one that went in: frozen panes, merged
areas, hidden rows and columns, row heights and column widths (within a pixel) and font sizes (within
half a point). With --values the cells' types and values are compared too.
Exit 0 when everything matched, 1 on a difference, 77 when python3 lacks xlrd or xlwt.
"""
import os
import shutil
import subprocess
import sys
import tempfile

try:
    import xlrd
    import xlwt  # noqa: F401  (the fixture's maker)
except ImportError:
    sys.exit(77)

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROW_TOLERANCE = 15     # twips: a pixel
COLUMN_TOLERANCE = 37  # 1/256 of a character: a pixel
FONT_TOLERANCE = 10    # twentieths of a point: rounding to whole points


def run(args, **kwargs):
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=240, **kwargs)
    if result.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(args), result.stdout.decode(errors="replace")))


def inputs(work):
    """The workbooks that go in: xlwt's, and the same written again by LibreOffice and ssconvert."""
    made = os.path.join(work, "xlwt.xls")
    run(["/usr/bin/python3", os.path.join(TOOLS, "xlwt_structure.py"), made])
    files = [made]
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if soffice:
        out = os.path.join(work, "lo")
        os.makedirs(out)
        profile = "file://" + os.path.join(work, "lo_profile")
        run([soffice, "-env:UserInstallation=" + profile, "--headless", "--convert-to", "xls", "--outdir", out, made])
        files.append(os.path.join(out, "xlwt.xls"))
    ssconvert = shutil.which("ssconvert")
    if ssconvert:
        out = os.path.join(work, "gnumeric.xls")
        run([ssconvert, "-T", "Gnumeric_Excel:excel_biff8", made, out])
        files.append(out)
    return files


def row_heights(sheet, rows):
    out = {}
    for r in rows:
        info = sheet.rowinfo_map.get(r)
        out[r] = info.height if info is not None else sheet.default_row_height
    return out


def column_width(sheet, c):
    """A column's width; one without its own is the sheet's default: DEFCOLWIDTH characters of 293,
    or STANDARDWIDTH where DEFCOLWIDTH is the usual 8."""
    info = sheet.colinfo_map.get(c)
    if info is not None:
        return info.width
    default = 8 if sheet.defcolwidth is None else sheet.defcolwidth
    if default == 8 and sheet.standardwidth is not None:
        return sheet.standardwidth
    return default * 293


def hidden_rows(sheet):
    return sorted(r for r, info in sheet.rowinfo_map.items() if info.hidden)


def hidden_columns(sheet):
    return sorted(c for c, info in sheet.colinfo_map.items() if info.hidden)


def font_height(book, sheet, r, c):
    return book.font_list[book.xf_list[sheet.cell_xf_index(r, c)].font_index].height


def compare_structure(where, book_in, sheet_in, book_out, sheet_out, problems):
    def differ(what, a, b):
        problems.append("%s: %s went in as %r and came back as %r" % (where, what, a, b))

    panes_in = (bool(sheet_in.panes_are_frozen), sheet_in.horz_split_pos if sheet_in.panes_are_frozen else 0,
                sheet_in.vert_split_pos if sheet_in.panes_are_frozen else 0)
    panes_out = (bool(sheet_out.panes_are_frozen), sheet_out.horz_split_pos if sheet_out.panes_are_frozen else 0,
                 sheet_out.vert_split_pos if sheet_out.panes_are_frozen else 0)
    if panes_in != panes_out:
        differ("frozen panes (frozen, rows, columns)", panes_in, panes_out)
    if sorted(sheet_in.merged_cells) != sorted(sheet_out.merged_cells):
        differ("merged areas", sorted(sheet_in.merged_cells), sorted(sheet_out.merged_cells))
    if hidden_rows(sheet_in) != hidden_rows(sheet_out):
        differ("hidden rows", hidden_rows(sheet_in), hidden_rows(sheet_out))
    if hidden_columns(sheet_in) != hidden_columns(sheet_out):
        differ("hidden columns", hidden_columns(sheet_in), hidden_columns(sheet_out))

    rows = set(range(max(sheet_in.nrows, 1))) | set(sheet_in.rowinfo_map)
    rows -= set(hidden_rows(sheet_in))
    heights_in, heights_out = row_heights(sheet_in, rows), row_heights(sheet_out, rows)
    for r in sorted(rows):
        if abs(heights_in[r] - heights_out[r]) > ROW_TOLERANCE:
            differ("the height of row %d (twips)" % (r + 1), heights_in[r], heights_out[r])
    for c in range(max(sheet_in.ncols, 1)):
        if c in hidden_columns(sheet_in):
            continue
        a, b = column_width(sheet_in, c), column_width(sheet_out, c)
        if abs(a - b) > COLUMN_TOLERANCE:
            differ("the width of column %d (1/256 character)" % (c + 1), a, b)
    for r in range(sheet_in.nrows):
        for c in range(sheet_in.ncols):
            if sheet_in.cell_type(r, c) in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                continue
            if r >= sheet_out.nrows or c >= sheet_out.ncols:
                differ("cell (%d, %d)" % (r + 1, c + 1), "present", "missing")
                continue
            a, b = font_height(book_in, sheet_in, r, c), font_height(book_out, sheet_out, r, c)
            if abs(a - b) > FONT_TOLERANCE:
                differ("the font size of cell (%d, %d) (1/20 point)" % (r + 1, c + 1), a, b)


def compare_values(where, sheet_in, sheet_out, problems):
    """Types and values of every cell: the hook for when values come back as they went in."""
    for r in range(sheet_in.nrows):
        for c in range(sheet_in.ncols):
            a = sheet_in.cell(r, c)
            b = sheet_out.cell(r, c) if r < sheet_out.nrows and c < sheet_out.ncols else None
            if a.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK) and (b is None or b.ctype in (
                    xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK)):
                continue
            if b is None or (a.ctype, a.value) != (b.ctype, b.value):
                problems.append("%s: cell (%d, %d) went in as %r and came back as %r" % (
                    where, r + 1, c + 1, (a.ctype, a.value), None if b is None else (b.ctype, b.value)))


def main():
    tabulon = os.path.abspath(sys.argv[1])
    with_values = "--values" in sys.argv[2:]
    problems = []
    with tempfile.TemporaryDirectory() as work:
        for number, source in enumerate(inputs(work)):
            stem = os.path.join(work, "case%d" % number)
            direct = stem + "_direct.xls"
            run([tabulon, "--convert", source, direct])
            run([tabulon, "--convert", source, stem + "_sheet%n.tbbin"])
            book_in = xlrd.open_workbook(source, formatting_info=True)
            book_direct = xlrd.open_workbook(direct, formatting_info=True)
            label = os.path.relpath(source, work)
            if book_in.sheet_names() != book_direct.sheet_names():
                problems.append("%s: sheets %r came back as %r" % (label, book_in.sheet_names(),
                                                                   book_direct.sheet_names()))
                continue
            for index, sheet_in in enumerate(book_in.sheets()):
                sheet_file = "%s_sheet%d.tbbin" % (stem, index + 1)
                back = "%s_sheet%d.xls" % (stem, index + 1)
                run([tabulon, "--convert", sheet_file, back])
                book_back = xlrd.open_workbook(back, formatting_info=True)
                for road, book_out in (("xls -> xls", book_direct), ("xls -> TBBIN -> xls", book_back)):
                    sheet_out = book_out.sheet_by_index(index if book_out is book_direct else 0)
                    where = "%s, sheet %s, %s" % (label, sheet_in.name, road)
                    compare_structure(where, book_in, sheet_in, book_out, sheet_out, problems)
                    if with_values:
                        compare_values(where, sheet_in, sheet_out, problems)
    for p in problems:
        print(p)
    print("%d difference(s)" % len(problems))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
