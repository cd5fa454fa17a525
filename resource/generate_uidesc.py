#!/usr/bin/python3
"""Writes the editor description editor.uidesc from the geometry tables below.

Usage: generate_uidesc.py [OUTPUT]   (default: editor.uidesc beside this script)

The file is written the way VSTGUI's JSON writer lays it out (tab indentation, attributes of a
view in byte order of their names). The JSON is written by hand because a "children" object
names each child by its class, so one object holds the same member name several times, in
drawing order.
"""

import os
import sys

# ---------------------------------------------------------------------------------------------
# Control tags: parameter IDs by tag name. The scope columns follow one rule.

NAMED_TAGS = {
    "AB": 0, "Bypass": 1, "MonitorTrigger": 3, "LinkChannels": 4, "Duck": 5, "Waveform": 7,
    "OutputGain": 8, "TriggerLevel": 9, "Threshold": 10, "Depth": 11, "LFOSync": 12,
    "LFORate": 13, "LFONotes": 14, "OnsetDelaySync": 17, "OnsetDelayTime": 18,
    "OnsetDelayNotes": 19, "NumberOfCycles": 20, "CycleMode": 21, "LookaheadSync": 22,
    "LookaheadTime": 23, "LookaheadNotes": 24, "LoCut": 25, "HiCut": 26, "ScopeSync": 27,
    "ScrollTime": 28, "ScrollNotes": 29, "LFOMenu": 33, "OnsetDelayMenu": 34, "ScrollMenu": 35,
    "LookaheadMenu": 36, "IncreaseCycles": 38, "DecreaseCycles": 39, "NextWaveform": 40,
    "PreviousWaveform": 41, "Undo": 42, "Redo": 43, "Paste": 44, "SideChainStatus": 45,
    "TimeBar": 46, "OscillatorLeft": 47, "OscillatorRight": 48,
    "~InR": 49, "~InL": 50, "~OutR": 51, "~OutL": 52,
}

SCOPE_COLUMNS = 258
SCOPE_MAX_FIRST_ID = 1000
SCOPE_MIN_FIRST_ID = 2000


def scope_max_tag(i):
    return "~Max%03dVu" % i


def scope_min_tag(i):
    return "~Min%03dVu" % i


def control_tags():
    tags = dict(NAMED_TAGS)
    for i in range(SCOPE_COLUMNS):
        tags[scope_max_tag(i)] = SCOPE_MAX_FIRST_ID + i
        tags[scope_min_tag(i)] = SCOPE_MIN_FIRST_ID + i
    # Python orders str by code point, which for these ASCII names is byte order.
    return [(name, str(tags[name])) for name in sorted(tags)]


# ---------------------------------------------------------------------------------------------
# Bitmaps: each base name has a 1x entry and a "#2x" entry whose file carries the factor.

WAVEFORM_SHAPES = ["sn", "sq", "dn", "up", "tr", "sn_hu", "sn_hd"]
WAVEFORM_ICONS = (["wf_" + s for s in WAVEFORM_SHAPES]
                  + ["wf_" + s + "_12" for s in WAVEFORM_SHAPES]
                  + ["wf_" + s + "_122" for s in WAVEFORM_SHAPES])

BITMAP_NAMES = [
    "background", "num_button", "S", "bg_notes", "slider_gain", "slider_lookahead",
    "slider_notes", "slider_notes_handle", "hbar_wide", "square_handle", "depth_slider", "minus",
    "plus", "sync", "box50", "box70", "box95", "box180", "box120", "splash", "scope_back",
    "knob3", "bypass", "about", "monitor", "link", "duck", "not_active_active",
    "slider_handle_left", "slider_threshold_left", "time_bar", "scope_1", "scope_2", "vu_h_back",
    "vu_h_in", "vu_h_out", "handle_pitch", "slider_pitch", "undo", "redo", "up", "down",
    "copyToA", "copyToB", "A", "B",
] + WAVEFORM_ICONS


