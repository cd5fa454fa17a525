#!/usr/bin/python3
"""Checks the editor's images: the committed files are exactly what the generator writes, every
image has its 1x size, the 2x image twice that, every state of a strip shows something of its
own, every waveform icon keeps to its place, and the about screen shows the module's version.

Usage: check_artwork.py <project source folder>
"""

import os
import re
import struct
import subprocess
import sys
import tempfile
import types

from PIL import Image

# Base name -> (1x width, 1x height, states stacked top to bottom).
EXPECTED = {
    "background": (675, 455, 1),
    "num_button": (30, 20, 1),
    "S": (20, 40, 2),
    "bg_notes": (40, 20, 1),
    "slider_gain": (125, 20, 1),
    "slider_lookahead": (125, 20, 1),
    "slider_notes": (60, 20, 1),
    "slider_notes_handle": (20, 20, 1),
    "hbar_wide": (258, 2, 1),
    "square_handle": (20, 20, 1),
    "depth_slider": (20, 135, 1),
    "minus": (22, 44, 2),
    "plus": (22, 44, 2),
    "sync": (50, 40, 2),
    "box50": (50, 20, 1),
    "box70": (70, 20, 1),
    "box95": (95, 20, 1),
    "box180": (180, 20, 1),
    "box120": (120, 20, 1),
    "splash": (675, 455, 1),
    "scope_back": (262, 267, 1),
    "knob3": (40, 5440, 136),
    "bypass": (70, 40, 2),
    "about": (60, 20, 1),
    "monitor": (80, 40, 2),
    "link": (45, 40, 2),
    "duck": (70, 40, 2),
    "not_active_active": (80, 40, 2),
    "slider_handle_left": (55, 16, 1),
    "slider_threshold_left": (55, 281, 1),
    "time_bar": (1, 265, 1),
    "scope_1": (1, 265, 1),
    "scope_2": (1, 265, 1),
    "vu_h_back": (100, 4, 1),
    "vu_h_in": (100, 4, 1),
    "vu_h_out": (100, 4, 1),
    "handle_pitch": (20, 4, 1),
    "slider_pitch": (20, 42, 1),
    "undo": (20, 40, 2),
    "redo": (20, 40, 2),
    "up": (20, 40, 2),
    "down": (20, 40, 2),
    "copyToA": (20, 40, 2),
    "copyToB": (20, 40, 2),
    "A": (20, 40, 2),
    "B": (20, 40, 2),
}
for shape in ("sn", "sq", "dn", "up", "tr", "sn_hu", "sn_hd"):
    EXPECTED["wf_" + shape] = (60, 42, 1)
    EXPECTED["wf_" + shape + "_12"] = (62 if shape == "sn_hu" else 60, 42, 1)
    EXPECTED["wf_" + shape + "_122"] = (60, 42, 1)

# The waveform icon templates are this wide; an icon's picture must keep to that.
ICON_PLACE_WIDTH = 60

# Chunks that would make the bytes depend on the time or the machine.
UNSTABLE_CHUNKS = {b"tIME", b"tEXt", b"zTXt", b"iTXt"}


def png_chunks(path):
    with open(path, "rb") as f:
        data = f.read()
    pos, names = 8, []
    while pos < len(data):
        length, = struct.unpack(">I", data[pos:pos + 4])
        names.append(data[pos + 4:pos + 8])
        pos += 12 + length
    return names


def check_icon_place(name, scale, img, errors):
    """The icon's frame reaches the last column of its place and nothing lies beyond it."""
    place = ICON_PLACE_WIDTH * scale
    alpha = img.getchannel("A")
    if alpha.crop((place - 1, 0, place, img.height)).getextrema()[1] < 255:
        errors.append(f"{name}: the picture does not reach column {place - 1}, the right edge of its place")
    if img.width > place and alpha.crop((place, 0, img.width, img.height)).getextrema()[1] != 0:
        errors.append(f"{name}: the picture runs past its {place}-pixel place (cut off in the editor)")


