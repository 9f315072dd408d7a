#!/usr/bin/env python3
"""Writes the category pictures and the initial cover picture into resources/images as PNG files.

Each picture is a tinted triangle tessellation with a simple white motif for its category, drawn by
a small anti-aliased rasteriser and written with zlib, so nothing beyond the standard library is
needed. The output is deterministic.
"""

import math
import os
import struct
import sys
import zlib

PAGE = (37, 37, 47)
WHITE = (255, 255, 255)

WIDTH, HEIGHT = 256, 160
COVER = 300


def clamp01(v):
    return 0.0 if v < 0.0 else (1.0 if v > 1.0 else v)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def hash32(*values):
    h = 2166136261
    for v in values:
        for byte in struct.pack("<i", v):
            h = ((h ^ byte) * 16777619) & 0xFFFFFFFF
    return h


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[PAGE for _ in range(w)] for _ in range(h)]

    # Background: an equilateral triangle lattice, each triangle one of a few shades of the hue,
    # supersampled so the diagonal edges are smooth.
    def tessellate(self, hue, side, seed):
        shades = [mix(PAGE, hue, t) for t in (0.16, 0.24, 0.32, 0.42, 0.55)]
        row = side * math.sqrt(3) / 2
        offsets = [(0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75)]
        cache = {}
        for y in range(self.h):
            # A gentle darkening towards the bottom leaves room for a label drawn over the picture.
            shade = 1.0 - 0.35 * (y / (self.h - 1)) ** 2
            line = self.px[y]
            for x in range(self.w):
                acc = [0.0, 0.0, 0.0]
                for ox, oy in offsets:
                    b = (y + oy) / row
                    a = (x + ox) / side - b / 2
                    i, j = math.floor(a), math.floor(b)
                    upper = 1 if (a - i) + (b - j) > 1 else 0
                    key = (i, j, upper)
                    colour = cache.get(key)
                    if colour is None:
                        colour = shades[hash32(i, j, upper, seed) % len(shades)]
                        cache[key] = colour
                    for k in range(3):
                        acc[k] += colour[k]
                line[x] = tuple(c * shade / 4 for c in acc)

    def blend(self, x, y, colour, alpha):
        if 0 <= x < self.w and 0 <= y < self.h and alpha > 0:
            self.px[y][x] = mix(self.px[y][x], colour, alpha)

    def apply(self, coverage, colour, alpha):
        for (x, y), c in coverage.items():
            self.blend(x, y, colour, alpha * c)

    def stroke(self, points, width, colour=WHITE, alpha=0.92, closed=False):
        pts = list(points) + ([points[0]] if closed else [])
        cov = {}
        half = width / 2
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            dx, dy = x1 - x0, y1 - y0
            length2 = dx * dx + dy * dy or 1e-9
            for y in range(int(min(y0, y1) - half - 2), int(max(y0, y1) + half + 3)):
                for x in range(int(min(x0, x1) - half - 2), int(max(x0, x1) + half + 3)):
                    px, py = x + 0.5, y + 0.5
                    t = clamp01(((px - x0) * dx + (py - y0) * dy) / length2)
                    d = math.hypot(px - (x0 + t * dx), py - (y0 + t * dy))
                    c = clamp01(half - d + 0.5)
                    if c > cov.get((x, y), 0):
                        cov[(x, y)] = c
        self.apply(cov, colour, alpha)

    def disc(self, cx, cy, r, colour=WHITE, alpha=0.92):
        cov = {}
        for y in range(int(cy - r - 2), int(cy + r + 3)):
            for x in range(int(cx - r - 2), int(cx + r + 3)):
                c = clamp01(r - math.hypot(x + 0.5 - cx, y + 0.5 - cy) + 0.5)
                if c > 0:
                    cov[(x, y)] = c
        self.apply(cov, colour, alpha)

    def polygon(self, points, colour=WHITE, alpha=0.92):
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        cov = {}
        samples = [(0.125 + 0.25 * i, 0.125 + 0.25 * j) for i in range(4) for j in range(4)]
        for y in range(int(min(ys)) - 1, int(max(ys)) + 2):
            for x in range(int(min(xs)) - 1, int(max(xs)) + 2):
                inside = sum(1 for sx, sy in samples if point_in_polygon(x + sx, y + sy, points))
                if inside:
                    cov[(x, y)] = inside / len(samples)
        self.apply(cov, colour, alpha)

    def png(self):
        raw = bytearray()
        previous = bytes(self.w * 3)
        for line in self.px:
            row = bytes(int(round(max(0, min(255, c)))) for p in line for c in p)
            raw += best_filtered(row, previous)
            previous = row
        chunks = [
            png_chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 2, 0, 0, 0)),
            png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)),
            png_chunk(b"IEND", b""),
        ]
        return b"\x89PNG\r\n\x1a\n" + b"".join(chunks)


