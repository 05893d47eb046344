#!/usr/bin/env python3
"""Finds where a picture stands on a screenshot of the whole screen.

    find_picture.py SCREEN.ppm PICTURE.ppm

Both are binary PPM files (P6, 8 bits a channel), as `convert x.png x.ppm`
makes them. Prints "X Y", the screen position of the picture's top-left
pixel, and exits 0; exits 1 when the picture is not on the screen.

The picture may have changed a little between the two (things that move,
the pointer drawn over it): short runs of pixels taken across the picture
are looked up on the screen exactly, each run votes for the position it is
found at, and the winner must then agree with the picture on most of its
pixels.
"""
import sys
from collections import Counter

RUN = 48          # pixels a looked-up run is long
MOST_PLACES = 4   # a run found in more places than this (a flat colour) does not vote
TOLERANCE = 24    # how far a channel may be off for a pixel to agree
AGREEING = 0.9    # the share of the picture's pixels that must agree


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise SystemExit(f"{path}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        raise SystemExit(f"{path}: cut short")
    return width, height, pixels


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    sw, sh, screen = read_ppm(sys.argv[1])
    pw, ph, picture = read_ppm(sys.argv[2])
    if pw > sw or ph > sh:
        return 1

    votes = Counter()
    for ay in range(ph // 24, ph, ph // 12):
        for ax in range(0, pw - RUN, pw // 6):
            start = (ay * pw + ax) * 3
            run = picture[start:start + RUN * 3]
            places, at = [], screen.find(run)
            while at >= 0 and len(places) <= MOST_PLACES:
                if at % 3 == 0:
                    places.append(at // 3)
                at = screen.find(run, at + 1)
            if len(places) > MOST_PLACES:
                continue
            for p in places:
                x, y = p % sw - ax, p // sw - ay
                if 0 <= x <= sw - pw and 0 <= y <= sh - ph:
                    votes[(x, y)] += 1

    for (x, y), _ in votes.most_common(3):
        agreeing = total = 0
        for py in range(0, ph, 4):
            for px in range(0, pw, 4):
                a = (py * pw + px) * 3
                b = ((y + py) * sw + x + px) * 3
                total += 1
                if all(abs(picture[a + c] - screen[b + c]) <= TOLERANCE for c in range(3)):
                    agreeing += 1
        if agreeing >= AGREEING * total:
            print(x, y)
            return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
