#!/usr/bin/env python3
"""Writes the game's icon, the 32 x 32 picture of zimbrot-icon.inc, as the files the builds carry:
the page's favicon and the icons its manifest names (PNG, 8-bit grey: black and white need no
colour) and the Windows program's .ico (one 32-bit image; Windows scales it for the other sizes).
Every pixel of the picture is a block of whole pixels, so each size stays crisp. The same bytes
every time.

Usage: icon_files.py png OUT.png SIZE [SCALE]   the picture at SCALE (SIZE / 32 if not given)
                                                 times, centred on black SIZE x SIZE pixels
       icon_files.py ico OUT.ico"""

import os
import struct
import sys
import zlib

SIZE = 32


def picture():
    """The picture's rows, top first, each a list of booleans (True for white)."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "zimbrot-icon.inc")
    with open(path, encoding="ascii") as f:
        rows = [line.strip().rstrip(",").strip('"') for line in f if line.startswith('"')]
    if len(rows) != SIZE or any(len(row) != SIZE or set(row) - set("#.") for row in rows):
        sys.exit(f"icon_files.py: {path} is not {SIZE} rows of {SIZE} '#' or '.'")
    return [[c == "#" for c in row] for row in rows]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(size, scale):
    margin = size - SIZE * scale
    if scale < 1 or margin < 0 or margin % 2:
        sys.exit(f"icon_files.py: the picture at {scale} times does not centre in {size} pixels")
    margin //= 2
    lit = picture()
    rows = []
    for y in range(size):
        py = (y - margin) // scale
        row = bytes(255 if 0 <= py < SIZE and 0 <= (x - margin) // scale < SIZE and lit[py][(x - margin) // scale] else 0
                    for x in range(size))
        rows.append(b"\0" + row)  # no filter
    header = struct.pack(">IIBBBBB", size, size, 8, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) +
            chunk(b"IEND", b""))


def ico():
    lit = picture()
    # The image as a DIB: its header counts the height twice (colour and mask), rows bottom first,
    # blue, green, red, alpha; then the 1-bit AND mask, all clear since alpha says everything.
    pixels = b"".join((b"\xff\xff\xff\xff" if lit[y][x] else b"\x00\x00\x00\xff")
                      for y in reversed(range(SIZE)) for x in range(SIZE))
    mask = bytes(SIZE // 8 * SIZE)
    dib = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0) + pixels + mask
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(dib), 6 + 16)
    return struct.pack("<HHH", 0, 1, 1) + entry + dib


def main():
    args = sys.argv[1:]
    if len(args) in (3, 4) and args[0] == "png":
        size = int(args[2])
        data = png(size, int(args[3]) if len(args) == 4 else size // SIZE)
    elif len(args) == 2 and args[0] == "ico":
        data = ico()
    else:
        sys.exit(__doc__)
    with open(args[1], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
