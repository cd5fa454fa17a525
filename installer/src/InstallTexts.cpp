#include "InstallTexts.h"

#include <stdexcept>

namespace installer {
namespace {

// Builds one line for the command interpreter in a batch file, following its quote state: literal
// pieces are taken as they are, paths are escaped for the state in which cmd reads them.
class BatchLine {
public:
    BatchLine& literal(std::string_view text)
    {
        for (char c : text) {
            if (c == '"')
                m_quoted = !m_quoted;
            m_text += c;
        }
        return *this;
    }

    BatchLine& path(std::string_view text)
    {
        for (char c : text) {
            switch (c) {
            case '"':
            case '\r':
            case '\n':
            case '\0':
                throw std::invalid_argument("a path for a batch file holds a quote, a line break or a zero byte");
            case '%':
                // Batch files expand %...% even inside quotes; %% is a literal percent sign.
                m_text += "%%";
                break;
            case '&':
            case '|':
            case '<':
            case '>':
            case '^':
            case '(':
            case ')':
                if (!m_quoted)
                    m_text += '^';
                m_text += c;
                break;
            default:
                m_text += c;
            }
        }
        return *this;
    }

    std::string take() { return std::move(m_text); }

private:
    std::string m_text;
    bool m_quoted = false;
};

std::string singleQuotedForSh(std::string_view text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

} // namespace

std::string batchFileName(int counter)
{
    return "temp_brasslight_" + std::to_string(counter) + ".bat";
}

std::string uninstallBatchText(const std::string& bundleFolderWindowsPath)
{
    BatchLine deleteKey;
    deleteKey.literal("REG DELETE \"").literal(kUninstallKey).literal("\" /f");
    BatchLine removeFolder;
    removeFolder.literal("@RD /S /Q \"").path(bundleFolderWindowsPath).literal("\"");
    return deleteKey.take() + "\n" + removeFolder.take();
}

std::string extractionCommandText(const std::string& tarProgram, const std::string& archiveWindowsPath,
                                  const std::string& targetFolderWindowsPath)
{
    BatchLine line;
    line.literal("\"").path(tarProgram).literal("\" -xf \"").path(archiveWindowsPath);
    line.literal("\" -C \"").path(targetFolderWindowsPath).literal("\"");
    return line.take();
}

std::string registrationText(const std::string& bundleFolderWindowsPath)
{
    const std::string uninstaller = bundleFolderWindowsPath + "\\" + std::string(kWindowsUninstallerName);

    BatchLine line;
    line.literal(" ");
    int index = 0;
    auto add = [&](std::string_view name, auto writeData) {
        if (index > 0)
            line.literal(" & ");
        line.literal("REG ADD \"").literal(kUninstallKey).literal("\" /t REG_SZ /v");
        line.literal(index == 0 ? " " : "  ");
        line.literal(name).literal(" /d \"");
        writeData();
        line.literal("\" /f");
        ++index;
    };
    add("DisplayName", [&] { line.literal(kDisplayName); });
    add("InstallLocation", [&] { line.path(bundleFolderWindowsPath); });
    // REG reads \" as a quote that belongs to the value, so the stored command is the quoted path.
    add("UninstallString", [&] { line.literal("\\\"").path(uninstaller).literal("\\\""); });
    add("Publisher", [&] { line.literal(kPublisher); });
    add("DisplayVersion", [] {});
    return line.take();
}

std::string uninstallScriptText(const std::string& bundleFolder)
{
    std::string parent = bundleFolder;
    while (parent.size() > 1 && parent.back() == '/')
        parent.pop_back();
    const std::size_t slash = parent.rfind('/');
    const std::string name = slash == std::string::npos ? parent : parent.substr(slash + 1);
    parent = slash == std::string::npos ? "." : slash == 0 ? "" : parent.substr(0, slash);
    const std::string beside = parent + "/." + name;
    // The work folders of installations are named "<prefix><process ID>-XXXXXX"; those of processes
    // that no longer run are what interrupted installations left behind. Removing an entry takes
    // the right to change its folder: without it for every folder, nothing is removed.
    return "#!/bin/sh\n"
           "# Removes the Hollowvane DEMO 1.2 plug-in bundle, and what interrupted installations left\n"
           "# beside it and in the temporary folder. Run it as root.\n"
           "bundle=" +
           singleQuotedForSh(bundleFolder) +
           "\n"
           "if [ -e \"$bundle\" ] && { [ ! -w " +
           singleQuotedForSh(parent.empty() ? "/" : parent) +
           " ] ||\n"
           "    [ -n \"$(find \"$bundle\" -type d \\( ! -writable -o ! -executable \\) -print -quit 2>&1)\" ]; }; then\n"
           "    printf '%s\\n' \"Hollowvane DEMO 1.2 was not uninstalled: removing $bundle needs administrator "
           "rights. Run $bundle/uninstall.sh as root, for example with sudo.\" >&2\n"
           "    exit 1\n"
           "fi\n"
           "rm -rf -- \"$bundle\" || exit 1\n"
           "for leftover in " +
           singleQuotedForSh(beside + ".staging-") + "* " + singleQuotedForSh(beside + ".previous-") +
           "* \"${TMPDIR:-/tmp}\"/hollowvane-install-*; do\n"
           "    [ -d \"$leftover\" ] || continue\n"
           "    pid=${leftover%-*}\n"
           "    pid=${pid##*-}\n"
           "    case $pid in ''|*[!0-9]*) continue ;; esac\n"
           "    kill -0 \"$pid\" 2>/dev/null || rm -rf -- \"$leftover\"\n"
           "done\n";
}

} // namespace installer
