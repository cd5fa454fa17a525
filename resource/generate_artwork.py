#!/usr/bin/python3
"""Draws the editor's bitmaps into resource/images/.

Every image is drawn twice, at 1x and natively at 2x (N.png and N_2x.png). Shapes are drawn
supersampled and reduced to the target size; text is rendered last at the target size, so the
small captions keep their hinting. The output is deterministic: no PNG metadata, fixed order.

Usage: generate_artwork.py [output folder]   (default: images/ next to this script)
"""

import math
import os
import re
import sys

from PIL import Image, ImageDraw, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
FONT_BOLD = os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf")
FONT_REGULAR = os.path.join(FONT_DIR, "DejaVuSans.ttf")
FONT_CONDENSED = os.path.join(FONT_DIR, "DejaVuSansCondensed-Bold.ttf")

SUPERSAMPLE = 4

# Palette: a dark panel, light captions, cyan for the signal and the active state, amber for the
# output and the threshold.
BG = (24, 27, 32, 255)
PANEL = (36, 40, 47, 255)
PANEL_EDGE = (54, 60, 70, 255)
WELL = (14, 16, 19, 255)
WELL_EDGE = (66, 72, 82, 255)
CAPTION = (222, 226, 232, 255)
DIM = (140, 148, 160, 255)
ACCENT = (79, 195, 247, 255)
ACCENT_DARK = (22, 84, 112, 255)
AMBER = (255, 183, 77, 255)
RED = (239, 83, 80, 255)
GREEN = (102, 187, 106, 255)
BUTTON = (50, 55, 64, 255)
BUTTON_EDGE = (78, 85, 97, 255)

# The scope: columns from x = 22, y = 65 on the editor, 258 x 265 pixels, 0 dBFS at the top and
# -60 dBFS at the bottom.
SCOPE_X, SCOPE_Y, SCOPE_W, SCOPE_H = 22, 65, 258, 265

# The class records of the module are where the version lives; the about screen shows theirs.
CLASS_RECORDS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plugin", "controller", "factory.cpp")


def product_version(path=CLASS_RECORDS):
    with open(path, encoding="utf-8") as f:
        found = re.search(r'\bkVersion\[\]\s*=\s*"([^"]+)"', f.read())
    if not found:
        raise SystemExit("generate_artwork.py: no kVersion in " + path)
    return found.group(1)


def font(path, px):
    return ImageFont.truetype(path, px)


class Canvas:
    """A w x h image (in 1x units) drawn at scale s."""

    def __init__(self, w, h, s, fill=(0, 0, 0, 0)):
        self.w, self.h, self.s = w, h, s
        self.k = s * SUPERSAMPLE
        self.img = Image.new("RGBA", (w * self.k, h * self.k), fill)
        self.draw = ImageDraw.Draw(self.img)
        self.texts = []

    def _p(self, v):
        return round(v * self.k)

    def _box(self, x, y, w, h):
        return [self._p(x), self._p(y), self._p(x + w) - 1, self._p(y + h) - 1]

    def rect(self, x, y, w, h, fill=None, outline=None, width=1.0, radius=0.0):
        box = self._box(x, y, w, h)
        lw = max(1, self._p(width)) if outline else 0
        if radius > 0:
            self.draw.rounded_rectangle(box, radius=self._p(radius), fill=fill, outline=outline, width=lw)
        else:
            self.draw.rectangle(box, fill=fill, outline=outline, width=lw)

    def ellipse(self, cx, cy, r, fill=None, outline=None, width=1.0):
        box = [self._p(cx - r), self._p(cy - r), self._p(cx + r) - 1, self._p(cy + r) - 1]
        self.draw.ellipse(box, fill=fill, outline=outline, width=max(1, self._p(width)) if outline else 0)

    def arc(self, cx, cy, r, start, end, fill, width):
        box = [self._p(cx - r), self._p(cy - r), self._p(cx + r) - 1, self._p(cy + r) - 1]
        self.draw.arc(box, start, end, fill=fill, width=max(1, self._p(width)))

    def line(self, points, fill, width=1.0):
        pts = [(self._p(x), self._p(y)) for x, y in points]
        self.draw.line(pts, fill=fill, width=max(1, self._p(width)), joint="curve")

    def polygon(self, points, fill):
        self.draw.polygon([(self._p(x), self._p(y)) for x, y in points], fill=fill)

    def text(self, x, y, s, size, fill=CAPTION, anchor="mm", path=FONT_BOLD, vertical=False):
        """Text at (x, y) in 1x units, rendered at the target scale after the shapes."""
        self.texts.append((x, y, s, size, fill, anchor, path, vertical))

    def finish(self):
        small = self.img.convert("RGBa").resize((self.w * self.s, self.h * self.s), Image.LANCZOS)
        out = small.convert("RGBA")
        for x, y, s, size, fill, anchor, path, vertical in self.texts:
            f = font(path, round(size * self.s))
            if vertical:
                left, top, right, bottom = f.getbbox(s, anchor="lt")
                layer = Image.new("RGBA", (right + 2, bottom + 2), (0, 0, 0, 0))
                ImageDraw.Draw(layer).text((1, 1), s, font=f, fill=fill, anchor="lt")
                layer = layer.transpose(Image.Transpose.ROTATE_90)
                px = round(x * self.s - layer.width / 2)
                py = round(y * self.s - layer.height / 2)
                out.alpha_composite(layer, (px, py))
            else:
                ImageDraw.Draw(out).text((x * self.s, y * self.s), s, font=f, fill=fill, anchor=anchor)
        return out


