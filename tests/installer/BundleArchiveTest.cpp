/*
 * Checks the archive that installer::bundleArchive() hands out: that it agrees with the
 * g_bundleArchive symbols, that every header has exactly the ustar fields required, that members
 * come in kLayout order, and that tar unpacks it into the same tree. readMembers walks the bytes
 * one header at a time. It records each field check as a gtest expectation and still returns the
 * members it could read. The tests then compare names, type flags and data with the files under
 * kBuiltBundle. packableMembers limits kLayout to the files the build has actually produced, so
 * optional editor files may be absent without failing the layout checks.
 */
#include "BundleArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared here so posix_spawn can pass this process's environment on to tar.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// HV_BUILT_BUNDLE_DIR must be defined by the build; each archived file's data must equal the file
// at the same relative path under it.
const fs::path kBuiltBundle = HV_BUILT_BUNDLE_DIR;

// The archive's members in their required order; `source` is the file in the built bundle.
struct ExpectedMember {
    std::string name;
    // '5' for a folder and '0' for a regular file, the values of the ustar type flag byte at
    // offset 156.
    char typeflag;
    std::string source;  // empty for a folder
};

// The order matters because the layout test compares members index by index. Folder names end in
// '/' and every name starts with "./", as tar writes them with "-C dir .".
const std::vector<ExpectedMember> kLayout = {
    {"./", '5', ""},
    {"./Contents/", '5', ""},
    {"./Contents/Resources/", '5', ""},
    {"./Contents/x86_64-linux/", '5', ""},
    {"./Contents/x86_64-linux/Hollowvane_1_1_DEMO.so", '0', "Contents/x86_64-linux/Hollowvane_1_1_DEMO.so"},
    {"./Contents/Resources/editor.uidesc", '0', "Contents/Resources/editor.uidesc"},
    {"./Contents/Resources/Snapshots/", '5', ""},
    {"./Contents/Resources/Snapshots/3C7E91A458D2B06FE41F7A930B6C25D8_snapshot.png", '0',
     "Contents/Resources/Snapshots/3C7E91A458D2B06FE41F7A930B6C25D8_snapshot.png"},
    {"./Contents/Resources/Snapshots/3C7E91A458D2B06FE41F7A930B6C25D8_snapshot_2.0x.png", '0',
     "Contents/Resources/Snapshots/3C7E91A458D2B06FE41F7A930B6C25D8_snapshot_2.0x.png"},
};

// The members the build can pack now: the module is required, the editor's files come when built.
std::vector<ExpectedMember> packableMembers()
{
    std::vector<ExpectedMember> members;
    for (const ExpectedMember& m : kLayout) {
        // Folders are always kept; a file is kept only when the built bundle has it as a regular
        // file.
        if (m.source.empty() || fs::is_regular_file(kBuiltBundle / m.source))
            members.push_back(m);
    }
    return members;
}

Bytes readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, because the iterator starts at end of
    // stream.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string field(const unsigned char* header, std::size_t offset, std::size_t width)
{
    // Copies exactly width bytes, embedded NULs included, so the checks below can compare against
    // literals like std::string("000000 \0", 8). The caller keeps offset + width within the
    // 512-byte header.
    return std::string(reinterpret_cast<const char*>(header) + offset, width);
}

bool allZero(const unsigned char* begin, std::size_t count)
{
    return std::all_of(begin, begin + count, [](unsigned char b) { return b == 0; });
}

// Strict parse: an empty field or any character outside '0'..'7', a space or NUL included, gives
// nullopt. For example "00000001750" gives 1000. Eleven digits stay below 8^11, far within 64
// bits.
std::optional<std::uint64_t> octal(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '7')
            return std::nullopt;
        value = value * 8 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// One header as read: the name cut at its first NUL, the type flag, and the data trimmed to the
// size field, without padding.
struct Member {
    std::string name;
    char typeflag;
    Bytes data;
};

