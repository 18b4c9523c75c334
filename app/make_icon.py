#!/usr/bin/env python3
"""Draws dekluno's icon and writes it as a Windows .ico file, or as the PNG
files of a Linux desktop's icon theme.

The picture: a sheet of paper with a folded corner, the rows of a table on
it, and a yellow badge with an arrow: a report that becomes a declaration.
Each size is drawn on its own from the same shapes, on a 256-unit canvas,
with strokes of at least one pixel and edges on the pixel grid, so that the
small sizes stay sharp. Only the standard library is used, and the output
depends on nothing but this file: running it again gives the same bytes.

Usage: make_icon.py [output.ico]   (default: dekluno.ico beside this file)
       make_icon.py --png FOLDER     (FOLDER/<size>.png for each theme size)
"""

import os
import struct
import sys
import zlib

# Sizes Windows picks from: the taskbar, Explorer's lists and tiles, and the
# Properties box. 256 is stored as PNG, the others as 32-bit bitmaps.
SIZES = (16, 20, 24, 32, 40, 48, 64, 256)
PNG_FROM = 256

# Sizes of the hicolor icon theme that desktops look in for a program's
# icon (menus, file managers' "Open with", window lists).
THEME_SIZES = (16, 24, 32, 48, 64, 128, 256)

# Samples per pixel edge; the average of the samples is the pixel.
SUPERSAMPLE = 4

PAPER = (255, 255, 255)
FOLD = (214, 222, 232)
EDGE = (70, 86, 108)
ROW = (38, 102, 184)
HEADER = (24, 70, 138)
BADGE = (255, 200, 20)
BADGE_EDGE = (190, 130, 0)
ARROW = (24, 70, 138)


def inside_polygon(x, y, points):
    """True when (x, y) lies inside the polygon (even-odd rule)."""
    result = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            result = not result
        j = i
    return result


def shapes(size):
    """The icon's shapes for one size, bottom first: (test, colour) pairs,
    each test telling whether a canvas point lies in the shape."""
    unit = 256 / size  # canvas units per pixel

    def snap(v):
        return round(v / unit) * unit

    def stroke(v):
        return max(snap(v), unit)

    left, top, right, bottom = snap(36), snap(12), snap(204), snap(244)
    fold = snap(52)
    edge = stroke(10)
    sheet = [(left, top), (right - fold, top), (right, top + fold), (right, bottom),
             (left, bottom)]
    inner = [(left + edge, top + edge), (right - fold - edge * 0.4, top + edge),
             (right - edge, top + fold + edge * 0.4), (right - edge, bottom - edge),
             (left + edge, bottom - edge)]
    corner = [(right - fold, top), (right - fold, top + fold), (right, top + fold)]
    corner_inner = [(right - fold + edge, top + edge * 2.4),
                    (right - fold + edge, top + fold - edge),
                    (right - edge * 2.4, top + fold - edge)]

    result = [
        (lambda x, y: inside_polygon(x, y, sheet), EDGE),
        (lambda x, y: inside_polygon(x, y, inner), PAPER),
        (lambda x, y: inside_polygon(x, y, corner), EDGE),
        (lambda x, y: inside_polygon(x, y, corner_inner), FOLD),
    ]

    # The table: a header bar and rows under it, fewer when the icon is small.
    row_left, row_right = snap(left + 28), snap(right - 28)
    thickness = stroke(14)
    header_y = snap(top + 40)
    result.append((lambda x, y: row_left <= x < row_right
                   and header_y <= y < header_y + stroke(22), HEADER))
    gap = snap(34) if size >= 32 else snap(48)
    y0 = header_y + stroke(22) + gap - thickness
    rows = []
    y = y0
    while y + thickness <= bottom - snap(30):
        rows.append(y)
        y += gap
    for ry in rows:
        result.append((lambda x, y, ry=ry: row_left <= x < row_right
                       and ry <= y < ry + thickness, ROW))

    # The badge: a yellow disc with an arrow, over the sheet's lower right.
    cx, cy, radius = 184.0, 188.0, 66.0
    ring = max(8.0, unit)

    def disc(r):
        return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    result.append((disc(radius), BADGE_EDGE))
    result.append((disc(radius - ring), BADGE))
    shaft = max(16.0, unit * 1.5)
    arrow = [(cx - 36, cy - shaft), (cx + 2, cy - shaft), (cx + 2, cy - 30),
             (cx + 40, cy), (cx + 2, cy + 30), (cx + 2, cy + shaft),
             (cx - 36, cy + shaft)]
    result.append((lambda x, y: inside_polygon(x, y, arrow), ARROW))
    return result


def render(size):
    """The icon at `size` pixels: rows of (r, g, b, a), top row first."""
    layers = shapes(size)
    unit = 256 / size
    step = unit / SUPERSAMPLE
    count = SUPERSAMPLE * SUPERSAMPLE
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0
            for sy in range(SUPERSAMPLE):
                y = py * unit + (sy + 0.5) * step
                for sx in range(SUPERSAMPLE):
                    x = px * unit + (sx + 0.5) * step
                    colour = None
                    for test, c in layers:
                        if test(x, y):
                            colour = c
                    if colour is not None:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        a += 1
            if a:
                row.append((round(r / a), round(g / a), round(b / a), round(255 * a / count)))
            else:
                row.append((0, 0, 0, 0))
        pixels.append(row)
    return pixels


def png(pixels):
    """The pixels as a PNG file (8-bit RGBA)."""
    size = len(pixels)
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in pixels)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data)))

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def dib(pixels):
    """The pixels as an icon bitmap: a header, BGRA rows bottom up, and the
    1-bit mask that older programs draw with (set where fully transparent)."""
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(pixels) for r, g, b, a in row)
    mask_stride = (size + 31) // 32 * 4
    mask = b""
    for row in reversed(pixels):
        bits = bytearray(mask_stride)
        for x, p in enumerate(row):
            if p[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + colour + mask


def ico(images):
    """An .ico file of (size, encoded image) pairs."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--png":
        for size in THEME_SIZES:
            with open(os.path.join(sys.argv[2], "%d.png" % size), "wb") as f:
                f.write(png(render(size)))
        return
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "dekluno.ico")
    images = []
    for size in SIZES:
        pixels = render(size)
        images.append((size, png(pixels) if size >= PNG_FROM else dib(pixels)))
    with open(path, "wb") as f:
        f.write(ico(images))


if __name__ == "__main__":
    main()
