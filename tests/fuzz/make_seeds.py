#!/usr/bin/python3
"""Writes the seed corpora in corpus/<target>/: small valid inputs made by
hand, and the reproducers of faults found by fuzzing. Each file's layout is
the one its target's comment describes. Run it again after changing a seed
here; files the fuzzer added to a corpus are left alone."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Range table rows as (default, minimum, maximum, curve) by parameter ID.
ROWS = {
    0: (0, 0, 1, "lin"), 1: (0, 0, 1, "lin"), 3: (0, 0, 1, "lin"), 4: (1, 0, 1, "lin"),
    5: (0, 0, 1, "lin"), 6: (0, 0, 4, "lin"), 7: (0, 0, 20, "lin"), 8: (0, -40, 40, "lin"),
    9: (0, -20, 60, "lin"), 10: (-20, -60, 0, "lin"), 11: (-15, -90, -1e-07, "lin"),
    12: (0, 0, 1, "lin"), 13: (3, 0.25, 16, "log1"), 14: (17, 0, 27, "lin"),
    15: (0, 0, 6.2831855, "lin"), 16: (0.2, 0, 1, "lin"), 17: (0, 0, 1, "lin"),
    18: (0, 0.01, 1000, "log1"), 19: (0, 0, 25, "lin"), 20: (1, 1, 100, "lin"),
    21: (0, 0, 2, "lin"), 22: (0, 0, 1, "lin"), 23: (0, 0, 1000, "log1"), 24: (0, 0, 25, "lin"),
    25: (9.9, 9.9, 20000.1, "log"), 26: (20000.5, 9.9, 20000.1, "log"), 27: (0, 0, 1, "lin"),
    28: (4, 0.25, 20, "log"), 29: (5, 0, 12, "lin"),
}
LOOKAHEAD_TIME, LFO_PHASE, CYCLE_MODE, MONITOR, OUTPUT_GAIN, WAVEFORM, DEPTH = 23, 15, 21, 3, 8, 7, 11
BANK_B = 28


def normalized(row, plain):
    _, mn, mx, curve = ROWS[row]
    if curve == "lin":
        return (plain - mn) / (mx - mn)
    if curve == "log":
        return math.log(plain / mn) / math.log(mx / mn)
    return math.log((plain + 1) / (1 + mn)) / math.log((1 + mx) / (1 + mn))


def default_slots():
    slots = [0.0] * 58
    for row, (default, _, _, _) in ROWS.items():
        slots[row] = normalized(row, default)
        if row >= 2:
            slots[row + BANK_B] = slots[row]
    return slots


def state(slots):
    return struct.pack("<58f", *slots)


def u8(*values):
    return bytes(v & 0xFF for v in values)


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def f32(v):
    return struct.pack("<f", v)


def f64(v):
    return struct.pack("<d", v)


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def processor_state():
    # step control byte: bit 0 while active, bit 1 short, bits 2..5 blocks after,
    # bit 6 read in pieces (a byte follows: two piece sizes, low and high nibble, plus 1).
    def step(active, blocks, data, short=False, pieces=None):
        control = (1 if active else 0) | (2 if short else 0) | (blocks << 2) | (64 if pieces else 0)
        return (u8(control) + (u8(len(data)) if short else b"")
                + (u8((pieces[0] - 1) | (pieces[1] - 1) << 4) if pieces else b"") + data)

    default = state(default_slots())
    write("processor_state", "default_active", u8(0) + step(True, 8, default))
    write("processor_state", "default_stopped_44k", u8(1) + step(False, 8, default))
    write("processor_state", "short_state_refused", u8(0) + step(True, 2, default[:100], short=True) + step(True, 2, default))
    bank_b = default_slots()
    bank_b[0] = 1.0
    bank_b[MONITOR + BANK_B] = 1.0
    write("processor_state", "bank_b_monitor_96k", u8(2) + step(True, 8, state(bank_b)))
    damaged = [float("nan")] * 20 + [float("inf")] * 19 + [-1e30] * 19
    write("processor_state", "damaged_values", u8(0) + step(True, 4, state(damaged)) + step(False, 4, default))
    # A negative LFO phase in bank B with "at least" cycles, set while active;
    # the LFO starts with it; then an in-range state set while stopped: the LFO
    # gain ran away.
    phase = default_slots()
    phase[0] = 1.0
    phase[LFO_PHASE + BANK_B] = -10.9696
    phase[CYCLE_MODE + BANK_B] = 0.0
    phase[WAVEFORM + BANK_B] = 17.5 / 23  # one of the shapes that read far outside their period
    write("processor_state", "lfo_phase_negative_then_in_range", u8(0) + step(True, 15, state(phase)) + step(False, 15, default))
    # A lookahead far beyond its range, set while active: the ring grew inside process.
    lookahead = default_slots()
    lookahead[LOOKAHEAD_TIME] = 3.0
    write("processor_state", "lookahead_time_beyond_range", u8(0) + step(True, 4, state(lookahead)))
    gain = default_slots()
    gain[OUTPUT_GAIN] = 3.0
    write("processor_state", "output_gain_beyond_range", u8(0) + step(True, 4, state(gain)))
    # A stream that hands out a few bytes a read: the state is still whole.
    write("processor_state", "short_reads", u8(0) + step(True, 4, default, pieces=(1, 3))
          + step(False, 2, default, pieces=(16, 7)) + step(True, 2, default[:231], short=True, pieces=(5, 5)))
    # The waveform list's separators in both banks, and the defaults of old
    # states just outside 0..1: kept as what they play.
    separators = default_slots()
    separators[WAVEFORM] = 7 / 22
    separators[WAVEFORM + BANK_B] = 15 / 22
    write("processor_state", "waveform_separators", u8(0) + step(True, 4, state(separators), pieces=(4, 4))
          + step(False, 4, state(separators)))


def controller_state():
    default = state(default_slots())
    write("controller_state", "component_default", u8(0) + default)
    bank_b = default_slots()
    bank_b[0] = 1.0
    for row in ROWS:
        if row >= 2:
            bank_b[row + BANK_B] = 0.25
    write("controller_state", "component_bank_b", u8(0) + state(bank_b))
    write("controller_state", "component_short_refused", u8(2, 57) + default[:57] + u8(0) + default)
    damaged = [float("nan"), float("inf")] * 29
    write("controller_state", "component_damaged", u8(0) + state(damaged))
    write("controller_state", "own_state", u8(1) + u8(1) + u8(3, 0) + u8(3, 5) + b"abcde")
    # bit 2: read in pieces of 1 and 3 bytes; a separator of the waveform list.
    separator = default_slots()
    separator[WAVEFORM] = 7 / 22
    write("controller_state", "component_short_reads", u8(4, 0x20) + state(separator) + u8(6, 57, 0x00) + default[:57])


# Published parameters in the controller's order (the index a step names).
PUBLISHED = ["AB", "Bypass", "Monitor Trigger", "Link Channels", "Duck", "Waveform", "LFO Sync", "LFO Rate",
             "LFO Notes", "Threshold", "Depth", "Cycle Mode", "Number Of Cycles", "Onset Delay Sync",
             "Onset Delay Time", "Onset Delay Notes", "Trigger Level", "Lo Cut", "Hi Cut", "Scope Sync",
             "Scroll Time", "Scroll Notes", "Lookahead Sync", "Lookahead Time", "Lookahead Notes", "Output Gain"]


def parameter_text():
    def text(name, string):
        units = b"".join(u16(ord(c)) for c in string)
        return u16(PUBLISHED.index(name)) + u8(0) + units + u16(0)

    def number(name, x, fmt=1, suffix=0):  # fmt 1 is "%g", suffix 0 none, 1 " dB"
        return u16(PUBLISHED.index(name)) + u8(1) + f64(x) + u32(fmt) + u32(suffix)

    def value_text(name, v):
        return u16(PUBLISHED.index(name)) + u8(2) + f64(v)

    write("parameter_text", "typed_values", text("Depth", "-12 dB") + text("Bypass", "On") +
          text("Cycle Mode", "at most") + text("Lo Cut", "120 Hz") + text("Waveform", "nothing") +
          number("Lookahead Time", 5.0, 2, 3) + number("LFO Rate", 4.5, 0, 2))
    write("parameter_text", "value_texts", value_text("Hi Cut", 1.0) + value_text("Lo Cut", 0.0) +
          value_text("LFO Notes", 0.5) + value_text("Output Gain", float("nan")) + value_text("Depth", 1e300))
    write("parameter_text", "output_gain_1e39", number("Output Gain", 1e39))
    write("parameter_text", "output_gain_1e39_db", number("Output Gain", 1e39, 1, 1))
    write("parameter_text", "threshold_inf", number("Threshold", float("inf")))
    write("parameter_text", "nan_refused", number("Output Gain", float("nan")) + number("Depth", float("nan"), 1, 1))
    write("parameter_text", "below_the_bottom", number("LFO Rate", 0.01, 0, 2) + number("Threshold", -1e39))

    def unterminated(name, string):  # mode 255: exactly 128 units, no terminator
        units = (string + " " * 128)[:128]
        return u16(PUBLISHED.index(name)) + u8(255) + b"".join(u16(ord(c)) for c in units)

    write("parameter_text", "unterminated_128_units", unterminated("Output Gain", " " * 127 + "5")
          + unterminated("Number Of Cycles", "x" * 128) + unterminated("Waveform", "Cosine" + "-" * 122)
          + unterminated("Bypass", "On" + "n" * 126))


def process_automation():
    def block(frames, tempo, queues):
        out = u16(frames - 1) + u8(tempo) + u8(len(queues))
        for pid, points in queues:
            out += u8(pid) + u8(len(points))
            for offset, value in points:
                out += u8(offset // 4) + value
        return out

    def v(x):  # a value from 0..1 in 255 steps
        return u8(0, round(x * 255))

    def big(x):  # one of -16..16 in eighths
        return u8(170, round(x * 8))

    plain = b"".join(block(256, 101, []) for _ in range(8))
    write("process_automation", "plain_blocks", u8(0) + plain)
    moves = b"".join(block(128 + 64 * (i % 3), 101, [(11, [(0, v(i / 8))]), (7, [(0, v(i / 16))]), (1, [(0, v(i % 2))])])
                     for i in range(8))
    write("process_automation", "depth_waveform_bypass_moves_side_chain", u8(4) + moves)
    write("process_automation", "lookahead_time_3_while_active",
          u8(0) + block(256, 101, [(LOOKAHEAD_TIME, [(0, big(3.0))])]) + b"".join(block(256, 101, []) for _ in range(4)))
    write("process_automation", "output_gain_beyond_range",
          u8(0) + block(256, 101, [(OUTPUT_GAIN, [(0, big(2.0))])]) + block(256, 101, []))
    # Buffer shapes (setup bit 3): each block carries a shape byte and the bytes its flags ask for.
    def shaped(frames, shape, queues=(), tempo=101):
        out = u16(frames - 1) + shape + u8(tempo) + u8(len(queues))
        for pid, points in queues:
            out += u8(pid) + u8(len(points))
            for offset, value in points:
                out += u8(offset // 4) + value
        return out

    lookahead = [(LOOKAHEAD_TIME, [(0, v(normalized(LOOKAHEAD_TIME, 10.0)))])]
    in_place = u8(1)
    # In place, the delay line once took the output: with the output gain up it ran away.
    raised = lookahead + [(OUTPUT_GAIN, [(0, v(normalized(OUTPUT_GAIN, 12.0)))])]
    write("process_automation", "in_place_lookahead_10ms_output_12db",
          u8(8) + shaped(256, in_place, raised) + b"".join(shaped(512, in_place) for _ in range(40)))
    write("process_automation", "shared_input_and_side_chain_on_outputs",
          u8(12) + shaped(256, u8(2), lookahead) + b"".join(shaped(300, u8(2 + i % 2)) for i in range(24)))
    depth = lambda x: [(DEPTH, [(0, v(x))])]
    flushes = [u8(4), u8(16, 0), u8(20, 0), u8(64, 7), u8(16, 14), u8(8 + 4)]
    write("process_automation", "flush_blocks_between_audio",
          u8(8) + shaped(256, u8(0), lookahead)
          + b"".join(shaped(256, u8(0)) * 3 + shaped(256, f, depth(i / 8)) for i, f in enumerate(flushes)))
    nulls = [u8(32, 1), u8(32, 2), u8(32, 8), u8(32, 32), u8(32, 64), u8(33, 0xFF), u8(64, 1), u8(64, 2), u8(8)]
    write("process_automation", "null_channels_and_no_main_input",
          u8(12) + shaped(1024, u8(0), lookahead) + b"".join(shaped(1000, n) for n in nulls * 2))
    wide = u8(16, 244)  # 6 main, 6 output, 4 side-chain channels
    write("process_automation", "extra_channels_and_an_arrangement_while_processing",
          u8(12) + shaped(256, wide, lookahead) + shaped(256, wide) * 4 + shaped(256, u8(128 + 16, 244)) + shaped(256, wide) * 4
          + shaped(256, u8(128 + 1)) + shaped(256, u8(16 + 1, 244)) * 4 + shaped(256, u8(16, 9)) * 2
          + shaped(256, u8(128)) + shaped(256, u8(128)) + shaped(256, u8(0)) * 4)
    # Setup bit 4: the host reactivates inside the latency restart; bit 5: no main-thread tick.
    synced_quarter = [(22, [(0, v(1.0))]), (24, [(0, u8(0, 13 * 255 // 25 + 1))])]
    ramp = b"".join(block(512, 101 - 50 * i // 59, synced_quarter if i == 0 else []) for i in range(60))
    write("process_automation", "tempo_ramp_synced_lookahead_reactivating_no_tick", u8(16 | 32) + ramp)
    write("process_automation", "tempo_ramp_synced_lookahead_reactivating", u8(16) + ramp)
    automated = b"".join(block(512, 101, [(LOOKAHEAD_TIME, [(0, v(i / 120))])]) for i in range(60))
    write("process_automation", "lookahead_automated_reactivating_no_tick", u8(16 | 32) + automated)
    write("process_automation", "any_values_and_tempo",
          u8(1) + u16(511) + u8(255) + f64(float("nan")) + u8(2) + u8(15) + u8(2) + u8(0) + u8(255) + f64(float("inf"))
          + u8(4) + u8(255) + f64(-1e300) + u8(255) + u32(0xFFFFFFFF) + u8(1) + u8(0) + u8(0, 255))


def notify_message():
    default = state(default_slots())
    text = "TextMessage"

    def attrs(*items):
        return u8(0) + u8(len(items)) + b"".join(items)

    def string_attr(pick, units):
        return u8(pick) + u8(2) + u16(len(units)) + b"".join(u16(u) for u in units)

    def int_attr(pick, value):
        return u8(pick) + u8(0) + struct.pack("<q", value)

    def binary_attr(pick, data):
        return u8(pick) + u8(3) + u16(len(data)) + data

    def float_attr(pick, value):
        return u8(pick) + u8(1) + f64(value)

    surrogate = [ord("h"), 0xD801, ord("x")]
    write("notify_message", "text_message_unpaired_surrogate", u8(0) + u8(0) + attrs(string_attr(0, surrogate)))
    write("notify_message", "text_message_plain", u8(0) + u8(0) + attrs(string_attr(0, [ord(c) | 1 for c in "hello"])))
    write("notify_message", "null_attribute_list", u8(0) + u8(0) + u8(1) + u8(3) + u8(1) + u8(1) + u8(1))
    write("notify_message", "data_exchange_attributes",
          u8(2) + u8(1) + attrs(int_attr(1, 0), int_attr(2, 88)) + u8(3) + attrs(int_attr(1, 0), int_attr(2, 8),
                                                                            int_attr(3, 1), binary_attr(4, b"\1" * 8))
          + u8(2) + attrs(int_attr(1, -1)) + u8(4) + attrs() + u8(6) + attrs() + u8(5) + u8(3) + b"abc" + attrs())
    floats = b"".join(f32(x) for x in (0.5, 0.25, 0.9, 0.1, 0.3, 0.7, 1.0))
    write("notify_message", "meter_block_default_state", u8(2) + u8(7) + default + floats + u8(1))
    # The controller's edits: "Paste", a lookahead, and ones the processor refuses.
    write("notify_message", "editor_edits",
          u8(1) + u8(8) + attrs(int_attr(5, 44), float_attr(6, 1.0)) + u8(8) + attrs(int_attr(5, 23), float_attr(6, 0.5))
          + u8(8) + attrs(int_attr(5, 11), float_attr(6, 0.5)) + u8(8) + attrs(int_attr(5, 42), float_attr(6, float("nan")))
          + u8(8) + attrs(int_attr(5, 1 << 40), float_attr(6, 1.0)) + u8(8) + attrs(int_attr(5, 0)))
    # Kind 255: blocks larger or more than the processor sends (a u16 added to
    # the meter block's size, a byte of block count, a claim-only byte, then
    # for a claim two u32 and a byte of data length).
    write("notify_message", "oversized_exchange",
          u8(2) + u8(255) + u16(1) + u8(0) + u8(0) + u8(255) + u16(0) + u8(3) + u8(0)
          + u8(255) + u16(0) + u8(0) + u8(1) + u32(1 << 26) + u32(48) + u8(16)
          + u8(255) + u16(4000) + u8(15) + u8(0))
    damaged = [float("nan")] * 29 + [5.0] * 29
    write("notify_message", "meter_block_damaged_state",
          u8(2) + u8(7) + state(damaged) + b"".join(f32(x) for x in (float("inf"), -1, 1e30, float("nan"), 2, -2, 7)) + u8(0))


def preset_reader():
    class_id = b"3C7E91A458D2B06FE41F7A930B6C25D8"
    comp = state(default_slots())
    cont = u8(1)

    def preset(chunks, class_id=class_id):
        out = b"VST3" + struct.pack("<i", 1) + class_id + struct.pack("<q", 0)
        entries = []
        for cid, data in chunks:
            entries.append((cid, len(out), len(data)))
            out += data
        list_at = len(out)
        out = out[:40] + struct.pack("<q", list_at) + out[48:]
        out += b"List" + struct.pack("<i", len(entries))
        for cid, offset, size in entries:
            out += cid + struct.pack("<qq", offset, size)
        return out

    write("preset_reader", "component_and_controller", preset([(b"Comp", comp), (b"Cont", cont)]))
    write("preset_reader", "component_only", preset([(b"Comp", comp)]))
    write("preset_reader", "no_component_refused", preset([(b"Cont", cont)]))
    whole = preset([(b"Comp", comp)])
    write("preset_reader", "truncated_refused", whole[:-10])
    bad = bytearray(whole)
    struct.pack_into("<q", bad, len(bad) - 8, 1 << 40)
    write("preset_reader", "chunk_outside_refused", bytes(bad))


if __name__ == "__main__":
    processor_state()
    controller_state()
    parameter_text()
    process_automation()
    notify_message()
    preset_reader()