def class_records_version(root):
    """The version in the module's class names ("<product> <version> DEMO"), as hosts list it."""
    with open(os.path.join(root, "plugin", "controller", "factory.cpp"), encoding="utf-8") as f:
        names = re.findall(r'"Hollowvane (\S+) DEMO(?:Controller)?"', f.read())
    return names[0] if names and len(set(names)) == 1 else None


def splash_texts(generator):
    """The texts the generator writes onto the about screen."""
    module = types.ModuleType("generate_artwork")
    module.__file__ = generator
    with open(generator, encoding="utf-8") as f:
        exec(compile(f.read(), generator, "exec"), module.__dict__)
    texts = []
    original = module.Canvas.text
    module.Canvas.text = lambda self, x, y, s, *a, **kw: (texts.append(s), original(self, x, y, s, *a, **kw))
    module.draw_splash(1)
    return texts


def check(root):
    errors = []
    images = os.path.join(root, "resource", "images")
    generator = os.path.join(root, "resource", "generate_artwork.py")

    if len(EXPECTED) != 67:
        errors.append(f"the table holds {len(EXPECTED)} base names, not 67")
    wanted = {n + ".png" for n in EXPECTED} | {n + "_2x.png" for n in EXPECTED}
    present = {f for f in os.listdir(images) if f.endswith(".png")}
    for f in sorted(wanted - present):
        errors.append(f"missing image {f}")
    for f in sorted(present - wanted):
        errors.append(f"unexpected image {f}")

    for name, (w, h, states) in sorted(EXPECTED.items()):
        for scale, suffix in ((1, ""), (2, "_2x")):
            path = os.path.join(images, name + suffix + ".png")
            if not os.path.exists(path):
                continue
            with Image.open(path) as img:
                if img.size != (w * scale, h * scale):
                    errors.append(f"{name}{suffix}.png is {img.size}, expected {(w * scale, h * scale)}")
                    continue
                if img.mode != "RGBA":
                    errors.append(f"{name}{suffix}.png has mode {img.mode}, expected RGBA")
                if states > 1:
                    fh = h * scale // states
                    frames = [img.crop((0, i * fh, w * scale, (i + 1) * fh)).tobytes() for i in range(states)]
                    for i in range(1, states):
                        if frames[i] == frames[i - 1]:
                            errors.append(f"{name}{suffix}.png: state {i} looks like state {i - 1}")
                elif img.getextrema()[3][1] == 0:
                    errors.append(f"{name}{suffix}.png is fully transparent")
                if name.startswith("wf_"):
                    check_icon_place(f"{name}{suffix}.png", scale, img, errors)
            bad = UNSTABLE_CHUNKS.intersection(png_chunks(path))
            if bad:
                errors.append(f"{name}{suffix}.png carries {sorted(c.decode() for c in bad)}")

    version = class_records_version(root)
    if version is None:
        errors.append("factory.cpp: no single version in the class names")
    elif "Version " + version not in splash_texts(generator):
        errors.append(f"the about screen does not show \"Version {version}\", the version of the class records")

    with tempfile.TemporaryDirectory() as tmp:
        run = subprocess.run([sys.executable, generator, tmp], capture_output=True, text=True)
        if run.returncode != 0:
            errors.append(f"the generator failed: {run.stderr.strip()}")
        else:
            fresh = set(os.listdir(tmp))
            if fresh != wanted:
                errors.append(f"the generator writes {len(fresh)} files, not the expected {len(wanted)}")
            for f in sorted(fresh & present):
                with open(os.path.join(tmp, f), "rb") as a, open(os.path.join(images, f), "rb") as b:
                    if a.read() != b.read():
                        errors.append(f"{f} differs from what the generator writes now")
    return errors


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    errors = check(argv[1])
    for e in errors:
        print("FAIL:", e)
    if errors:
        return 1
    print(f"OK: {2 * len(EXPECTED)} images match the generator and their sizes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
