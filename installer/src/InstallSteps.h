#pragma once
// The steps of an installation that each platform takes its own way (installer/src/linux and
// installer/src/windows). InstallBundle runs them in the order they are declared here and does
// the rest itself. A step that fails throws StepFailed with the message for the user.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace installer {

class InstallSteps {
public:
    virtual ~InstallSteps() = default;

    // Throws StepFailed when the installation is to stop at its next step (Linux: a signal came).
    virtual void stopIfInterrupted() = 0;
    // Creates the folder the bundle goes in, with any missing parent.
    virtual void makeParentFolder(const std::filesystem::path& parent) = 0;
    // Takes the installation lock of the machine, held until this object ends. `lockFile` empty is
    // the platform's default. When another installation holds it, `waiting` is called once and the
    // lock waited for at most `patience`.
    virtual void lock(const std::filesystem::path& lockFile, std::chrono::milliseconds patience,
                      const std::function<void()>& waiting) = 0;
    // Repairs and removes what interrupted installations left behind; the lock is held.
    virtual void recoverEarlierInstallations(const std::filesystem::path& bundle) = 0;
    // A new temporary folder that only this installation may enter.
    virtual std::filesystem::path makeTemporaryFolder() = 0;
    // Writes the archive into a file that does not exist yet.
    virtual void writeArchive(const std::filesystem::path& file, const std::vector<unsigned char>& archive) = 0;
    // A new, uniquely named folder beside the bundle that the new bundle is unpacked into.
    virtual std::filesystem::path makeStagingFolder(const std::filesystem::path& bundle) = 0;
    // Unpacks the archive file into the staging folder, as the bundle is to be installed.
    virtual void unpack(const std::filesystem::path& archiveFile, const std::filesystem::path& staging) = 0;
    // Puts the uninstaller of `bundle` into the staging folder, and registers it where the
    // platform lists what is installed.
    virtual void addUninstaller(const std::filesystem::path& bundle, const std::filesystem::path& staging) = 0;
    // Puts the staging folder in the bundle's place. Returns where the previous bundle now is, or
    // an empty path when there was none. On failure the previous bundle is where it was.
    virtual std::filesystem::path swapIn(const std::filesystem::path& staging, const std::filesystem::path& bundle) = 0;
};

// This platform's steps for one installation. What the platform holds while it runs (Linux: the
// process's other installations wait their turn, signals are held back) lasts as long as the object.
std::unique_ptr<InstallSteps> makeInstallSteps();

} // namespace installer
