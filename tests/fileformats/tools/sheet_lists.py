"""Prints the list of sheets another program reads from a file, as JSON.

Usage: sheet_lists.py xlrd FILE   -> {"sheets": [[name, type, visibility]] for every BOUNDSHEET, chart and macro
                                     sheets included, "names": {name: [sheet, r0, r1, c0, c1] or null}}
       sheet_lists.py ods FILE    -> {"sheets": [name]} of the tables of an OpenDocument spreadsheet
"""
import io
import json
import re
import sys
import zipfile


def xlrd_list(path):
    import xlrd
    import xlrd.book
    seen = []
    original = xlrd.book.Book.handle_boundsheet

    # xlrd lists worksheets only: every BOUNDSHEET is noted on its way in.
    def noting(self, data):
        import struct
        _, visibility, sheet_type = struct.unpack('<iBB', data[0:6])
        seen.append([xlrd.book.unpack_unicode(data, 6, lenlen=1), sheet_type, visibility])
        return original(self, data)

    xlrd.book.Book.handle_boundsheet = noting
    book = xlrd.open_workbook(path, on_demand=True, logfile=io.StringIO())
    names = {}
    for n in book.name_obj_list:
        try:
            area = n.area2d(clipped=False)
            names[n.name] = [area[0].name, area[1], area[2], area[3], area[4]]
        except Exception:
            names[n.name] = None
    return {"sheets": seen, "names": names}


def ods_list(path):
    with zipfile.ZipFile(path) as z:
        content = z.read("content.xml").decode("utf-8")
    return {"sheets": re.findall(r'<table:table table:name="([^"]*)"', content)}


def main():
    mode, path = sys.argv[1], sys.argv[2]
    print(json.dumps(xlrd_list(path) if mode == "xlrd" else ods_list(path)))


if __name__ == "__main__":
    main()
