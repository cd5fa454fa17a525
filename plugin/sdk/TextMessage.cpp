/*
 * Receives the SDK's "TextMessage" and hands its text to the receiver as UTF-8. receiveTextMessage
 * fetches the "Text" attribute into a zeroed, bounded buffer. utf16ToUtf8 pairs surrogates,
 * encodes each code point with encode and writes only whole characters that fit.
 */
#include "TextMessage.h"

#include "pluginterfaces/vst/ivstmessage.h"

#include <cstring>

namespace Steinberg {
namespace Vst {

namespace {

// The SDK's text messages carry at most 255 characters.
constexpr std::size_t kTextUnits = 256;
constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate (char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate (char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Writes c as one to four UTF-8 bytes, chosen by its range, and returns the count; U+00E9 is below
// 0x800 and becomes 0xC3 0xA9.
std::size_t encode (char32_t c, char8* bytes)
{
    if (c < 0x80)
    {
        bytes[0] = static_cast<char8> (c);
        return 1;
    }
    if (c < 0x800)
    {
        bytes[0] = static_cast<char8> (0xC0 | (c >> 6));
        bytes[1] = static_cast<char8> (0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000)
    {
        bytes[0] = static_cast<char8> (0xE0 | (c >> 12));
        bytes[1] = static_cast<char8> (0x80 | ((c >> 6) & 0x3F));
        bytes[2] = static_cast<char8> (0x80 | (c & 0x3F));
        return 3;
    }
    bytes[0] = static_cast<char8> (0xF0 | (c >> 18));
    bytes[1] = static_cast<char8> (0x80 | ((c >> 12) & 0x3F));
    bytes[2] = static_cast<char8> (0x80 | ((c >> 6) & 0x3F));
    bytes[3] = static_cast<char8> (0x80 | (c & 0x3F));
    return 4;
}

} // namespace

std::size_t utf16ToUtf8 (const TChar* text, std::size_t maxUnits, char8* out, std::size_t outSize) noexcept
{
    if (!out || outSize == 0)
        return 0;
    std::size_t length = 0;
    for (std::size_t i = 0; text && i < maxUnits && text[i] != 0; ++i)
    {
        char32_t c = static_cast<char16_t> (text[i]);
        // A high surrogate pairs only when the next unit is within maxUnits and is low; D83D DE00
        // combines to 0x1F600, and ++i consumes the low unit.
        if (isHighSurrogate (c) && i + 1 < maxUnits && isLowSurrogate (static_cast<char16_t> (text[i + 1])))
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t> (text[++i]) - 0xDC00);
        else if (isHighSurrogate (c) || isLowSurrogate (c))
            c = kReplacement;
        char8 bytes[4];
        const std::size_t n = encode (c, bytes);
        // One byte is always kept for the terminator, so a character that does not fit ends the
        // text instead of being cut.
        if (length + n > outSize - 1)
            break;
        std::memcpy (out + length, bytes, n);
        length += n;
    }
    out[length] = 0;
    return length;
}

tresult receiveTextMessage (ComponentBase& receiver, IMessage* message) noexcept
{
    if (!message)
        return kInvalidArgument;
    try
    {
        if (!FIDStringsEqual (message->getMessageID (), "TextMessage"))
            return kResultFalse;
        IAttributeList* attributes = message->getAttributes ();
        if (!attributes)
            return kResultFalse;
        // One unit more than the host may fill, so the text ends even if the host's does not.
        TChar text[kTextUnits + 1] = {};
        // The size is in bytes and covers kTextUnits units, so the extra element stays zero.
        if (attributes->getString ("Text", text, kTextUnits * sizeof (TChar)) != kResultOk)
            return kResultFalse;
        // One UTF-16 unit yields at most three bytes, and a surrogate pair yields four from two
        // units, so three bytes per unit plus a terminator hold any result.
        char8 utf8[kTextUnits * 3 + 1];
        utf16ToUtf8 (text, kTextUnits, utf8, sizeof (utf8));
        return receiver.receiveText (utf8);
    }
    catch (...)
    {
        // An exception from the message, its attributes or the receiver ends here, so none escapes
        // the noexcept function.
        return kInternalError;
    }
}

} // namespace Vst
} // namespace Steinberg