def point_in_polygon(x, y, points):
    inside = False
    n = len(points)
    for i in range(n):
        x0, y0 = points[i]
        x1, y1 = points[(i + 1) % n]
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            inside = not inside
    return inside


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def best_filtered(row, prev):
    """Picks the PNG row filter with the smallest sum of absolute residuals, as encoders usually do."""
    bpp = 3
    candidates = []
    for kind in range(5):
        out = bytearray([kind])
        for i, v in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            pred = (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]
            out.append((v - pred) & 0xFF)
        candidates.append((sum(min(v, 256 - v) for v in out[1:]), kind, out))
    return min(candidates)[2]


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def arc(cx, cy, rx, ry, a0, a1, steps=64):
    return [(cx + rx * math.cos(a0 + (a1 - a0) * i / steps), cy + ry * math.sin(a0 + (a1 - a0) * i / steps))
            for i in range(steps + 1)]


def wave(x0, x1, cy, amplitude, cycles, phase=0.0, steps=160):
    return [(x0 + (x1 - x0) * i / steps, cy - amplitude * math.sin(phase + 2 * math.pi * cycles * i / steps))
            for i in range(steps + 1)]


def rounded_rect(x, y, w, h, r):
    pts = []
    for cx, cy, a0 in ((x + w - r, y + r, -math.pi / 2), (x + w - r, y + h - r, 0), (x + r, y + h - r, math.pi / 2),
                       (x + r, y + r, math.pi)):
        pts += arc(cx, cy, r, r, a0, a0 + math.pi / 2, 8)
    return pts


def star(cx, cy, outer, inner, points=4, rotation=0.0):
    return [(cx + (outer if i % 2 == 0 else inner) * math.sin(rotation + i * math.pi / points),
             cy - (outer if i % 2 == 0 else inner) * math.cos(rotation + i * math.pi / points))
            for i in range(points * 2)]


# Motifs, drawn around the picture's centre (128, 76).

def m_bass(c, hue):
    c.stroke(wave(60, 196, 76, 26, 1.25, 0.0), 7)
    c.stroke(wave(60, 196, 76, 14, 1.25, 0.0), 3, mix(hue, WHITE, 0.5), 0.8)


def m_brass(c, hue):
    c.stroke([(70, 84), (150, 84)], 7)
    c.polygon([(146, 76), (190, 54), (190, 114), (146, 92)])
    for x in (92, 108, 124):
        c.stroke([(x, 84), (x, 64)], 6)
        c.disc(x, 62, 5)


def m_drums(c, hue):
    c.stroke(arc(128, 70, 42, 13, 0, 2 * math.pi, 96), 5)
    c.stroke([(86, 70), (86, 108)], 5)
    c.stroke([(170, 70), (170, 108)], 5)
    c.stroke(arc(128, 108, 42, 13, 0, math.pi, 48), 5)
    c.stroke([(98, 30), (140, 66)], 5)
    c.stroke([(158, 30), (116, 66)], 5)
    c.disc(98, 30, 5)
    c.disc(158, 30, 5)


def m_fx(c, hue):
    c.polygon(star(118, 78, 40, 9))
    c.polygon(star(166, 46, 18, 5), mix(hue, WHITE, 0.6))
    c.polygon(star(166, 108, 12, 3.5), mix(hue, WHITE, 0.6))


def m_guitar(c, hue):
    c.stroke(arc(104, 92, 30, 28, 0, 2 * math.pi, 96), 5)
    c.stroke(arc(138, 70, 20, 19, 0, 2 * math.pi, 96), 5)
    c.disc(116, 84, 9, mix(hue, WHITE, 0.4))
    c.stroke([(150, 58), (200, 20)], 8)
    for off in (-2.5, 2.5):
        c.stroke([(92 + off, 104 + off), (198 + off, 22 + off)], 1.5, WHITE, 0.7)


def m_loops(c, hue):
    c.stroke(arc(128, 78, 40, 40, -math.pi / 2 + 0.35, 3 * math.pi / 2 - 0.35, 96), 7)
    end = (128 + 40 * math.cos(3 * math.pi / 2 - 0.35), 78 + 40 * math.sin(3 * math.pi / 2 - 0.35))
    c.polygon([(end[0] - 2, end[1] - 16), (end[0] + 18, end[1] - 1), (end[0] - 2, end[1] + 14)])