def bitmaps():
    entries = {}
    for name in BITMAP_NAMES:
        entries[name] = [("path", name + ".png")]
        entries[name + "#2x"] = [("path", name + "_2x.png"), ("scale-factor", "2")]
    return [(name, entries[name]) for name in sorted(entries)]


GRADIENTS = [
    ("Default TextButton Gradient", [("#dcdcdcff", "0"), ("#b4b4b4ff", "1")]),
    ("Default TextButton Gradient Highlighted", [("#b4b4b4ff", "0"), ("#646464ff", "1")]),
]

# Settings of VSTGUI's interactive description editor; the plug-in's editor ignores them.
CUSTOM = [
    ("FocusDrawing", []),
    ("VST3Editor", [("Path", "resource/editor.uidesc")]),
    ("UIGridController", []),
    ("UITemplateController", []),
    ("UIEditController", []),
    ("UIAttributesController", []),
    ("UIViewCreatorDataSource", []),
    ("UITagsDataSource", []),
    ("UIColorsDataSource", []),
    ("UIGradientsDataSource", []),
    ("UIBitmapsDataSource", []),
    ("UIFontsDataSource", []),
]

# ---------------------------------------------------------------------------------------------
# Tooltip texts, verbatim, typos included.

TIPS = {
    1: "Toggle A/B settings.",
    2: "Adjusts the output level.",
    3: "Sends the trigger signal to the\noutput.",
    4: "Toggles between channel-synchronized\nLFOs (on) and chanel-independent LFOs\n(off).",
    5: "Indicates whether or not side-chain processing is\n"
       "active. Change the status using your host program.",
    6: "Adjusts the gain of the trigger signal. Note,\nthis does not affect the output level.",
    7: "Sets the cut-off frequency for removing\nbass from the trigger signal.",
    8: "Sets the cut-off frequency for removing\ntreble from the trigger signal.",
    9: "Sets the threshhold for\ntriggering the LFOs.",
    10: "Undo parameter changes.",
    11: "Redo parameter changes.",
    12: "Displays the position of the LFO.",
    13: "Enable \"duck\" to trigger the LFOs when\nthe signal level falls below the threshold.\n"
        "Disable \"Duck\" to trigger the LFOs when\nthe signal level exceeds the threshold.",
    14: "Selects the waveform that will be\nused to modulate signal level.",
    15: "This is applied to the number of\ncycles parameter, and it's used to\n"
        "determine when the LFOs start and\nstop.",
    16: "Sets the number of cycles\nthat the LFO should run for.",
    17: "Bypass effects procressing.",
    18: "Determines whether the LFO's frequency\nwill be set in Hz or as a fraction of a\n"
        "whole note.",
    19: "Sets how much the tremolo will change \nthe signal level. It has the same effect\n"
        "as a wet/dry adjustment.",
    20: "Sets how much the tremolo will change\nsignal level. It can also be used in\n"
        "place of a wet/dry control.",
    21: "Decrease the number of LFO cycles.",
    22: "Increase the number of LFO cycles.",
    23: "Sets the gain of the effect's\noutput.",
    24: "Toggles the units of the scope's scroll speed\nbetween seconds and not lengths.",
    25: "Toggles the units of the onset delay between\nmilliseconds and not lengths.",
    26: "Toggles the units of the lookahead parameter\nbetween milliseconds and not lengths.",
    27: "Next waveform.",
    28: "Previous waveform.",
    29: "Copy A to B, and go to B.",
    30: "Copy B to A, and go to A.",
    31: "Sets the frequencies of the LFOs. For composite\nAB and ABB waveforms, the frequency is "
        "for the\nshorter \"B\" segments.",
    32: "Sets the speed of the LFOs. In synced mode,\nthe speed is measured as a fraction of a "
        "whole\nnote. For composite AB and ABB waveforms, the\nnote fraction is for the shorter "
        "\"B\" segments.",
    33: "Ordinarily, modulation begins when the\nsignal exceeds the threshold. Set this\n"
        "parameter to breifly postpone the onset\nof modulation.",
    34: "Ordinarily, modulation begins when\nthe signal exceeds the threshold.\n"
        "Set this parameter to breifly delay\nthe onset of modulation. In synced\n"
        "mode, the delay time is measured as\na fraction of a whole note.",
    35: "With lookahead, signal detection can use\nfuture audio samples. This causes the onset\n"
        "of modulation to precede the audio that is\nbeing modulated. This parameter changes by\n"
        "how much the modulation precedes the audio.",
    36: "Sets how long the scope takes\nto complete one scroll.",
    37: "With lookahead, signal detection can use\nfuture audio samples. This causes the onset\n"
        "of modulation to precede the audio that is\nbeing modulated. This parameter changes by\n"
        "how much the modulation precedes the audio.\nIn synced mode, the amount of lookahead is\n"
        "measured using fractional whole notes.",
    38: "Sets the scope's scrolling speed\nas a fraction of a whole note.",
}

