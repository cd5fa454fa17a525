#pragma once
// Texts between the installer (UTF-8) and Windows (UTF-16), and Windows' own texts for its errors.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace installer {

std::string utf8(const std::wstring& text);
// False for a text that is not valid UTF-8.
bool widen(std::string_view text, std::wstring& out);
// Throws StepFailed for a text that is not valid UTF-8.
std::wstring widened(std::string_view text);

// The system's text for the error code, without its closing full stop.
std::string reason(DWORD code);
// Throws StepFailed with "what: the system's text for the error code".
[[noreturn]] void fail(const std::string& what, DWORD code);

} // namespace installer
