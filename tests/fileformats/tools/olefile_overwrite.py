"""Overwrites one stream of a compound document in place with olefile (same size).

Usage: olefile_overwrite.py FILE STREAM_PATH DATA_FILE
"""
import sys

import olefile


def main():
    path, stream, source = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(source, "rb") as f:
        data = f.read()
    with olefile.OleFileIO(path, write_mode=True) as ole:
        ole.write_stream(stream.split("/"), data)


if __name__ == "__main__":
    main()