# ---------------------------------------------------------------------------------------------
# Attributes every view of a class carries unless its row says otherwise.

TEXT_STYLE = {
    "back-color": "~ BlackCColor", "background-offset": "0, 0", "font": "~ NormalFontSmall",
    "font-antialias": "true", "font-color": "#cdcdcd", "frame-color": "~ TransparentCColor",
    "frame-width": "1", "round-rect-radius": "6", "shadow-color": "~ TransparentCColor",
    "style-3D-in": "false", "style-3D-out": "false", "style-no-draw": "false",
    "style-no-frame": "false", "style-no-text": "false", "style-shadow-text": "false",
    "text-inset": "0, 0", "text-rotation": "0", "text-shadow-offset": "1, 1",
    "value-precision": "2",
}

SLIDER = {
    "bitmap-offset": "0, 0", "handle-offset": "0, 0", "draw-back": "false", "draw-frame": "false",
    "draw-value": "false", "draw-value-from-center": "false", "draw-frame-color": "~ GreyCColor",
    "draw-back-color": "~ BlackCColor", "draw-value-color": "~ WhiteCColor",
    "draw-value-inverted": "false", "frame-width": "1", "mode": "use global",
    "reverse-orientation": "false", "wants-focus": "true", "zoom-factor": "10",
}

SHARED = {
    "COnOffButton": {"wants-focus": "true", "wheel-inc-value": "0.1"},
    "CKickButton": {"sub-pixmaps": "0", "wants-focus": "false", "wheel-inc-value": "0.1"},
    "CTextEdit": dict(TEXT_STYLE, **{
        "immediate-text-change": "false", "secure-style": "false", "style-doubleclick": "false",
        "style-round-rect": "true", "text-alignment": "center", "wants-focus": "false",
        "wheel-inc-value": "0.1", "transparent": "true"}),
    "COptionMenu": dict(TEXT_STYLE, **{
        "menu-check-style": "true", "menu-popup-style": "false", "style-round-rect": "false",
        "text-alignment": "center", "wants-focus": "true", "wheel-inc-value": "0.1"}),
    "CSlider": SLIDER,
    "CustomHSlider": dict(SLIDER, orientation="horizontal"),
    "CAnimKnob": {
        "bitmap": "knob3", "angle-start": "135", "angle-range": "270",
        "height-of-one-image": "40", "sub-pixmaps": "136", "inverse-bitmap": "false",
        "knob-range": "200", "value-inset": "0", "zoom-factor": "1.5", "wants-focus": "false",
        "wheel-inc-value": "0.1"},
    "CVuMeter": {
        "orientation": "horizontal", "num-led": "201", "decrease-step-value": "0.1",
        "off-bitmap": "vu_h_back", "wants-focus": "false", "wheel-inc-value": "0.1"},
    "UIViewSwitchContainer": {
        "animation-style": "fade", "background-color": "~ TransparentCColor",
        "background-color-draw-style": "filled and stroked", "mouse-enabled": "true",
        "wants-focus": "false"},
    "CViewContainer": {
        "background-color": "~ TransparentCColor", "background-color-draw-style": "filled",
        "mouse-enabled": "false", "wants-focus": "false"},
    "CView": {"wants-focus": "false", "mouse-enabled": "false"},
    "CMovieBitmap": {"wants-focus": "false", "wheel-inc-value": "0.1"},
    "CAnimationSplashScreen": {
        "wants-focus": "false", "wheel-inc-value": "0.1", "mouse-enabled": "true"},
}

