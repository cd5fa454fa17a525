#pragma once
// The SDK's "TextMessage" between a component and its controller, read without
// the SDK string conversion, which throws on text that is not valid UTF-16 and
// reads past a text that a host left unterminated.
#include "public.sdk/source/vst/vstcomponentbase.h"

#include <cstddef>

namespace Steinberg {
namespace Vst {

// What ComponentBase::notify answers, for any message: kInvalidArgument for
// null; kResultFalse unless it is a "TextMessage" whose attribute list has a
// "Text" string; otherwise what receiver.receiveText answers for that text as
// UTF-8 (kInternalError if it throws). Never throws.
tresult receiveTextMessage (ComponentBase& receiver, IMessage* message) noexcept;

// UTF-16 to UTF-8, reading at most maxUnits units or up to a terminator. An
// unpaired surrogate becomes U+FFFD. Writes at most outSize - 1 bytes and never
// splits a character; always terminates when outSize > 0. Returns the length.
std::size_t utf16ToUtf8 (const TChar* text, std::size_t maxUnits, char8* out, std::size_t outSize) noexcept;

} // namespace Vst
} // namespace Steinberg
