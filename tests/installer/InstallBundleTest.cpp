/*
 * Drives installer::InstallBundle against a fake system root inside a fresh temporary folder. It
 * covers first installations under several umasks, repeated and simultaneous installations, links
 * planted in place of the bundle, the archive file or the lock, failing archives and temporary
 * folders, missing write access, signals at chosen steps, and what killed runs leave behind. The
 * fixture points TMPDIR and the platform root into that folder and sets umask 0. Each test
 * compares snapshot() of the bundle with expectedBundle() or with the state installPrevious()
 * returned, and calls expectNoLeftovers. Faults are injected through InstallOptions: lockFile,
 * lockPatience, and the onStep callback that installUntil uses to raise a signal in a forked
 * child. The last tests check the pkexec command line and the messages for its exit statuses.
 */
#include "InstallBundle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BundleArchive.h"
#include "InstallLock.h"
#include "InstallTexts.h"
#include "Platform.h"

// Declared for posix_spawn, so children get this process's environment, TMPDIR included.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using installer::InstallBundle;
using installer::InstallResult;
using Bytes = std::vector<unsigned char>;

const fs::path kBuiltBundle = HV_BUILT_BUNDLE_DIR;

// A path that cannot be opened gives an empty string.
std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes readBytes(const fs::path& path)
{
    const std::string text = readText(path);
    return Bytes(text.begin(), text.end());
}

void writeText(const fs::path& path, const std::string& text)
{
    // The temporary stream writes and closes at the end of the statement; failures are not
    // checked.
    std::ofstream(path, std::ios::binary) << text;
}

// One entry of a folder tree: 'd' folder, 'f' file, 'l' link (content: its target), with its mode.
struct Entry {
    // 'd', 'f' or 'l', and '?' for any other kind of entry.
    char type;
    // The low twelve mode bits, setuid and sticky included; always 0 for links.
    unsigned mode;
    // A file's full bytes or a link's target; empty for folders.
    std::string content;
    // Defaulted, so two Trees match only when every path has the same type, mode and content.
    bool operator==(const Entry&) const = default;
};
using Tree = std::map<std::string, Entry>;

// Lets gtest print Entries in failure messages; only the content's size is shown, so a mismatched
// module does not flood the output.
std::ostream& operator<<(std::ostream& out, const Entry& e)
{
    return out << e.type << " " << std::oct << e.mode << std::dec << " (" << e.content.size() << " bytes)";
}

// Maps each path below folder, relative to it, to its Entry.
Tree snapshot(const fs::path& folder)
{
    Tree tree;
    // symlink_status, so a dangling link at folder still counts as existing. A missing bundle
    // gives an empty tree, which is what failure tests compare against.
    if (!fs::exists(fs::symlink_status(folder)))
        return tree;
    // The default options do not descend into linked folders, so a link is recorded once as a
    // link.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        struct stat info {};
        // lstat describes a link itself, not its target.
        lstat(entry.path().c_str(), &info);
        Entry e{'?', static_cast<unsigned>(info.st_mode & 07777), ""};
        if (S_ISDIR(info.st_mode))
            e.type = 'd';
        else if (S_ISREG(info.st_mode))
            e = {'f', e.mode, readText(entry.path())};
        else if (S_ISLNK(info.st_mode))
            e = {'l', 0, fs::read_symlink(entry.path()).string()};
        tree[entry.path().lexically_relative(folder).string()] = e;
    }
    return tree;
}

// Direct entries only, sorted so they compare equal to vector literals whatever the directory
// order. A missing folder gives an empty list.
std::vector<std::string> names(const fs::path& folder)
{
    std::vector<std::string> result;
    if (fs::exists(folder)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            result.push_back(entry.path().filename().string());
    }
    std::sort(result.begin(), result.end());
    return result;
}

// What the real bundle must look like once installed: the archive's folders 0755, its files 0644
// with the built bundle's content (the editor's files once the build makes them), and the uninstaller.
Tree expectedBundle(const fs::path& bundle)
{
    // Paths have no trailing slash here, unlike the archive's names, because snapshot keys are
    // relative paths.
    Tree tree;
    for (const char* folder : {"Contents", "Contents/Resources", "Contents/x86_64-linux", "Contents/Resources/Snapshots"})
        tree[folder] = {'d', 0755, ""};
    for (const char* file : {"Contents/x86_64-linux/Hollowvane_1_1_DEMO.so", "Contents/Resources/editor.uidesc",
                             "Contents/Resources/Snapshots/3C7E91A458D2B06FE41F7A930B6C25D8_snapshot.png",
                             "Contents/Resources/Snapshots/3C7E91A458D2B06FE41F7A930B6C25D8_snapshot_2.0x.png"}) {
        // Editor files are expected only when the build made them, matching packableMembers in the
        // archive test.
        if (fs::is_regular_file(kBuiltBundle / file))
            tree[file] = {'f', 0644, readText(kBuiltBundle / file)};
    }
    // The uninstaller's text depends on the bundle path it was installed for, so each test builds
    // it from its own bundle.
    tree["uninstall.sh"] = {'f', 0755, installer::uninstallScriptText(bundle.string())};
    return tree;
}

