#include "TarProgram.h"

#include "SystemText.h"

#include "InstallError.h"

namespace installer {
namespace {

bool isFile(const std::filesystem::path& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace

std::filesystem::path findTar(const std::filesystem::path& systemFolder, const std::wstring& searchPath)
{
    const std::filesystem::path system = systemFolder / L"tar.exe";
    if (isFile(system))
        return system;
    std::size_t start = 0;
    while (start <= searchPath.size()) {
        std::size_t end = searchPath.find(L';', start);
        if (end == std::wstring::npos)
            end = searchPath.size();
        std::wstring folder = searchPath.substr(start, end - start);
        start = end + 1;
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
            folder = folder.substr(1, folder.size() - 2);
        const std::filesystem::path candidate = std::filesystem::path(folder) / L"tar.exe";
        if (!folder.empty() && candidate.is_absolute() && isFile(candidate))
            return candidate;
    }
    throw StepFailed("tar.exe, which unpacks the bundle, is missing: it is neither in " + quoted(systemFolder) +
                     " nor on the search path (Windows 10 version 1803 and later ship it)");
}

} // namespace installer