# The note menus draw over their slider's bitmap.
NOTE_MENU = {"transparent": "true"}


class View:
    def __init__(self, cls, origin, size, tag=None, tip=None, children=(), **attrs):
        self.cls = cls
        self.children = list(children)
        a = {"opacity": "1", "transparent": "false"}
        a.update(SHARED.get(cls, {}))
        if cls == "CKickButton":
            a["height-of-one-image"] = str(size[1])
        a.update({"class": cls, "origin": origin, "size": size})
        if tag is not None:
            a["control-tag"] = tag
        if tip is not None:
            a["tooltip"] = TIPS[tip]
        for key, value in attrs.items():
            a[key.replace("_", "-")] = value
        self.attributes = {k: point(v) for k, v in a.items()}


def point(value):
    if isinstance(value, tuple):
        return "%d, %d" % value
    return value


def V(cls, tag, origin, size, tip=None, children=(), **attrs):
    return View(cls, origin, size, tag, tip, children, **attrs)


def switch(origin, size, names, control, time, timing):
    return V("UIViewSwitchContainer", None, origin, size, template_names=",".join(names),
             template_switch_control=control, animation_time=time,
             animation_timing_function=timing)


def scope_holder(template):
    inner = V("CViewContainer", None, (0, 0), (258, 265), template=template)
    return V("CViewContainer", None, (22, 65), (258, 265), children=[inner])


def knob(tag, origin, tip):
    return V("CAnimKnob", tag, origin, (40, 40), tip)


WAVEFORM_LIST = (["wf_tr", "wf_sq", "wf_dn", "wf_up", "wf_sn", "wf_sn_hd", "wf_sn_hu", "-"]
                 + ["wf_tr_12", "wf_sq_12", "wf_dn_12", "wf_up_12", "wf_sn_12", "wf_sn_hd_12",
                    "wf_sn_hu_12", "-"]
                 + ["wf_tr_122", "wf_sq_122", "wf_dn_122", "wf_up_122", "wf_sn_122",
                    "wf_sn_hd_122", "wf_sn_hu_122"])

FLAT_TEXT = {"style_round_rect": "false", "text_alignment": "left"}
OPEN_MENU = {"back_color": "~ TransparentCColor", "shadow_color": "#4f4f4f"}
THRESHOLD_SLIDER = {"orientation": "vertical", "draw_back_color": "~ TransparentCColor",
                    "draw_value_color": "#cdcdcd", "draw_value_inverted": "true",
                    "wheel_inc_value": "0.01"}
LFO_DISPLAY = {"bitmap": "slider_pitch", "handle_bitmap": "handle_pitch",
               "orientation": "vertical", "reverse_orientation": "true", "wheel_inc_value": "0.1"}

