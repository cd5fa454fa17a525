#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// What the installer asks of the operating system, behind one seam so that the wizard and the
// start-up logic run the same on every platform and can be tested with a stand-in.
namespace installer {

struct Platform {
    virtual ~Platform() = default;
    // Whether this process may write the system-wide VST 3 folder; any failure counts as not elevated.
    virtual bool isElevated() = 0;
    // Starts the program `self` (its own executable, UTF-8) again with administrator rights and no
    // arguments. Returns why it could not, for the user (the prompt for the rights is missing, was
    // refused or failed), or an empty text when the new instance was started.
    virtual std::string relaunchElevated(const std::string& self) = 0;
    // Where the bundle goes: the system-wide VST 3 folder under the platform's root.
    virtual std::filesystem::path bundleFolder() = 0;
    // Opens the address in the user's default browser (on Linux as the user who started the elevated
    // installer, never as root); false when none could be started, and the address is to be shown.
    virtual bool openUrl(const std::string& url) = 0;
};

// The platform of this build. Linux: the bundle folder is <root>/usr/lib/vst3/Hollowvane_1_1_DEMO.vst3.
// Windows: the fixed folder under "C:\Program Files\Common Files\VST3" for the root "/", else the same
// folders under the root given.
std::unique_ptr<Platform> makePlatform(const std::filesystem::path& root = "/");

// Writes the text to the console the program was started from, if it has one (on Linux the
// standard output always counts; a Windows GUI program has one only when started from a console or
// with its output redirected). False when there is none, so the caller shows the text otherwise.
bool writeToConsole(const std::string& text);

// Whether a window system may be reachable. Linux: DISPLAY or WAYLAND_DISPLAY is set; Windows: always.
bool displayAvailable();

// Linux: the program and arguments that relaunch `self` through pkexec. pkexec clears the
// environment, so the variables that the new window needs to reach the user's display are handed to
// the program through env; the program itself gets no arguments. `environment` holds NAME=VALUE
// entries, as environ does.
std::vector<std::string> pkexecCommand(const std::string& self, const std::vector<std::string>& environment);

// Linux: why the relaunch through pkexec did not start the installer, from pkexec's wait status
// (-1 when it could not be had); empty when the installer ran, whatever its own exit status.
std::string pkexecProblem(int status);

} // namespace installer