// lstat, so the mode of a link itself is reported rather than its target's.
unsigned modeOf(const fs::path& path)
{
    struct stat info {};
    lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Runs argv[0] by absolute path and returns its exit code, or -1 when the spawn fails or a signal
// ends the child.
int run(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A test root with its own temporary folder (TMPDIR), so nothing outside it is touched.
class InstallBundleTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so pattern then holds the created folder's path.
        std::string pattern = (fs::path(testing::TempDir()) / "install-bundle-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_base = pattern;
        // mkdtemp creates the folder as 0700; 0755 lets a child that has given up root reach the
        // bundle and TMPDIR below it.
        chmod(m_base.c_str(), 0755);
        m_root = m_base / "root";
        fs::create_directories(m_root);
        m_tmp = m_base / "tmp";
        fs::create_directories(m_tmp);
        // World-writable and sticky, so the child running as user 65534 can also create its
        // temporary folder here.
        chmod(m_tmp.c_str(), 01777);
        if (const char* previous = std::getenv("TMPDIR"))
            m_savedTmpdir = previous;
        // Overwrites TMPDIR for the whole process; TearDown puts the saved value back, including
        // after tests that change it again.
        setenv("TMPDIR", m_tmp.c_str(), 1);
        // The platform is rooted at m_root, so the bundle folder lies under it rather than under
        // the real /usr.
        m_platform = installer::makePlatform(m_root);
        m_bundle = m_platform->bundleFolder();
        // Permissive, as it may be for root: the archive's own modes would then come through.
        m_savedUmask = umask(0);
    }

    // Restores the umask and TMPDIR before removing files, so later tests start from the saved
    // state.
    void TearDown() override
    {
        umask(m_savedUmask);
        if (m_savedTmpdir)
            setenv("TMPDIR", m_savedTmpdir->c_str(), 1);
        else
            unsetenv("TMPDIR");
        // The error_code overloads keep cleanup from throwing on folders a test left unreadable.
        std::error_code ignored;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_base, ignored)) {
            // Folders a test made 0555 must be writable again before remove_all can delete their
            // entries. Links are skipped because chmod would change their targets.
            if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
                chmod(entry.path().c_str(), 0755);
        }
        fs::remove_all(m_base, ignored);
    }

    // The folder the installer must leave holding only the bundle.
    fs::path vst3Folder() const { return m_bundle.parent_path(); }

    // An earlier installation that the user has since added a file to.
    Tree installPrevious()
    {
        // The second and later installations run against this state.
        const InstallResult first = InstallBundle(m_bundle, installer::bundleArchive());
        EXPECT_TRUE(first.ok) << first.error;
        // A file the user added: a later successful installation must drop it, and a failing one
        // must keep it.
        writeText(m_bundle / "my notes.txt", "keep me until the next installation");
        // The exact state a failing installation must leave behind.
        return snapshot(m_bundle);
    }

    // Nothing left beside the bundle folder (staging or previous bundles), nothing in the temporary
    // folder but the lock file of a user other than root.
    void expectNoLeftovers(bool bundleExists)
    {
        // With bundleExists false the folder must be empty or missing, since names gives an empty
        // list for a missing folder.
        EXPECT_EQ(names(vst3Folder()), bundleExists ? std::vector<std::string>{"Hollowvane_1_1_DEMO.vst3"}
                                                    : std::vector<std::string>{});
        EXPECT_EQ(temporaryNames(), std::vector<std::string>{});
    }

    // The temporary folder's entries but the lock file of a user other than root.
    std::vector<std::string> temporaryNames() const
    {
        std::vector<std::string> result = names(m_tmp);
        // Entries starting with this prefix are the installer's lock file in TMPDIR, which may
        // stay between runs.
        std::erase_if(result, [](const std::string& name) { return name.starts_with("hollowvane-installer-"); });
        return result;
    }

    // m_base holds everything; m_root is the fake system root; m_tmp is TMPDIR; m_bundle is the
    // installation target under m_root.
    fs::path m_base, m_root, m_tmp, m_bundle;
    std::optional<std::string> m_savedTmpdir;
    // The value TearDown restores if SetUp stopped before saving the real umask.
    mode_t m_savedUmask = 022;
    std::unique_ptr<installer::Platform> m_platform;
};

TEST_F(InstallBundleTest, BundleFolderIsTheSystemVst3FolderUnderTheRoot)
{
    // The platform maps the system folder under the given root.
    EXPECT_EQ(m_bundle, m_root / "usr/lib/vst3/Hollowvane_1_1_DEMO.vst3");
    // Elevation must track the effective user ID.
    EXPECT_EQ(m_platform->isElevated(), geteuid() == 0);
}

// The modes are the installer's own, whatever the archive says and whatever the umask: a permissive
// one would leave the module writable by everyone, a strict one would hide it from the hosts.
class FirstInstallation : public InstallBundleTest, public testing::WithParamInterface<mode_t> {};

