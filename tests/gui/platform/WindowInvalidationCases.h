#pragma once
// What the X11 and the Win32 window tests both expect of invalidations: the
// logical areas then drawn again, one draw each, clipped to themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace WindowTest {

struct Area {
    double x, y, w, h;
};

struct InvalidationCase {
    const char* name;
    std::vector<Area> invalidated;
    std::vector<Area> expected;  // in this order
};

// In a window of 120 x 80 at scale 1.
inline std::vector<InvalidationCase> invalidationCases()
{
    return {
        {"one area", {{10, 10, 5, 5}}, {{10, 10, 5, 5}}},
        {"two close ones as their union", {{30, 20, 10, 10}, {10, 10, 5, 5}}, {{10, 10, 30, 20}}},
        {"overlapping ones as their union", {{10, 10, 20, 20}, {20, 20, 20, 20}}, {{10, 10, 30, 30}}},
        {"far apart ones apart", {{0, 0, 4, 4}, {100, 60, 20, 20}}, {{0, 0, 4, 4}, {100, 60, 20, 20}}},
        {"clipped at the origin", {{-10, -5, 20, 10}}, {{0, 0, 10, 5}}},
        {"clipped at the far edge", {{100, 70, 50, 50}}, {{100, 70, 20, 10}}},
        {"fractions round outward", {{1.5, 2.25, 1, 1}}, {{1, 2, 2, 2}}},
        {"empty", {{10, 10, 0, 5}}, {}},
        {"not a number", {{NAN, 10, 5, 5}}, {}},
        {"outside", {{200, 10, 5, 5}}, {}},
    };
}

// Draw: what a test's listener records of each onDraw: the area (x, y, w, h) and the clip's
// extents (clipX0 ... clipY1).
template <class Draw>
void expectDrawnAreas(const std::vector<Draw>& draws, const std::vector<Area>& expected)
{
    ASSERT_EQ(draws.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Draw& d = draws[i];
        const Area& e = expected[i];
        EXPECT_DOUBLE_EQ(d.x, e.x);
        EXPECT_DOUBLE_EQ(d.y, e.y);
        EXPECT_DOUBLE_EQ(d.w, e.w);
        EXPECT_DOUBLE_EQ(d.h, e.h);
        EXPECT_DOUBLE_EQ(d.clipX0, e.x);
        EXPECT_DOUBLE_EQ(d.clipY0, e.y);
        EXPECT_DOUBLE_EQ(d.clipX1, e.x + e.w);
        EXPECT_DOUBLE_EQ(d.clipY1, e.y + e.h);
    }
}

} // namespace WindowTest
