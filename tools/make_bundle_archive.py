#!/usr/bin/python3
"""Packs the built plug-in bundle into the ustar archive that the installer carries.

The layout is fixed: these members in this order, folders mode 000777 and files 000666, owner 0,
empty user and group names, the packaging time as mtime, two zero blocks at the end and nothing
after them. A file that the build has not made yet is left out with a message; the module itself
is required.

The output is rewritten only when a member changed, so an unchanged bundle does not relink the
installer.

The snapshots are named after the processor's class ID, which the build passes in (hosts look
them up by it).

The module's folder and file name follow the platform: Contents/x86_64-linux/NAME.so on Linux,
Contents/x86_64-win/NAME.vst3 on Windows.

Usage: make_bundle_archive.py --bundle BUILT.vst3 --output ARCHIVE.tar --class-id PROCESSOR_CID
       [--arch x86_64] [--platform linux|windows]
"""

import argparse
import os
import re
import sys
import time

BLOCK = 512
MODULE_NAME = "Hollowvane_1_1_DEMO"


def class_id(text):
    """A class ID as 32 upper-case hex digits, the way hosts spell it in snapshot names."""
    if not re.fullmatch(r"[0-9A-Fa-f]{32}", text):
        raise argparse.ArgumentTypeError(f"not a class ID of 32 hex digits: {text!r}")
    return text.upper()


def module_path(arch, platform):
    """The module's folder and file name under the bundle, as hosts of the platform look for it."""
    if platform == "windows":
        return f"Contents/{arch}-win", f"{MODULE_NAME}.vst3"
    return f"Contents/{arch}-linux", f"{MODULE_NAME}.so"


def members(arch, processor_cid, platform="linux"):
    """(name in the archive, path under the bundle or None for a folder, required)."""
    module_dir, module_file = module_path(arch, platform)
    snapshot = f"Contents/Resources/Snapshots/{processor_cid}_snapshot"
    return [
        ("./", None, True),
        ("./Contents/", None, True),
        ("./Contents/Resources/", None, True),
        (f"./{module_dir}/", None, True),
        (f"./{module_dir}/{module_file}", f"{module_dir}/{module_file}", True),
        ("./Contents/Resources/editor.uidesc", "Contents/Resources/editor.uidesc", False),
        ("./Contents/Resources/Snapshots/", None, True),
        (f"./{snapshot}.png", f"{snapshot}.png", False),
        (f"./{snapshot}_2.0x.png", f"{snapshot}_2.0x.png", False),
    ]


def octal_field(value, digits, tail):
    text = format(value, "o")
    if len(text) > digits:
        raise ValueError(f"{value} does not fit {digits} octal digits")
    return text.rjust(digits, "0").encode("ascii") + tail


def header(name, typeflag, mode, size, mtime):
    encoded = name.encode("ascii")
    if len(encoded) > 100:
        raise ValueError(f"member name too long: {name}")
    block = bytearray(BLOCK)

    def put(offset, data):
        block[offset:offset + len(data)] = data

    put(0, encoded)
    put(100, octal_field(mode, 6, b" \0"))
    put(108, octal_field(0, 6, b" \0"))      # uid
    put(116, octal_field(0, 6, b" \0"))      # gid
    put(124, octal_field(size, 11, b" "))
    put(136, octal_field(mtime, 11, b" "))
    put(148, b" " * 8)                       # counted as spaces for the sum
    put(156, typeflag)
    put(257, b"ustar\0")
    put(263, b"00")
    put(329, octal_field(0, 6, b" \0"))      # devmajor
    put(337, octal_field(0, 6, b" \0"))      # devminor
    put(148, octal_field(sum(block), 6, b"\0 "))
    return bytes(block)


def build(bundle, arch, processor_cid, mtime, platform="linux"):
    """The archive's bytes and the names of the files that are missing."""
    out = bytearray()
    missing = []
    for name, source, required in members(arch, processor_cid, platform):
        if source is None:
            out += header(name, b"5", 0o777, 0, mtime)
            continue
        path = os.path.join(bundle, source)
        if not os.path.isfile(path):
            if required:
                raise FileNotFoundError(f"the bundle has no {source} ({path})")
            missing.append(source)
            continue
        with open(path, "rb") as f:
            data = f.read()
        out += header(name, b"0", 0o666, len(data), mtime)
        out += data
        out += bytes(-len(data) % BLOCK)
    out += bytes(2 * BLOCK)
    if len(out) >= 2**31:
        raise ValueError("the archive must stay below 2 GiB")
    return bytes(out), missing


def without_times(archive):
    """The archive with every header's mtime and checksum blanked, for comparing contents."""
    data = bytearray(archive)
    offset = 0
    while offset + BLOCK <= len(data) and any(data[offset:offset + BLOCK]):
        size = int(data[offset + 124:offset + 135].decode("ascii") or "0", 8)
        data[offset + 136:offset + 156] = bytes(20)
        offset += BLOCK + (size + BLOCK - 1) // BLOCK * BLOCK
    return bytes(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bundle", required=True, help="the built .vst3 bundle folder")
    parser.add_argument("--output", required=True, help="the archive to write")
    parser.add_argument("--class-id", required=True, type=class_id,
                        help="the processor's class ID, which names the snapshots")
    parser.add_argument("--arch", default="x86_64", help="the module folder's architecture")
    parser.add_argument("--platform", default="linux", choices=("linux", "windows"),
                        help="the platform the module is built for")
    args = parser.parse_args()

    mtime = int(os.environ.get("SOURCE_DATE_EPOCH", time.time()))
    try:
        archive, missing = build(args.bundle, args.arch, args.class_id, mtime, args.platform)
    except (OSError, ValueError) as error:
        print(f"make_bundle_archive: {error}", file=sys.stderr)
        return 1
    for source in missing:
        print(f"make_bundle_archive: NOT PACKED, missing from the built bundle: {source}")

    try:
        with open(args.output, "rb") as f:
            if without_times(f.read()) == without_times(archive):
                return 0
    except (OSError, ValueError):
        pass
    temporary = args.output + ".part"
    with open(temporary, "wb") as f:
        f.write(archive)
    os.replace(temporary, args.output)
    print(f"make_bundle_archive: wrote {args.output} ({len(archive)} bytes)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
