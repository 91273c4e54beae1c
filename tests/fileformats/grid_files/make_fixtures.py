#!/usr/bin/env python3
"""Writes the binary grid fixtures of tests/fileformats/data byte by byte from the record layout,
independently of the C++ writer: every cell of the grid gets a record (empty cells too) and the
header row and column carry their labels, as a sheet grid writes them.

    python3 tests/fileformats/grid_files/make_fixtures.py
"""
import os
import struct

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")


def short(s):
    b = s.encode("utf-8")[:255]
    return bytes([len(b)]) + b


def integer(v):
    if -128 <= v <= 127:
        return b"\x02" + struct.pack("<b", v)
    if -32768 <= v <= 32767:
        return b"\x03" + struct.pack("<h", v)
    return b"\x04" + struct.pack("<i", v)


def boolean(v):
    return b"\x09" if v else b"\x08"


def ident(name):
    return b"\x07" + short(name)


def text(s):
    u = s.encode("utf-8")
    units = len(s.encode("utf-16-le")) // 2
    if len(u) < 2 * units:
        if any(c >= 0x80 for c in u):
            return b"\x14" + struct.pack("<I", len(u)) + u
        if len(u) > 255:
            return b"\x0c" + struct.pack("<I", len(u)) + u
        return b"\x06" + bytes([len(u)]) + u
    w = s.encode("utf-16-le")
    return b"\x12" + struct.pack("<I", len(w) // 2) + w


def binary(b):
    return b"\x0a" + struct.pack("<I", len(b)) + b


def fontset(members):
    return b"\x0b" + b"".join(short(m) for m in members) + b"\x00"


def record(cls, props):
    out = b"TPF0" + short(cls) + b"\x00"
    for name, value in props:
        if value is None:
            continue
        out += short(name) + value
    return out + b"\x00\x00"


def grid_record(cols, rows, widths, heights):
    return record("TGridPropIO", [
        ("ColCount", integer(cols)), ("RowCount", integer(rows)),
        ("ColWidths", text(",".join(map(str, widths)))), ("RowHeights", text(",".join(map(str, heights)))),
        ("FullGrid", boolean(True)), ("ID", integer(1312840)),
    ])


def cell_record(col, row, cell, has_prop):
    return record("TGridCellIO", [
        ("Col", integer(col)), ("Row", integer(row)),
        ("Cell", text(cell) if cell else None), ("HasProp", boolean(has_prop)),
    ])


def prop_record(font_name, font_size, brush, align, read_only, styles, has_graphic):
    p = "CellProperties."
    return record("TGridCellPropIO", [
        (p + "IsBaseCell", boolean(True)), (p + "CellSpanX", integer(0)), (p + "CellSpanY", integer(0)),
        (p + "Alignment", ident(align)), (p + "BorderColor", ident("clGray")), (p + "BorderWidth", integer(1)),
        (p + "BrushColor", brush), (p + "BrushColorTo", ident("clWhite")), (p + "BrushStyle", ident("bsSolid")),
        (p + "CellObject", integer(0)), (p + "FontColor", ident("clWindowText")),
        (p + "FontName", text(font_name)), (p + "FontSize", integer(font_size)), (p + "FontStyle", fontset(styles)),
        (p + "Editor", ident("edNormal")), (p + "GradientDirection", ident("GradientVertical")),
        (p + "ReadOnly", boolean(read_only)), (p + "VAlignment", ident("vtaCenter")),
        (p + "WordWrap", boolean(False)), (p + "NodeLevel", integer(0)),
        ("HasGraphic", boolean(has_graphic)),
    ])


def graphic_record(kind, index=0, angle=0, cell_text="", created=False):
    g = "CellGraphic."
    return record("TGridGraphicIO", [
        (g + "CellType", ident(kind)), (g + "CellVAlign", ident("vaTop")), (g + "CellHAlign", ident("haLeft")),
        (g + "CellIndex", integer(index)), (g + "CellTransparent", boolean(False)),
        (g + "CellCreated", boolean(created)), (g + "CellBoolean", boolean(False)),
        (g + "CellCheckBoxState", ident("cbUnchecked")), (g + "CellAngle", integer(angle)),
        (g + "CellErrFrom", integer(0)), (g + "CellErrLen", integer(0)),
        (g + "CellText", text(cell_text) if cell_text else None),
    ])


# A 1x1 PNG.
PNG = bytes.fromhex(
    "89504e470d0a1a0a0000000d4948445200000001000000010806000000"
    "1f15c4890000000d4944415478da63f8cfc0f01f0005000201a5f8c0ee0000000049454e44ae426082")


def sheet_with_header_labels():
    out = grid_record(3, 3, [64, 80, 100], [24, 30, 24])
    texts = {(1, 0): "A", (2, 0): "B", (0, 1): "1", (0, 2): "2",
             (1, 1): "12.5", (2, 1): "=A1*2", (1, 2): "caf\u00e9", (2, 2): "x"}
    for row in range(3):
        for col in range(3):
            if (col, row) == (2, 2):
                out += cell_record(col, row, texts[(col, row)], True)
                out += prop_record("Tahoma", 9, ident("clYellow"), "taRightJustify", True, ["fsBold"], True)
                out += graphic_record("ctComment", index=0x00FFFF80, cell_text="note")
            else:
                out += cell_record(col, row, texts.get((col, row), ""), False)
    return out


def sheet_with_picture():
    out = grid_record(2, 2, [64, 64], [24, 24])
    out += cell_record(0, 0, "", False) + cell_record(1, 0, "A", False) + cell_record(0, 1, "1", False)
    out += cell_record(1, 1, "\u4e2d\u6587", True)
    out += prop_record("Arial", 12, integer(0x00123456),
                       "taCenter", False, ["fsItalic", "fsUnderline"], True)
    out += graphic_record("ctPicture", angle=255, cell_text="a picture", created=True)
    out += record("TGridPicIO", [("Picture.Data", binary(short("TPngImage") + PNG))])
    return out + b"\x00"  # a stray last byte, as some files carry


def main():
    os.makedirs(DATA, exist_ok=True)
    with open(os.path.join(DATA, "tbbin_header_labels.tbbin"), "wb") as f:
        f.write(sheet_with_header_labels())
    with open(os.path.join(DATA, "tbbin_picture.tbbin"), "wb") as f:
        f.write(sheet_with_picture())


if __name__ == "__main__":
    main()
