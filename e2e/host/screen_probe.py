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
  screen_probe.py lowest|tallest SHOT GEOMETRY R,G,B LEAST TOP BOTTOM
      Of the stretches of rows among TOP..BOTTOM with at least LEAST pixels of that colour each,
      the lowest (the newest picture of a kind in the list) or the tallest (a picture over a dark
      backdrop); R,G,B "bright" takes any pixel with a channel of 160 or more. Prints "top bottom
      left right", or nothing.

  screen_probe.py stale SHOT_SHOWN SHOT_REPAINTED
      How many pixels of two grabs of the same window (as shown, and after a forced repaint)
      differ beyond what a layout settling by a pixel or two explains: a pixel counts when no
      pixel of the other grab within two rows and columns has its colour.

  screen_probe.py frames GEOMETRY R,G,B LEAST SHOT...
      What each screenshot shows, one word per frame that differs from the one before it:
      "plain" (a handful of colours and no text: nothing yet, or a shell without content),
      "mark" (at least LEAST pixels of that colour: the screen it marks) or "other".

GEOMETRY is the window's WIDTHxHEIGHT+X+Y on the screen; rows and columns are the window's own.
"""
import subprocess
import sys

TOLERANCE = 6


def load(shot, geometry):
    ppm = subprocess.run(["convert", shot, "-crop", geometry, "+repage", "ppm:-"],
                         check=True, capture_output=True).stdout
    # P6 header: magic, width, height, maxval, separated by whitespace or comment lines.
    fields, pos = [], 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace() or ppm[pos:pos + 1] == b"#":
            if ppm[pos:pos + 1] == b"#":  # a comment, as convert writes for some inputs
                pos = ppm.index(b"\n", pos)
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


def stretches(shot, geometry, colour, least, top, bottom):
    """Runs of consecutive rows with at least LEAST pixels of the colour: [top, bottom, left, right]."""
    width, height, pixels = load(shot, geometry)
    found = []
    for y in range(top, min(bottom, height - 1) + 1):
        row = pixels[3 * width * y:3 * width * (y + 1)]
        if colour is None:
            xs = [x for x in range(width) if max(row[3 * x:3 * x + 3]) >= 160]
        else:
            xs = [x for x in range(width) if all(abs(row[3 * x + i] - colour[i]) <= TOLERANCE for i in range(3))]
        if len(xs) < least:
            continue
        if found and found[-1][1] == y - 1:
            last = found[-1]
            last[1], last[2], last[3] = y, min(last[2], xs[0]), max(last[3], xs[-1])
        else:
            found.append([y, y, xs[0], xs[-1]])
    return found


def unexplained(a, b, width, height, at):
    """Whether pixel `at` of a has no close colour in b within two pixels."""
    y, x = divmod(at // 3, width)
    for dy in range(-2, 3):
        yy = y + dy
        if yy < 0 or yy >= height:
            continue
        for dx in range(-2, 3):
            xx = x + dx
            if 0 <= xx < width:
                bt = 3 * (width * yy + xx)
                if max(abs(a[at + i] - b[bt + i]) for i in range(3)) <= 64:
                    return False
    return True


def stale(shot_a, shot_b):
    size = subprocess.run(["identify", "-format", "%wx%h+0+0", shot_a], check=True,
                          capture_output=True, text=True).stdout
    width, height, a = load(shot_a, size)
    _, _, b = load(shot_b, size)
    count = 0
    for at in range(0, 3 * width * height, 3):
        if max(abs(a[at + i] - b[at + i]) for i in range(3)) <= 64:
            continue
        if unexplained(a, b, width, height, at) or unexplained(b, a, width, height, at):
            count += 1
    return count


def frames(geometry, colour, least, shots):
    kinds, last = [], None
    for shot in shots:
        width, height, pixels = load(shot, geometry)
        if pixels == last:
            continue
        last = pixels
        marked = 0
        colours = set()
        for i in range(0, 3 * width * height, 3):
            px = pixels[i:i + 3]
            if len(colours) < 64:
                colours.add(px)
            if all(abs(px[k] - colour[k]) <= TOLERANCE for k in range(3)):
                marked += 1
        # Text brings its antialiasing shades; a bare background and borders bring a few.
        kinds.append("mark" if marked >= least else "plain" if len(colours) < 16 else "other")
    return kinds


def main(argv):
    if argv[1] == "frames":
        colour = tuple(int(c) for c in argv[3].split(","))
        print(*frames(argv[2], colour, int(argv[4]), argv[5:]))
        return 0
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
    if argv[1] in ("lowest", "tallest"):
        colour = None if argv[4] == "bright" else tuple(int(c) for c in argv[4].split(","))
        found = stretches(argv[2], argv[3], colour, int(argv[5]), int(argv[6]), int(argv[7]))
        if found:
            print(*(found[-1] if argv[1] == "lowest" else max(found, key=lambda f: f[1] - f[0])))
        return 0
    if argv[1] == "stale":
        print(stale(argv[2], argv[3]))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
