#pragma once
// The tar that unpacks the bundle. Windows 10 version 1803 and later ship one in the system folder;
// without it the command interpreter would only say that no such command exists (status 9009).
#include <filesystem>
#include <string>

namespace installer {

// The system folder's tar.exe. Only that one: the installer runs elevated, and a tar.exe from a
// folder of the user's search path could be anybody's. Throws StepFailed, saying that tar is
// missing and which Windows ship it, when there is none.
std::filesystem::path findTar(const std::filesystem::path& systemFolder);

} // namespace installer
