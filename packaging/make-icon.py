#!/usr/bin/env python3
"""Draws the application icon: red/cyan glasses, 32 x 32 pixels, 16 colours.

Writes stereo-32.png beside this script as a 4-bit indexed PNG (the window's
own icon), the same drawing for the hicolor theme at the other sizes desktops
ask for as RGBA PNGs (stereo-N.png), and stereo.svg, one square per pixel run
of the 32-pixel grid, for the scalable size. Only the standard library is
used, so that redrawing needs nothing installed. Run it after a change to the
drawing and commit its output.
"""

import os
import struct
import zlib

SIZE = 32
THEME_SIZES = (16, 24, 48, 64, 128, 256)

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


def scaled_rgba(pixels, size):
    """The drawing at `size` pixels: each pixel the average of 4 x 4 samples of
    the 32-pixel grid, colours weighted by their opacity, so that edges blend
    at sizes that are no multiple of 32 and stay sharp at those that are."""
    samples = 4
    out = []
    for y in range(size):
        row = []
        for x in range(size):
            red = green = blue = alpha = 0
            for sy in range(samples):
                for sx in range(samples):
                    gx = int((x + (sx + 0.5) / samples) * SIZE / size)
                    gy = int((y + (sy + 0.5) / samples) * SIZE / size)
                    index = pixels[gy][gx]
                    if index == CLEAR:
                        continue
                    r, g, b = PALETTE[index]
                    red, green, blue, alpha = red + r, green + g, blue + b, alpha + 1
            if alpha == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(red / alpha), round(green / alpha), round(blue / alpha),
                            round(255 * alpha / samples ** 2)))
        out.append(row)
    return out


def rgba_png_bytes(rgba):
    size = len(rgba)
    rows = b"".join(b"\x00" + bytes(v for pixel in row for v in pixel) for row in rgba)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def svg_text(pixels):
    """One rectangle per run of equal pixels in a row of the 32-pixel grid."""
    shapes = []
    for y, row in enumerate(pixels):
        x = 0
        while x < SIZE:
            end = x
            while end < SIZE and row[end] == row[x]:
                end += 1
            if row[x] != CLEAR:
                colour = "#%02x%02x%02x" % PALETTE[row[x]]
                shapes.append('  <rect x="%d" y="%d" width="%d" height="1" fill="%s"/>'
                              % (x, y, end - x, colour))
            x = end
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
            'viewBox="0 0 %d %d" shape-rendering="crispEdges">\n' % (SIZE, SIZE, SIZE, SIZE) +
            "\n".join(shapes) + "\n</svg>\n")


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    pixels = draw()
    with open(os.path.join(folder, "stereo-32.png"), "wb") as out:
        out.write(png_bytes(pixels))
    for size in THEME_SIZES:
        with open(os.path.join(folder, "stereo-%d.png" % size), "wb") as out:
            out.write(rgba_png_bytes(scaled_rgba(pixels, size)))
    with open(os.path.join(folder, "stereo.svg"), "w", encoding="utf-8") as out:
        out.write(svg_text(pixels))


if __name__ == "__main__":
    main()