// Walks the archive, checking each header field by field; stops at the first zero block.
std::vector<Member> readMembers(const Bytes& archive, std::size_t& end)
{
    // end receives the offset where the walk stopped: the first all-zero block, or the header
    // whose data ran past the archive.
    std::vector<Member> members;
    std::size_t offset = 0;
    // A full zero block marks the end of the members; fewer than 512 remaining bytes also stop the
    // walk.
    while (offset + 512 <= archive.size() && !allZero(&archive[offset], 512)) {
        const unsigned char* h = &archive[offset];
        Member m;
        const std::string name = field(h, 0, 100);
        // A name filling all 100 bytes with no NUL is kept whole, since find returns npos and
        // substr then takes everything.
        m.name = name.substr(0, name.find('\0'));
        m.typeflag = static_cast<char>(h[156]);
        SCOPED_TRACE(m.name);
        // Every byte after the name must be zero. For "./" the 98 bytes from offset 2 to 99 are
        // checked.
        EXPECT_TRUE(allZero(h + m.name.size(), 100 - m.name.size())) << "name padded with zero bytes";

        // Six octal digits, a space and a NUL. Folders carry 0777 and files 0666; the install
        // tests expect 0755 and 0644 after installation, whatever the umask.
        const std::string expectedMode = m.typeflag == '5' ? std::string("000777 \0", 8) : std::string("000666 \0", 8);
        EXPECT_EQ(field(h, 100, 8), expectedMode);
        EXPECT_EQ(field(h, 108, 8), std::string("000000 \0", 8)) << "uid";
        EXPECT_EQ(field(h, 116, 8), std::string("000000 \0", 8)) << "gid";

        const std::string size = field(h, 124, 12);
        // The size and mtime fields are eleven digits closed by a space, not by a NUL.
        EXPECT_EQ(size[11], ' ');
        const std::optional<std::uint64_t> dataSize = octal(std::string_view(size).substr(0, 11));
        EXPECT_TRUE(dataSize.has_value()) << "size in eleven octal digits";

        const std::string mtime = field(h, 136, 12);
        EXPECT_EQ(mtime[11], ' ');
        const std::optional<std::uint64_t> seconds = octal(std::string_view(mtime).substr(0, 11));
        EXPECT_TRUE(seconds.has_value()) << "mtime in eleven octal digits";
        // value_or(0) makes an unparsable mtime fail this comparison as well as the one above.
        EXPECT_GT(seconds.value_or(0), 1577836800u) << "the packaging time, after 2020";

        const std::string checksum = field(h, 148, 8);
        EXPECT_EQ(checksum[6], '\0');
        EXPECT_EQ(checksum[7], ' ');
        // The ustar checksum: all 512 bytes summed as unsigned values, with the eight checksum
        // bytes counted as spaces (8 × 32 = 256). It must be stored as six octal digits, a NUL and
        // a space.
        unsigned sum = 0;
        for (std::size_t i = 0; i < 512; ++i)
            sum += (i >= 148 && i < 156) ? ' ' : h[i];
        EXPECT_EQ(octal(std::string_view(checksum).substr(0, 6)), std::optional<std::uint64_t>(sum));

        // An empty link name, since no member is a link.
        EXPECT_TRUE(allZero(h + 157, 100)) << "linkname";
        // The magic "ustar\0" followed by the version "00" is the POSIX ustar form.
        EXPECT_EQ(field(h, 257, 6), std::string("ustar\0", 6));
        EXPECT_EQ(field(h, 263, 2), "00");
        EXPECT_TRUE(allZero(h + 265, 32)) << "uname";
        EXPECT_TRUE(allZero(h + 297, 32)) << "gname";
        EXPECT_EQ(field(h, 329, 8), std::string("000000 \0", 8)) << "devmajor";
        EXPECT_EQ(field(h, 337, 8), std::string("000000 \0", 8)) << "devminor";
        // The prefix field is unused, so every name must fit the 100-byte name field. 345 + 167
        // reaches the end of the block.
        EXPECT_TRUE(allZero(h + 345, 167)) << "prefix and the rest of the block";

        // An unparsable size counts as 0, so the walk still moves on one header block.
        const std::size_t length = static_cast<std::size_t>(dataSize.value_or(0));
        // Rounds up to whole blocks: a length of 1000 gives 1024, 512 stays 512, and 0 stays 0.
        const std::size_t padded = (length + 511) / 512 * 512;
        if (m.typeflag == '5') {
            EXPECT_EQ(length, 0u) << "a folder carries no data";
        }
        // Checked before any data is read; breaking leaves end at this header, so the trailer
        // check in the caller fails too.
        if (offset + 512 + padded > archive.size()) {
            ADD_FAILURE() << "member data runs past the archive";
            break;
        }
        m.data.assign(archive.begin() + static_cast<std::ptrdiff_t>(offset + 512),
                      archive.begin() + static_cast<std::ptrdiff_t>(offset + 512 + length));
        // The bytes between the data's end and the next block must be zero; when length fills its
        // blocks the count is 0.
        EXPECT_TRUE(allZero(&archive[offset + 512] + length, padded - length)) << "data padded with zeros";
        members.push_back(std::move(m));
        // The next header follows the data and its padding.
        offset += 512 + padded;
    }
    end = offset;
    return members;
}

TEST(BundleArchive, SymbolsAndSizeDescribeTheSameBytes)
{
    // A reference; the last check below requires the same object on every call.
    const Bytes& archive = installer::bundleArchive();
    // The size symbol, the begin/end distance and the vector's length must all agree, and the
    // bytes must be equal.
    EXPECT_EQ(static_cast<std::size_t>(g_bundleArchiveSize), archive.size());
    EXPECT_EQ(g_bundleArchiveEnd - g_bundleArchiveBegin, g_bundleArchiveSize);
    EXPECT_TRUE(std::equal(archive.begin(), archive.end(), g_bundleArchiveBegin));
    EXPECT_EQ(&installer::bundleArchive(), &archive) << "copied once";
}