TEST_P(FirstInstallation, CreatesTheFoldersAndTheBundleWithSafeModes)
{
    // umask 0 lets the archive's 0777/0666 through, and 077 would hide everything from other
    // users; modes must be 0755/0644 either way.
    umask(GetParam());
    const InstallResult result = InstallBundle(m_bundle, installer::bundleArchive());
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.error, "");

    EXPECT_EQ(snapshot(m_bundle), expectedBundle(m_bundle));
    EXPECT_EQ(modeOf(m_bundle), 0755u);
    // The parents created along the way must also be 0755, even under umask 077 where a plain
    // mkdir would give 0700.
    for (const fs::path& created : {m_root / "usr", m_root / "usr/lib", vst3Folder()})
        EXPECT_EQ(modeOf(created), 0755u) << created;
    expectNoLeftovers(true);
}

INSTANTIATE_TEST_SUITE_P(InstallBundle, FirstInstallation, testing::Values(mode_t{0}, mode_t{022}, mode_t{077}),
                         [](const testing::TestParamInfo<mode_t>& info) {
                             // Names each case by the umask's three octal digits: 022 (decimal 18)
                             // gives 18/64 = 0, 18/8 % 8 = 2, 18 % 8 = 2, hence "Umask022".
                             return "Umask" + std::to_string(info.param / 64) + std::to_string(info.param / 8 % 8) +
                                    std::to_string(info.param % 8);
                         });

TEST_F(InstallBundleTest, InstallationOverAnEarlierOneReplacesEverything)
{
    // An earlier installation plus a user file, an extra folder, a changed module and a changed
    // uninstaller.
    installPrevious();
    fs::create_directories(m_bundle / "Contents/Obsolete");
    writeText(m_bundle / "Contents/x86_64-linux/Hollowvane_1_1_DEMO.so", "an old module");
    writeText(m_bundle / "uninstall.sh", "an old uninstaller");

    const InstallResult result = InstallBundle(m_bundle, installer::bundleArchive());
    ASSERT_TRUE(result.ok) << result.error;
    // Equal to a fresh tree: the old bundle is replaced as a whole, not merged with the new one.
    EXPECT_EQ(snapshot(m_bundle), expectedBundle(m_bundle));
    expectNoLeftovers(true);
}

TEST_F(InstallBundleTest, AnotherInstallationAfterwardsSucceedsAgain)
{
    // Three rounds, so anything one run leaves behind that breaks the next shows up.
    for (int i = 0; i < 3; ++i) {
        const InstallResult result = InstallBundle(m_bundle, installer::bundleArchive());
        ASSERT_TRUE(result.ok) << result.error;
    }
    EXPECT_EQ(snapshot(m_bundle), expectedBundle(m_bundle));
    expectNoLeftovers(true);
}

// Two installations at once are taken one after the other, each unpacking to its end.
TEST_F(InstallBundleTest, SimultaneousInstallationsRunOneAtATime)
{
    // One installation on a thread and one on the main thread. Both must succeed, so the second
    // must wait rather than fail.
    InstallResult results[2];
    std::thread other([&] { results[1] = InstallBundle(m_bundle, installer::bundleArchive()); });
    results[0] = InstallBundle(m_bundle, installer::bundleArchive());
    other.join();
    EXPECT_TRUE(results[0].ok) << results[0].error;
    EXPECT_TRUE(results[1].ok) << results[1].error;
    EXPECT_EQ(snapshot(m_bundle), expectedBundle(m_bundle));
    expectNoLeftovers(true);
}

// The bundle folder is a link planted by someone: the link is replaced, its target is left alone.
TEST_F(InstallBundleTest, ALinkInPlaceOfTheBundleIsReplacedNotFollowed)
{
    const fs::path victim = m_base / "victim";
    fs::create_directories(victim);
    writeText(victim / "important", "data");
    const Tree victimBefore = snapshot(victim);
    fs::create_directories(vst3Folder());
    // The bundle path itself is a link to a folder outside the plug-in folder.
    fs::create_directory_symlink(victim, m_bundle);

    const InstallResult result = InstallBundle(m_bundle, installer::bundleArchive());
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_FALSE(fs::is_symlink(m_bundle));
    EXPECT_EQ(snapshot(m_bundle), expectedBundle(m_bundle));
    // The link's target must be unchanged, its file included.
    EXPECT_EQ(snapshot(victim), victimBefore);
}

// The archive goes into a private folder of its own: a link planted under the file's name in the
// temporary folder is never written through.
TEST_F(InstallBundleTest, APlantedLinkInTheTemporaryFolderIsNotWrittenThrough)
{
    const fs::path victim = m_base / "victim.txt";
    writeText(victim, "do not overwrite");
    // A link directly in TMPDIR under the archive file's name, pointing at a file outside.
    const fs::path planted = m_tmp / std::string(installer::kArchiveFileName);
    fs::create_symlink(victim, planted);

    const InstallResult result = InstallBundle(m_bundle, installer::bundleArchive());
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(readText(victim), "do not overwrite");
    // Afterwards the planted link is the only entry left in TMPDIR, so the installer also removed
    // its own folder there.
    EXPECT_EQ(temporaryNames(), std::vector<std::string>{std::string(installer::kArchiveFileName)});
    EXPECT_TRUE(fs::is_symlink(planted));
}