def strip(frames):
    """Stacks equally sized frames from top to bottom."""
    w, h = frames[0].size
    out = Image.new("RGBA", (w, h * len(frames)), (0, 0, 0, 0))
    for i, f in enumerate(frames):
        out.paste(f, (0, i * h))
    return out


# --- controls -------------------------------------------------------------------------------------

def draw_box(w, h, s, arrow=False):
    """A recessed field for text, menus and horizontal slider tracks."""
    c = Canvas(w, h, s)
    c.rect(0, 0, w, h, fill=WELL, outline=WELL_EDGE, width=1, radius=4)
    if arrow:
        ax, ay = w - 9, h / 2
        c.polygon([(ax - 4, ay - 2), (ax + 4, ay - 2), (ax, ay + 3)], fill=DIM)
    return c.finish()


def draw_hslider(w, h, s):
    """A horizontal slider track: a groove with ticks at the quarters."""
    c = Canvas(w, h, s)
    c.rect(0, 0, w, h, fill=WELL, outline=WELL_EDGE, width=1, radius=4)
    c.rect(10, h / 2 - 1.5, w - 20, 3, fill=(60, 66, 76, 255), radius=1.5)
    for i in range(5):
        x = 10 + (w - 20) * i / 4
        c.line([(x, 3), (x, 5)], fill=DIM, width=1)
        c.line([(x, h - 5), (x, h - 3)], fill=DIM, width=1)
    return c.finish()


def draw_square_handle(s):
    c = Canvas(20, 20, s)
    c.rect(2, 2, 16, 16, fill=(205, 210, 218, 255), outline=(120, 128, 140, 255), width=1, radius=3)
    c.line([(10, 5), (10, 15)], fill=ACCENT_DARK, width=2)
    return c.finish()


def draw_depth_slider(s):
    c = Canvas(20, 135, s)
    c.rect(0, 0, 20, 135, fill=WELL, outline=WELL_EDGE, width=1, radius=4)
    c.rect(8.5, 10, 3, 115, fill=(60, 66, 76, 255), radius=1.5)
    for i in range(5):
        y = 10 + 115 * i / 4
        c.line([(3, y), (5, y)], fill=DIM, width=1)
        c.line([(15, y), (17, y)], fill=DIM, width=1)
    return c.finish()


