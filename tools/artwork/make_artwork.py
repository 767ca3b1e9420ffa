#!/usr/bin/env python3
"""Draws the background textures and the wordmark logos of the frontend.

Run from anywhere: python3 tools/artwork/make_artwork.py
Writes into frontend/assets/textures/ and frontend/assets/logos/. The output
is committed, so a build never needs this script; it is kept to redraw the
artwork. Every texture wraps around at its edges so it tiles without seams.
Needs only the Python standard library, plus `cwebp` (Debian package `webp`)
for the one texture that ships as lossless WebP.
"""

import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TEXTURES = os.path.join(ROOT, "frontend", "assets", "textures")
LOGOS = os.path.join(ROOT, "frontend", "assets", "logos")


# ---------------------------------------------------------------- images


class Image:
    """An RGB picture as a flat list of floats in 0..255, row by row."""

    def __init__(self, w, h, colour=(0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(colour) for _ in range(w * h)]

    def blend(self, x, y, colour, alpha):
        if alpha <= 0:
            return
        p = self.px[(y % self.h) * self.w + (x % self.w)]
        a = min(alpha, 1.0)
        for c in range(3):
            p[c] += (colour[c] - p[c]) * a

    def add(self, x, y, amount):
        p = self.px[y * self.w + x]
        for c in range(3):
            p[c] += amount

    def png_bytes(self):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for p in self.px[y * self.w:(y + 1) * self.w]:
                raw.extend(max(0, min(255, int(round(v)))) for v in p)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.w, self.h, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def periodic_noise(w, h, cells_x, cells_y, rng):
    """Smooth value noise that repeats exactly every w by h pixels."""
    grid = [[rng.random() for _ in range(cells_x)] for _ in range(cells_y)]

    def axis(size, cells):
        out = []
        for i in range(size):
            f = i * cells / size
            i0 = int(f)
            t = f - i0
            out.append((i0 % cells, (i0 + 1) % cells, t * t * (3 - 2 * t)))
        return out

    xs, ys = axis(w, cells_x), axis(h, cells_y)
    values = []
    for y0, y1, ty in ys:
        r0, r1 = grid[y0], grid[y1]
        for x0, x1, tx in xs:
            a = r0[x0] + (r0[x1] - r0[x0]) * tx
            b = r1[x0] + (r1[x1] - r1[x0]) * tx
            values.append(a + (b - a) * ty)
    return values


def fbm(w, h, cells_x, cells_y, octaves, rng):
    """Several octaves of periodic noise, normalised to 0..1."""
    total = [0.0] * (w * h)
    amp, norm = 1.0, 0.0
    for _ in range(octaves):
        layer = periodic_noise(w, h, cells_x, cells_y, rng)
        for i, v in enumerate(layer):
            total[i] += v * amp
        norm += amp
        amp *= 0.5
        cells_x *= 2
        cells_y *= 2
    return [v / norm for v in total]


def wrapped_distance(a, b, size):
    d = abs(a - b) % size
    return min(d, size - d)


def mix(c0, c1, t):
    return tuple(c0[i] + (c1[i] - c0[i]) * t for i in range(3))


def shade(img, values, low, high):
    for p, v in zip(img.px, values):
        c = mix(low, high, v)
        p[0], p[1], p[2] = c


def grain(img, rng, amount):
    for p in img.px:
        d = (rng.random() - 0.5) * 2 * amount
        p[0] += d
        p[1] += d
        p[2] += d


def disc(img, cx, cy, r, colour, alpha=1.0):
    """An antialiased filled circle, wrapped at the tile edges."""
    for y in range(int(cy - r - 1), int(cy + r + 2)):
        for x in range(int(cx - r - 1), int(cx + r + 2)):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            img.blend(x, y, colour, alpha * max(0.0, min(1.0, r - d + 0.5)))


# ---------------------------------------------------------------- textures


def concrete(dark):
    w = h = 400
    rng = random.Random(11 + dark)
    img = Image(w, h)
    base = fbm(w, h, 5, 5, 5, rng)
    low, high = ((38, 38, 40), (70, 70, 72)) if dark else ((188, 187, 184), (232, 231, 228))
    shade(img, base, low, high)
    grain(img, rng, 9)
    pit = (28, 28, 30) if dark else (160, 158, 155)
    for _ in range(260):
        disc(img, rng.uniform(0, w), rng.uniform(0, h), rng.uniform(0.6, 2.2), pit, rng.uniform(0.3, 0.7))
    return img


def natural(dark):
    w = h = 400
    rng = random.Random(23 + dark)
    img = Image(w, h)
    fibres = fbm(w, h, 4, 50, 3, rng)
    clouds = fbm(w, h, 4, 4, 4, rng)
    values = [0.6 * f + 0.4 * c for f, c in zip(fibres, clouds)]
    low, high = ((44, 39, 34), (74, 66, 58)) if dark else ((212, 200, 178), (242, 236, 222))
    shade(img, values, low, high)
    grain(img, rng, 6)
    return img


def funky_lines(dark):
    w = h = 400
    img = Image(w, h)
    bg, ink = ((44, 44, 46), (66, 66, 70)) if dark else ((238, 238, 236), (214, 214, 210))
    period = 25.0
    for y in range(h):
        for x in range(w):
            wave = 14 * math.sin(2 * math.pi * x / 200) + 6 * math.sin(2 * math.pi * x / 80 + 1.3)
            v = (y + wave) % period
            d = min(v, period - v)
            coverage = max(0.0, min(1.0, 2.4 - d))
            img.px[y * w + x] = list(mix(bg, ink, coverage))
    return img


def fabric(dark):
    rng = random.Random(37 + dark)
    if dark:
        # 350 by 259 shares only the factor 7, so the weave repeats every 7 px.
        w, h, cell = 350, 259, 7
        low, high = (40, 38, 42), (70, 66, 72)
    else:
        w, h, cell = 288, 384, 6
        low, high = (198, 190, 174), (236, 230, 216)
    img = Image(w, h)
    clouds = fbm(w, h, 2 if dark else 3, 1 if dark else 4, 3, rng)
    col_tone = [rng.uniform(-0.08, 0.08) for _ in range(w // cell)]
    row_tone = [rng.uniform(-0.08, 0.08) for _ in range(h // cell)]
    for y in range(h):
        j, fy = divmod(y, cell)
        for x in range(w):
            i, fx = divmod(x, cell)
            across = math.sin(math.pi * (fy + 0.5) / cell)
            down = math.sin(math.pi * (fx + 0.5) / cell)
            if dark:
                # A plain cross-hatch: the tile holds an odd number of rows.
                v = 0.5 * (across + row_tone[j]) + 0.5 * (down + col_tone[i])
            elif (i + j) % 2 == 0:
                v = down + col_tone[i]
            else:
                v = across + row_tone[j]
            v = 0.7 * v + 0.3 * clouds[y * w + x]
            img.px[y * w + x] = list(mix(low, high, max(0.0, min(1.0, v))))
    grain(img, rng, 4)
    return img


def dots(dark):
    w = h = 300
    bg, ink = ((42, 42, 44), (64, 64, 68)) if dark else ((240, 240, 238), (214, 214, 210))
    img = Image(w, h, bg)
    step = 30
    for row in range(h // step):
        for col in range(w // step):
            cx = col * step + (step / 2 if row % 2 else 0)
            disc(img, cx, row * step, 4.2, ink)
    return img


def spikes(dark):
    w = h = 300
    step = 30
    lit, shadow, bg = (((58, 58, 62), (36, 36, 38), (46, 46, 48)) if dark
                       else ((246, 246, 244), (212, 212, 208), (232, 232, 230)))
    img = Image(w, h, bg)
    for y in range(h):
        fy = (y % step) / step
        for x in range(w):
            fx = (x % step) / step
            half = abs(fx - 0.5)
            # A row of spikes pointing up; the left face catches the light.
            if fy >= half * 2:
                edge = (fy - half * 2) * step
                colour = lit if fx < 0.5 else shadow
                img.px[y * w + x] = list(mix(bg, colour, max(0.0, min(1.0, edge))))
    return img


def terrazzo(dark):
    w = h = 250
    rng = random.Random(53 + dark)
    img = Image(w, h)
    base = fbm(w, h, 4, 4, 3, rng)
    if dark:
        shade(img, base, (44, 44, 46), (58, 58, 60))
        palette = [(92, 72, 64), (70, 86, 78), (96, 94, 88), (30, 30, 32), (104, 90, 62)]
    else:
        shade(img, base, (226, 222, 214), (242, 239, 233))
        palette = [(196, 128, 104), (150, 172, 150), (170, 168, 162), (92, 92, 96), (214, 180, 110)]
    for _ in range(140):
        cx, cy = rng.uniform(0, w), rng.uniform(0, h)
        r = rng.uniform(2.0, 7.5)
        colour = rng.choice(palette)
        # An irregular chip: a circle whose radius wobbles with the angle.
        wobble = [rng.uniform(0.65, 1.0) for _ in range(7)]
        for y in range(int(cy - r - 1), int(cy + r + 2)):
            for x in range(int(cx - r - 1), int(cx + r + 2)):
                dx, dy = x + 0.5 - cx, y + 0.5 - cy
                a = (math.atan2(dy, dx) + math.pi) / (2 * math.pi) * 7
                k = int(a) % 7
                t = a - int(a)
                rr = r * (wobble[k] + (wobble[(k + 1) % 7] - wobble[k]) * t)
                img.blend(x, y, colour, max(0.0, min(1.0, rr - math.hypot(dx, dy) + 0.5)))
    grain(img, rng, 5)
    return img


def waves(dark):
    w = h = 500
    low, high = ((40, 40, 44), (62, 62, 68)) if dark else ((218, 220, 222), (242, 243, 244))
    img = Image(w, h)
    for y in range(h):
        for x in range(w):
            v = (y + 12 * math.sin(2 * math.pi * x / 125) + 5 * math.sin(2 * math.pi * x / 250 + 0.7)) / 50
            f = v - math.floor(v)
            img.px[y * w + x] = list(mix(low, high, 0.5 - 0.5 * math.cos(2 * math.pi * f)))
    return img


def stripes(dark):
    w = h = 200
    a, b = ((44, 44, 46), (56, 56, 60)) if dark else ((238, 238, 236), (226, 226, 222))
    img = Image(w, h)
    for y in range(h):
        for x in range(w):
            v = (x + y) % 20
            # Pixels on a boundary take the mean, so the diagonals look smooth.
            t = 0.5 if v in (0, 10) else (1.0 if v > 10 else 0.0)
            img.px[y * w + x] = list(mix(a, b, t))
    return img


# name, drawing, dark variant; "natural" is stored as lossless WebP.
TEXTURE_LIST = [
    ("concrete", concrete), ("natural", natural), ("funky-lines", funky_lines),
    ("fabric", fabric), ("dots", dots), ("spikes", spikes), ("terrazzo", terrazzo),
    ("waves", waves), ("stripes", stripes),
]
WEBP = {"natural"}


def write_textures():
    os.makedirs(TEXTURES, exist_ok=True)
    for name, draw in TEXTURE_LIST:
        for dark in (False, True):
            file_name = ("dark-" if dark else "") + name + ".png"
            data = draw(dark).png_bytes()
            target = os.path.join(TEXTURES, file_name)
            if name in WEBP and not dark:
                write_webp(data, target)
            else:
                with open(target, "wb") as f:
                    f.write(data)
            print("wrote", os.path.relpath(target, ROOT))


def write_webp(png, target):
    if shutil.which("cwebp") is None:
        sys.exit("cwebp is missing: apt-get install webp")
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "in.png")
        with open(source, "wb") as f:
            f.write(png)
        subprocess.run(["cwebp", "-quiet", "-lossless", "-exact", "-z", "9", source, "-o", target], check=True)


# ---------------------------------------------------------------- logos

# Stroke glyphs on a cap height of 100 (y grows downwards): advance width and
# path. Only the letters of the product name are drawn.
GLYPHS = {
    "T": (60, "M0,0H60M30,0V100"),
    "E": (50, "M50,0H0V100H50M0,50H40"),
    "S": (56, "M52,16C47,6 38,0 27,0C13,0 4,9 4,23C4,38 16,44 29,49C43,55 56,61 56,77"
              "C56,92 44,100 28,100C15,100 6,93 1,83"),
    "O": (80, "M40,0A40,50 0 1,1 40,100A40,50 0 1,1 40,0Z"),
    "L": (48, "M0,0V100H48"),
    "A": (64, "M0,100L32,0L64,100M12,64H52"),
    "N": (60, "M0,100V0L60,100V0"),
    "C": (72, "M70,17A40,50 0 1,0 70,83"),
    "R": (58, "M0,100V0H32C48,0 58,10 58,26C58,42 48,52 32,52H0M30,52L58,100"),
    "W": (84, "M0,0L21,100L42,28L63,100L84,0"),
    "I": (0, "M0,0V100"),
    "G": (80, "M70,17A40,50 0 1,0 80,52H46"),
}


def word_paths(text, x0, y0, scale, stroke, gap):
    """Path elements for text set from (x0, y0) at the given scale."""
    parts, x = [], x0
    for ch in text:
        advance, d = GLYPHS[ch]
        parts.append('<path transform="translate(%.2f %.2f) scale(%.4f)" d="%s" stroke-width="%.3f"/>'
                     % (x, y0, scale, d, stroke / scale))
        x += (advance * scale) + stroke + gap
    return parts, x - gap - stroke


def word_width(text, scale, stroke, gap):
    return sum(GLYPHS[ch][0] * scale for ch in text) + len(text) * (stroke + gap) - gap - stroke


def logo_svg(colour):
    width, height = 800, 250
    big = (0.94, 13.0, 15.0)       # scale, stroke, gap
    small = (0.26, 4.0, 13.0)
    top_w = word_width("TESSOLANE", *big)
    low_w = word_width("SCREENWRITING", *small)
    top, _ = word_paths("TESSOLANE", (width - top_w) / 2, 40, *big)
    low, _ = word_paths("SCREENWRITING", (width - low_w) / 2, 184, *small)
    rule_y = 162
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
        % (width, height, width, height),
        '<title>Tessolane Screenwriting</title>',
        '<g fill="none" stroke="%s" stroke-linecap="round" stroke-linejoin="round">' % colour,
        *top,
        '<path d="M%.1f,%dH%.1fM%.1f,%dH%.1f" stroke-width="3"/>'
        % ((width - top_w) / 2, rule_y, width / 2 - 22, width / 2 + 22, rule_y, (width + top_w) / 2),
        '<path d="M%.1f,%dl8,-8l8,8l-8,8z" stroke-width="3"/>' % (width / 2 - 8, rule_y),
        *low,
        '</g>',
        '</svg>',
        '',
    ]
    return "\n".join(lines)


def write_logos():
    os.makedirs(LOGOS, exist_ok=True)
    for name, colour in (("logo-dark", "#333333"), ("logo-white", "#FFFFFF")):
        target = os.path.join(LOGOS, name + ".svg")
        with open(target, "w", encoding="utf-8") as f:
            f.write(logo_svg(colour))
        print("wrote", os.path.relpath(target, ROOT))


if __name__ == "__main__":
    write_textures()
    write_logos()