// tar gets the paths as arguments, never through a shell, and the uninstaller quotes them for sh.
TEST_F(InstallBundleTest, PathsWithShellCharactersAreTakenLiterally)
{
    // Quotes, command substitution, backticks, ';', '&', '|' and '*' in one folder name.
    const fs::path odd = m_base / "it's \"odd\" $(touch pwned) `touch pwned` ; & | *";
    fs::create_directories(odd);
    // A separate platform rooted at that odd path, so the bundle path contains every one of those
    // characters.
    const std::unique_ptr<installer::Platform> platform = installer::makePlatform(odd);
    const fs::path bundle = platform->bundleFolder();

    const InstallResult result = InstallBundle(bundle, installer::bundleArchive());
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(snapshot(bundle), expectedBundle(bundle));

    // The installed uninstaller run through sh must remove exactly that path.
    EXPECT_EQ(run({"/bin/sh", (bundle / "uninstall.sh").string()}), 0);
    EXPECT_FALSE(fs::exists(bundle));
    EXPECT_TRUE(fs::exists(bundle.parent_path()));
    // "pwned" is checked in the working folder and in the odd folder, where a substituted command
    // would have created it.
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(odd / "pwned"));
}

TEST_F(InstallBundleTest, TheUninstallerRemovesTheBundle)
{
    ASSERT_TRUE(InstallBundle(m_bundle, installer::bundleArchive()).ok);
    writeText(m_bundle / "added by the user", "x");
    // The uninstaller removes even files the user added, but keeps the parent folder.
    EXPECT_EQ(run({"/bin/sh", (m_bundle / "uninstall.sh").string()}), 0);
    EXPECT_FALSE(fs::exists(m_bundle));
    EXPECT_TRUE(fs::exists(vst3Folder()));
}

TEST_F(InstallBundleTest, ARelativeBundleFolderIsRefused)
{
    // A relative target is refused, with a message that mentions "absolute".
    const InstallResult result = InstallBundle("usr/lib/vst3/Hollowvane_1_1_DEMO.vst3", installer::bundleArchive());
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("absolute"), std::string::npos) << result.error;
}

TEST_F(InstallBundleTest, AFileInPlaceOfAParentFolderIsReported)
{
    fs::create_directories(m_root / "usr");
    // usr/lib is a file where a folder must go.
    writeText(m_root / "usr/lib", "not a folder");
    const InstallResult result = InstallBundle(m_bundle, installer::bundleArchive());
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find((m_root / "usr/lib").string()), std::string::npos) << result.error;
    EXPECT_EQ(readText(m_root / "usr/lib"), "not a folder");
    // names rather than temporaryNames, so here not even a lock file may appear in TMPDIR.
    EXPECT_EQ(names(m_tmp), std::vector<std::string>{});
}

// An archive whose one member is a link: made with tar itself, as a tampered archive would be.
Bytes archiveWithALink(const fs::path& work)
{
    fs::create_directories(work / "tree/Contents");
    // The only file member is a link; the test only needs the installer to refuse it.
    fs::create_symlink("/etc/passwd", work / "tree/Contents/evil");
    // --format=ustar gives the same header format as the real archive, and "-C tree ." gives names
    // starting with "./".
    EXPECT_EQ(run({"/bin/tar", "--format=ustar", "-cf", (work / "evil.tar").string(), "-C", (work / "tree").string(),
                   "."}),
              0);
    return readBytes(work / "evil.tar");
}

// A failing step leaves the earlier installation exactly as it was and says what went wrong.
struct FailureCase {
    // Also the test's name, through the instantiation's name generator.
    const char* name;
    // Builds the archive bytes from the test's base folder.
    std::function<Bytes(const fs::path& base)> archive;
    // Runs after the archive is built and before the installation; it may change TMPDIR, which
    // TearDown restores.
    std::function<void(const fs::path& base)> breakSomething;
    // A substring the error message must contain.
    const char* errorMentions;
    // gtest prints the name rather than the function objects.
    friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

class FailedInstallation : public InstallBundleTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailedInstallation, LeavesThePreviousBundleIntactAndReportsTheError)
{
    const FailureCase& c = GetParam();
    const Tree before = installPrevious();
    // Built before breakSomething, so a broken TMPDIR cannot affect building the archive.
    const Bytes archive = c.archive(m_base);
    c.breakSomething(m_base);

    const InstallResult result = InstallBundle(m_bundle, archive);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(c.errorMentions), std::string::npos) << result.error;
    EXPECT_EQ(snapshot(m_bundle), before);
    // A failed installation must not leave a staging folder beside the bundle.
    EXPECT_EQ(names(vst3Folder()), std::vector<std::string>{"Hollowvane_1_1_DEMO.vst3"}) << "no staging left";
}

Bytes realArchive(const fs::path&)
{
    return installer::bundleArchive();
}
void nothing(const fs::path&) {}