def draw_button(w, h, s, label, on, color=ACCENT, size=8):
    """One state of a latching button: off is dark with a grey caption, on is lit."""
    c = Canvas(w, h, s)
    if on:
        c.rect(0.5, 0.5, w - 1, h - 1, fill=color, outline=color, width=1, radius=4)
        c.text(w / 2, h / 2, label, size, fill=(16, 18, 22, 255))
    else:
        c.rect(0.5, 0.5, w - 1, h - 1, fill=BUTTON, outline=BUTTON_EDGE, width=1, radius=4)
        c.text(w / 2, h / 2, label, size, fill=DIM)
    return c.finish()


def draw_led_indicator(w, h, s, label, on):
    """The side-chain indicator: an LED and a caption, green while active."""
    c = Canvas(w, h, s)
    c.rect(0.5, 0.5, w - 1, h - 1, fill=WELL, outline=WELL_EDGE, width=1, radius=4)
    c.ellipse(9, h / 2, 3.5, fill=GREEN if on else (58, 64, 72, 255))
    c.text(9 + (w - 9) / 2 + 1, h / 2, label, 7, fill=CAPTION if on else DIM)
    return c.finish()


def draw_kick(w, h, s, glyph, pressed, size=12, path=FONT_BOLD, painter=None):
    """One state of a momentary button: raised at rest, lit while pressed."""
    c = Canvas(w, h, s)
    fill, edge, ink = (ACCENT, ACCENT, (16, 18, 22, 255)) if pressed else (BUTTON, BUTTON_EDGE, CAPTION)
    c.rect(0.5, 0.5, w - 1, h - 1, fill=fill, outline=edge, width=1, radius=4)
    if painter:
        painter(c, w, h, ink)
    else:
        c.text(w / 2, h / 2, glyph, size, fill=ink, path=path)
    return c.finish()


def triangle_painter(up):
    def paint(c, w, h, ink):
        cx, cy = w / 2, h / 2
        if up:
            c.polygon([(cx - 5, cy + 3), (cx + 5, cy + 3), (cx, cy - 4)], fill=ink)
        else:
            c.polygon([(cx - 5, cy - 3), (cx + 5, cy - 3), (cx, cy + 4)], fill=ink)
    return paint


def sign_painter(plus):
    def paint(c, w, h, ink):
        cx, cy = w / 2, h / 2
        c.rect(cx - 5, cy - 1, 10, 2, fill=ink)
        if plus:
            c.rect(cx - 1, cy - 5, 2, 10, fill=ink)
    return paint


def arrow_painter(to_right):
    """The paste button: an arrow towards the bank it copies to."""
    def paint(c, w, h, ink):
        cy = h / 2
        if to_right:
            c.rect(4, cy - 1, 8, 2, fill=ink)
            c.polygon([(11, cy - 5), (16.5, cy), (11, cy + 5)], fill=ink)
        else:
            c.rect(8, cy - 1, 8, 2, fill=ink)
            c.polygon([(9, cy - 5), (3.5, cy), (9, cy + 5)], fill=ink)
    return paint


def curl_painter(redo):
    """Undo and redo: a curved arrow."""
    def paint(c, w, h, ink):
        cx, cy, r = w / 2, h / 2 + 1.5, 5
        pts = []
        for i in range(25):
            a = math.radians(200 + 160 * i / 24)
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
        if not redo:
            pts = [(w - x, y) for x, y in pts]
        c.line(pts, fill=ink, width=1.6)
        x0, y0 = pts[-1]
        d = 1 if redo else -1
        c.polygon([(x0 - 3.5 * d, y0 - 0.5), (x0 + 2.5 * d, y0 - 0.5), (x0 - 0.5 * d, y0 + 4)], fill=ink)
    return paint


def draw_knob(s, v):
    """One frame of the knob: a value arc from 7:30 to 4:30 and a pointer."""
    c = Canvas(40, 40, s)
    start, span = 135.0, 270.0
    c.arc(20, 20, 18, start, start + span, fill=(58, 64, 74, 255), width=3)
    if v > 0:
        c.arc(20, 20, 18, start, start + span * v, fill=ACCENT, width=3)
    c.ellipse(20, 20, 13.5, fill=(62, 68, 78, 255), outline=(92, 100, 112, 255), width=1)
    c.ellipse(20, 20, 11, fill=(48, 53, 61, 255))
    a = math.radians(start + span * v)
    c.line([(20 + 4 * math.cos(a), 20 + 4 * math.sin(a)), (20 + 11.5 * math.cos(a), 20 + 11.5 * math.sin(a))],
           fill=CAPTION, width=2.2)
    return c.finish()


