#pragma once
// A failed system call as a failed step of the installation.
#include <string>
#include <system_error>

#include "InstallError.h"

namespace installer {

// "what: the system's text for the error code".
[[noreturn]] inline void fail(const std::string& what, int code)
{
    throw StepFailed(what + ": " + std::system_category().message(code));
}

} // namespace installer
