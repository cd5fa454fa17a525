"""Puts a drum loop on the session's track "src" and readies the recording of the plug-in.

    loop_session.py SESSION_DIR

The loop: 0.25 s of silence, then a quiet tone under the detector's threshold that lets the gain be
read between the hits, and six hits half a second apart that fall below the threshold within about
0.1 s. It is written as the session's own two mono float files with the region and its sources.
Recording punches in at the start and out at the session's end, soon after the loop, where the
transport stops. The two recording tracks align their takes on capture time, so the takes of one
cycle start at the same sample and the plug-in's delay stays in them.
"""
import math
import os
import re
import struct
import sys

RATE = 48000
LENGTH = int(3.6 * RATE)
TONE_START = int(0.25 * RATE)
TONE_END = LENGTH - int(0.1 * RATE)  # the region's fade-out at its end meets silence
FIRST_HIT = int(0.75 * RATE)
HIT_SPACING = RATE // 2
HITS = 6
SESSION_END = int(4.0 * RATE)
SUPERCLOCK = 282240000  # Ardour 7's time unit in the session file, per second


def loop():
    """Two channels of float samples, deterministic (its own noise generator)."""
    channels = [[0.0] * LENGTH, [0.0] * LENGTH]
    for n in range(TONE_START, LENGTH):
        t = (n - TONE_START) / RATE
        if n >= TONE_END:
            break
        channels[0][n] = 0.01 * math.cos(2 * math.pi * 220 * t)  # -40 dBFS, starts at full value
        channels[1][n] = 0.01 * math.cos(2 * math.pi * 330 * t)
    seed = 22222
    for k in range(HITS):
        at = FIRST_HIT + k * HIT_SPACING
        snare = k % 2 == 1
        for i in range(int(0.3 * RATE)):
            t = i / RATE
            if snare:
                seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
                v = 0.5 * (seed / 0x3FFFFFFF - 1.0) * math.exp(-t / 0.02)
                left, right = v * 0.9, v
            else:
                phase = 2 * math.pi * (50 * t + 70 * 0.04 * (1 - math.exp(-t / 0.04)))
                left = right = 0.8 * math.sin(phase) * math.exp(-t / 0.03)
            channels[0][at + i] += left
            channels[1][at + i] += right
    return [[struct.unpack('<f', struct.pack('<f', v))[0] for v in c] for c in channels]


def write_mono_float_wav(path, samples):
    data = struct.pack('<%df' % len(samples), *samples)
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVE')
        f.write(b'fmt ' + struct.pack('<IHHIIHH', 16, 3, 1, RATE, RATE * 4, 4, 32))
        f.write(b'data' + struct.pack('<I', len(data)) + data)


def time(samples):
    return 'a%d' % (samples * SUPERCLOCK // RATE)


def prepend(s, element, text):
    """Puts text first into the session's element, which may be empty (self-closed)."""
    if '<%s/>' % element in s:
        return s.replace('<%s/>' % element, '<%s>\n%s</%s>' % (element, text, element), 1)
    return s.replace('<%s>' % element, '<%s>\n%s' % (element, text), 1)


def main():
    session_dir = sys.argv[1]
    name = os.path.basename(os.path.normpath(session_dir))
    path = os.path.join(session_dir, name + '.ardour')
    s = open(path).read()
    counter = int(re.search(r'id-counter="(\d+)"', s).group(1))
    left_id, right_id, whole_id, region_id = (str(counter + i) for i in range(1, 5))
    s = s.replace('id-counter="%d"' % counter, 'id-counter="%d"' % (counter + 10), 1)

    audio = os.path.join(session_dir, 'interchange', name, 'audiofiles')
    os.makedirs(audio, exist_ok=True)
    channels = loop()
    for side, samples in zip('LR', channels):
        write_mono_float_wav(os.path.join(audio, 'loop%%%s.wav' % side), samples)

    sources = ''.join(
        '<Source name="loop%%%s.wav" type="audio" flags="" id="%s" natural-position="a0" captured-for="src" '
        'channel="0" origin="" gain="1"/>\n' % (side, sid) for side, sid in (('L', left_id), ('R', right_id)))
    region = ('<Region name="%%s" muted="0" opaque="1" locked="0" video-locked="0" automatic="%%s" '
              'whole-file="%%s" import="0" external="0" sync-marked="0" left-of-split="0" right-of-split="0" '
              'hidden="0" position-locked="0" valid-transients="0" start="a0" length="%s@a0" sync-position="a0" '
              'ancestral-start="a0" ancestral-length="a0@a0" stretch="1" shift="1" layering-index="0" tags="" '
              'contents="0" envelope-active="0" default-fade-in="0" default-fade-out="0" fade-in-active="1" '
              'fade-out-active="1" scale-amplitude="1" id="%%s" type="audio" first-edit="nothing" '
              'source-0="%s" source-1="%s" master-source-0="%s" master-source-1="%s" channels="2"/>\n'
              % (time(LENGTH), left_id, right_id, left_id, right_id))
    s = prepend(s, 'Sources', sources)
    s = prepend(s, 'Regions', region % ('loop', 1, 1, whole_id))
    src = re.search(r'<Route [^>]*name="src"[^>]*audio-playlist="(\d+)"', s).group(1)
    playlist = re.search(r'<Playlist id="%s"[^>]*?(/?)>' % src, s)
    opened = playlist.group(0)[:-2] + '>' if playlist.group(1) else playlist.group(0)
    s = (s[:playlist.start()] + opened + '\n' + region % ('loop.1', 0, 0, region_id)
         + ('</Playlist>' if playlist.group(1) else '') + s[playlist.end():])

    # Ardour ignores the session's end while recording without a punch-out.
    ranges = ''.join('<Location id="%d" name="%s" start="a0" end="%s" flags="%s" locked="0" timestamp="0" '
                     'cue="0"/>\n' % (counter + 5 + i, name, time(SESSION_END), flags)
                     for i, (name, flags) in enumerate((('session', 'IsSessionRange'), ('punch', 'IsAutoPunch'))))
    s = re.sub(r'<Location [^>]*flags="(IsSessionRange|IsAutoPunch)"[^>]*/>\n?', '', s)
    s = prepend(s, 'Locations', ranges)
    for option in ('punch-in', 'punch-out'):
        s = s.replace('<Option name="%s" value="0"/>' % option, '<Option name="%s" value="1"/>' % option, 1)

    for take in ('rec-in', 'rec-out'):
        s = re.sub(r'(<Route [^>]*name="%s"[^>]*?)alignment-choice="\w+"' % take,
                   r'\1alignment-choice="UseCaptureTime"', s, count=1)
    open(path, 'w').write(s)


if __name__ == '__main__':
    main()
