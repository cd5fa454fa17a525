// Stands in for the tar.exe that Windows 10 and later carry in System32 and wine does not: it
// unpacks a ustar archive of folders and regular files, given exactly the arguments the installer
// passes, `tar -xf ARCHIVE -C FOLDER`. Anything else (another argument, another member type, a
// member name that leaves the folder, a bad header) ends it with status 2 before or without writing
// outside the folder, as a failing tar would.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
// Archive data comes in 512-byte blocks: each header fills one, and each member's data is padded
// up to a whole number of them.
constexpr std::size_t kBlock = 512;

// This is thrown for every refusal. main catches it as a std::exception, prints its text after
// "tar: " and returns 2, so a refusal never reports success.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses a header's number field as leading spaces, then at least one octal digit, then only
// spaces or NULs up to the width. For example, "0000644\0" of width 8 gives 420 and "  12 \0"
// gives 10, while "12x" or a field of NULs alone refuses.
std::uint64_t octal(const unsigned char* field, std::size_t width)
{
    std::uint64_t value = 0;
    std::size_t i = 0;
    while (i < width && field[i] == ' ')
        ++i;
    bool digits = false;
    for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i, digits = true)
        value = value * 8 + (field[i] - '0');
    for (; i < width; ++i)
        if (field[i] != ' ' && field[i] != '\0')
            throw Refused("a number field of a header is not octal");
    if (!digits)
        throw Refused("a number field of a header is empty");
    return value;
}

// Fixed-width fields need not end in a NUL, so this stops at the first NUL or at the width: a
// 100-byte name with no NUL keeps all 100 bytes.
std::string text(const unsigned char* field, std::size_t width)
{
    std::size_t length = 0;
    while (length < width && field[length] != '\0')
        ++length;
    return std::string(reinterpret_cast<const char*>(field), length);
}

// The member's path under the folder: relative, '/'-separated, no "..", no drive, no backslash.
fs::path memberPath(const std::string& name)
{
    // Absolute names, backslashes and colons are refused before any path is built, so neither a
    // drive letter nor a Windows separator reaches fs::path.
    if (name.empty() || name.front() == '/' || name.find_first_of("\\:") != std::string::npos)
        throw Refused("the member name \"" + name + "\" does not stay inside the folder");
    fs::path relative;
    std::size_t start = 0;
    // The test uses <= so the part after the last '/' is still read. For example, "a/./b/" yields
    // "a", ".", "b" and "", and the path a/b; a name such as "./" gives an empty path, whose
    // target is the folder itself.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        // Any ".." part refuses the whole name, even one such as "a/../b" that would end inside
        // the folder.
        if (part == "..")
            throw Refused("the member name \"" + name + "\" does not stay inside the folder");
        if (!part.empty() && part != ".")
            relative /= fs::path(std::u8string(part.begin(), part.end()));
        start = end + 1;
    }
    return relative;
}

void unpack(const fs::path& archive, const fs::path& folder)
{
    // The whole archive is read into memory before anything is written, so every bounds check
    // below compares against its full size.
    std::ifstream in(archive, std::ios::binary);
    if (!in)
        throw Refused("cannot open the archive");
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!fs::is_directory(folder))
        throw Refused("the target folder does not exist");
    std::size_t offset = 0;
    // Each round handles one header and its data. The loop ends normally only at an all-zero
    // block; running out of bytes before one refuses.
    for (;;) {
        if (offset + kBlock > bytes.size())
            throw Refused("the archive ends inside a header");
        const unsigned char* header = bytes.data() + offset;
        bool zero = true;
        for (std::size_t i = 0; i < kBlock && zero; ++i)
            zero = header[i] == 0;
        if (zero)
            return;
        // The magic sits at bytes 257 to 262. It must read "ustar" up to a NUL, so a magic with a
        // space in place of that NUL fails this check.
        if (text(header + 257, 6) != "ustar")
            throw Refused("a header is not ustar");
        // The checksum is the plain sum of all 512 bytes as unsigned values, with its own field
        // (bytes 148 to 155) counted as eight spaces.
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < kBlock; ++i)
            sum += (i >= 148 && i < 156) ? ' ' : header[i];
        if (octal(header + 148, 8) != sum)
            throw Refused("a header's checksum is wrong");
        // A non-empty prefix from bytes 345 to 499 is joined to the 100-byte name with '/'.
        const std::string prefix = text(header + 345, 155);
        const std::string name = prefix.empty() ? text(header, 100) : prefix + "/" + text(header, 100);
        const std::uint64_t size = octal(header + 124, 12);
        offset += kBlock;
        // The size is checked against the bytes left after the header before anything is created,
        // so a cut-off member writes nothing. Here offset is at most bytes.size(), so the
        // subtraction cannot wrap.
        if (size > bytes.size() - offset)
            throw Refused("the archive ends inside \"" + name + "\"");
        // memberPath runs before the type switch, so an escaping name is refused whatever the
        // member's type.
        const fs::path target = folder / memberPath(name);
        // The type flag at byte 156 decides the action: '5' makes a folder, and '0' or NUL writes
        // a regular file. Links, devices and extension headers all refuse.
        switch (header[156]) {
        case '5':
            fs::create_directories(target);
            break;
        case '0':
        case '\0': {
            // Parent folders are made first, so a file whose folder has no entry of its own still
            // unpacks.
            fs::create_directories(target.parent_path());
            // Opening with trunc means a later member of the same name replaces an earlier one.
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data() + offset), static_cast<std::streamsize>(size));
            if (!out.flush())
                throw Refused("cannot write \"" + name + "\"");
            break;
        }
        default:
            throw Refused("\"" + name + "\" is neither a folder nor a regular file");
        }
        // The data is skipped rounded up to whole blocks: a size from 1 to 512 advances 512, 513
        // advances 1024, and 0 advances nothing.
        offset += (size + kBlock - 1) / kBlock * kBlock;
    }
}

} // namespace

int main()
{
    int count = 0;
    // arguments[0] is the program itself, so a count of five means exactly "-xf ARCHIVE -C FOLDER"
    // in that order.
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    try {
        if (arguments == nullptr || count != 5 || std::wstring(arguments[1]) != L"-xf" ||
            std::wstring(arguments[3]) != L"-C")
            throw Refused("usage: tar -xf ARCHIVE -C FOLDER");
        unpack(fs::path(arguments[2]), fs::path(arguments[4]));
    } catch (const std::exception& e) {
        // Catching std::exception also turns filesystem errors thrown by create_directories into
        // status 2.
        std::fprintf(stderr, "tar: %s\n", e.what());
        ::LocalFree(arguments);
        return 2;
    }
    ::LocalFree(arguments);
    return 0;
}
