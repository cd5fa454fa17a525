"""The plug-in's stored state in an Ardour session: the chunk, a .vstpreset whose "Comp" entry holds
the processor's 58 floats (AB, Bypass, then bank A and bank B with 28 values each).

    plugin_chunk.py print SESSION        the 58 values
    plugin_chunk.py sync SESSION         lookahead synced to a quarter note, written into the session
    plugin_chunk.py preset SESSION FILE  the chunk as a preset file for our host, with Bypass off
    plugin_chunk.py same FIRST LATER     whether the processor's state is byte for byte the same
    plugin_chunk.py set PRESET SLOT VALUE [SLOT VALUE ...]
                                         slots of the processor's state in a .vstpreset file changed
"""
import base64
import re
import struct
import sys

# Parameter names of the slots 0..29 (bank A); bank B's slots 30..57 follow IDs 2..29 again.
NAMES = ('AB Bypass Reserved MonitorTrigger LinkChannels Duck Oversampling Waveform OutputGain TriggerLevel '
         'Threshold Depth LFOSync LFORate LFONotes LFOPhase LFOShape OnsetDelaySync OnsetDelayTime '
         'OnsetDelayNotes NumberOfCycles CycleMode LookaheadSync LookaheadTime LookaheadNotes LoCut HiCut '
         'ScopeSync ScrollTime ScrollNotes').split()


def slot_name(i):
    return '%s (bank A)' % NAMES[i] if 2 <= i < 30 else '%s (bank B)' % NAMES[i - 28] if i >= 30 else NAMES[i]


def chunk(path):
    s = open(path).read()
    m = re.search(r'<Processor [^>]*type="vst3".*?<chunk>([^<]*)</chunk>', s, re.S)
    return s, m


def comp(data):
    list_at = struct.unpack_from('<q', data, 40)[0]
    assert data[list_at:list_at + 4] == b'List'
    for i in range(struct.unpack_from('<i', data, list_at + 4)[0]):
        at = list_at + 8 + 20 * i
        if data[at:at + 4] == b'Comp':
            offset, size = struct.unpack_from('<qq', data, at + 4)
            return offset, size
    raise SystemExit('no Comp entry')


def data(path):
    return bytearray(base64.b64decode(chunk(path)[1].group(1)))


def state_bytes(path):
    d = data(path)
    offset, size = comp(bytes(d))
    return bytes(d[offset:offset + size])


def values(path):
    d = data(path)
    offset, _ = comp(bytes(d))
    return list(struct.unpack_from('<58f', d, offset))


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == 'set':
        d = bytearray(open(path, 'rb').read())
        offset, _ = comp(bytes(d))
        pairs = sys.argv[3:]
        for slot, value in zip(pairs[::2], pairs[1::2]):
            struct.pack_into('<f', d, offset + 4 * int(slot), float(value))
        open(path, 'wb').write(bytes(d))
    elif mode == 'print':
        print(' '.join(repr(v) for v in values(path)))
    elif mode == 'sync':  # LookaheadSync on, LookaheadNotes "1/4" (index 13 of 26), bank A
        s, m = chunk(path)
        d = data(path)
        offset, _ = comp(bytes(d))
        struct.pack_into('<f', d, offset + 4 * 22, 1.0)
        struct.pack_into('<f', d, offset + 4 * 24, 13 / 25)
        open(path, 'w').write(s[:m.start(1)] + base64.b64encode(bytes(d)).decode() + s[m.end(1):])
    elif mode == 'preset':
        d = data(path)
        offset, _ = comp(bytes(d))
        struct.pack_into('<f', d, offset + 4 * 1, 0.0)
        open(sys.argv[3], 'wb').write(bytes(d))
    elif mode == 'same':
        first, later = state_bytes(path), state_bytes(sys.argv[3])
        if first == later:
            print('the same %d bytes' % len(first))
            return 0
        a, b = values(path), values(sys.argv[3])
        moved = ['%s %r -> %r' % (slot_name(i), a[i], b[i]) for i in range(58)
                 if struct.pack('<f', a[i]) != struct.pack('<f', b[i])]
        print('%d and %d bytes; %s' % (len(first), len(later), '; '.join(moved) or 'beyond the 58 values'))
        return 1
    else:
        raise SystemExit('unknown mode ' + mode)
    return 0


if __name__ == '__main__':
    sys.exit(main())
