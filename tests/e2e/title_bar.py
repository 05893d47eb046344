#!/usr/bin/env python3
"""Finds the title bar that a window's decorations draw above its picture.

    title_bar.py SCREEN.ppm X Y WIDTH

SCREEN.ppm is a binary PPM of the whole screen (P6, 8 bits a channel); the
window's picture (WIDTH pixels wide) has its top-left pixel at X, Y. Prints
"HEIGHT BUTTONS CLOSE_X CLOSE_Y": the bar's height, how many buttons stand
at its right end, and the middle of the rightmost one (the close button) on
the screen; exits 1 when there is no bar.

A bar is a band of one colour right above the picture and as wide as it
(its title and buttons apart); a button is a group of columns in the bar's
right end that hold pixels far from that colour.
"""
import sys

from find_picture import read_ppm

LEAST_HEIGHT, MOST_HEIGHT = 12, 80
SAME = 8          # how far a channel may be off for a pixel to have the bar's colour
GLYPH = 64        # how far a pixel's channel must be off to belong to a button's glyph
BUTTON_AREA = 200  # the bar's right end searched for buttons
GAP = 3           # columns without glyph pixels inside one button at the most


def main():
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    sw, sh, screen = read_ppm(sys.argv[1])
    x0, y0, width = (int(a) for a in sys.argv[2:5])
    if y0 < LEAST_HEIGHT or x0 < 0 or x0 + width > sw:
        return 1

    def pixel(x, y):
        i = (y * sw + x) * 3
        return screen[i:i + 3]

    def near(p, q, limit):
        return all(abs(a - b) <= limit for a, b in zip(p, q))

    colour = pixel(x0 + 2, y0 - 1)

    def bar_row(y):  # most of the row has the bar's colour
        same = sum(near(pixel(x, y), colour, SAME) for x in range(x0, x0 + width, 2))
        return same >= 0.6 * (width // 2)

    height = 0
    while y0 - height - 1 >= 0 and bar_row(y0 - height - 1) and height <= MOST_HEIGHT:
        height += 1
    if not LEAST_HEIGHT <= height <= MOST_HEIGHT:
        return 1
    top = y0 - height

    # The buttons: groups of glyph columns in the bar's right end.
    groups = []  # [first x, last x, first y, last y]
    for x in range(x0 + width - BUTTON_AREA, x0 + width):
        ys = [y for y in range(top, y0) if not near(pixel(x, y), colour, GLYPH)]
        if not ys:
            continue
        if groups and x - groups[-1][1] <= GAP + 1:
            g = groups[-1]
            g[1], g[2], g[3] = x, min(g[2], ys[0]), max(g[3], ys[-1])
        else:
            groups.append([x, x, ys[0], ys[-1]])
    if not groups:
        return 1
    close = groups[-1]
    print(height, len(groups), (close[0] + close[1]) // 2, (close[2] + close[3]) // 2)
    return 0


if __name__ == "__main__":
    sys.exit(main())
