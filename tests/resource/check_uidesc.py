#!/usr/bin/python3
"""Checks resource/editor.uidesc: that the committed file is what its generator writes, and that
its structure holds together, read with a reader of its own that keeps duplicate members.

Usage: check_uidesc.py PROJECT_SOURCE_DIR   (regenerates into the current directory)
"""

import json
import os
import re
import subprocess
import sys
import unittest

SOURCE_DIR = None

TEMPLATE_ORDER = (
    ["view", "scope1", "scope2", "copyToB", "copyToA"]
    + ["wf_sn", "wf_sq", "wf_dn", "wf_up", "wf_tr", "wf_sn_hu", "wf_sn_hd"]
    + ["wf_sn_12", "wf_sq_12", "wf_dn_12", "wf_up_12", "wf_tr_12", "wf_sn_hu_12", "wf_sn_hd_12"]
    + ["wf_sn_122", "wf_sq_122", "wf_dn_122", "wf_up_122", "wf_tr_122", "wf_sn_hu_122",
       "wf_sn_hd_122"]
    + ["freq_hz", "freq_notes", "onset_ms", "onset_notes", "lookahead_ms", "scroll_ms",
       "lookahead_notes", "scroll_notes"])

BITMAP_BASES = {
    "background", "num_button", "S", "bg_notes", "slider_gain", "slider_lookahead",
    "slider_notes", "slider_notes_handle", "hbar_wide", "square_handle", "depth_slider", "minus",
    "plus", "sync", "box50", "box70", "box95", "box180", "box120", "splash", "scope_back",
    "knob3", "bypass", "about", "monitor", "link", "duck", "not_active_active",
    "slider_handle_left", "slider_threshold_left", "time_bar", "scope_1", "scope_2", "vu_h_back",
    "vu_h_in", "vu_h_out", "handle_pitch", "slider_pitch", "undo", "redo", "up", "down",
    "copyToA", "copyToB", "A", "B",
} | {name for name in TEMPLATE_ORDER if name.startswith("wf_")}

# Enum names of the processor's parameter tags that no view binds.
UNBOUND_IDS = {"Reserved", "Oversampling", "LFOPhase", "LFOShape", "ScopeMaxFirst",
               "ScopeMinFirst"}
BITMAP_ATTRIBUTES = ("bitmap", "handle-bitmap", "off-bitmap", "splash-bitmap")


def read_pairs(text):
    """Every JSON object as a list of (name, value) pairs, duplicates and order kept."""
    return json.loads(text, object_pairs_hook=list)


def member(pairs, name):
    found = [value for key, value in pairs if key == name]
    if len(found) != 1:
        raise AssertionError("%r occurs %d times" % (name, len(found)))
    return found[0]


def expected_tags():
    """Tag name -> ID from the processor's own tag list plus the scope column rule."""
    header = os.path.join(SOURCE_DIR, "plugin", "processing", "ParameterTag.h")
    with open(header, encoding="utf-8") as f:
        entries = re.findall(r"^\s*(\w+)\s*=\s*(\d+)\s*,", f.read(), re.MULTILINE)
    tags = {}
    for name, value in entries:
        if name in UNBOUND_IDS:
            continue
        tags[("~" + name) if re.fullmatch(r"(In|Out)[LR]", name) else name] = int(value)
    for i in range(258):
        tags["~Max%03dVu" % i] = 1000 + i
        tags["~Min%03dVu" % i] = 2000 + i
    return tags


def walk(view, path):
    """Yields (path, attributes) for a view and all its children, checking each child's name."""
    attributes = member(view, "attributes")
    yield path, attributes
    for key, value in view:
        if key == "children":
            for child_class, child in value:
                child_attributes = member(child, "attributes")
                if member(child_attributes, "class") != child_class:
                    raise AssertionError("%s: child named %s has another class" % (path, child_class))
                yield from walk(child, path + "/" + child_class)