# The editor's children in drawing order; the two scope holders stack "scope1" under "scope2".
MAIN_VIEWS = [
    switch((610, 5), (20, 20), ["copyToB", "copyToA"], "AB", "250", "linear"),
    V("COnOffButton", "AB", (585, 5), (20, 20), 1, bitmap="A"),
    V("COnOffButton", "AB", (635, 5), (20, 20), 1, bitmap="B"),
    V("CTextEdit", "OutputGain", (535, 420), (50, 20), 2, frame_width="0",
      text_shadow_offset="0, 0", **FLAT_TEXT),
    V("CView", None, (20, 65), (262, 267), bitmap="scope_back"),
    V("COnOffButton", "MonitorTrigger", (185, 340), (80, 20), 3, bitmap="monitor"),
    scope_holder("scope1"),
    scope_holder("scope2"),
    V("COnOffButton", "LinkChannels", (500, 205), (45, 20), 4, bitmap="link"),
    V("CMovieBitmap", "SideChainStatus", (90, 340), (80, 20), 5, bitmap="not_active_active",
      sub_pixmaps="2", height_of_one_image="20"),
    V("CSlider", "TimeBar", (23, 65), (258, 265), handle_bitmap="time_bar",
      orientation="horizontal", draw_value_color="#cdcdcd", frame_width="0",
      wants_focus="false", wheel_inc_value="0.1"),
    knob("TriggerLevel", (110, 390), 6),
    V("CTextEdit", "TriggerLevel", (100, 430), (60, 15), 6),
    knob("LoCut", (195, 390), 7),
    V("CTextEdit", "LoCut", (185, 430), (60, 15), 7),
    knob("HiCut", (280, 390), 8),
    V("CTextEdit", "HiCut", (270, 430), (60, 15), 8),
    V("CSlider", "Threshold", (288, 58), (55, 281), 9, bitmap="slider_threshold_left",
      handle_bitmap="slider_handle_left", **THRESHOLD_SLIDER),
    V("CTextEdit", "Threshold", (270, 340), (60, 20), 9, frame_color="~ BlackCColor",
      shadow_color="#4f4f4f"),
    V("CVuMeter", "~InL", (155, 42), (100, 4), bitmap="vu_h_in"),
    V("CVuMeter", "~InR", (155, 46), (100, 4), bitmap="vu_h_in"),
    V("CVuMeter", "~OutL", (155, 50), (100, 4), bitmap="vu_h_out"),
    V("CVuMeter", "~OutR", (155, 54), (100, 4), bitmap="vu_h_out"),
    V("CKickButton", "Undo", (525, 5), (20, 20), 10, bitmap="undo"),
    V("CKickButton", "Redo", (550, 5), (20, 20), 11, bitmap="redo"),
    V("CSlider", "OscillatorLeft", (500, 153), (20, 42), 12, **LFO_DISPLAY),
    V("CSlider", "OscillatorRight", (525, 153), (20, 42), 12, **LFO_DISPLAY),
    V("COnOffButton", "Duck", (585, 320), (70, 20), 13, bitmap="duck"),
    # Always the 2x image, drawn at 95 x 20.
    V("COptionMenu", "Waveform", (365, 205), (95, 20), 14, bitmap="box95#2x", **OPEN_MENU),
    V("COptionMenu", "CycleMode", (475, 260), (70, 20), 15, bitmap="box70", **OPEN_MENU),
    V("CTextEdit", "NumberOfCycles", (555, 260), (30, 20), 16, bitmap="num_button",
      back_color="#4f4f4f", font="~ NormalFont", font_color="~ WhiteCColor",
      frame_color="~ GreyCColor", wants_focus="true", wheel_inc_value="0.01"),
    V("COnOffButton", "Bypass", (25, 40), (70, 20), 17, bitmap="bypass"),
    # The threshold line over the scope: its 2-pixel handle travels the columns' 265 pixels.
    V("CSlider", "Threshold", (22, 65), (258, 267), handle_bitmap="hbar_wide",
      zoom_factor="2", **THRESHOLD_SLIDER),
    switch((365, 65), (180, 40), ["freq_hz", "freq_notes"], "LFOSync", "100", "easy-in-out"),
    switch((370, 153), (60, 42), WAVEFORM_LIST, "Waveform", "250", "linear"),
    V("COnOffButton", "LFOSync", (485, 85), (50, 20), 18, bitmap="sync"),
    V("CSlider", "Depth", (610, 65), (20, 135), 19, bitmap="depth_slider",
      handle_bitmap="square_handle", orientation="vertical", wheel_inc_value="0.02"),
    V("CTextEdit", "Depth", (590, 205), (60, 20), 20, wants_focus="true"),
    V("CKickButton", "DecreaseCycles", (622, 259), (22, 22), 21, bitmap="minus"),
    V("CKickButton", "IncreaseCycles", (595, 259), (22, 22), 22, bitmap="plus"),
    V("CustomHSlider", "OutputGain", (530, 400), (125, 20), 23, bitmap="slider_gain",
      handle_bitmap="square_handle", wants_focus="false", wheel_inc_value="0.025",
      zoom_factor="1.5"),
    V("COnOffButton", "ScopeSync", (70, 400), (20, 20), 24, bitmap="S"),
    switch((365, 320), (180, 40), ["onset_ms", "onset_notes"], "OnsetDelaySync", "100",
           "easy-in-out"),
    V("COnOffButton", "OnsetDelaySync", (485, 340), (50, 20), 25, bitmap="sync"),
    switch((365, 400), (125, 40), ["lookahead_ms", "lookahead_notes"], "LookaheadSync", "100",
           "easy-in-out"),
    V("COnOffButton", "LookaheadSync", (430, 420), (50, 20), 26, bitmap="sync"),
    switch((15, 390), (60, 55), ["scroll_ms", "scroll_notes"], "ScopeSync", "100",
           "easy-in-out"),
    V("CAnimationSplashScreen", None, (450, 5), (60, 20), bitmap="about",
      splash_bitmap="splash", splash_origin="0, 0", splash_size="675, 455",
      animation_index="0", animation_time="500", min_value="0", max_value="1",
      default_value="0.5"),
    V("CKickButton", "NextWaveform", (440, 177), (20, 20), 27, bitmap="down"),
    V("CKickButton", "PreviousWaveform", (440, 152), (20, 20), 28, bitmap="up"),
]


