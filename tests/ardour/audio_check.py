"""What Ardour recorded of the plug-in while the loop played, against its input and our host.

    audio_check.py input AUDIOFILES OUT.wav
        the take of the plug-in's input as one stereo file, for our host to render
    audio_check.py check AUDIOFILES HOST.wav LATENCY TOLERANCE
    audio_check.py complete AUDIOFILES
        exits 0 once Ardour has written both takes whole
    audio_check.py after AUDIOFILES HOST.wav FROM TOLERANCE
        the take of the output against our host's render from timeline sample FROM to the loop's end

"rec-in" recorded the plug-in's input and "rec-out" its output, in the same process cycles (both
align on capture time), so sample n of one take belongs to sample n of the other and the plug-in's
delay shows as it is, whatever Ardour compensates elsewhere.
"""
import glob
import math
import os
import struct
import sys

import loop_session as loop

# The loop's hits must pull the gain at least this far down (the test's depth is far deeper), and no
# further than the deepest Depth there is.
DIP_DB = -12.0
DEEPEST_DB = -90.0


def read_wav(path):
    """Channels of float samples from a float or 16/24/32-bit PCM WAV file."""
    data = open(path, 'rb').read()
    at, fmt, body = 12, None, None
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack_from('<I', data, at + 4)[0]
        if cid == b'fmt ':
            fmt = struct.unpack_from('<HHIIHH', data, at + 8)
        elif cid == b'data':
            body = data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    tag, channels, _, _, _, bits = fmt
    if tag == 0xFFFE:
        tag = struct.unpack_from('<H', data, data.find(b'fmt ') + 8 + 24)[0]
    if tag != 3 or bits != 32:
        raise SystemExit('%s: not 32-bit float' % path)
    values = struct.unpack('<%df' % (len(body) // 4), body)
    return [values[c::channels] for c in range(channels)]


def write_stereo_float_wav(path, channels):
    frames = len(channels[0])
    data = struct.pack('<%df' % (2 * frames), *[v for pair in zip(*channels) for v in pair])
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVE')
        f.write(b'fmt ' + struct.pack('<IHHIIHH', 16, 3, 2, loop.RATE, loop.RATE * 8, 8, 32))
        f.write(b'data' + struct.pack('<I', len(data)) + data)


def take(folder, track):
    """The track's one take, both channels (Ardour writes one mono file per channel)."""
    channels = []
    for side in 'LR':
        found = glob.glob(os.path.join(folder, '*_%s-*%%%s.wav' % (track, side)))
        if len(found) != 1:
            raise SystemExit('FAILED expected one take of %s, channel %s, found %s' % (track, side, found))
        channels += read_wav(found[0])
    return channels


def first_sound(channels):
    hits = [next((n for n, v in enumerate(c) if v != 0), None) for c in channels]
    return None if None in hits else min(hits)


class Checks:
    def __init__(self):
        self.ok = True

    def __call__(self, cond, text):
        print(('ok     ' if cond else 'FAILED ') + text)
        self.ok &= bool(cond)
        return cond


def listen(check, what, source, played, latency):
    """Finite, delayed by the latency, gain 1 between the hits and a dip at each: the plug-in at work.
    source[c][n] is the input that played[c][n + latency] must answer."""
    bad = sum(1 for c in played for v in c if not math.isfinite(v))
    check(bad == 0, '%s: every sample finite (%d are not)' % (what, bad))
    if bad:
        return
    start = first_sound(source)
    heard = first_sound(played)
    check(heard is not None and heard - start == latency,
          '%s: the first sound comes %s samples after the input\'s (%d expected)'
          % (what, None if heard is None else heard - start, latency))
    frames = len(played[0])

    def gain_range(begin, end):
        gains = [played[c][n + latency] / source[c][n] for c in range(2)
                 for n in range(begin, min(end, frames - latency)) if abs(source[c][n]) > 1e-3]
        return (min(gains), max(gains)) if gains else (math.nan, math.nan)

    offset = start - loop.TONE_START
    rest, dips = [], []
    for k in range(loop.HITS):
        hit = offset + loop.FIRST_HIT + k * loop.HIT_SPACING
        lo, hi = gain_range(hit - loop.RATE // 10, hit - loop.RATE // 50)
        rest.append(max(abs(lo - 1), abs(hi - 1)))
        dips.append(20 * math.log10(max(gain_range(hit - loop.RATE // 50, hit + loop.RATE * 35 // 100)[0], 1e-12)))
    check(all(r < 1e-6 for r in rest),
          '%s: unit gain before each hit (largest deviation %s)' % (what, '%.2g' % max(rest)))
    check(all(DEEPEST_DB - 0.1 <= d <= DIP_DB for d in dips),
          '%s: the gain dips at each hit, by %.0f to %.0f dB (%s dB)'
          % (what, -DIP_DB, -DEEPEST_DB, ' '.join('%.1f' % d for d in dips)))


def complete(folder):
    """Whether Ardour has closed all four take files, each up to the session's end (the punch-out)."""
    for track in ('rec-in', 'rec-out'):
        for side in 'LR':
            found = glob.glob(os.path.join(folder, '*_%s-*%%%s.wav' % (track, side)))
            if len(found) != 1:
                return False
            data = open(found[0], 'rb').read()
            at = data.find(b'data')
            if at < 0:
                return False
            size = struct.unpack_from('<I', data, at + 4)[0]
            if size != len(data) - at - 8 or size // 4 < loop.SESSION_END - 4096:
                return False
    return True


def after(folder, host_path, begin, tolerance):
    """Ardour's take of the output matches our host's render from timeline sample `begin` on, to the end
    of the loop (the take may begin in the loop's leading silence)."""
    check = Checks()
    source, played, host = take(folder, 'rec-in'), take(folder, 'rec-out'), read_wav(host_path)
    bad = sum(1 for c in played for v in c if not math.isfinite(v))
    check(bad == 0, 'Ardour: every sample finite (%d are not)' % bad)
    start = first_sound(source)
    if not check(start is not None, 'the take of the input holds the loop'):
        return 1
    offset = start - loop.TONE_START
    first, last = begin + offset, min(offset + loop.LENGTH, len(played[0]), len(host[0]))
    if not check(first < last, 'the take goes on after the load (from %d to %d)' % (first, last)):
        return 1
    worst, at, peak = 0.0, first, 0.0
    for c in range(2):
        for n in range(first, last):
            peak = max(peak, abs(host[c][n]))
            d = abs(played[c][n] - host[c][n]) if math.isfinite(played[c][n]) else math.inf
            if d > worst:
                worst, at = d, n
    check(peak > 0.1, 'the hits play after the load (peak %.3f)' % peak)
    check(worst <= tolerance, 'after the load Ardour plays what our host plays with the preset, within %g '
          '(largest difference %.3g, at sample %d of the take)' % (tolerance, worst, at))
    return 0 if check.ok else 1


def main():
    if sys.argv[1] == 'complete':
        return 0 if complete(sys.argv[2]) else 1
    if sys.argv[1] == 'after':
        return after(sys.argv[2], sys.argv[3], int(sys.argv[4]), float(sys.argv[5]))
    if sys.argv[1] == 'input':
        write_stereo_float_wav(sys.argv[3], take(sys.argv[2], 'rec-in'))
        return 0
    folder, host_path, latency, tolerance = sys.argv[2], sys.argv[3], int(sys.argv[4]), float(sys.argv[5])
    check = Checks()
    source, played = take(folder, 'rec-in'), take(folder, 'rec-out')
    if not os.path.exists(host_path):
        raise SystemExit('FAILED our host rendered nothing (host.log)')
    host = read_wav(host_path)
    check(len(source[0]) == len(played[0]) == len(host[0]),
          'the takes and the host\'s render are equally long (%d, %d, %d samples)'
          % (len(source[0]), len(played[0]), len(host[0])))
    # The loop reached the plug-in unchanged and whole (the take may begin in its leading silence), with
    # room after it for the delayed output.
    expected = loop.loop()
    start = first_sound(source)
    offset = None if start is None else start - loop.TONE_START
    intact = (offset is not None and offset > -loop.TONE_START
              and offset + loop.LENGTH + latency <= len(source[0])
              and all(source[c][offset + n] == expected[c][n]
                      for c in range(2) for n in range(max(0, -offset), loop.LENGTH)))
    check(intact, 'the plug-in\'s input is the loop, sample for sample, played whole (from sample %s of the take)'
          % offset)
    if not check.ok:
        return 1
    listen(check, 'our host', source, host, latency)
    listen(check, 'Ardour', source, played, latency)
    worst, at = 0.0, 0
    for c in range(2):
        for n, (a, b) in enumerate(zip(played[c], host[c])):
            d = abs(a - b) if math.isfinite(a) else math.inf
            if d > worst:
                worst, at = d, n
    check(worst <= tolerance, 'Ardour\'s take matches our host\'s render within %g (largest difference %.3g, '
          'at sample %d)' % (tolerance, worst, at))
    return 0 if check.ok else 1


if __name__ == '__main__':
    sys.exit(main())
