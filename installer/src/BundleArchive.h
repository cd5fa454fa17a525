#pragma once

#include <cstdint>
#include <vector>

// The plug-in bundle as one ustar archive in the installer's own data, put there by the build
// (tools/make_bundle_archive.py packs the built bundle, the build assembles it into the program).
extern "C" {
extern const unsigned char g_bundleArchiveBegin[];
extern const unsigned char g_bundleArchiveEnd[];  // one past the last byte
}
extern const std::int32_t g_bundleArchiveSize;

namespace installer {

// The archive's bytes, copied once on first use.
const std::vector<unsigned char>& bundleArchive();

} // namespace installer
