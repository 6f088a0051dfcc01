#!/usr/bin/env python3
"""Draws the About pages' logo: a 197 x 96 bitmap, 32 bits per pixel, white background (the colour the
pages treat as transparent). The pages load it as a monochrome image, so it is drawn in one dark colour.

Usage: make_logo.py OUTPUT.bmp
"""
import math
import struct
import sys

WIDTH, HEIGHT = 197, 96
WHITE = (255, 255, 255)
INK = (40, 52, 110)


def draw():
    pixels = [[WHITE] * WIDTH for _ in range(HEIGHT)]

    def put(x, y):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            pixels[y][x] = INK

    # A ring with a triangle pointing right inside it: the input.
    cx, cy = 46, 48
    for y in range(HEIGHT):
        for x in range(WIDTH):
            d = math.hypot(x - cx, y - cy)
            if 30 <= d <= 38:
                put(x, y)
    for y in range(cy - 16, cy + 17):
        half = (16 - abs(y - cy)) * 20 // 16
        for x in range(cx - 9, cx - 9 + half + 1):
            put(x, y)

    # Three streams leaving it, fanning out to the right.
    for i, target in enumerate((18, 48, 78)):
        for x in range(86, 186):
            t = (x - 86) / 99
            ease = t * t * (3 - 2 * t)
            yc = round(cy + (target - cy) * ease)
            for y in range(yc - 4, yc + 5):
                put(x, y)
        for y in range(target - 8, target + 9):
            for x in range(186, 193):
                put(x, y)
    return pixels


def write_bmp(path, pixels):
    row = b"".join(
        b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in line) for line in reversed(pixels))
    header = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 32, 0, len(row), 2835, 2835, 0, 0)
    offset = 14 + len(header)
    with open(path, "wb") as out:
        out.write(struct.pack("<2sIHHI", b"BM", offset + len(row), 0, 0, offset))
        out.write(header)
        out.write(row)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    write_bmp(sys.argv[1], draw())
