#pragma once
// The folders an installation makes for its own use carry its process ID in their names
// ("<prefix><pid>-XXXXXX"), so that a later installation can tell what an interrupted or crashed
// one left behind from what a running one still uses.
#include <filesystem>
#include <string>

namespace installer {

// "<prefix><this process's ID>-XXXXXX" made unique, created atomically, mode 0700.
std::filesystem::path makeWorkFolder(const std::filesystem::path& in, const std::string& prefix);

// Whether `name` is "<prefix><pid>-..." of a process that no longer runs, or of this one (whose own
// installations run one at a time, so none of its folders is in use when this is asked).
bool isLeftover(const std::string& name, const std::string& prefix);

// Name prefixes of the folders beside the bundle and in the temporary folder.
std::string stagingPrefix(const std::filesystem::path& bundle);
std::string previousPrefix(const std::filesystem::path& bundle);
inline constexpr const char* kTemporaryPrefix = "hollowvane-install-";

// Called with the installation lock held: when the bundle is missing because an installation ended
// between moving the previous bundle out and the new one in, the previous one is moved back; then
// the staging and previous folders of earlier installations, and their temporary folders of this
// user, are removed. What cannot be removed is left for the next time.
void recoverEarlierInstallations(const std::filesystem::path& bundle, const std::filesystem::path& temporaryFolder);

} // namespace installer
