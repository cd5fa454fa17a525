/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, replacing malformed sequences
 * and lone surrogates with U+FFFD so that neither direction fails.
 */
#include "Utf16Text.h"

namespace VSTGUI {

namespace {

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr char32_t kReplacement = 0xFFFD;

} // namespace

std::string utf16ToUtf8(const char16_t* text, std::size_t maxUnits)
{
    std::string out;
    if (!text)
        return out;
    // Stops at maxUnits or at the first zero unit, so an unterminated buffer is read no further
    // than maxUnits.
    for (std::size_t i = 0; i < maxUnits && text[i] != 0; ++i) {
        char32_t c = text[i];
        // A high surrogate pairs only with a following low one inside maxUnits: 0xD83D then 0xDE00
        // gives 0x10000 + 0xF400 + 0x200 = 0x1F600, and ++i skips the low unit.
        if (c >= 0xD800 && c < 0xDC00) {
            const char32_t low = (i + 1 < maxUnits) ? text[i + 1] : 0;
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                c = kReplacement;
            }
        } else if (c >= 0xDC00 && c < 0xE000) {
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

void utf8ToUtf16(std::string_view text, char16_t* out, std::size_t capacity)
{
    if (!out || capacity == 0)
        return;
    std::size_t n = 0;
    // Keeps one slot free for the terminator and writes a surrogate pair whole or not at all;
    // false stops the conversion, so the output ends on a code point boundary.
    auto put = [&](char32_t c) {
        if (c >= 0x10000) {
            if (n + 2 >= capacity)
                return false;
            c -= 0x10000;
            out[n++] = static_cast<char16_t>(0xD800 + (c >> 10));
            out[n++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
            return true;
        }
        if (n + 1 >= capacity)
            return false;
        out[n++] = static_cast<char16_t>(c);
        return true;
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The number of continuation bytes the lead byte announces: 0 for 0xxxxxxx, 1 for
        // 110xxxxx, 2 for 1110xxxx, 3 for 11110xxx, and -1 for anything else.
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool ok = extra >= 0 && i + extra < text.size() + (extra == 0 ? 1 : 0);
        for (int k = 1; ok && k <= extra; ++k) {
            const auto cb = static_cast<unsigned char>(text[i + k]);
            ok = (cb & 0xC0) == 0x80;
            c = (c << 6) | (cb & 0x3F);
        }
        // Setting extra to 0 skips only the bad lead byte, so decoding resumes at the byte after
        // it.
        if (!ok || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) {
            c = kReplacement;
            extra = 0;
        }
        if (!put(c))
            break;
        i += static_cast<std::size_t>(extra) + 1;
    }
    out[n] = 0;
}

} // namespace VSTGUI
