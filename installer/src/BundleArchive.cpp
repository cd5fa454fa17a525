#include "BundleArchive.h"

// The packing tool keeps the archive below 2 GiB, so its size fits.
const std::int32_t g_bundleArchiveSize = static_cast<std::int32_t>(g_bundleArchiveEnd - g_bundleArchiveBegin);

namespace installer {

const std::vector<unsigned char>& bundleArchive()
{
    static const std::vector<unsigned char> bytes(g_bundleArchiveBegin, g_bundleArchiveBegin + g_bundleArchiveSize);
    return bytes;
}

} // namespace installer
