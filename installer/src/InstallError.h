#pragma once
// A step of an installation that failed: its text is the message for the user.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace installer {

struct StepFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline std::string quoted(const std::filesystem::path& path)
{
    return "\"" + path.string() + "\"";
}

// "what: the system's text for the error code".
[[noreturn]] inline void fail(const std::string& what, int code)
{
    throw StepFailed(what + ": " + std::system_category().message(code));
}

} // namespace installer