def m_mallets(c, hue):
    for i, h in enumerate((78, 68, 58, 48, 40)):
        x = 70 + i * 24
        c.polygon(rounded_rect(x, 76 - h / 2 + 14, 16, h, 4))
    c.stroke([(150, 30), (200, 10)], 4, mix(hue, WHITE, 0.5), 1.0)
    c.disc(146, 32, 8, mix(hue, WHITE, 0.5), 1.0)


def m_other(c, hue):
    for x in (92, 128, 164):
        c.disc(x, 78, 12)


def m_pads(c, hue):
    for cx, cy, r in ((108, 70, 36), (146, 66, 32), (130, 96, 30)):
        c.disc(cx, cy, r, WHITE, 0.28)
    c.stroke(wave(70, 186, 80, 8, 0.75, 0.0), 3)


def m_piano(c, hue):
    x0, y0, key_w, key_h = 74, 36, 18, 84
    for i in range(6):
        c.polygon(rounded_rect(x0 + i * key_w + 1, y0, key_w - 2, key_h, 3))
    for i in (0, 1, 3, 4):
        x = x0 + (i + 1) * key_w - 6
        c.polygon([(x, y0), (x + 12, y0), (x + 12, y0 + 50), (x, y0 + 50)], PAGE, 1.0)


def m_strings(c, hue):
    for x in (108, 120, 132, 144):
        c.stroke([(x, 22), (x, 132)], 2.5)
    c.stroke([(64, 108), (196, 44)], 5, mix(hue, WHITE, 0.5), 1.0)


def m_synths(c, hue):
    c.stroke([(58, 104), (98, 48), (98, 104), (138, 48), (138, 104), (178, 48), (178, 104), (198, 104)], 6)


def m_vocals(c, hue):
    c.polygon(rounded_rect(112, 24, 32, 58, 16))
    c.stroke(arc(128, 62, 28, 30, 0, math.pi, 48), 5)
    c.stroke([(128, 92), (128, 118)], 5)
    c.stroke([(108, 120), (148, 120)], 5)


def m_winds(c, hue):
    c.stroke(wave(52, 172, 56, 6, 1.0, 0.0) + arc(172, 44, 12, 12, math.pi / 2, -math.pi, 32), 5)
    c.stroke(wave(70, 196, 82, 6, 1.0, 1.2), 5)
    c.stroke(wave(52, 150, 108, 6, 0.8, 2.2) + arc(150, 96, 12, 12, math.pi / 2, -math.pi, 32), 5)


CATEGORIES = [
    ("BASS", (101, 97, 252), m_bass),
    ("BRASS", (255, 180, 107), m_brass),
    ("DRUMS_PERC", (255, 99, 112), m_drums),
    ("FX", (0, 255, 174), m_fx),
    ("GUITAR", (232, 142, 82), m_guitar),
    ("LOOPS", (112, 207, 151), m_loops),
    ("MALLETS", (92, 200, 232), m_mallets),
    ("OTHER", (147, 149, 170), m_other),
    ("PADS", (164, 122, 250), m_pads),
    ("PIANO_KEYS", (122, 150, 255), m_piano),
    ("STRINGS", (214, 92, 98), m_strings),
    ("SYNTHS", (0, 226, 204), m_synths),
    ("VOCALS", (255, 122, 200), m_vocals),
    ("WINDS", (122, 210, 255), m_winds),
]


def cover():
    c = Canvas(COVER, COVER)
    c.tessellate((0, 255, 174), 30, 99)
    cx, cy, r = COVER / 2, COVER / 2, 96
    corners = [(cx + r * math.sin(i * math.pi / 3), cy - r * math.cos(i * math.pi / 3)) for i in range(6)]
    for i, alpha in enumerate((0.95, 0.55, 0.8, 0.3, 0.65, 0.45)):
        c.polygon([(cx, cy), corners[i], corners[(i + 1) % 6]], (0, 255, 174), alpha)
    c.stroke(corners, 3, WHITE, 0.9, closed=True)
    return c


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    out = os.path.join(root, "resources", "images")
    os.makedirs(out, exist_ok=True)

    pictures = {"Tessellon_INIT.png": cover()}
    for index, (name, hue, motif) in enumerate(CATEGORIES):
        c = Canvas(WIDTH, HEIGHT)
        c.tessellate(hue, 32, index)
        motif(c, hue)
        pictures["Sounds_Menu_%s.png" % name] = c

    for name, canvas in pictures.items():
        data = canvas.png()
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print("%s: %d bytes" % (name, len(data)), file=sys.stderr)


if __name__ == "__main__":
    main()