class Description(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(os.path.join(SOURCE_DIR, "resource", "editor.uidesc"), "rb") as f:
            cls.raw = f.read()
        cls.root = read_pairs(cls.raw.decode("utf-8"))
        cls.desc = member(cls.root, "vstgui-ui-description")
        cls.templates = member(cls.desc, "templates")
        cls.views = [(name + p, a) for name, t in cls.templates for p, a in walk(t, "")]

    def test_generator_reproduces_the_committed_file(self):
        target = os.path.join(os.getcwd(), "editor.uidesc")
        if os.path.exists(target):
            os.remove(target)
        generator = os.path.join(SOURCE_DIR, "resource", "generate_uidesc.py")
        subprocess.run([sys.executable, generator, target], check=True)
        with open(target, "rb") as f:
            fresh = f.read()
        if fresh != self.raw:
            a, b = fresh.splitlines(), self.raw.splitlines()
            line = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
            self.fail("regenerated file differs from the committed one at line %d" % (line + 1))

    def test_layout_is_tab_indented(self):
        text = self.raw.decode("utf-8")
        self.assertNotIn("\r", text)
        for number, line in enumerate(text.split("\n"), 1):
            indent = len(line) - len(line.lstrip("\t"))
            self.assertFalse(line[indent:].startswith(" "), "line %d indented by spaces" % number)
        self.assertTrue(text.startswith('{\n\t"vstgui-ui-description": {\n\t\t"version": "1",\n'))

    def test_sections_in_order(self):
        self.assertEqual([k for k, _ in self.root], ["vstgui-ui-description"])
        self.assertEqual([k for k, _ in self.desc],
                         ["version", "bitmaps", "fonts", "colors", "gradients", "control-tags",
                          "custom", "templates"])
        self.assertEqual(member(self.desc, "version"), "1")
        self.assertEqual(member(self.desc, "fonts"), [])
        self.assertEqual(member(self.desc, "colors"), [])
        self.assertEqual(member(self.desc, "gradients"), [
            ("Default TextButton Gradient",
             [[("rgba", "#dcdcdcff"), ("start", "0")], [("rgba", "#b4b4b4ff"), ("start", "1")]]),
            ("Default TextButton Gradient Highlighted",
             [[("rgba", "#b4b4b4ff"), ("start", "0")], [("rgba", "#646464ff"), ("start", "1")]]),
        ])
        custom = member(self.desc, "custom")
        self.assertEqual(member(custom, "FocusDrawing"), [])
        self.assertEqual([k for k, _ in member(custom, "VST3Editor")], ["Path"])

    def test_control_tags(self):
        tags = member(self.desc, "control-tags")
        names = [name for name, _ in tags]
        self.assertEqual(len(tags), 561)
        encoded = [name.encode("utf-8") for name in names]
        self.assertEqual(encoded, sorted(set(encoded)), "tags not in strictly ascending byte order")
        self.assertEqual(names[:3], ["AB", "Bypass", "CycleMode"])
        self.assertEqual(names[41:45], ["~InL", "~InR", "~Max000Vu", "~Max001Vu"])
        self.assertEqual(names[-2:], ["~OutL", "~OutR"])
        for name, value in tags:
            self.assertRegex(value, r"^(0|[1-9][0-9]*)$", name)
        self.assertEqual({name: int(value) for name, value in tags}, expected_tags())

    def test_templates_in_order(self):
        self.assertEqual([name for name, _ in self.templates], TEMPLATE_ORDER)
        for name, template in self.templates:
            a = dict(member(template, "attributes"))
            self.assertEqual(a["class"], "CViewContainer", name)
            self.assertEqual(a["origin"], "0, 0", name)
            self.assertEqual((a["background-color"], a["opacity"], a["transparent"],
                              a["wants-focus"]), ("~ TransparentCColor", "1", "false", "false"))
            if name.startswith("wf_"):
                self.assertEqual((a["size"], a["bitmap"]), ("60, 42", name))
        view = dict(member(dict(self.templates)["view"], "attributes"))
        self.assertEqual((view["size"], view["minSize"], view["maxSize"], view["bitmap"]),
                         ("675, 455", "675, 455", "675, 455", "background"))

    def test_bitmap_entries(self):
        bitmaps = member(self.desc, "bitmaps")
        self.assertEqual(len(bitmaps), 134)
        entries = dict(bitmaps)
        self.assertEqual(len(entries), 134, "duplicate bitmap names")
        for base in BITMAP_BASES:
            self.assertEqual(entries.get(base), [("path", base + ".png")], base)
            self.assertEqual(entries.get(base + "#2x"),
                             [("path", base + "_2x.png"), ("scale-factor", "2")], base)

    def test_view_references_resolve(self):
        tags = dict(member(self.desc, "control-tags"))
        bitmaps = dict(member(self.desc, "bitmaps"))
        template_names = {name for name, _ in self.templates}
        bound = set()
        for path, attributes in self.views:
            for key, value in attributes:
                self.assertIsInstance(value, str, "%s %s" % (path, key))
            a = dict(attributes)
            self.assertEqual(len(a), len(attributes), "duplicate attribute in " + path)
            for key in ("class", "origin", "size", "opacity", "transparent"):
                self.assertIn(key, a, path)
            self.assertRegex(a["origin"], r"^\d+, \d+$", path)
            self.assertRegex(a["size"], r"^\d+, \d+$", path)
            if "control-tag" in a:
                self.assertIn(a["control-tag"], tags, path)
                bound.add(a["control-tag"])
            for key in BITMAP_ATTRIBUTES:
                if key in a:
                    self.assertIn(a[key], bitmaps, "%s %s" % (path, key))
            if "template" in a:
                self.assertIn(a["template"], template_names, path)
            if "template-names" in a:
                self.assertIn(a["template-switch-control"], tags, path)
                for name in a["template-names"].split(","):
                    if name != "-":
                        self.assertIn(name, template_names, path)
        self.assertEqual(set(tags) - bound, set(), "control tags no view binds")

    def test_tooltips(self):
        tips = [dict(a)["tooltip"] for _, a in self.views if "tooltip" in dict(a)]
        self.assertEqual(len(tips), 52)
        self.assertEqual(len(set(tips)), 38)
        self.assertIn('Enable "duck" to trigger the LFOs when\nthe signal level falls below the '
                      'threshold.\nDisable "Duck" to trigger the LFOs when\nthe signal level '
                      'exceeds the threshold.', tips)
        self.assertIn("Sets how much the tremolo will change \nthe signal level. It has the same "
                      "effect\nas a wet/dry adjustment.", tips)

    def test_main_template_children(self):
        children = member(dict(self.templates)["view"], "children")
        self.assertEqual(len(children), 50)
        classes = [name for name, _ in children]
        self.assertEqual(classes[:4], ["UIViewSwitchContainer", "COnOffButton", "COnOffButton",
                                       "CTextEdit"])
        self.assertEqual(classes[-3:], ["CAnimationSplashScreen", "CKickButton", "CKickButton"])
        holders = [member(c, "children") for name, c in children if name == "CViewContainer"]
        self.assertEqual([dict(member(h[0][1], "attributes"))["template"] for h in holders],
                         ["scope1", "scope2"])
        waveform = [dict(member(c, "attributes")) for name, c in children if name == "COptionMenu"]
        self.assertEqual(waveform[0]["bitmap"], "box95#2x")

    def test_scope_columns(self):
        templates = dict(self.templates)
        for name, prefix, bitmap in (("scope1", "~Max", "scope_2"), ("scope2", "~Min", "scope_1")):
            columns = member(templates[name], "children")
            self.assertEqual(len(columns), 258)
            for i, (cls, column) in enumerate(columns):
                a = dict(member(column, "attributes"))
                self.assertEqual((cls, a["origin"], a["size"], a["control-tag"], a["bitmap"],
                                  a["orientation"], a["num-led"]),
                                 ("CVuMeter", "%d, 0" % i, "1, 265", "%s%03dVu" % (prefix, i),
                                  bitmap, "vertical", "531"))
                self.assertNotIn("off-bitmap", a)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    SOURCE_DIR = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0], "-v"])
