#!/usr/bin/env python3
"""Writes the game's 32 x 32 icon (the picture of platform/sdl/SdlIcon.cpp: a ball in the
centre, four bars near the edges, white on black) as a PNG, the page's favicon. The same bytes
every time.

Usage: make_favicon.py OUT.png"""

import struct
import sys
import zlib

SIZE = 32


def lit(x, y):
    dx = 2 * x + 1 - SIZE
    dy = 2 * y + 1 - SIZE
    ball = dx * dx + dy * dy <= 7 * 7
    along = 11 <= x <= 20
    across = 11 <= y <= 20
    bar = (along and y in (3, 4, 27, 28)) or (across and x in (3, 4, 27, 28))
    return ball or bar


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    rows = b"".join(b"\0" + bytes(255 if lit(x, y) else 0 for x in range(SIZE)) for y in range(SIZE))
    # Grey, 8 bits: black and white need no colour.
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 0, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(sys.argv[1], "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
