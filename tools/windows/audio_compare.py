#!/usr/bin/python3
"""The audio side of the Windows module check.

make-input FILE      writes a 16-bit stereo WAV (48 kHz, 6 s: kicks on every beat at 120 BPM over
                     a quiet chord), the same bytes on every machine, so both builds hear one input.
compare REF TEST     compares two float WAVs of one length, sample by sample; exits 1 when a sample
                     differs by more than the tolerance (--abs A --rel R: |ref - test| <= A + R*|ref|).
"""
import argparse
import math
import struct
import sys

RATE = 48000


def make_input(path):
    frames = RATE * 6
    beat = RATE // 2
    data = bytearray()
    for i in range(frames):
        t = (i % beat) / RATE
        kick = 0.8 * math.exp(-t * 12.0) * math.sin(2 * math.pi * (50.0 * t + 3.0 * (1.0 - math.exp(-t * 40.0))))
        s = i / RATE
        pad = 0.08 * (math.sin(2 * math.pi * 220.0 * s) + math.sin(2 * math.pi * 277.18 * s))
        left = int(round(32767 * max(-1.0, min(1.0, kick + pad))))
        right = int(round(32767 * max(-1.0, min(1.0, 0.9 * kick - pad))))
        data += struct.pack('<hh', left, right)
    header = struct.pack('<4sI4s4sIHHIIHH4sI', b'RIFF', 36 + len(data), b'WAVE', b'fmt ', 16, 1, 2, RATE,
                         RATE * 4, 4, 16, b'data', len(data))
    with open(path, 'wb') as f:
        f.write(header + data)


def read_float_wav(path):
    with open(path, 'rb') as f:
        blob = f.read()
    if blob[:4] != b'RIFF' or blob[8:12] != b'WAVE':
        raise SystemExit(f'{path}: not a WAV file')
    at, fmt, data = 12, None, None
    while at + 8 <= len(blob):
        tag, size = struct.unpack_from('<4sI', blob, at)
        body = blob[at + 8:at + 8 + size]
        if tag == b'fmt ':
            fmt = struct.unpack_from('<HHIIHH', body)
        elif tag == b'data':
            data = body
        at += 8 + size + (size & 1)
    if fmt is None or data is None:
        raise SystemExit(f'{path}: no fmt or data chunk')
    tag, channels, rate, _, _, bits = fmt
    if tag == 0xFFFE:
        tag = struct.unpack_from('<H', blob, blob.index(b'fmt ') + 8 + 24)[0]
    if tag != 3 or bits != 32:
        raise SystemExit(f'{path}: not 32-bit float samples')
    count = len(data) // 4
    return channels, rate, struct.unpack(f'<{count}f', data[:count * 4])


def compare(ref_path, test_path, abs_tol, rel_tol):
    ref_channels, ref_rate, ref = read_float_wav(ref_path)
    test_channels, test_rate, test = read_float_wav(test_path)
    if (ref_channels, ref_rate, len(ref)) != (test_channels, test_rate, len(test)):
        print(f'format differs: {ref_channels} ch {ref_rate} Hz {len(ref)} samples '
              f'against {test_channels} ch {test_rate} Hz {len(test)} samples')
        return 1
    max_abs = max_rel = 0.0
    differing = failing = 0
    worst = None
    for i, (a, b) in enumerate(zip(ref, test)):
        if a == b:
            continue
        if not (math.isfinite(a) and math.isfinite(b)):
            failing += 1
            worst = worst or i
            continue
        differing += 1
        d = abs(a - b)
        max_abs = max(max_abs, d)
        if a != 0.0:
            max_rel = max(max_rel, d / abs(a))
        if d > abs_tol + rel_tol * abs(a):
            failing += 1
            if worst is None:
                worst = i
    peak = max(abs(v) for v in ref)
    print(f'{len(ref)} samples (peak {peak:.3f}): {differing} differ, largest difference {max_abs:.3g} '
          f'absolute, {max_rel:.3g} relative; tolerance {abs_tol:g} + {rel_tol:g} * |reference|')
    if peak < 1e-3:
        print('the reference is silent: nothing was compared')
        return 1
    if failing:
        print(f'{failing} samples beyond the tolerance, the first at sample {worst}: '
              f'{ref[worst]!r} against {test[worst]!r}')
        return 1
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest='command', required=True)
    make = sub.add_parser('make-input')
    make.add_argument('file')
    cmp_ = sub.add_parser('compare')
    cmp_.add_argument('reference')
    cmp_.add_argument('test')
    cmp_.add_argument('--abs', type=float, default=1e-6)
    cmp_.add_argument('--rel', type=float, default=2e-6)
    args = parser.parse_args()
    if args.command == 'make-input':
        make_input(args.file)
        return 0
    return compare(args.reference, args.test, args.abs, args.rel)


if __name__ == '__main__':
    sys.exit(main())
