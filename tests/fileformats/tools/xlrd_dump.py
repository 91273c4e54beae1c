"""Prints what xlrd reads from a workbook, as JSON, for the workbook layer's checks.

Usage: xlrd_dump.py FILE
Output: {"warnings": text xlrd logged, "datemode", "sheets": [{"name", "visibility", "cells":
[[row, col, type, value, xf]], "merged": [[r0, r1, c0, c1]], "colwidths": {col: width},
"rowheights": {row: height}, "notes": [[row, col, text]], "runs": [[row, col, [[offset, font]]]], "links": [[r0, r1, c0, c1, type, url, description,
textmark, tip]]}], "names": [{"name", "scope", "builtin", "refs": [[sheet0, sheet1, r0, r1, c0, c1]]}], "fonts": [...], "xfs": [[font, format]], "xfdetails": [[alignment, borders,
fill and protection fields]], "formats": {id: text},
"palette": [[r, g, b]]}. Rows and columns from 0, ranges end-exclusive as xlrd gives them.
"""
import io
import json
import sys

import xlrd


def main():
    log = io.StringIO()
    book = xlrd.open_workbook(sys.argv[1], formatting_info=True, logfile=log, on_demand=False)
    out = {"datemode": book.datemode, "sheets": [], "fonts": [], "xfs": [], "formats": {}}
    for sheet in book.sheets():
        cells = []
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                cells.append([r, c, cell.ctype, cell.value, sheet.cell_xf_index(r, c)])
        out["sheets"].append({
            "name": sheet.name,
            "visibility": sheet.visibility,
            "cells": cells,
            "merged": [list(m) for m in sheet.merged_cells],
            "colwidths": {str(k): v.width for k, v in sheet.colinfo_map.items()},
            "rowheights": {str(k): v.height for k, v in sheet.rowinfo_map.items()},
            "notes": [[k[0], k[1], v.text] for k, v in sorted(sheet.cell_note_map.items())],
            "runs": [[k[0], k[1], [list(run) for run in v]] for k, v in sorted(sheet.rich_text_runlist_map.items())],
            "links": [[h.frowx, h.lrowx, h.fcolx, h.lcolx, h.type, h.url_or_path or "", h.desc or "",
                       h.textmark or "", h.quicktip or ""] for h in sheet.hyperlink_list],
        })
    for f in book.font_list:
        out["fonts"].append({"name": f.name, "height": f.height, "bold": f.weight >= 700, "italic": bool(f.italic),
                             "colour": f.colour_index, "underline": f.underline_type, "strike": bool(f.struck_out)})
    out["xfdetails"] = []
    for x in book.xf_list:
        out["xfs"].append([x.font_index, x.format_key])
        a, b, g, p = x.alignment, x.border, x.background, x.protection
        out["xfdetails"].append([
            a.hor_align, a.vert_align, a.text_wrapped, a.rotation, a.indent_level, a.shrink_to_fit,
            b.left_line_style, b.left_colour_index, b.right_line_style, b.right_colour_index,
            b.top_line_style, b.top_colour_index, b.bottom_line_style, b.bottom_colour_index,
            b.diag_line_style, b.diag_colour_index, b.diag_down * 1 + b.diag_up * 2,
            g.fill_pattern, g.pattern_colour_index, g.background_colour_index,
            p.cell_locked, p.formula_hidden])
    for k, v in book.format_map.items():
        out["formats"][str(k)] = v.format_str
    out["names"] = []
    for n in book.name_obj_list:
        refs = []
        if n.result is not None and n.result.kind == xlrd.formula.oREF:
            refs = [list(r.coords) for r in n.result.value]
        out["names"].append({"name": n.name, "scope": n.scope, "builtin": bool(n.builtin), "refs": refs})
    out["palette"] = [list(c) if c else None for c in [book.colour_map.get(i) for i in range(8, 64)]]
    out["warnings"] = log.getvalue()
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
