#!/usr/bin/python3
"""Makes the large files used to measure the converter's peak memory:

  wide_first_cell.csv   rows of short cells under a first cell of 50,000 characters (--rows, 10,000)
  one_field.csv         a single field of --mb megabytes (50), no delimiter, no line break
  one_column.csv        --mb megabytes of one short field per line
  full_sheet.xls        65,536 x 256 numbers and short texts (python3 xlwt, rows flushed as written)

Measure with:  /usr/bin/time -v build/release/app/tabulon --convert IN OUT   (Maximum resident set size)

Usage: memory_fixtures.py DIR [--rows N] [--mb N] [--only NAME]
"""
import argparse
import os
import sys


def wide_first_cell(path, rows):
    with open(path, "w", newline="") as f:
        f.write("x" * 50000 + ",a\r\n")
        for r in range(1, rows):
            f.write("%d,b\r\n" % (r % 1000))


def one_field(path, mb):
    chunk = ("abcdefghij" * 100000).encode()  # 1,000,000 bytes
    with open(path, "wb") as f:
        for _ in range(mb):
            f.write(chunk)


def one_column(path, mb):
    line = b"field text of a fixed length, one per line ......\r\n"  # 52 bytes
    count = mb * 1000000 // len(line)
    with open(path, "wb") as f:
        block = line * 10000
        for _ in range(count // 10000):
            f.write(block)
        f.write(line * (count % 10000))


def full_sheet(path):
    import xlwt

    book = xlwt.Workbook()
    sheet = book.add_sheet("Sheet1")
    for r in range(65536):
        row = sheet.row(r)
        for c in range(256):
            if c % 4 == 3:
                row.write(c, "t%d" % (c % 50))
            else:
                row.write(c, r + c * 0.5)
        if r % 256 == 255:
            sheet.flush_row_data()  # keeps the script's memory small
    book.save(path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--rows", type=int, default=10000)
    parser.add_argument("--mb", type=int, default=50)
    parser.add_argument("--only")
    args = parser.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    makers = {
        "wide_first_cell.csv": lambda p: wide_first_cell(p, args.rows),
        "one_field.csv": lambda p: one_field(p, args.mb),
        "one_column.csv": lambda p: one_column(p, args.mb),
        "full_sheet.xls": full_sheet,
    }
    for name, make in makers.items():
        if args.only and args.only != name:
            continue
        path = os.path.join(args.dir, name)
        make(path)
        print("%s %d bytes" % (path, os.path.getsize(path)), file=sys.stderr)


if __name__ == "__main__":
    main()
