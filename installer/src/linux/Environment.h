#pragma once
// The process environment as NAME=VALUE entries, as environ holds it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace installer {

// This process's environment.
std::vector<std::string> currentEnvironment();

// The value of the variable `name` in `environment`, if it is set.
std::optional<std::string> environmentValue(const std::vector<std::string>& environment, std::string_view name);

} // namespace installer
