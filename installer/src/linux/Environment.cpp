/*
 * Copies the process environment into NAME=VALUE strings and looks variables up in such lists.
 */
#include "Environment.h"

extern char** environ;

namespace installer {

std::vector<std::string> currentEnvironment()
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

std::optional<std::string> environmentValue(const std::vector<std::string>& environment, std::string_view name)
{
    for (const std::string& entry : environment) {
        // The first entry wins; "LANGUAGE=de" does not match "LANG" because its fifth character is
        // not '=', and "LANG=" yields an empty value.
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
    }
    return std::nullopt;
}

} // namespace installer