INSTANTIATE_TEST_SUITE_P(
    InstallBundle, FailedInstallation,
    testing::Values(
        FailureCase{"TarRefusesTheArchive", [](const fs::path&) { return Bytes(1024, 'x'); }, nothing, "tar"},
        FailureCase{"TarMeetsATruncatedArchive",
                    [](const fs::path&) {
                        const Bytes& full = installer::bundleArchive();
                        // The first eight blocks of the real archive: readable headers whose data
                        // is cut off.
                        return Bytes(full.begin(), full.begin() + 8 * 512);
                    },
                    nothing, "tar"},
        FailureCase{"EmptyArchive", [](const fs::path&) { return Bytes(); }, nothing, "damaged"},
        FailureCase{"ArchiveHoldingALink", [](const fs::path& base) { return archiveWithALink(base / "evil"); },
                    nothing, "neither a folder nor a file"},
        FailureCase{"TemporaryFolderMissing", realArchive,
                    [](const fs::path& base) { setenv("TMPDIR", (base / "missing").c_str(), 1); }, "temporary"},
        FailureCase{"TemporaryFolderIsAFile", realArchive,
                    [](const fs::path& base) {
                        writeText(base / "a file", "x");
                        // TMPDIR names a regular file.
                        setenv("TMPDIR", (base / "a file").c_str(), 1);
                    },
                    "temporary"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The user and group the child switches to when the tests run as root.
constexpr uid_t kNobody = 65534;

// Runs the installation in a child process that has given up root (user and group 65534).
InstallResult installAsNobody(const fs::path& bundle, const Bytes& archive)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {true, "no pipe", {}};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // Sent unchanged when dropping root fails, so the parent can tell that case apart.
        std::string report = "x";
        // The group is changed first, because once the user is no longer root, setgid is refused.
        if (setgid(kNobody) == 0 && setuid(kNobody) == 0) {
            const InstallResult result = InstallBundle(bundle, archive);
            // The report is '1' or '0', the error, a NUL, then the warning; a success with warning
            // "w" gives "1", NUL, "w".
            report = (result.ok ? "1" : "0") + result.error + '\0' + result.warning;
        }
        (void)!write(channel[1], report.data(), report.size());
        // _exit skips exit handlers and gtest's teardown, which belong to the parent.
        _exit(0);
    }
    // The parent's copy of the write end must be closed, or read below would never see end of
    // file.
    close(channel[1]);
    std::string report;
    char buffer[512];
    // Reads until the child's write end closes, collecting the report in pieces of up to 512
    // bytes.
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    waitpid(child, nullptr, 0);
    const std::size_t split = report.find('\0');
    if (report.empty() || report[0] == 'x' || split == std::string::npos)
        return {true, "could not give up root", {}};
    // The error runs from index 1 up to the NUL; the warning is everything after it.
    return {report[0] == '1', report.substr(1, split - 1), report.substr(split + 1)};
}

// Runs the installation as a user without write access to the VST 3 folder: in a child process that
// gives up root when the tests run as root, else directly with the folder made read-only.
InstallResult installWithoutWriteAccess(const fs::path& bundle, const Bytes& archive)
{
    // Without root, folder modes are obeyed, so making the plug-in folder 0555 is enough.
    if (geteuid() != 0) {
        chmod(bundle.parent_path().c_str(), 0555);
        InstallResult result = InstallBundle(bundle, archive);
        // Made writable again so the snapshots and TearDown can read and remove the folder.
        chmod(bundle.parent_path().c_str(), 0755);
        return result;
    }
    // Root ignores the mode bits, so the installation has to run as another user.
    return installAsNobody(bundle, archive);
}

TEST_F(InstallBundleTest, AnUnwritableVst3FolderLeavesThePreviousBundleIntact)
{
    const Tree before = installPrevious();
    const InstallResult result = installWithoutWriteAccess(m_bundle, installer::bundleArchive());
    EXPECT_FALSE(result.ok) << result.error;
    EXPECT_NE(result.error.find(vst3Folder().string()), std::string::npos) << result.error;
    // "ermission denied" matches either capitalisation of the first letter.
    EXPECT_NE(result.error.find("ermission denied"), std::string::npos) << result.error;
    EXPECT_EQ(snapshot(m_bundle), before);
    expectNoLeftovers(true);
}

// The new bundle is in place but the previous one cannot be removed: a success with a warning that
// names what is left. Root removes anything, so the installation runs as another user who may
// exchange the bundle folders but not empty the previous bundle's "Contents".
TEST_F(InstallBundleTest, APreviousBundleThatCannotBeRemovedIsAWarningNotAFailure)
{
    installPrevious();
    InstallResult result;
    if (geteuid() == 0) {
        // Owned by 65534, both folders can have entries renamed, but the old bundle's root-owned
        // Contents cannot be emptied.
        ASSERT_EQ(chown(vst3Folder().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chown(m_bundle.c_str(), kNobody, kNobody), 0);
        result = installAsNobody(m_bundle, installer::bundleArchive());
    } else {
        // Without root, a read-only Contents keeps its entries from being removed, while the
        // bundle folder itself can still be moved.
        chmod((m_bundle / "Contents").c_str(), 0555);
        result = InstallBundle(m_bundle, installer::bundleArchive());
    }
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.error, "");
    // The warning names the plug-in folder followed by "/.", the start of the hidden name under
    // which the previous bundle was left.
    EXPECT_NE(result.warning.find("the previous bundle could not be removed from \"" + vst3Folder().string() + "/."),
              std::string::npos)
        << result.warning;
    // The new bundle is fully in place despite the warning.
    EXPECT_EQ(snapshot(m_bundle), expectedBundle(m_bundle));
}

TEST_F(InstallBundleTest, ACleanInstallationHasNoWarning)
{
    installPrevious();
    const InstallResult result = InstallBundle(m_bundle, installer::bundleArchive());
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.warning, "");
}