def draw_threshold_track(s):
    """The threshold slider beside the scope: a groove; the handle travels 265 pixels from y = 0."""
    c = Canvas(55, 281, s)
    c.rect(0, 0, 55, 281, fill=PANEL)
    c.rect(23, 8, 3, 265, fill=WELL, outline=WELL_EDGE, width=0.5)
    for i in range(7):
        y = 8 + 265 * i / 6
        c.line([(29, y), (34, y)], fill=DIM, width=1)
    return c.finish()


def draw_threshold_handle(s):
    """Pointer to the left, its tip on the handle's middle row, level with the threshold line."""
    c = Canvas(55, 16, s)
    c.polygon([(1, 8), (10, 2), (10, 14)], fill=AMBER)
    c.rect(10, 2, 40, 12, fill=(205, 210, 218, 255), outline=(120, 128, 140, 255), width=1, radius=3)
    c.line([(16, 8), (44, 8)], fill=AMBER, width=2)
    return c.finish()


def draw_scope_back(s):
    """The scope's frame and a grid every 10 dB; columns start at (2, 0)."""
    c = Canvas(262, 267, s)
    c.rect(0, 0, 262, 267, fill=(10, 12, 15, 255))
    c.rect(0, 0, 262, 267, outline=WELL_EDGE, width=1)
    for i in range(7):
        y = SCOPE_H * i / 6
        c.line([(2, y + 0.5), (260, y + 0.5)], fill=(36, 41, 48, 255), width=1)
    for i in range(1, 6):
        x = 2 + SCOPE_W * i / 6
        c.line([(x, 1), (x, 265)], fill=(28, 32, 38, 255), width=1)
    return c.finish()


def draw_column(s, top, bottom):
    """One scope column image (1 x 265): a vertical gradient, lit from the bottom up."""
    w, h = 1 * s, 265 * s
    img = Image.new("RGBA", (w, h))
    for y in range(h):
        t = y / (h - 1)
        col = tuple(round(top[i] + (bottom[i] - top[i]) * t) for i in range(3)) + (255,)
        for x in range(w):
            img.putpixel((x, y), col)
    return img


def draw_flat(w, h, s, color):
    return Image.new("RGBA", (w * s, h * s), color)


def draw_meter(s, left, right):
    """A horizontal level meter (100 x 4), a gradient from left to right."""
    w, h = 100 * s, 4 * s
    img = Image.new("RGBA", (w, h))
    for x in range(w):
        t = x / (w - 1)
        col = tuple(round(left[i] + (right[i] - left[i]) * t) for i in range(3)) + (255,)
        for y in range(h):
            img.putpixel((x, y), col)
    return img


def draw_meter_back(s):
    w, h = 100 * s, 4 * s
    img = Image.new("RGBA", (w, h), (30, 34, 40, 255))
    # A faint mark every 10 dB (every 1/6 of the length).
    for i in range(1, 6):
        x = round(w * i / 6)
        for y in range(h):
            img.putpixel((x, y), (48, 54, 62, 255))
    return img


def draw_pitch_back(s):
    c = Canvas(20, 42, s)
    c.rect(0, 0, 20, 42, fill=WELL, outline=WELL_EDGE, width=1, radius=3)
    c.line([(10, 3), (10, 39)], fill=(50, 56, 64, 255), width=1)
    return c.finish()


def draw_pitch_handle(s):
    c = Canvas(20, 4, s)
    c.rect(2, 0.5, 16, 3, fill=ACCENT, radius=1.5)
    return c.finish()


# --- waveform icons -------------------------------------------------------------------------------

