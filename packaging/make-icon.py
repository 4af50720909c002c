#!/usr/bin/env python3
"""Draws the application icon: red/cyan glasses, 32 x 32 pixels, 16 colours.

Writes stereo-32.png beside this script as a 4-bit indexed PNG, using only the
standard library so that redrawing needs nothing installed. Run it after a
change to the drawing and commit its output.
"""

import os
import struct
import zlib

SIZE = 32

# Sixteen palette entries; entry 0 is the transparent background.
PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x80),
    (0xC0, 0xC0, 0xC0), (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0xFF),
    (0xFF, 0xFF, 0xFF), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00), (0x00, 0x00, 0x80),
    (0x80, 0x00, 0x80), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00), (0x00, 0x00, 0xFF),
]
CLEAR, BLACK, DARK_RED, DARK_CYAN, SILVER, GREY, RED, CYAN, WHITE = range(9)


def fill(pixels, left, top, right, bottom, colour):
    """Fills from (left, top) up to but not including (right, bottom)."""
    for y in range(top, bottom):
        for x in range(left, right):
            pixels[y][x] = colour


def lens(pixels, left, colour, shade):
    """One glass in a dark rim with cut corners, shaded along its bottom edge."""
    top, width, height = 12, 13, 11
    fill(pixels, left, top, left + width, top + height, BLACK)
    fill(pixels, left + 2, top + 2, left + width - 2, top + height - 2, colour)
    fill(pixels, left + 2, top + height - 4, left + width - 2, top + height - 2, shade)
    for x, y in ((0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1)):
        pixels[top + y][left + x] = CLEAR
    # A glint of light in the upper left of the glass.
    fill(pixels, left + 3, top + 3, left + 6, top + 4, WHITE)
    pixels[top + 4][left + 3] = WHITE


def draw():
    pixels = [[CLEAR] * SIZE for _ in range(SIZE)]
    # The temples run back over the top, drawn first so that the rims cover them.
    fill(pixels, 1, 8, 3, 18, GREY)
    fill(pixels, 29, 8, 31, 18, GREY)
    fill(pixels, 1, 8, 6, 10, SILVER)
    fill(pixels, 26, 8, 31, 10, SILVER)
    lens(pixels, 2, RED, DARK_RED)
    lens(pixels, 17, CYAN, DARK_CYAN)
    fill(pixels, 15, 14, 17, 16, BLACK)  # the bridge
    return pixels


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png_bytes(pixels):
    rows = b""
    for row in pixels:
        packed = bytes((row[i] << 4) | row[i + 1] for i in range(0, SIZE, 2))
        rows += b"\x00" + packed  # filter type 0: each row as it is
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 4, 3, 0, 0, 0)  # 4-bit, indexed
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE)) +
            chunk(b"tRNS", b"\x00") +  # entry 0 fully transparent, the rest opaque
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main():
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "stereo-32.png")
    with open(target, "wb") as out:
        out.write(png_bytes(draw()))


if __name__ == "__main__":
    main()
