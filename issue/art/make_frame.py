#!/usr/bin/env python3
"""Draws the title artwork of the frame picture, issue/frame.png.

The magazine loads the picture's bytes to offset 22 of each plane, so the
file's rows appear on screen 176 pixels further right, each row's last 176
pixels wrapping to the start of the next line. The artwork is drawn here as
the screen shows lines 0 to 56 and written as that screen view (640x57,
issue.txt says 'frame: screen'); the screen shows no byte of the picture
before pixel 176 of line 0 and after pixel 175 of line 56, which stay in
colour 0.

Usage: make_frame.py OUT.png   (uses only the standard library)
"""
import struct
import sys
import zlib

W, SCREEN_H, H = 640, 57, 56
SHIFT = 22 * 8

# The 16 colours of the magazine screen (6-bit DAC values).
PALETTE6 = [(5, 3, 10), (28, 28, 10), (2, 2, 17), (36, 36, 10), (4, 4, 24), (44, 44, 10),
            (6, 6, 31), (52, 52, 10), (8, 8, 38), (60, 60, 10), (10, 10, 45), (20, 10, 50),
            (40, 5, 5), (63, 63, 63), (63, 0, 0), (63, 0, 63)]

FONT = {
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "C": ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "G": ["01111", "10000", "10000", "10011", "10001", "10001", "01111"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "-": ["00000", "00000", "00000", "01110", "00000", "00000", "00000"],
    " ": ["00000"] * 7,
}

screen = [[0] * W for _ in range(SCREEN_H)]


def put(x, y, c):
    if 0 <= x < W and 0 <= y < SCREEN_H:
        screen[y][x] = c


def text(s, x0, y0, sx, sy, colour_of_row, shadow=None, gap=1):
    x = x0
    for ch in s:
        rows = FONT[ch]
        for gy, row in enumerate(rows):
            for gx, bit in enumerate(row):
                if bit != "1":
                    continue
                for dy in range(sy):
                    for dx in range(sx):
                        px, py = x + gx * sx + dx, y0 + gy * sy + dy
                        if shadow is not None:
                            put(px + 3, py + 2, shadow)
                        put(px, py, colour_of_row(py - y0))
        x += (5 + gap) * sx


def width(s, sx, gap=1):
    return len(s) * (5 + gap) * sx - gap * sx


# Background: a dark field with faint blue scan lines, brighter near the
# middle of the picture.
for y in range(SCREEN_H):
    for x in range(W):
        if y % 2 == 1 and 40 < x < 600:
            screen[y][x] = 2

# Thin rules at the top and bottom.
for x in range(24, 616):
    put(x, 1, 11)
    put(x, SCREEN_H - 2, 11)

# The title: big letters, yellows getting brighter from top to bottom,
# every other pixel row a shade darker, with a purple-blue drop shadow.
title = "SCANLINE"
sx, sy = 7, 5
tx = (W - width(title, sx)) // 2 - 60
ty = 8
shades = [1, 3, 5, 7, 9]


def title_colour(dy):
    shade = shades[min(4, dy * 5 // (7 * sy))]
    if dy % 2 == 1 and shade > 1:
        shade -= 2
    return shade


text(title, tx, ty, sx, sy, title_colour, shadow=11)

# Subtitle at the right: small white letters and a red issue number.
sub = "DISK MAGAZINE"
text(sub, tx + width(title, sx) + 28, 14, 2, 2, lambda dy: 13)
text("ISSUE 1", tx + width(title, sx) + 28, 34, 2, 2, lambda dy: 14)

# The file holds screen pixels 176 .. 176 + 640 * 56 - 1, row by row; the
# rest of the view shows none of it.
flat = [c for row in screen for c in row]
pixels = [c if SHIFT <= i < SHIFT + W * H else 0 for i, c in enumerate(flat)]


def widen(v):
    return (v << 2) | (v >> 4)


raw = bytearray()
for y in range(SCREEN_H):
    raw.append(0)
    for x in range(W):
        r, g, b = PALETTE6[pixels[y * W + x]]
        raw += bytes((widen(r), widen(g), widen(b)))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, SCREEN_H, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
with open(sys.argv[1], "wb") as f:
    f.write(png)
