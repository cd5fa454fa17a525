#include "DirtyRegion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace VSTGUI {

namespace {

PixelRect unionOf(const PixelRect& a, const PixelRect& b)
{
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

bool overlap(const PixelRect& a, const PixelRect& b)
{
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// What painting the union costs beyond painting both: the pixels of neither.
long long waste(const PixelRect& a, const PixelRect& b)
{
    if (overlap(a, b))
        return 0;
    return unionOf(a, b).area() - a.area() - b.area();
}

// The smallest whole number of logical units that spans whole device pixels at a scale; 1 when
// none up to 8 does (then plain outward rounding is the best there is).
int logicalGrid(double scale)
{
    for (int n = 1; n <= 8; ++n) {
        const double pixels = n * scale;
        if (std::fabs(pixels - std::round(pixels)) < 1e-9)
            return n;
    }
    return 1;
}

// Clamped before the conversion so a huge coordinate cannot overflow an int.
int toPixel(double v)
{
    return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9));
}

} // namespace

PixelRect pixelRectFor(double left, double top, double right, double bottom, double scale)
{
    if (!(scale > 0) || !std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom))
        return {};
    const int grid = logicalGrid(scale);
    if (grid > 1) {
        left = std::floor(left / grid) * grid;
        top = std::floor(top / grid) * grid;
        right = std::ceil(right / grid) * grid;
        bottom = std::ceil(bottom / grid) * grid;
    }
    // A hair of tolerance, so 65.333... * 1.5 counts as the whole pixel 98 it stands for.
    constexpr double kTolerance = 1e-7;
    return {toPixel(std::floor(left * scale + kTolerance)), toPixel(std::floor(top * scale + kTolerance)),
            toPixel(std::ceil(right * scale - kTolerance)), toPixel(std::ceil(bottom * scale - kTolerance))};
}

void DirtyRegion::add(PixelRect r, int width, int height)
{
    r.x0 = std::clamp(r.x0, 0, width);
    r.x1 = std::clamp(r.x1, 0, width);
    r.y0 = std::clamp(r.y0, 0, height);
    r.y1 = std::clamp(r.y1, 0, height);
    if (r.isEmpty())
        return;
    insert(r);
    while (rects.size() > kMaxRects) {
        // Too many: the pair whose union wastes least becomes one.
        std::size_t bestA = 0, bestB = 1;
        long long best = std::numeric_limits<long long>::max();
        for (std::size_t a = 0; a < rects.size(); ++a)
            for (std::size_t b = a + 1; b < rects.size(); ++b)
                if (const long long w = waste(rects[a], rects[b]); w < best) {
                    best = w;
                    bestA = a;
                    bestB = b;
                }
        const PixelRect merged = unionOf(rects[bestA], rects[bestB]);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bestB));
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bestA));
        insert(merged);
    }
}

void DirtyRegion::insert(PixelRect r)
{
    // A grown rectangle may reach others: go round until it joins none.
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            if (overlap(rects[i], r) || waste(rects[i], r) <= kMergeSlack) {
                r = unionOf(rects[i], r);
                rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(i));
                joined = true;
                break;
            }
        }
    }
    rects.push_back(r);
}

std::vector<PixelRect> DirtyRegion::take()
{
    std::vector<PixelRect> out;
    out.swap(rects);
    return out;
}

} // namespace VSTGUI