def hslider(tag, width, bitmap, wheel, tip):
    return V("CustomHSlider", tag, (0, 0), (width, 20), tip, bitmap=bitmap,
             handle_bitmap="square_handle", wheel_inc_value=wheel)


def value_text(tag, width, tip):
    return V("CTextEdit", tag, (5, 20), (width, 20), tip, wants_focus="true", **FLAT_TEXT)


def note_menu(tag, width, wheel, tip):
    return V("COptionMenu", tag, (5, 20), (width, 20), tip, text_alignment="left",
             wheel_inc_value=wheel, **NOTE_MENU)


def template(size, children=(), **attrs):
    base = {"background_color": "~ TransparentCColor", "wants_focus": "false"}
    base.update(attrs)
    return View("CViewContainer", (0, 0), size, children=children, **base)


def drawn_template(size, children=(), **attrs):
    return template(size, children, background_color_draw_style="filled and stroked",
                    mouse_enabled="true", **attrs)


def scope_template(tag_of, bitmap):
    columns = [V("CVuMeter", tag_of(i), (i, 0), (1, 265), bitmap=bitmap, orientation="vertical",
                 num_led="531", decrease_step_value="1") for i in range(SCOPE_COLUMNS)]
    for column in columns:
        del column.attributes["off-bitmap"]
    return template((258, 265), columns, background_color_draw_style="filled",
                    mouse_enabled="false")


def paste_template(bitmap, tip):
    button = V("CKickButton", "Paste", (0, 0), (20, 20), tip, bitmap=bitmap, wants_focus="true")
    return drawn_template((20, 20), [button])


