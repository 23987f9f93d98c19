#!/usr/bin/env python3
"""Draws quevra.ico: a short wave line of overlapping turns between a red base
point and a blue direction point, on a light tile. Standard library only, and
deterministic, so the committed icon can be rebuilt byte for byte:

    python3 app/make_icon.py app/quevra.ico
"""

import math
import struct
import sys
import zlib

SIZES = (16, 20, 24, 32, 40, 48, 64, 256)
# From 32 pixels up stored as PNG (Vista and later read PNG entries of any
# size), a fifth of the DIB's bytes; the small ones stay DIB, where PNG would
# save little.
PNG_FROM = 32

INK = (0x1E, 0x3A, 0x8A)
TILE = (0xFF, 0xFF, 0xFF)
EDGE = (0x78, 0x78, 0x78)
RED = (0xFF, 0x00, 0x00)
BLUE = (0x00, 0x00, 0xFF)


def wave_path():
    """The wave in the unit square (y down), as a polyline: outer arcs of the
    turns joined by the lines tangent to both, as the dialog's diagram shows."""
    r, upper, lower = 0.13, 0.37, 0.63
    centres = [(0.22 + 0.185 * i, upper if i % 2 == 0 else lower) for i in range(4)]
    # In y-up coordinates the upper turns run clockwise over the top and the
    # lower ones counterclockwise under the bottom.
    pts = [(x, 1.0 - y) for x, y in centres]

    def leave(c, toward, clockwise):
        """The angle at which a turn around c, in its sense, leaves on the line
        through `toward` tangent to it."""
        dx, dy = toward[0] - c[0], toward[1] - c[1]
        d = math.hypot(dx, dy)
        base, a = math.atan2(dy, dx), math.acos(r / d)
        for phi in (base + a, base - a):
            tx, ty = c[0] + r * math.cos(phi), c[1] + r * math.sin(phi)
            mx, my = (math.sin(phi), -math.cos(phi)) if clockwise else (-math.sin(phi), math.cos(phi))
            if mx * (toward[0] - tx) + my * (toward[1] - ty) > 0:
                return phi
        raise ValueError("no tangent")

    out_angles, in_angles = [], []
    for i in range(len(pts) - 1):
        a, b = pts[i], pts[i + 1]
        mid = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
        out_angles.append(leave(a, mid, i % 2 == 0))
        # Arriving at b along that line: where b, run the other way, would leave.
        in_angles.append(leave(b, mid, i % 2 == 0))
    # The first turn starts on the left end of its row, the last ends on the right.
    path = []
    for i, c in enumerate(pts):
        clockwise = i % 2 == 0
        start = math.pi if i == 0 else in_angles[i - 1]
        end = 0.0 if i == len(pts) - 1 else out_angles[i]
        if clockwise:
            while start < end:
                start += 2 * math.pi
        else:
            while end < start:
                end += 2 * math.pi
        steps = 48
        for k in range(steps + 1):
            phi = start + (end - start) * k / steps
            path.append((c[0] + r * math.cos(phi), 1.0 - (c[1] + r * math.sin(phi))))
    return path, (pts[0][0] - r, upper), (pts[-1][0] + r, lower)


def segment_distance(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    wx, wy = px - ax, py - ay
    t = max(0.0, min(1.0, (wx * vx + wy * vy) / (vx * vx + vy * vy or 1.0)))
    return math.hypot(wx - t * vx, wy - t * vy)


def render(n):
    """RGBA rows, top to bottom, of the icon at n x n pixels."""
    rgba = [[(0.0, 0.0, 0.0, 0.0)] * n for _ in range(n)]

    def over(x, y, colour, alpha):
        if alpha <= 0.0:
            return
        r0, g0, b0, a0 = rgba[y][x]
        a = alpha + a0 * (1.0 - alpha)
        mix = lambda c, c0: (c * alpha + c0 * a0 * (1.0 - alpha)) / a
        rgba[y][x] = (mix(colour[0], r0), mix(colour[1], g0), mix(colour[2], b0), a)

    # The tile: a rounded square with a one-pixel edge.
    inset, corner = 0.5, n * 0.16
    for y in range(n):
        for x in range(n):
            cx, cy = x + 0.5, y + 0.5
            qx = max(abs(cx - n / 2) - (n / 2 - inset - corner), 0.0)
            qy = max(abs(cy - n / 2) - (n / 2 - inset - corner), 0.0)
            outside = math.hypot(qx, qy) - corner  # signed distance to the rounded edge
            over(x, y, EDGE, max(0.0, min(1.0, 0.5 - outside)))
            over(x, y, TILE, max(0.0, min(1.0, -0.5 - outside)))

    path, base, direction = wave_path()
    half = max(0.7, n * 0.045)
    segs = [(path[i][0] * n, path[i][1] * n, path[i + 1][0] * n, path[i + 1][1] * n)
            for i in range(len(path) - 1)]
    cover = [[0.0] * n for _ in range(n)]
    for ax, ay, bx, by in segs:
        x0, x1 = int(max(0, min(ax, bx) - half - 1)), int(min(n - 1, max(ax, bx) + half + 1))
        y0, y1 = int(max(0, min(ay, by) - half - 1)), int(min(n - 1, max(ay, by) + half + 1))
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                d = segment_distance(x + 0.5, y + 0.5, ax, ay, bx, by)
                cover[y][x] = max(cover[y][x], max(0.0, min(1.0, half + 0.5 - d)))
    for y in range(n):
        for x in range(n):
            over(x, y, INK, cover[y][x])

    dot = max(1.3, n * 0.075)
    for (mx, my), colour in ((base, RED), (direction, BLUE)):
        for y in range(n):
            for x in range(n):
                d = math.hypot(x + 0.5 - mx * n, y + 0.5 - my * n)
                over(x, y, colour, max(0.0, min(1.0, dot + 0.5 - d)))
    return [[tuple(int(round(v)) for v in p[:3]) + (int(round(p[3] * 255)),) for p in row]
            for row in rgba]


def dib(n, rows):
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    mask_row = ((n + 31) // 32) * 4
    return header + pixels + bytes(mask_row * n)  # alpha decides; the mask is clear


def png(n, rows):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(path):
    images = [(n, png(n, render(n)) if n >= PNG_FROM else dib(n, render(n))) for n in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in images:
        side = 0 if n >= 256 else n
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data in images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "quevra.ico")
