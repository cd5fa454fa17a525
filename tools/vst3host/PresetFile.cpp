/*
 * Serializes PresetData into the VST 3 preset byte layout and parses it back, and reads or writes
 * whole files as bytes. encodePreset writes the 48-byte header with a placeholder list offset,
 * appends each chunk's bytes, then patches the offset and appends the chunk list at the end.
 * decodePreset walks the same layout the other way, checking every offset, size and count against
 * the buffer's length before reading through it. The little-endian helpers in the anonymous
 * namespace serve both directions, so the byte order is defined in one place.
 */
#include "PresetFile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace hv::host {

namespace {

// Magic, version, 32-character class ID and the 8-byte chunk-list offset, which therefore sits at
// byte 40.
constexpr std::size_t kHeaderSize = 4 + 4 + 32 + 8;
// Each list entry holds a 4-character chunk ID, then its 8-byte offset and its 8-byte size.
constexpr std::size_t kEntrySize = 4 + 8 + 8;
constexpr std::int32_t kFormatVersion = 1;

// Grows the vector and copies into it: gcc 12 misreads an insert at the end of an empty vector
// as an overflow and warns.
void putBytes(std::vector<std::uint8_t>& out, const void* data, std::size_t n)
{
    const std::size_t at = out.size();
    out.resize(at + n);
    // Skipped for n == 0 so that an empty source, whose data() may be null, never reaches memcpy.
    if (n != 0)
        std::memcpy(out.data() + at, data, n);
}

template <class T>
void putLittle(std::vector<std::uint8_t>& out, T value)
{
    // Writes the low byte first by shifting a 64-bit copy, so a signed value keeps its
    // two's-complement bytes: -1 as int32 becomes FF FF FF FF.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
}

template <class T>
void patchLittle(std::vector<std::uint8_t>& out, std::size_t at, T value)
{
    // Overwrites bytes already reserved, so out must already hold at least at + sizeof(T) bytes.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out[at + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
}

template <class T>
T getLittle(const std::vector<std::uint8_t>& in, std::size_t at)
{
    // Reassembles what putLittle wrote; operator[] does no bounds check, so the caller must know
    // that at + sizeof(T) lies inside in.
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<std::uint64_t>(in[at + i]) << (8 * i);
    return static_cast<T>(value);
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

} // namespace

std::vector<std::uint8_t> encodePreset(const PresetData& preset)
{
    std::vector<std::uint8_t> out;
    putBytes(out, "VST3", 4);
    putLittle<std::int32_t>(out, kFormatVersion);
    char classId[32];
    // A shorter ID is padded with '0' characters and a longer one cut to 32; no terminator is
    // written.
    std::memset(classId, '0', sizeof(classId));
    std::memcpy(classId, preset.classId.data(), std::min<std::size_t>(preset.classId.size(), sizeof(classId)));
    putBytes(out, classId, sizeof(classId));
    const std::size_t listOffsetAt = out.size();
    // Placeholder for the list offset, patched once the chunks are written and the list's position
    // is known.
    putLittle<std::int64_t>(out, 0);

    struct Entry {
        const char* id;
        std::size_t offset, size;
    };
    std::vector<Entry> entries;
    entries.push_back({"Comp", out.size(), preset.component.size()});
    putBytes(out, preset.component.data(), preset.component.size());
    if (preset.hasController) {
        entries.push_back({"Cont", out.size(), preset.controller.size()});
        putBytes(out, preset.controller.data(), preset.controller.size());
    }

    // Example: a 10-byte component and no controller put the component at bytes 48 to 57 and the
    // list at 58, and the file ends at 58 + 8 + 20 = 86 bytes.
    patchLittle<std::int64_t>(out, listOffsetAt, static_cast<std::int64_t>(out.size()));
    putBytes(out, "List", 4);
    putLittle<std::int32_t>(out, static_cast<std::int32_t>(entries.size()));
    for (const Entry& e : entries) {
        putBytes(out, e.id, 4);
        putLittle<std::int64_t>(out, static_cast<std::int64_t>(e.offset));
        putLittle<std::int64_t>(out, static_cast<std::int64_t>(e.size));
    }
    return out;
}

bool decodePreset(const std::vector<std::uint8_t>& bytes, PresetData& preset, std::string& error)
{
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), "VST3", 4) != 0) {
        error = "not a VST 3 preset file";
        return false;
    }
    // Only versions below 1 are refused; the fields below are read with the version-1 layout.
    const auto version = getLittle<std::int32_t>(bytes, 4);
    if (version < 1) {
        error = "unknown preset format version " + std::to_string(version);
        return false;
    }
    // From here on, preset may be partly overwritten even when false is returned.
    preset.classId.assign(reinterpret_cast<const char*>(bytes.data()) + 8, 32);
    for (char c : preset.classId) {
        if (!isHexDigit(c)) {
            error = "the preset's class ID is not hexadecimal";
            return false;
        }
    }
    const auto listOffset = getLittle<std::int64_t>(bytes, 40);
    // Keeping listOffset at most size - 8 leaves the "List" tag and the count readable; size - 8
    // cannot wrap because the first check guaranteed at least 48 bytes.
    if (listOffset < static_cast<std::int64_t>(kHeaderSize)
        || static_cast<std::uint64_t>(listOffset) > bytes.size() - 8) {
        error = "the preset's chunk list lies outside the file";
        return false;
    }
    const auto list = static_cast<std::size_t>(listOffset);
    if (std::memcmp(bytes.data() + list, "List", 4) != 0) {
        error = "the preset has no chunk list";
        return false;
    }
    const auto count = getLittle<std::int32_t>(bytes, list + 4);
    // The entries must fit in the bytes after the list's tag and count: with 86 bytes and the list
    // at 58, (86 - 58 - 8) / 20 allows one entry.
    if (count < 0 || static_cast<std::uint64_t>(count) > (bytes.size() - list - 8) / kEntrySize) {
        error = "the preset's chunk list is truncated";
        return false;
    }
    bool hasComponent = false;
    // Reset here because the loop sets it only when it finds a Cont entry.
    preset.hasController = false;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::size_t at = list + 8 + static_cast<std::size_t>(i) * kEntrySize;
        const auto offset = getLittle<std::int64_t>(bytes, at + 4);
        const auto size = getLittle<std::int64_t>(bytes, at + 12);
        // The size is compared with the space left after offset instead of adding the two, so a
        // huge offset plus size cannot wrap past the check.
        if (offset < 0 || size < 0 || static_cast<std::uint64_t>(offset) > bytes.size()
            || static_cast<std::uint64_t>(size) > bytes.size() - static_cast<std::uint64_t>(offset)) {
            error = "a chunk of the preset lies outside the file";
            return false;
        }
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
        const auto last = first + static_cast<std::ptrdiff_t>(size);
        // Unknown chunk IDs are skipped; a repeated Comp or Cont replaces the bytes of the earlier
        // one.
        if (std::memcmp(bytes.data() + at, "Comp", 4) == 0) {
            preset.component.assign(first, last);
            hasComponent = true;
        } else if (std::memcmp(bytes.data() + at, "Cont", 4) == 0) {
            preset.controller.assign(first, last);
            preset.hasController = true;
        }
    }
    if (!hasComponent) {
        error = "the preset holds no processor state";
        return false;
    }
    return true;
}

bool writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // The write is tried only on an open stream; the single check after it covers both a failed
    // open and a failed write.
    if (file)
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool readFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // Reading to the end sets eofbit, which is expected; only badbit counts as a read error.
    if (file.bad()) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

} // namespace hv::host
