#!/usr/bin/env python3
"""Facts about a window screenshot for the host journeys, read from its pixels.

  screen_probe.py bands SHOT GEOMETRY R,G,B MIN MAX
      Rows where a run of that colour, MIN to MAX pixels wide, sits centred in the window
      (the unread divider, the new-message pill). Prints "top bottom left right" per band.
  screen_probe.py changed SHOT_A SHOT_B GEOMETRY TOP BOTTOM
      How many pixels of the rows TOP..BOTTOM differ clearly between two screenshots (the
      scroll bar's strip at the right edge left out: it fades in and out on its own).

  screen_probe.py count SHOT GEOMETRY R,G,B TOP BOTTOM
      How many pixels of the rows TOP..BOTTOM have that colour (a filled button, say).

GEOMETRY is the window's WIDTHxHEIGHT+X+Y on the screen; rows and columns are the window's own.
"""
import subprocess
import sys

TOLERANCE = 6


def load(shot, geometry):
    ppm = subprocess.run(["convert", shot, "-crop", geometry, "+repage", "ppm:-"],
                         check=True, capture_output=True).stdout
    # P6 header: magic, width, height, maxval, each separated by whitespace.
    fields, pos = [], 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not ppm[pos:pos + 1].isspace():
            pos += 1
        fields.append(ppm[start:pos])
    width, height = int(fields[1]), int(fields[2])
    return width, height, ppm[pos + 1:]


def runs_of(row, width, colour):
    """(start, end) of each run of pixels close to the colour in one row."""
    runs, start = [], None
    for x in range(width + 1):
        close = x < width and all(abs(row[3 * x + i] - colour[i]) <= TOLERANCE for i in range(3))
        if close and start is None:
            start = x
        elif not close and start is not None:
            runs.append((start, x - 1))
            start = None
    return runs


def bands(shot, geometry, colour, least, most):
    width, height, pixels = load(shot, geometry)
    centre = width / 2
    found = []  # [top, bottom, left, right]
    for y in range(height):
        row = pixels[3 * width * y:3 * width * (y + 1)]
        hit = None
        for a, b in runs_of(row, width, colour):
            if least <= b - a + 1 <= most and abs((a + b) / 2 - centre) <= 20:
                hit = (a, b)
        if hit is None:
            continue
        if found and found[-1][1] == y - 1:
            band = found[-1]
            band[1], band[2], band[3] = y, min(band[2], hit[0]), max(band[3], hit[1])
        else:
            found.append([y, y, hit[0], hit[1]])
    for band in found:
        print(*band)


def changed(shot_a, shot_b, geometry, top, bottom):
    width, _, a = load(shot_a, geometry)
    _, _, b = load(shot_b, geometry)
    count = 0
    for y in range(top, bottom + 1):
        for x in range(width - 16):
            at = 3 * (width * y + x)
            # Edges drawn a little differently between two frames stay below this.
            if max(abs(a[at + i] - b[at + i]) for i in range(3)) > 64:
                count += 1
    return count


def count(shot, geometry, colour, top, bottom):
    width, height, pixels = load(shot, geometry)
    found = 0
    for y in range(top, min(bottom, height - 1) + 1):
        row = pixels[3 * width * y:3 * width * (y + 1)]
        for x in range(width):
            if all(abs(row[3 * x + i] - colour[i]) <= TOLERANCE for i in range(3)):
                found += 1
    return found


def main(argv):
    if argv[1] == "bands":
        colour = tuple(int(c) for c in argv[4].split(","))
        bands(argv[2], argv[3], colour, int(argv[5]), int(argv[6]))
        return 0
    if argv[1] == "changed":
        print(changed(argv[2], argv[3], argv[4], int(argv[5]), int(argv[6])))
        return 0
    if argv[1] == "count":
        colour = tuple(int(c) for c in argv[4].split(","))
        print(count(argv[2], argv[3], colour, int(argv[5]), int(argv[6])))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