TEST(BundleArchive, LayoutIsTheUstarLayoutFieldByField)
{
    const Bytes& archive = installer::bundleArchive();
    // ustar archives are whole 512-byte blocks; readMembers depends on that.
    ASSERT_EQ(archive.size() % 512, 0u);
    std::size_t end = 0;
    const std::vector<Member> members = readMembers(archive, end);

    const std::vector<ExpectedMember> expected = packableMembers();
    // Fatal, so the index loop below never reads past either vector.
    ASSERT_EQ(members.size(), expected.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Each failure message names the member expected at that position.
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(members[i].name, expected[i].name);
        EXPECT_EQ(members[i].typeflag, expected[i].typeflag);
        // Folders carry no source, so only files get their data compared.
        if (!expected[i].source.empty()) {
            EXPECT_EQ(members[i].data, readFile(kBuiltBundle / expected[i].source)) << "the built file";
        }
    }

    // Two zero blocks after the last member and nothing after them.
    ASSERT_EQ(archive.size(), end + 1024);
    EXPECT_TRUE(allZero(&archive[end], 1024));
}

// The build renders the snapshots before it packs: both are in the archive, under the processor's class ID.
TEST(BundleArchive, CarriesBothSnapshotsUnderTheProcessorsClassId)
{
    std::size_t end = 0;
    std::set<std::string> snapshots;
    // rfind(prefix, 0) == 0 is a prefix test; checking the '0' type flag leaves out the Snapshots
    // folder itself.
    for (const Member& m : readMembers(installer::bundleArchive(), end)) {
        if (m.name.rfind("./Contents/Resources/Snapshots/", 0) == 0 && m.typeflag == '0')
            snapshots.insert(m.name);
    }
    const std::set<std::string> expected = {
        "./Contents/Resources/Snapshots/3C7E91A458D2B06FE41F7A930B6C25D8_snapshot.png",
        "./Contents/Resources/Snapshots/3C7E91A458D2B06FE41F7A930B6C25D8_snapshot_2.0x.png"};
    // Unlike the layout test, this one does not allow a missing snapshot: both must be present.
    EXPECT_EQ(snapshots, expected);
}

TEST(BundleArchive, AllMembersShareOneMtime)
{
    // Walks the headers without readMembers' field checks, so a header fault reported elsewhere
    // does not add failures here.
    const Bytes& archive = installer::bundleArchive();
    std::set<std::string> times;
    std::size_t offset = 0;
    while (offset + 512 <= archive.size() && !allZero(&archive[offset], 512)) {
        // The raw 12-byte field is collected as it stands; a single distinct value means every
        // member got the same time.
        times.insert(field(&archive[offset], 136, 12));
        // Only the eleven digits are parsed, not the closing space; an unparsable size counts as 0
        // and moves one block.
        const std::uint64_t size = octal(field(&archive[offset], 124, 11)).value_or(0);
        offset += 512 + (size + 511) / 512 * 512;
    }
    EXPECT_EQ(times.size(), 1u);
}

// Runs argv[0] by absolute path (posix_spawn does not search PATH) and waits for it. Returns the
// exit code, or -1 when the spawn fails or the child ends by a signal.
int run(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    // The char pointers point into arguments, which this frame owns and never resizes, so they
    // stay valid until the wait returns.
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BundleArchive, TarUnpacksTheBundle)
{
    // The process ID in the name keeps parallel test processes apart; remove_all clears anything a
    // crashed run left.
    const fs::path base = fs::path(testing::TempDir()) / ("bundle-archive-" + std::to_string(getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "out");
    const Bytes& archive = installer::bundleArchive();
    std::ofstream(base / "bundle.tar", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));

    // Fatal, because the tree comparison below means nothing if tar failed.
    ASSERT_EQ(run({"/bin/tar", "-xf", (base / "bundle.tar").string(), "-C", (base / "out").string()}), 0);

    std::set<std::string> expected;
    for (const ExpectedMember& m : packableMembers()) {
        // "./" is the output folder itself. substr(2) drops "./", and lexically_normal keeps the
        // trailing slash, so "./Contents/" becomes "Contents/".
        if (m.name != "./")
            expected.insert(fs::path(m.name.substr(2)).lexically_normal().string());
    }
    std::set<std::string> unpacked;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(base / "out")) {
        std::string relative = entry.path().lexically_relative(base / "out").string();
        // Folders get a '/' so they match the folder names from the layout.
        if (entry.is_directory())
            relative += "/";
        unpacked.insert(fs::path(relative).lexically_normal().string());
    }
    EXPECT_EQ(unpacked, expected);
    // The module must come out byte for byte as built, not just under the right name.
    EXPECT_EQ(readFile(base / "out/Contents/x86_64-linux/Hollowvane_1_1_DEMO.so"),
              readFile(kBuiltBundle / "Contents/x86_64-linux/Hollowvane_1_1_DEMO.so"));
    fs::remove_all(base);
}

} // namespace
