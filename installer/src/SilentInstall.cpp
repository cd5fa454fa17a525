/*
 * Turns an installation step into a result that cannot throw, then reports that result as console
 * text and an exit status for runs that show no window.
 */
#include "SilentInstall.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace installer {

InstallResult runInstallStep(const InstallFunction& install, const std::filesystem::path& bundleFolder)
{
    // An empty std::function would throw bad_function_call if called, so it is reported as a
    // failure instead.
    if (!install)
        return {false, "no installation step is configured", {}};
    try {
        return install(bundleFolder);
    } catch (const std::exception& e) {
        return {false, e.what(), {}};
    } catch (...) {
        return {false, "unknown error", {}};
    }
}

std::string resultText(const std::string& text, const char* whenEmpty)
{
    return text.empty() ? std::string(whenEmpty) : text;
}

int reportSilentInstallation(const InstallResult& result, const std::filesystem::path& bundleFolder)
{
    if (!result.ok) {
        std::fprintf(stderr, "Hollowvane DEMO 1.2 was not installed: %s\n",
                     resultText(result.error, "unknown error").c_str());
        std::fflush(stderr);
        return EXIT_FAILURE;
    }
    // Success is written and flushed before any warning, so the two streams appear in that order
    // on a shared terminal.
    std::fprintf(stdout, "Hollowvane DEMO 1.2 has been installed in %s.\n", bundleFolder.string().c_str());
    std::fflush(stdout);
    if (!result.warning.empty()) {
        std::fprintf(stderr, "Warning: %s\n", result.warning.c_str());
        std::fflush(stderr);
    }
    return EXIT_SUCCESS;
}

} // namespace installer
