// MirrorWatch: which mirror entries moved behind the controller's back.
#include "MirrorWatch.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using MyCompanyName::MirrorWatch;

// A quiet NaN; the table below expects moved() to call it no move and to keep the last seen value,
// so the 0.7 that follows it still matches.
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

TEST(MirrorWatch, AnEntryMovesWhenItHoldsAnotherValueThanLastSeen)
{
    float mirror[37] = {};
    MirrorWatch watch;
    watch.follow(mirror);
    struct Look {
        const char* name;
        float value;
        bool moved;
    };
    // The rows run in order against entry 8, and each expectation depends on the row before: 0.2
    // and then 0.0 both move, while -0.0 right after 0.0 does not, so the two zeros count as one
    // value.
    const Look looks[] = {
        {"a new mirror's zero", 0.0f, false},
        {"a value written", 0.7f, true},
        {"the same again", 0.7f, false},
        {"not a number", kNaNf, false},
        {"the value before the NaN", 0.7f, false},
        {"another value", 0.2f, true},
        {"zero", 0.0f, true},
        {"minus zero after zero", -0.0f, false},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        EXPECT_EQ(watch.moved(8, look.value), look.moved);
    }
    EXPECT_FALSE(watch.moved(9, 0.0f)) << "each entry on its own";
}

TEST(MirrorWatch, WhatTheControllerWroteIsNoMove)
{
    float mirror[37] = {};
    MirrorWatch watch;
    watch.follow(mirror);
    // wrote() records the controller's own value as the last seen one, so finding that value in
    // the mirror later is not a move.
    watch.wrote(8, 0.5f);
    EXPECT_FALSE(watch.moved(8, 0.5f));
    EXPECT_TRUE(watch.moved(8, 0.0f)) << "the host wrote zero over it";
}

TEST(MirrorWatch, AnotherMirrorOrAResetStartsFromZero)
{
    float first[37] = {};
    float second[37] = {};
    struct Case {
        const char* name;
        bool reset;       // else another mirror
        float* followed;  // afterwards
    };
    const Case cases[] = {
        {"another mirror", false, second},
        {"the same mirror after a reset", true, first},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MirrorWatch watch;
        watch.follow(first);
        watch.wrote(8, 0.5f);
        watch.follow(first); // the same mirror keeps what was seen
        EXPECT_FALSE(watch.moved(8, 0.5f));
        if (c.reset)
            watch.reset();
        // Following another mirror, or the same one after reset(), drops what was seen, so 0.5 on
        // entry 8 is a move again while entry 9's zero still is not.
        watch.follow(c.followed);
        EXPECT_TRUE(watch.moved(8, 0.5f));
        EXPECT_FALSE(watch.moved(9, 0.0f));
    }
}

} // namespace
