"""Lists every stream of a compound document as olefile reads it.

Usage: olefile_streams.py FILE
Prints one line per stream: path (storages joined by "/"), size, SHA-256 of the content.
"""
import hashlib
import sys

import olefile


def main():
    with olefile.OleFileIO(sys.argv[1]) as ole:
        for parts in sorted(ole.listdir(streams=True, storages=False)):
            data = ole.openstream(parts).read()
            print("%s\t%d\t%s" % ("/".join(parts), len(data), hashlib.sha256(data).hexdigest()))


if __name__ == "__main__":
    main()