def templates():
    out = [
        ("view", drawn_template((675, 455), MAIN_VIEWS, minSize="675, 455", maxSize="675, 455",
                                bitmap="background")),
        ("scope1", scope_template(scope_max_tag, "scope_2")),
        ("scope2", scope_template(scope_min_tag, "scope_1")),
        ("copyToB", paste_template("copyToB", 29)),
        ("copyToA", paste_template("copyToA", 30)),
    ]
    out += [(name, drawn_template((60, 42), bitmap=name)) for name in WAVEFORM_ICONS]
    out += [
        ("freq_hz", drawn_template((180, 40), [
            hslider("LFORate", 180, "box180", "0.01", 31), value_text("LFORate", 60, 31)])),
        ("freq_notes", drawn_template((180, 40), [
            hslider("LFONotes", 180, "box180", "0.019", 32),
            note_menu("LFOMenu", 60, "0.018", 32)])),
        ("onset_ms", drawn_template((180, 40), [
            hslider("OnsetDelayTime", 180, "box180", "0.01", 33),
            value_text("OnsetDelayTime", 60, 33)])),
        ("onset_notes", drawn_template((180, 40), [
            hslider("OnsetDelayNotes", 180, "box180", "0.019", 34),
            note_menu("OnsetDelayMenu", 60, "0.02", 34)])),
        ("lookahead_ms", drawn_template((125, 40), [
            hslider("LookaheadTime", 125, "slider_lookahead", "0.01", 35),
            value_text("LookaheadTime", 50, 35)])),
        ("scroll_ms", drawn_template((60, 55), [
            knob("ScrollTime", (10, 0), 36),
            V("CTextEdit", "ScrollTime", (0, 40), (60, 15), 36)])),
        ("lookahead_notes", drawn_template((125, 40), [
            hslider("LookaheadNotes", 125, "slider_lookahead", "0.019", 37),
            note_menu("LookaheadMenu", 50, "0.02", 37)])),
        ("scroll_notes", drawn_template((60, 55), [
            knob("ScrollNotes", (10, 0), 38),
            V("COptionMenu", "ScrollMenu", (0, 40), (60, 15), 38, style_round_rect="true",
              wants_focus="false", wheel_inc_value="0.041", **NOTE_MENU)])),
    ]
    return out


# ---------------------------------------------------------------------------------------------
# JSON output. An object is a list of (name, value) pairs, so names may repeat; a value is a
# str, such a list, or a tuple (a JSON array).

def quote(text):
    out = ['"']
    for ch in text:
        if ch == '"':
            out.append('\\"')
        elif ch == "\\":
            out.append("\\\\")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif ord(ch) < 0x20:
            out.append("\\u%04X" % ord(ch))
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def write(value, depth, out):
    if isinstance(value, str):
        out.append(quote(value))
        return
    is_object = isinstance(value, list)
    opening, closing = ("{", "}") if is_object else ("[", "]")
    if not value:
        out.append(opening + closing)
        return
    out.append(opening)
    for index, item in enumerate(value):
        out.append(",\n" if index else "\n")
        out.append("\t" * (depth + 1))
        if is_object:
            name, item = item
            out.append(quote(name) + ": ")
        write(item, depth + 1, out)
    out.append("\n" + "\t" * depth + closing)


def view_json(view):
    members = [("attributes", sorted(view.attributes.items()))]
    if view.children:
        members.append(("children", [(child.cls, view_json(child)) for child in view.children]))
    return members


def document():
    description = [
        ("version", "1"),
        ("bitmaps", bitmaps()),
        ("fonts", []),
        ("colors", []),
        ("gradients", [(name, tuple([("rgba", rgba), ("start", start)] for rgba, start in stops))
                       for name, stops in GRADIENTS]),
        ("control-tags", control_tags()),
        ("custom", CUSTOM),
        ("templates", [(name, view_json(view)) for name, view in templates()]),
    ]
    out = []
    write([("vstgui-ui-description", description)], 0, out)
    return "".join(out)


def main(argv):
    target = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(
        os.path.abspath(__file__)), "editor.uidesc")
    with open(target, "w", encoding="utf-8", newline="\n") as f:
        f.write(document())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
