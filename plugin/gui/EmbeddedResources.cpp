/*
 * Keeps a fixed list of resource tables registered by modules and serves named bytes, preferring a
 * file of that name in a settable folder over the compiled-in copy. Registration and lookup share
 * one mutex.
 */
#include "EmbeddedResources.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

namespace VSTGUI {
namespace {

struct Table
{
    const EmbeddedResource* entries = nullptr;
    std::size_t count = 0;
};

// Fixed storage: registration runs during static initialisation, possibly
// before any other global of this file is built, so nothing here may need a
// constructor that runs at load.
constexpr std::size_t kMaxTables = 8;
// Constant-initialised, so it is ready even for registrations that run first.
std::array<Table, kMaxTables> gTables{};
std::size_t gTableCount = 0;
std::mutex gTablesMutex;

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

// A resource name names a file inside the resources folder and nothing else.
bool isBareFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // The three-character view includes the NUL byte, so a name with an embedded NUL is refused
    // along with / and \.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool readFile(const std::filesystem::path& file, std::vector<unsigned char>& out)
{
    std::error_code error;
    // The error_code overload reports failure instead of throwing, so directories and missing
    // files both yield false.
    if (!std::filesystem::is_regular_file(file, error))
        return false;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reading to the end sets eof, which is expected here, so only badbit marks a failed read.
    return !in.bad();
}

} // namespace

void registerEmbeddedResources(const EmbeddedResource* table, std::size_t count)
{
    if (!table || count == 0)
        return;
    std::lock_guard lock(gTablesMutex);
    for (std::size_t i = 0; i < gTableCount; ++i)
        if (gTables[i].entries == table)
            return;
    if (gTableCount < kMaxTables)
        gTables[gTableCount++] = Table{table, count};
}

const EmbeddedResource* findEmbeddedResource(std::string_view name)
{
    std::lock_guard lock(gTablesMutex);
    for (std::size_t t = 0; t < gTableCount; ++t)
        for (std::size_t i = 0; i < gTables[t].count; ++i) {
            const EmbeddedResource& entry = gTables[t].entries[i];
            // Entries with a null name are skipped, and tables are searched in registration order.
            if (entry.name && equalsIgnoringCase(entry.name, name))
                return &entry;
        }
    return nullptr;
}

namespace {
std::string& folder()
{
    // A function-local static is built on its first call, so it exists even when that call comes
    // during another file's static initialisation.
    static std::string path;
    return path;
}
} // namespace

void setResourcesFolder(std::string path)
{
    folder() = std::move(path);
}

const std::string& resourcesFolder()
{
    return folder();
}

bool loadResourceBytes(std::string_view name, std::vector<unsigned char>& out)
{
    out.clear();
    if (!isBareFileName(name))
        return false;
    try {
        if (!folder().empty() && readFile(std::filesystem::path(folder()) / name, out))
            return true;
        out.clear();
        if (const EmbeddedResource* resource = findEmbeddedResource(name)) {
            out.assign(resource->data, resource->data + resource->size);
            return true;
        }
    } catch (...) {
        out.clear();
    }
    return false;
}

} // namespace VSTGUI
