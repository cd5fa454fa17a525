// The text message between a component and its controller: any UTF-16 text
// arrives as valid UTF-8, and no message, however malformed, throws or reads
// past its buffer.
#include "OddMessages.h"
#include "TextMessage.h"
#include "audioeffect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace hv::testing;

namespace {

TEST (Utf16ToUtf8, EncodesEveryCharacterAndReplacesUnpairedSurrogates)
{
    // Each case pairs UTF-16 input with the exact UTF-8 bytes expected; an unpaired surrogate
    // becomes the three-byte encoding of U+FFFD.
    struct Case
    {
        const char* name;
        std::u16string text;
        std::string utf8;
    };
    const Case cases[] = {
        {"ASCII", u"Look Ahead", "Look Ahead"},
        {"two bytes", u"\u00e9", "\xC3\xA9"},
        {"three bytes", u"\u20ac", "\xE2\x82\xAC"},
        {"surrogate pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {"high surrogate at the end", u"a\xD800", "a\xEF\xBF\xBD"},
        {"low surrogate alone", u"\xDC00z", "\xEF\xBF\xBDz"},
        {"high surrogate before a letter", u"\xDBFFq", "\xEF\xBF\xBDq"},
        {"two high surrogates then a low", u"\xD800\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"pair reversed", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"empty", u"", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        char8 out[64];
        // A unit limit of 256 exceeds every input, so only the terminating zero ends the text, and
        // 64 output bytes hold each result.
        const std::size_t n = utf16ToUtf8 (reinterpret_cast<const TChar*> (c.text.c_str ()), 256, out, sizeof (out));
        EXPECT_EQ (std::string (out, n), c.utf8);
        // The returned count excludes the terminator, which is written right after the last byte.
        EXPECT_EQ (out[n], 0);
    }
}

TEST (Utf16ToUtf8, StopsAtTheUnitLimitAndNeverSplitsACharacter)
{
    const std::u16string pair = u"\xD83D\xDE00";
    char8 out[8];
    // The limit falls between the two halves of a pair: the first half is unpaired.
    EXPECT_EQ (utf16ToUtf8 (reinterpret_cast<const TChar*> (pair.c_str ()), 1, out, sizeof (out)), 3u);
    EXPECT_EQ (std::string (out), "\xEF\xBF\xBD");
    // Four bytes do not fit into three plus the terminator: nothing of the character is written.
    EXPECT_EQ (utf16ToUtf8 (reinterpret_cast<const TChar*> (u"a\u20ac"), 8, out, 4), 1u);
    EXPECT_EQ (std::string (out), "a");
    // A null input still writes an empty string and returns 0.
    EXPECT_EQ (utf16ToUtf8 (nullptr, 8, out, sizeof (out)), 0u);
    EXPECT_EQ (out[0], 0);
    // A null output with zero size writes nothing and returns 0.
    EXPECT_EQ (utf16ToUtf8 (reinterpret_cast<const TChar*> (u"abc"), 8, nullptr, 0), 0u);
}

// Records what reaches receiveText.
class TextEffect : public AudioEffect
{
public:
    std::vector<std::string> texts;
    tresult receiveText (const char8* text) SMTG_OVERRIDE
    {
        texts.emplace_back (text);
        return kResultOk;
    }
};

// Only a message with ID "TextMessage" and a text attribute reaches receiveText and gives
// kResultOk; a missing ID, a missing attribute list or a missing text attribute gives kResultFalse
// without a call. An unterminated text comes through cut to 256 characters.
TEST (AudioEffectNotify, AnyMessageGetsTheBasesAnswerWithoutThrowing)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<HostMessage> message;
        tresult result;
        std::vector<std::string> texts; // what receiveText got
    };
    std::vector<Case> cases;
    cases.push_back ({"plain text", textMessage (u"hello"), kResultOk, {"hello"}});
    cases.push_back ({"unpaired surrogate", textMessage (u"x\xD800y"), kResultOk, {"x\xEF\xBF\xBDy"}});
    cases.push_back ({"no attribute list", std::make_unique<MessageWithoutAttributes> ("TextMessage"), kResultFalse, {}});
    cases.push_back ({"unterminated text", std::make_unique<MessageWithUnterminatedText> ("TextMessage"), kResultOk,
                      {std::string (256, 'A')}});
    cases.push_back ({"no text attribute", std::make_unique<HostMessage> ("TextMessage"), kResultFalse, {}});
    cases.push_back ({"another message", std::make_unique<HostMessage> ("Look Ahead"), kResultFalse, {}});
    cases.push_back ({"no ID", std::make_unique<HostMessage> (), kResultFalse, {}});
    cases.push_back ({"another message without attributes", std::make_unique<MessageWithoutAttributes> ("Other"),
                      kResultFalse, {}});
    for (Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh effect per case, so texts holds only what that case delivered.
        IPtr<TextEffect> effect = owned (new TextEffect);
        EXPECT_EQ (effect->notify (c.message.get ()), c.result);
        EXPECT_EQ (effect->texts, c.texts);
    }
    IPtr<TextEffect> effect = owned (new TextEffect);
    // A null message is refused with kInvalidArgument.
    EXPECT_EQ (effect->notify (nullptr), kInvalidArgument);
}

// A receiver that fails with an exception does not take the host down.
class ThrowingEffect : public AudioEffect
{
public:
    tresult receiveText (const char8*) SMTG_OVERRIDE { throw std::runtime_error ("text refused"); }
};

// notify catches the exception from receiveText and reports it as kInternalError.
TEST (AudioEffectNotify, AReceiverThatThrowsGivesAnInternalError)
{
    IPtr<ThrowingEffect> effect = owned (new ThrowingEffect);
    auto message = textMessage (u"hello");
    EXPECT_EQ (effect->notify (message.get ()), kInternalError);
}

} // namespace
