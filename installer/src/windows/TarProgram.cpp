/*
 * Looks for tar.exe in the given system folder alone and throws StepFailed naming that folder when
 * it is absent.
 */
#include "TarProgram.h"

#include "SystemText.h"

#include "InstallError.h"

namespace installer {
namespace {

bool isFile(const std::filesystem::path& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // A folder named tar.exe fails this test.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace

std::filesystem::path findTar(const std::filesystem::path& systemFolder)
{
    const std::filesystem::path system = systemFolder / L"tar.exe";
    if (isFile(system))
        return system;
    throw StepFailed("tar.exe, which unpacks the bundle, is missing from " + quoted(systemFolder) +
                     " (Windows 10 version 1803 and later ship it)");
}

} // namespace installer
