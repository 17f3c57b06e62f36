#!/usr/bin/env python3
"""Draws resources/tessel.png, the program's icon: four tiles of two
practices' colours, joined by a diamond in the middle. Standard library only;
run it again after changing the drawing."""
import os
import struct
import zlib

SIZE = 64
BLUE = (31, 78, 140, 255)
TEAL = (26, 154, 138, 255)
AMBER = (240, 168, 48, 255)
EDGE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)


def pixel(x, y):
    cx = cy = (SIZE - 1) / 2
    # The joining diamond, with a white rim.
    d = abs(x - cx) + abs(y - cy)
    if d <= 9:
        return AMBER
    if d <= 11:
        return EDGE
    # Four tiles with rounded corners and a gap between them.
    margin, gap, radius = 3, 4, 5
    half = SIZE // 2
    for tx, ty, colour in ((0, 0, BLUE), (1, 0, TEAL), (0, 1, TEAL), (1, 1, BLUE)):
        left = margin if tx == 0 else half + gap // 2
        right = half - gap // 2 - 1 if tx == 0 else SIZE - 1 - margin
        top = margin if ty == 0 else half + gap // 2
        bottom = half - gap // 2 - 1 if ty == 0 else SIZE - 1 - margin
        if left <= x <= right and top <= y <= bottom:
            nx = min(max(x, left + radius), right - radius)
            ny = min(max(y, top + radius), bottom - radius)
            if (x - nx) ** 2 + (y - ny) ** 2 <= radius ** 2:
                return colour
    return CLEAR


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(SIZE)) for y in range(SIZE))
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows, 9))
           + chunk(b"IEND", b""))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tessel.png")
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
