// The dirty region of a window: rectangles clipped to the window, merged when
// they overlap or lie close, kept apart when far, never more than a handful,
// always disjoint and always covering every pixel added.
#include "DirtyRegion.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

using namespace VSTGUI;

namespace {

// The window size each add clips to. expectDisjointAndCovering walks the same bounds.
constexpr int kW = 675, kH = 455;

// Half-open rectangles overlap only when each starts before the other ends on both axes. Sharing
// an edge (a.x1 == b.x0) is not overlap.
bool overlap(const PixelRect& a, const PixelRect& b)
{
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Checks the region's two rules: no two of its rectangles overlap, and every pixel of every added
// rectangle inside the window lies in one of them. Extra painted pixels are allowed; only a lost
// pixel fails. ASSERT_TRUE leaves the helper at the first lost pixel.
void expectDisjointAndCovering(const DirtyRegion& region, const std::vector<PixelRect>& added)
{
    const auto& rects = region.getRects();
    for (std::size_t a = 0; a < rects.size(); ++a)
        for (std::size_t b = a + 1; b < rects.size(); ++b)
            EXPECT_FALSE(overlap(rects[a], rects[b])) << a << " and " << b << " overlap";
    for (const PixelRect& r : added)
        for (int y = std::max(r.y0, 0); y < std::min(r.y1, kH); ++y)
            for (int x = std::max(r.x0, 0); x < std::min(r.x1, kW); ++x) {
                bool covered = false;
                for (const PixelRect& d : rects)
                    covered = covered || (x >= d.x0 && x < d.x1 && y >= d.y0 && y < d.y1);
                ASSERT_TRUE(covered) << "pixel " << x << "," << y << " lost";
            }
}

TEST(DirtyRegion, MergesWhatIsCloseAndKeepsApartWhatIsFar)
{
    struct Case {
        const char* name;
        std::vector<PixelRect> added;
        std::vector<PixelRect> expected;
    };
    // In "neighbouring scope columns" the three columns touch edge to edge and become their
    // bounding box 30..33 by 65..330. In "a grown one takes in a third", 0..10 and 200..210 stay
    // apart until the third rectangle overlaps both, and then all three become one.
    const Case cases[] = {
        {"one", {{10, 10, 15, 15}}, {{10, 10, 15, 15}}},
        {"clipped to the window", {{-10, -5, 10, 5}, {670, 450, 700, 500}}, {{0, 0, 10, 5}, {670, 450, 675, 455}}},
        {"empty and outside ignored", {{10, 10, 10, 20}, {700, 10, 720, 20}, {10, 10, 20, 5}}, {}},
        {"overlapping become their union", {{10, 10, 50, 50}, {40, 40, 100, 60}}, {{10, 10, 100, 60}}},
        {"neighbouring scope columns", {{30, 65, 31, 330}, {31, 65, 32, 330}, {32, 100, 33, 330}},
         {{30, 65, 33, 330}}},
        {"a small gap is painted with them", {{500, 153, 520, 195}, {525, 153, 545, 195}}, {{500, 153, 545, 195}}},
        {"far apart stay apart", {{155, 42, 255, 58}, {500, 153, 545, 195}, {22, 65, 23, 330}},
         {{155, 42, 255, 58}, {500, 153, 545, 195}, {22, 65, 23, 330}}},
        {"a grown one takes in a third", {{0, 0, 10, 10}, {200, 0, 210, 10}, {0, 0, 210, 5}}, {{0, 0, 210, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DirtyRegion region;
        for (const PixelRect& r : c.added)
            region.add(r, kW, kH);
        std::vector<PixelRect> got = region.getRects();
        ASSERT_EQ(got.size(), c.expected.size());
        // The region's order is not fixed, so each expected rectangle is searched for among those
        // got, with the counts already equal.
        for (const PixelRect& e : c.expected) {
            bool found = false;
            for (const PixelRect& g : got)
                found = found || g == e;
            EXPECT_TRUE(found) << e.x0 << "," << e.y0 << " .. " << e.x1 << "," << e.y1;
        }
        expectDisjointAndCovering(region, c.added);
        // take hands back the rectangles and leaves the region empty.
        EXPECT_EQ(region.take().size(), c.expected.size());
        EXPECT_TRUE(region.isEmpty());
    }
}

// Adds 48 squares of 6 pixels, 80 apart across and 70 apart down. The cap on rectangles is checked
// after every add, not just at the end.
TEST(DirtyRegion, ManyScatteredAreasStayFewAndCoverEverything)
{
    DirtyRegion region;
    std::vector<PixelRect> added;
    // A grid of small far-apart squares, more than the region keeps apart.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // The last square, at x = 7 and y = 5, is 560,350..566,356, so every square lies
            // inside the 675x455 window.
            const PixelRect r {x * 80, y * 70, x * 80 + 6, y * 70 + 6};
            added.push_back(r);
            region.add(r, kW, kH);
            ASSERT_LE(region.getRects().size(), DirtyRegion::kMaxRects);
        }
    expectDisjointAndCovering(region, added);
    long long area = 0;
    for (const PixelRect& r : region.getRects())
        area += r.area();
    // The summed area of the kept rectangles must stay under the window's 675 * 455 = 307125
    // pixels.
    EXPECT_LT(area, static_cast<long long>(kW) * kH) << "merged into one box around everything";
}

} // namespace
