/*
 * Converts text between the installer's UTF-8 and the UTF-16 Windows expects, and turns system
 * error codes into readable messages. Every error path ends in StepFailed, which fail and widened
 * build from reason and widen.
 */
#include "SystemText.h"

#include <filesystem>

#include "InstallError.h"

namespace installer {

std::string utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    // First call, with no buffer, only measures; the second fills a string of exactly that size.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    // A failed measure gives size 0 and so an empty result, not an error.
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                              nullptr);
    return out;
}

bool widen(std::string_view text, std::wstring& out)
{
    out.clear();
    if (text.empty())
        return true;
    // MB_ERR_INVALID_CHARS makes bad bytes fail the conversion instead of becoming replacement
    // characters.
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0);
    if (size <= 0)
        return false;
    out.resize(static_cast<std::size_t>(size));
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), out.data(),
                                 size) == size;
}

std::wstring widened(std::string_view text)
{
    std::wstring out;
    if (!widen(text, out))
        throw StepFailed("a text is not valid UTF-8");
    return out;
}

std::string reason(DWORD code)
{
    wchar_t* buffer = nullptr;
    // The system allocates the buffer, which is why LocalFree releases it below.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
    if (buffer != nullptr)
        ::LocalFree(buffer);
    // A message ending in ".\r\n" loses all three characters, so it can be followed by more text.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    // With no system text, code 5 gives "system error 5".
    return text.empty() ? std::string("system error ").append(std::to_string(code)) : utf8(text);
}

std::string quoted(const std::filesystem::path& path)
{
    // Inner quotes are not escaped.
    return std::string(1, '"').append(utf8(path.wstring())).append(1, '"');
}

[[noreturn]] void fail(const std::string& what, DWORD code)
{
    throw StepFailed(what + ": " + reason(code));
}

} // namespace installer
