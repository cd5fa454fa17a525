#include "InstallBundle.h"

#include <exception>
#include <memory>
#include <string>
#include <system_error>

#include "InstallError.h"
#include "InstallSteps.h"
#include "InstallTexts.h"
#include "RemoveOnExit.h"

namespace installer {
namespace {

namespace fs = std::filesystem;

InstallResult install(InstallSteps& steps, const fs::path& bundleFolder, const std::vector<unsigned char>& archive,
                      const InstallOptions& options)
{
    fs::path bundle = bundleFolder.lexically_normal();
    if (!bundle.has_filename())
        bundle = bundle.parent_path();
    if (!bundle.is_absolute() || bundle == bundle.root_path())
        throw StepFailed("the bundle folder " + quoted(bundleFolder) + " is not an absolute folder path");
    if (archive.empty() || archive.size() % 512 != 0)
        throw StepFailed("the bundle archive in the installer is damaged");
    auto report = [&options, &steps](InstallStep step) {
        if (options.onStep)
            options.onStep(step);
        steps.stopIfInterrupted();
    };

    steps.makeParentFolder(bundle.parent_path());
    // One installation at a time, across processes too: the lock is held until the end.
    steps.lock(options.lockFile, options.lockPatience, [&] { report(InstallStep::WaitingForLock); });
    steps.recoverEarlierInstallations(bundle);

    const fs::path temporary = steps.makeTemporaryFolder();
    RemoveOnExit removeTemporary(temporary);
    const fs::path archiveFile = temporary / std::string(kArchiveFileName);
    steps.writeArchive(archiveFile, archive);

    const fs::path staging = steps.makeStagingFolder(bundle);
    RemoveOnExit removeStaging(staging);
    report(InstallStep::Unpacking);
    steps.unpack(archiveFile, staging);
    steps.addUninstaller(bundle, staging);
    report(InstallStep::SwappingIn);

    const fs::path previous = steps.swapIn(staging, bundle);
    removeStaging.release();
    if (options.onStep)
        options.onStep(InstallStep::Swapped);

    // The new bundle is in place: from here on nothing undoes the installation, and what cannot be
    // cleaned up is a warning, left for the next installation or the uninstaller to remove.
    std::string leftovers;
    std::error_code error;
    if (!previous.empty()) {
        fs::remove_all(previous, error);
        if (error)
            leftovers = "the previous bundle could not be removed from " + quoted(previous) + ": " + error.message();
    }
    removeTemporary.release();
    fs::remove_all(temporary, error);
    if (error && leftovers.empty())
        leftovers = "the temporary folder " + quoted(temporary) + " could not be removed: " + error.message();
    return {true, {}, leftovers};
}

} // namespace

InstallResult InstallBundle(const std::filesystem::path& bundleFolder, const std::vector<unsigned char>& archive,
                            const InstallOptions& options)
{
    // Outlives the result: what the platform holds for the installation is let go only then.
    std::unique_ptr<InstallSteps> steps;
    try {
        steps = makeInstallSteps();
        return install(*steps, bundleFolder, archive, options);
    } catch (const std::exception& e) {
        return {false, e.what(), {}};
    } catch (...) {
        return {false, "an unknown error occurred", {}};
    }
}

} // namespace installer