// A link in place of the VST 3 folder whose target is gone: the message says so.
TEST_F(InstallBundleTest, ADanglingVst3FolderLinkIsNamedAsSuch)
{
    fs::create_directories(m_root / "usr/lib");
    // The plug-in folder is a link whose target m_base/"gone" does not exist.
    fs::create_directory_symlink(m_base / "gone", vst3Folder());
    const InstallResult result = InstallBundle(m_bundle, installer::bundleArchive());
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("is a link to \"" + (m_base / "gone").string() + "\", which does not exist"),
              std::string::npos)
        << result.error;
    // The raw system message "File exists" must not be what the user sees.
    EXPECT_EQ(result.error.find("File exists"), std::string::npos) << result.error;
    // Its target must not have been created through the link.
    EXPECT_FALSE(fs::exists(m_base / "gone")) << "the link is not followed to create its target";
}

// The lock is a private file, not the VST 3 folder that every user may open and lock.
TEST_F(InstallBundleTest, ALockOnTheVst3FolderHoldsNothingUp)
{
    fs::create_directories(vst3Folder());
    // Another holder locks the plug-in folder itself; an installer that locked the folder would
    // wait 100 ms and fail.
    const int folder = open(vst3Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(flock(folder, LOCK_EX), 0);
    installer::InstallOptions options;
    // A private lock path under m_base, so the test does not depend on the default lock.
    options.lockFile = m_base / "installer.lock";
    options.lockPatience = std::chrono::milliseconds(100);
    const InstallResult result = InstallBundle(m_bundle, installer::bundleArchive(), options);
    close(folder);
    EXPECT_TRUE(result.ok) << result.error;
    struct stat info {};
    ASSERT_EQ(lstat(options.lockFile.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // The lock file must be created 0600 and owned by the installing user.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, geteuid());
}

TEST_F(InstallBundleTest, TheDefaultLockIsOnlyRootsToOpen)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the system lock is root's";
    EXPECT_EQ(installer::defaultLockFile(), fs::path("/run/hollowvane-installer.lock"));
    struct stat info {};
    ASSERT_EQ(stat("/run", &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    // Neither group nor others may write to /run, so nobody else can create the lock file there
    // first.
    EXPECT_EQ(info.st_mode & 022, 0u) << "nobody else may create files in /run";
}

// Held by another installation: waited for, then reported; the previous bundle stays.
TEST_F(InstallBundleTest, AHeldLockIsWaitedForThenReported)
{
    const Tree before = installPrevious();
    installer::InstallOptions options;
    options.lockFile = m_base / "installer.lock";
    // 200 ms of waiting keeps the test short.
    options.lockPatience = std::chrono::milliseconds(200);
    std::vector<installer::InstallStep> steps;
    // Records every step the installer reports, in order.
    options.onStep = [&steps](installer::InstallStep step) { steps.push_back(step); };
    const int held = open(options.lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    // This test holds the lock for the whole installation.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const InstallResult result = InstallBundle(m_bundle, installer::bundleArchive(), options);
    close(held);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("another installation is still running"), std::string::npos) << result.error;
    // Only WaitingForLock is reported, so no step beyond waiting was reached.
    EXPECT_EQ(steps, std::vector<installer::InstallStep>{installer::InstallStep::WaitingForLock});
    EXPECT_EQ(snapshot(m_bundle), before);
    expectNoLeftovers(true);
}

// A lock file someone else could open or has planted is refused rather than used.
struct LockFileCase {
    const char* name;
    // Puts something at the lock path before the installation; base is the test's folder, for link
    // targets.
    std::function<void(const fs::path& lock, const fs::path& base)> plant;
    friend void PrintTo(const LockFileCase& c, std::ostream* out) { *out << c.name; }
};

class ForeignLockFile : public InstallBundleTest, public testing::WithParamInterface<LockFileCase> {};

TEST_P(ForeignLockFile, IsRefused)
{
    const fs::path lock = m_base / "installer.lock";
    // Each case prepares the lock path before the installer sees it.
    GetParam().plant(lock, m_base);
    installer::InstallOptions options;
    options.lockFile = lock;
    const InstallResult result = InstallBundle(m_bundle, installer::bundleArchive(), options);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(lock.string()), std::string::npos) << result.error;
    // The bundle is never created, so the refusal comes before any installation work.
    EXPECT_FALSE(fs::exists(m_bundle));
}

INSTANTIATE_TEST_SUITE_P(
    InstallBundle, ForeignLockFile,
    testing::Values(LockFileCase{"ALink",
                                 [](const fs::path& lock, const fs::path& base) {
                                     writeText(base / "target", "");
                                     // A link to an existing regular file.
                                     fs::create_symlink(base / "target", lock);
                                 }},
                    LockFileCase{"ReadableByOthers",
                                 [](const fs::path& lock, const fs::path&) {
                                     writeText(lock, "");
                                     // A regular file that others may read.
                                     chmod(lock.c_str(), 0644);
                                 }},
                    LockFileCase{"AFolder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }}),
    [](const testing::TestParamInfo<LockFileCase>& info) { return std::string(info.param.name); });

// A process ID that no process has any more.
pid_t deadProcess()
{
    // The child exits at once and waitpid reaps it, so right after this call no process has that
    // ID.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// Ends the installation in a child process at a step; returns the child's wait status.
int installUntil(const fs::path& bundle, installer::InstallStep at, const std::function<void()>& then)
{
    // A child process, so a signal raised during the installation ends only the child.
    const pid_t child = fork();
    if (child == 0) {
        installer::InstallOptions options;
        // Captures at and then by reference; both outlive the installation call in the child.
        options.onStep = [&](installer::InstallStep step) {
            if (step == at)
                then();
        };
        const InstallResult result = InstallBundle(bundle, installer::bundleArchive(), options);
        // Reached only if the signal did not end the child; the callers then fail on their
        // WIFSIGNALED check.
        _exit(result.ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// Interrupted by a signal: the installation undoes its work, then ends as the signal asks.
struct InterruptCase {
    const char* name;
    // The step whose report triggers the signal.
    installer::InstallStep at;
    // The signal raised in the child, which must also be the signal that ends it.
    int signal;
    friend void PrintTo(const InterruptCase& c, std::ostream* out) { *out << c.name; }
};

class InterruptedInstallation : public InstallBundleTest, public testing::WithParamInterface<InterruptCase> {};

TEST_P(InterruptedInstallation, CleansUpAndEndsWithTheSignal)
{
    const InterruptCase& c = GetParam();
    const Tree before = installPrevious();
    // raise runs inside the step callback, during the installation itself.
    const int status = installUntil(m_bundle, c.at, [&c] { raise(c.signal); });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    // Ending by the same signal, rather than by a normal exit, lets the caller see that the run
    // was interrupted.
    EXPECT_EQ(WTERMSIG(status), c.signal);
    // After cleanup the earlier installation is intact and nothing is left beside it or in TMPDIR.
    EXPECT_EQ(snapshot(m_bundle), before);
    expectNoLeftovers(true);
}

INSTANTIATE_TEST_SUITE_P(
    InstallBundle, InterruptedInstallation,
    testing::Values(InterruptCase{"CtrlCBeforeUnpacking", installer::InstallStep::Unpacking, SIGINT},
                    InterruptCase{"TerminatedBeforeTheSwap", installer::InstallStep::SwappingIn, SIGTERM},
                    InterruptCase{"HangUpBeforeTheSwap", installer::InstallStep::SwappingIn, SIGHUP}),
    [](const testing::TestParamInfo<InterruptCase>& info) { return std::string(info.param.name); });

// Killed outright, the installation leaves its work folders; the next one removes them.
TEST_F(InstallBundleTest, TheNextInstallationRemovesWhatAKilledOneLeft)
{
    installPrevious();
    // SIGKILL cannot be caught, so the child cleans up nothing.
    const int status = installUntil(m_bundle, installer::InstallStep::SwappingIn, [] { raise(SIGKILL); });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    // The bundle plus one staging folder.
    ASSERT_EQ(names(vst3Folder()).size(), 2u) << "a staging folder beside the bundle";
    ASSERT_EQ(temporaryNames().size(), 1u) << "a temporary folder";

    // The next installation must clear both leftovers and still finish normally.
    const InstallResult result = InstallBundle(m_bundle, installer::bundleArchive());
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(snapshot(m_bundle), expectedBundle(m_bundle));
    expectNoLeftovers(true);
}

TEST_F(InstallBundleTest, TheUninstallerRemovesWhatAKilledInstallationLeft)
{
    installPrevious();
    const int status = installUntil(m_bundle, installer::InstallStep::SwappingIn, [] { raise(SIGKILL); });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    // A work folder of a process that still runs (this one) is in use and stays.
    const fs::path running = vst3Folder() / (".Hollowvane_1_1_DEMO.vst3.staging-" + std::to_string(getpid()) + "-abcdef");
    fs::create_directory(running);

    EXPECT_EQ(run({"/bin/sh", (m_bundle / "uninstall.sh").string()}), 0);
    // The bundle and the dead run's staging folder are gone; only the live one stays.
    EXPECT_EQ(names(vst3Folder()), std::vector<std::string>{running.filename().string()});
    // The dead run's temporary folder is removed too.
    EXPECT_EQ(temporaryNames(), std::vector<std::string>{});
}

// Ended between moving the previous bundle out and the new one in (where the file system cannot
// exchange two folders in one step): the next installation puts the previous bundle back first,
// so even a failing one leaves the user with it.
TEST_F(InstallBundleTest, ABundleMovedAsideByADeadInstallationIsRestored)
{
    const Tree before = installPrevious();
    // The PID of a process that has already ended, so everything named with it belongs to a dead
    // installation.
    const std::string pid = std::to_string(deadProcess());
    // The holder's name follows the pattern for a previous bundle moved aside; the last six
    // characters are arbitrary.
    const fs::path holder = vst3Folder() / (".Hollowvane_1_1_DEMO.vst3.previous-" + pid + "-Ab12Cd");
    fs::create_directory(holder);
    // Leaves the state after the old bundle has been moved out and before the new one has been
    // moved in.
    fs::rename(m_bundle, holder / "previous");
    fs::create_directories(vst3Folder() / (".Hollowvane_1_1_DEMO.vst3.staging-" + pid + "-Ef34Gh") / "Contents");

    // Garbage archive bytes: the installation fails, yet the previous bundle must be back at its
    // path.
    const InstallResult result = InstallBundle(m_bundle, Bytes(1024, 'x'));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(snapshot(m_bundle), before);
    expectNoLeftovers(true);
}

// The relaunch through pkexec: the program gets no arguments; the display reaches it through env.
struct RelaunchCase {
    const char* name;
    // The installer's own path, which pkexec must run.
    std::string self;
    // "NAME=value" entries the command is built from.
    std::vector<std::string> environment;
    // The expected argv, program first.
    std::vector<std::string> command;
    friend void PrintTo(const RelaunchCase& c, std::ostream* out) { *out << c.name; }
};

class Relaunch : public testing::TestWithParam<RelaunchCase> {};

TEST_P(Relaunch, CarriesTheDisplayAndNoArguments)
{
    const RelaunchCase& c = GetParam();
    // Only the environment given here is consulted, not this process's own.
    EXPECT_EQ(installer::pkexecCommand(c.self, c.environment), c.command);
}

INSTANTIATE_TEST_SUITE_P(
    Platform, Relaunch,
    testing::Values(
        RelaunchCase{"X11",
                     "/opt/hv/hollowvane_installer",
                     {"PATH=/usr/bin", "DISPLAY=:0", "LD_PRELOAD=/tmp/x.so", "XAUTHORITY=/run/user/1000/gdm/Xauthority"},
                     {"/usr/bin/pkexec", "/usr/bin/env", "DISPLAY=:0", "XAUTHORITY=/run/user/1000/gdm/Xauthority",
                      "/opt/hv/hollowvane_installer"}},
        RelaunchCase{"Wayland",
                     "/opt/hv/hollowvane_installer",
                     {"XDG_RUNTIME_DIR=/run/user/1000", "WAYLAND_DISPLAY=wayland-0", "DISPLAYX=no"},
                     {"/usr/bin/pkexec", "/usr/bin/env", "WAYLAND_DISPLAY=wayland-0", "XDG_RUNTIME_DIR=/run/user/1000",
                      "/opt/hv/hollowvane_installer"}},
        RelaunchCase{"NoDisplay", "/opt/hv/hollowvane_installer", {"PATH=/usr/bin"},
                     {"/usr/bin/pkexec", "/opt/hv/hollowvane_installer"}},
        RelaunchCase{"ValueWithSpacesStaysOneArgument",
                     "/opt/my programs/installer",
                     {"DISPLAY=:0; touch /pwned"},
                     {"/usr/bin/pkexec", "/usr/bin/env", "DISPLAY=:0; touch /pwned", "/opt/my programs/installer"}},
        RelaunchCase{"ProgramPathWithEqualsSign", "/opt/a=b/installer", {"DISPLAY=:1"},
                     {"/usr/bin/pkexec", "/opt/a=b/installer"}}),
    [](const testing::TestParamInfo<RelaunchCase>& info) { return std::string(info.param.name); });

// pkexec's own failures are told apart from the elevated installer's exit status.
TEST(Platform, PkexecFailuresAreNamed)
{
    // W_EXITCODE builds wait statuses. Exit codes 0, 1 and 255 belong to the installer and get no
    // message. 126 and 127 and a signal each get their own message, and -1 stands for a failed
    // wait.
    const std::pair<int, const char*> cases[] = {
        {W_EXITCODE(0, 0), ""},
        {W_EXITCODE(1, 0), ""},
        {W_EXITCODE(255, 0), ""},
        {W_EXITCODE(126, 0), "refused or cancelled"},
        {W_EXITCODE(127, 0), "authentication agent"},
        {W_EXITCODE(0, SIGTERM), "signal 15"},
        {-1, "could not be waited for"},
    };
    for (const auto& [status, says] : cases) {
        const std::string problem = installer::pkexecProblem(status);
        // An empty expectation means no message at all.
        if (*says == '\0')
            EXPECT_EQ(problem, "") << status;
        else
            EXPECT_NE(problem.find(says), std::string::npos) << status << ": " << problem;
    }
}

TEST(Platform, RelaunchFindsTheXauthorityCookieInTheUsersHome)
{
    const fs::path home = fs::path(testing::TempDir()) / ("relaunch-home-" + std::to_string(getpid()));
    fs::create_directories(home);
    writeText(home / ".Xauthority", "cookie");
    // With DISPLAY set and no XAUTHORITY, the cookie file in HOME is passed on as XAUTHORITY.
    EXPECT_EQ(installer::pkexecCommand("/opt/i", {"HOME=" + home.string(), "DISPLAY=:0"}),
              (std::vector<std::string>{"/usr/bin/pkexec", "/usr/bin/env", "DISPLAY=:0",
                                        "XAUTHORITY=" + (home / ".Xauthority").string(), "/opt/i"}));
    fs::remove(home / ".Xauthority");
    // This call has no DISPLAY either, so it only checks that no env wrapper appears without one.
    EXPECT_EQ(installer::pkexecCommand("/opt/i", {"HOME=" + home.string()}),
              (std::vector<std::string>{"/usr/bin/pkexec", "/opt/i"}));
    fs::remove_all(home);
}

} // namespace
