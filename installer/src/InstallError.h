#pragma once
// A step of an installation that failed: its text is the message for the user.
#include <filesystem>
#include <stdexcept>
#include <string>

namespace installer {

struct StepFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The path in double quotes, as the message shows it (UTF-8 on Windows); each platform's own.
std::string quoted(const std::filesystem::path& path);

} // namespace installer