def shape(name, x):
    """Gain over one cycle (x in 0..1), 1 at the top of the icon."""
    half_cos = lambda t: (math.cos(t) + 1) / 2
    w = 0.3
    if name == "tr":
        return 1 - 2 * x if x < 0.5 else 2 * x - 1
    if name == "sq":
        b1, b2 = w / 2, 0.5
        b3 = b2 + b1
        if x < b1:
            return half_cos(x * math.pi / b1)
        if x < b2:
            return 0.0
        if x >= b3:
            return 1.0
        return half_cos((x - b2) * math.pi / b1 + math.pi)
    if name in ("dn", "up"):
        a = 1 - w / 2 if name == "dn" else w / 2
        if x < a:
            return half_cos(x * math.pi / a)
        return half_cos((x - a) * math.pi / (1 - a) + math.pi)
    if name == "sn":
        return half_cos(x * 2 * math.pi)
    if name == "sn_hd":
        return half_cos(x * 4 * math.pi) if (x < 0.25 or x >= 0.75) else 0.0
    if name == "sn_hu":
        return half_cos(x * 4 * math.pi) if x < 0.5 else 1.0
    raise ValueError(name)


def pattern(name, segments, x):
    """The pattern: one long segment then short ones, as the splits divide the period."""
    splits = {1: [0.0, 1.0], 2: [0.0, 2 / 3, 1.0], 3: [0.0, 0.5, 0.75, 1.0]}[segments]
    for a, b in zip(splits, splits[1:]):
        if x < b or b == 1.0:
            return shape(name, min(max((x - a) / (b - a), 0.0), 0.999999))
    return 0.0


def draw_waveform(w, h, s, name, segments, place_w=60):
    """An icon drawn into its place (place_w x h) at the left of a w x h image; the rest is clear."""
    if w > place_w:
        out = Image.new("RGBA", (w * s, h * s), (0, 0, 0, 0))
        out.paste(draw_waveform(place_w, h, s, name, segments, place_w), (0, 0))
        return out
    c = Canvas(w, h, s)
    c.rect(0, 0, w, h, fill=WELL, outline=WELL_EDGE, width=1, radius=4)
    x0, x1, top, bottom = 5, w - 5, 6, h - 6
    c.line([(x0, bottom), (x1, bottom)], fill=(44, 49, 57, 255), width=1)
    if segments > 1:
        splits = {2: [2 / 3], 3: [0.5, 0.75]}[segments]
        for t in splits:
            x = x0 + (x1 - x0) * t
            c.line([(x, top - 2), (x, bottom + 2)], fill=(50, 56, 64, 255), width=1)
    n = 240
    pts = [(x0 + (x1 - x0) * i / n, bottom - (bottom - top) * pattern(name, segments, i / n)) for i in range(n + 1)]
    c.line(pts, fill=ACCENT, width=1.6)
    return c.finish()


# --- background and splash ------------------------------------------------------------------------

PANELS = [  # x, y, w, h: the groups of controls
    (8, 32, 350, 330),    # scope, meters, threshold
    (8, 366, 350, 83),    # knobs
    (356 + 4, 32, 307, 200),   # LFO
    (360, 236, 307, 126),  # cycles, onset, duck
    (360, 366, 307, 83),   # lookahead, output
]


def caption(c, x, y, label, size=9, fill=CAPTION):
    c.text(x, y, label, size, fill=fill)


