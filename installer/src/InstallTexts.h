#pragma once

#include <string>
#include <string_view>

// The names and the command texts of an installation. The Windows texts are run by the command
// interpreter from batch files; they are plain functions so that both sides and the tests share them.
namespace installer {

// The bundle folder's name, which the VST 3 bundle format requires to be the module's name.
inline constexpr std::string_view kBundleFolderName = "Hollowvane_1_1_DEMO.vst3";
inline constexpr std::string_view kWindowsBundleFolder =
    "C:\\Program Files\\Common Files\\VST3\\Hollowvane_1_1_DEMO.vst3";
inline constexpr std::string_view kUninstallKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
    "Brass Light Hollowvane DEMO 1.2";
inline constexpr std::string_view kDisplayName = "Brass Light Hollowvane DEMO 1.2";
inline constexpr std::string_view kPublisher = "Brass Light";

// File names inside the installation's private temporary folder.
inline constexpr std::string_view kArchiveFileName = "temp_brasslight_Hollowvane_1_1_DEMO.tar";
std::string batchFileName(int counter);  // "temp_brasslight_<counter>.bat"

inline constexpr std::string_view kWindowsUninstallerName = "uninstall.bat";
inline constexpr std::string_view kLinuxUninstallerName = "uninstall.sh";

// The Windows texts take paths as UTF-8 in Windows form. A '%' in a path is doubled and, where the
// command interpreter reads the path outside double quotes, '&', '|', '<', '>', '^', '(' and ')' are
// escaped with '^', so that no path can change the command; plain paths come out unchanged. A path
// holding a double quote, a line break or a zero byte (none of which Windows allows in a path) cannot
// be written safely: these functions throw std::invalid_argument for it.

// "uninstall.bat": deletes the uninstall key, then the bundle folder with everything in it.
std::string uninstallBatchText(const std::string& bundleFolderWindowsPath);

// Unpacks the archive file into the folder with the tar program given (a full path).
std::string extractionCommandText(const std::string& tarProgram, const std::string& archiveWindowsPath,
                                  const std::string& targetFolderWindowsPath);

// The five REG ADD commands of the uninstall entry on one line, for the bundle folder given.
std::string registrationText(const std::string& bundleFolderWindowsPath);

// "uninstall.sh" on Linux, run by root: removes the bundle folder (any path, quoted for sh) and the
// work folders that interrupted installations left beside it and in the temporary folder.
std::string uninstallScriptText(const std::string& bundleFolder);

} // namespace installer
