#!/usr/bin/env python3
"""Reads the application manifest out of a Windows program's resources, as the loader finds it
(RT_MANIFEST, resource 1), and checks what the installer's must say: the product's name, 64-bit,
the common controls of the current look, per-monitor DPI awareness and no elevation asked for at
start. Exactly one such manifest: a second (wx's default) would be a conflict.

    check_manifest.py PROGRAM.exe
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree

RT_MANIFEST = 24
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"


def sections(data, pe):
    """The section table: (virtual address, virtual size, raw offset) of each section."""
    count = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + optional_size
    result = []
    for i in range(count):
        entry = table + 40 * i
        virtual_size, virtual_address, _raw_size, raw_offset = struct.unpack_from("<IIII", data, entry + 8)
        result.append((virtual_address, virtual_size, raw_offset))
    return result


def file_offset(rva, table):
    for address, size, raw in table:
        if address <= rva < address + size:
            return rva - address + raw
    raise ValueError(f"address {rva:#x} lies in no section")


def directory_entries(data, base, offset):
    """A resource directory's entries: (id or None for a named one, offset, is a subdirectory)."""
    named, numbered = struct.unpack_from("<HH", data, base + offset + 12)
    entries = []
    for i in range(named + numbered):
        name, target = struct.unpack_from("<II", data, base + offset + 16 + 8 * i)
        identifier = None if name & 0x80000000 else name
        entries.append((identifier, target & 0x7FFFFFFF, bool(target & 0x80000000)))
    return entries


def manifests(path):
    """Every RT_MANIFEST resource of the program: {(id, language): bytes}."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"MZ":
        raise ValueError(f"{path} is not a Windows program")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError(f"{path} has no PE header")
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    directories = pe + 24 + (112 if magic == 0x20B else 96)
    resource_rva, resource_size = struct.unpack_from("<II", data, directories + 8 * 2)
    if resource_size == 0:
        return {}
    table = sections(data, pe)
    base = file_offset(resource_rva, table)
    found = {}
    for type_id, type_offset, _ in directory_entries(data, base, 0):
        if type_id != RT_MANIFEST:
            continue
        for resource_id, name_offset, _ in directory_entries(data, base, type_offset):
            for language, data_offset, _ in directory_entries(data, base, name_offset):
                rva, size = struct.unpack_from("<II", data, base + data_offset)
                start = file_offset(rva, table)
                found[(resource_id, language)] = data[start:start + size]
    return found


def problems(manifest):
    root = ElementTree.fromstring(manifest)
    wrong = []

    def expect(what, actual, wanted):
        if actual != wanted:
            wrong.append(f"{what} is {actual!r}, not {wanted!r}")

    identity = root.find(ASM_V1 + "assemblyIdentity")
    if identity is None:
        wrong.append("no assemblyIdentity")
    else:
        if "Hollowvane" not in identity.get("name", ""):
            wrong.append(f"the name {identity.get('name')!r} is not the product's")
        expect("processorArchitecture", identity.get("processorArchitecture"), "amd64")
    description = root.findtext(ASM_V1 + "description", "")
    if "Hollowvane" not in description:
        wrong.append(f"the description {description!r} is not the product's")

    controls = [a for a in root.iter(ASM_V1 + "assemblyIdentity")
                if a.get("name") == "Microsoft.Windows.Common-Controls"]
    if len(controls) != 1:
        wrong.append("no dependency on the common controls")
    else:
        expect("the common controls' version", controls[0].get("version"), "6.0.0.0")
        expect("the common controls' key", controls[0].get("publicKeyToken"), "6595b64144ccf1df")

    levels = [e.get("level") for e in root.iter(ASM_V3 + "requestedExecutionLevel")]
    expect("requestedExecutionLevel", levels, ["asInvoker"])
    expect("dpiAware", [e.text for e in root.iter(SETTINGS_2005 + "dpiAware")], ["true/pm"])
    expect("dpiAwareness", [e.text for e in root.iter(SETTINGS_2016 + "dpiAwareness")], ["PerMonitorV2"])
    return wrong


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    path = sys.argv[1]
    found = manifests(path)
    if sorted(key[0] for key in found) != [1]:
        sys.exit(f"check_manifest: {path}: one manifest, resource 1, expected; found {sorted(found)}")
    wrong = problems(next(iter(found.values())))
    if wrong:
        sys.exit(f"check_manifest: {path}:\n  " + "\n  ".join(wrong))
    print(f"check_manifest: {path}: the product's manifest: amd64, common controls 6, per-monitor DPI aware, "
          "asInvoker")


if __name__ == "__main__":
    main()
