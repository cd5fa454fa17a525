// UTF-8 <-> UTF-16 for the VST 3 string types: round trips, surrogate pairs,
// malformed input and the capacity limit.
#include "Utf16Text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using VSTGUI::utf16ToUtf8;
using VSTGUI::utf8ToUtf16;

TEST(Utf16TextTest, RoundTripsTextOfEveryLength)
{
    const char* cases[] = {"", "-6 dB", "\xC2\xB5s", "\xE2\x80\x93 3.00 Hz", "\xF0\x9F\x8E\xB5 1/16"};
    for (const char* text : cases) {
        char16_t wide[128];
        utf8ToUtf16(text, wide, 128);
        EXPECT_EQ(utf16ToUtf8(wide, 128), text);
    }
}

TEST(Utf16TextTest, WritesSurrogatePairsForCharactersBeyondTheBasicPlane)
{
    char16_t wide[8];
    utf8ToUtf16("\xF0\x9F\x8E\xB5", wide, 8); // U+1F3B5
    EXPECT_EQ(wide[0], 0xD83C);
    EXPECT_EQ(wide[1], 0xDFB5);
    EXPECT_EQ(wide[2], 0);
}

TEST(Utf16TextTest, ReplacesMalformedInputInBothDirections)
{
    struct Case {
        std::string utf8;
        std::u16string expected;
    };
    const Case cases[] = {
        {"a\xFF" "b", u"a\uFFFDb"},              // a byte that starts nothing
        {"\xC3", u"\uFFFD"},                      // a sequence cut short at the end
        {"\xC3(", u"\uFFFD("},                    // a continuation byte missing
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // an encoded surrogate: one per byte, as decoders do
    };
    for (const Case& c : cases) {
        char16_t wide[16];
        utf8ToUtf16(c.utf8, wide, 16);
        EXPECT_EQ(std::u16string(wide), c.expected) << c.utf8;
    }
    const char16_t loneHigh[] = {0xD800, u'x', 0};
    EXPECT_EQ(utf16ToUtf8(loneHigh, 8), "\xEF\xBF\xBDx");
    const char16_t loneLow[] = {0xDC00, 0};
    EXPECT_EQ(utf16ToUtf8(loneLow, 8), "\xEF\xBF\xBD");
}

TEST(Utf16TextTest, StopsAtTheCapacityWithATerminatorAndNeverSplitsAPair)
{
    char16_t wide[4] = {1, 1, 1, 1};
    utf8ToUtf16("abcdef", wide, 4);
    EXPECT_EQ(std::u16string(wide), u"abc");

    char16_t pair[3] = {1, 1, 1};
    utf8ToUtf16("a\xF0\x9F\x8E\xB5", pair, 3); // the pair needs two units; only one is left
    EXPECT_EQ(std::u16string(pair), u"a");

    char16_t untouched = 7;
    utf8ToUtf16("abc", &untouched, 0);
    EXPECT_EQ(untouched, 7);
    EXPECT_EQ(utf16ToUtf8(nullptr, 10), "");
    const char16_t unterminated[] = {u'h', u'i', u'!'};
    EXPECT_EQ(utf16ToUtf8(unterminated, 2), "hi");
}

} // namespace