def draw_background(s):
    c = Canvas(675, 455, s, fill=BG)
    for x, y, w, h in PANELS:
        c.rect(x, y, w, h, fill=PANEL, outline=PANEL_EDGE, width=1, radius=6)
    # Title bar.
    c.text(14, 15, "HOLLOWVANE", 13, fill=CAPTION, anchor="lm")
    c.text(126, 16, "triggered gain modulator", 9, fill=DIM, anchor="lm", path=FONT_REGULAR)
    c.line([(8, 28.5), (667, 28.5)], fill=PANEL_EDGE, width=1)

    # Level meters at (155, 42..58): captions to their right.
    c.text(259, 46, "IN", 8, fill=ACCENT, anchor="lm")
    c.text(259, 54.5, "OUT", 8, fill=AMBER, anchor="lm")
    c.text(151, 50, "LEVEL", 8, fill=DIM, anchor="rm")
    # Scope: dB marks left of the columns, level with the grid lines.
    for i in range(7):
        db = -10 * i
        y = SCOPE_Y + SCOPE_H * i / 6
        c.text(18.5, min(max(y, SCOPE_Y + 4), SCOPE_Y + SCOPE_H - 3), str(db) if db else "0", 8,
               fill=DIM, anchor="rm", path=FONT_CONDENSED)
    c.text(12, 57, "dB", 8, fill=DIM, path=FONT_CONDENSED)
    # Threshold slider beside the scope (288..343): caption written upwards to its right.
    c.text(351, SCOPE_Y + SCOPE_H / 2, "THRESHOLD", 9, vertical=True)

    # Knobs (origins 110, 195, 280 at y = 390) and the scroll switch (15, 390).
    for cx, label in ((130, "TRIGGER"), (215, "LO CUT"), (300, "HI CUT"), (45, "SCROLL")):
        caption(c, cx, 380, label)
    # LFO section.
    c.text(366, 56, "LFO RATE", 9, anchor="lm")
    c.text(620, 56, "DEPTH", 9)
    c.text(366, 143, "WAVEFORM", 9, anchor="lm")
    c.text(510, 143, "L", 9)
    c.text(535, 143, "R", 9)
    c.text(522.5, 119, "LFO", 8, fill=DIM)
    c.line([(500, 127.5), (545, 127.5)], fill=PANEL_EDGE, width=1)
    # Cycles, onset delay, duck.
    c.text(476, 250, "CYCLES", 9, anchor="lm")
    c.text(366, 311, "ONSET DELAY", 9, anchor="lm")
    c.text(620, 311, "TRIGGER ON", 8, fill=DIM)
    # Lookahead and output.
    c.text(366, 391, "LOOKAHEAD", 9, anchor="lm")
    c.text(531, 391, "OUTPUT", 9, anchor="lm")
    return c.finish()


def draw_splash(s):
    c = Canvas(675, 455, s, fill=(16, 18, 22, 255))
    c.rect(20, 20, 635, 415, outline=PANEL_EDGE, width=1, radius=10)
    pts = []
    for i in range(401):
        x = i / 400
        pts.append((90 + 495 * x, 250 - 60 * pattern("sn", 3, x)))
    c.line(pts, fill=ACCENT, width=2.5)
    c.text(337.5, 120, "HOLLOWVANE", 40, fill=CAPTION)
    c.text(337.5, 160, "Triggered stereo gain modulator", 13, fill=DIM, path=FONT_REGULAR)
    c.text(337.5, 300, "Version " + product_version(), 11, fill=CAPTION, path=FONT_REGULAR)
    c.text(337.5, 400, "Click to close", 9, fill=DIM, path=FONT_REGULAR)
    return c.finish()


def draw_about(s):
    c = Canvas(60, 20, s)
    c.rect(0.5, 0.5, 59, 19, fill=BUTTON, outline=BUTTON_EDGE, width=1, radius=4)
    c.text(30, 10, "ABOUT", 8, fill=CAPTION)
    return c.finish()


# --- the table of images --------------------------------------------------------------------------

def two_states(draw_state):
    return lambda s: strip([draw_state(s, False), draw_state(s, True)])


def button(w, h, label, color=ACCENT, size=8):
    return two_states(lambda s, on: draw_button(w, h, s, label, on, color, size))


def bank_button(label, lit_when_on):
    """A bank button on the A/B switch: both show the switch's state, so the A button is lit
    in the off state (bank A active) and the B button in the on state."""
    return two_states(lambda s, on: draw_button(20, 20, s, label, on == lit_when_on, size=9))


def kick(w, h, **kw):
    return two_states(lambda s, pressed: draw_kick(w, h, s, kw.get("glyph"), pressed, painter=kw.get("painter")))


