#pragma once
// UTF-8 <-> UTF-16 for the VST 3 string types. Malformed input becomes
// U+FFFD; nothing throws beyond allocation.
#include <cstddef>
#include <string>
#include <string_view>

namespace VSTGUI {

std::string utf16ToUtf8(const char16_t* text, std::size_t maxUnits);
// Writes at most capacity - 1 units and a terminating zero; capacity 0 writes nothing.
void utf8ToUtf16(std::string_view text, char16_t* out, std::size_t capacity);

} // namespace VSTGUI