def waveform_images():
    out = {}
    for shape_name in ("sn", "sq", "dn", "up", "tr", "sn_hu", "sn_hd"):
        for suffix, segments in (("", 1), ("_12", 2), ("_122", 3)):
            name = "wf_" + shape_name + suffix
            # One image is two pixels wider than its 60-pixel place; its picture keeps to the place.
            w = 62 if name == "wf_sn_hu_12" else 60
            out[name] = (lambda s, w=w, n=shape_name, g=segments: draw_waveform(w, 42, s, n, g))
    return out


IMAGES = {
    "background": draw_background,
    "num_button": lambda s: draw_box(30, 20, s),
    "S": button(20, 20, "S", size=9),
    "bg_notes": lambda s: draw_box(40, 20, s),
    "slider_gain": lambda s: draw_hslider(125, 20, s),
    "slider_lookahead": lambda s: draw_hslider(125, 20, s),
    "slider_notes": lambda s: draw_hslider(60, 20, s),
    "slider_notes_handle": draw_square_handle,
    "hbar_wide": lambda s: draw_flat(258, 2, s, AMBER),
    "square_handle": draw_square_handle,
    "depth_slider": draw_depth_slider,
    "minus": kick(22, 22, painter=sign_painter(False)),
    "plus": kick(22, 22, painter=sign_painter(True)),
    "sync": button(50, 20, "SYNC"),
    "box50": lambda s: draw_box(50, 20, s),
    "box70": lambda s: draw_box(70, 20, s, arrow=True),
    "box95": lambda s: draw_box(95, 20, s, arrow=True),
    "box180": lambda s: draw_hslider(180, 20, s),
    "box120": lambda s: draw_box(120, 20, s),
    "splash": draw_splash,
    "scope_back": draw_scope_back,
    "knob3": lambda s: strip([draw_knob(s, i / 135) for i in range(136)]),
    "bypass": button(70, 20, "BYPASS", color=RED),
    "about": draw_about,
    "monitor": button(80, 20, "MONITOR", color=AMBER),
    "link": button(45, 20, "LINK"),
    "duck": button(70, 20, "DUCK"),
    "not_active_active": lambda s: strip([draw_led_indicator(80, 20, s, "SIDE-CHAIN", False),
                                          draw_led_indicator(80, 20, s, "SIDE-CHAIN", True)]),
    "slider_handle_left": draw_threshold_handle,
    "slider_threshold_left": draw_threshold_track,
    "time_bar": lambda s: draw_flat(1, 265, s, (230, 234, 240, 150)),
    "scope_1": lambda s: draw_column(s, (120, 220, 255), (20, 110, 160)),
    "scope_2": lambda s: draw_column(s, (60, 130, 170), (28, 62, 84)),
    "vu_h_back": draw_meter_back,
    "vu_h_in": lambda s: draw_meter(s, (20, 110, 160), (120, 220, 255)),
    "vu_h_out": lambda s: draw_meter(s, (150, 95, 20), (255, 200, 110)),
    "handle_pitch": draw_pitch_handle,
    "slider_pitch": draw_pitch_back,
    "undo": kick(20, 20, painter=curl_painter(False)),
    "redo": kick(20, 20, painter=curl_painter(True)),
    "up": kick(20, 20, painter=triangle_painter(True)),
    "down": kick(20, 20, painter=triangle_painter(False)),
    "copyToA": kick(20, 20, painter=arrow_painter(False)),
    "copyToB": kick(20, 20, painter=arrow_painter(True)),
    "A": bank_button("A", lit_when_on=False),
    "B": bank_button("B", lit_when_on=True),
}
IMAGES.update(waveform_images())


def save(img, path):
    # No metadata chunks: the bytes depend on the pixels alone.
    img.save(path, format="PNG", optimize=False, compress_level=9)


def main(argv):
    out_dir = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")
    os.makedirs(out_dir, exist_ok=True)
    for name in sorted(IMAGES):
        for scale, suffix in ((1, ""), (2, "_2x")):
            save(IMAGES[name](scale), os.path.join(out_dir, name + suffix + ".png"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
