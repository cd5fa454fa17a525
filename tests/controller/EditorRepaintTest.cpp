// The editor painted as its window paints it while audio plays: after each
// meter block only the rectangles that views invalidated are painted again,
// into an image that keeps the rest. After every block that image must equal a
// fresh render of the whole editor pixel for pixel (a meter bar that does not
// clear, a time bar left behind or a column missed would differ), and the
// repainted part must stay a small share of the editor.
#include "ControllerFixture.h"

#include "BackingStore.h"
#include "CFrame.h"
#include "DirtyRegion.h"
#include "EffProcessor.h"
#include "EmbeddedResources.h"
#include "MeterExchangeBlock.h"
#include "ParameterTag.h"
#include "VST3Editor.h"

#include "pluginterfaces/gui/iplugview.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace hv::testing {
namespace {

using namespace VSTGUI;
using Steinberg::IPlugView;
using Steinberg::IPtr;
using Steinberg::Vst::DataExchangeBlock;
using Steinberg::Vst::ParamID;

// Collects invalidations as the X11 window does, in device pixels.
class RegionPlatform : public IPlatformFrame {
public:
    RegionPlatform(double s, int w, int h) : scale(s), width(w), height(h) {}
    void invalidRect(const CRect& r) override
    {
        region.add(pixelRectFor(r.left, r.top, r.right, r.bottom, scale), width, height);
    }
    DirtyRegion region;

private:
    double scale;
    int width, height;
};

// A small deterministic generator, so a failure can be replayed.
class Random {
public:
    explicit Random(uint32_t seed) : state(seed) {}
    uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    float uniform() { return static_cast<float>(next() & 0xffff) / 65535.0f; }
    bool chance(int percent) { return static_cast<int>(next() % 100) < percent; }

private:
    uint32_t state;
};

struct Difference {
    long long pixels = 0;
    int largest = 0; // the largest difference of one channel, 0..255
    int firstX = -1, firstY = -1;
    uint32_t want = 0, got = 0;
};

int channelDifference(uint32_t a, uint32_t b)
{
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8)
        largest = std::max(largest, std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
    return largest;
}

Difference compare(cairo_surface_t* full, cairo_surface_t* incremental)
{
    Difference d;
    const int w = cairo_image_surface_get_width(full), h = cairo_image_surface_get_height(full);
    const int strideA = cairo_image_surface_get_stride(full), strideB = cairo_image_surface_get_stride(incremental);
    const unsigned char* a = cairo_image_surface_get_data(full);
    const unsigned char* b = cairo_image_surface_get_data(incremental);
    for (int y = 0; y < h; ++y) {
        const auto* rowA = reinterpret_cast<const uint32_t*>(a + static_cast<std::ptrdiff_t>(y) * strideA);
        const auto* rowB = reinterpret_cast<const uint32_t*>(b + static_cast<std::ptrdiff_t>(y) * strideB);
        if (std::memcmp(rowA, rowB, static_cast<std::size_t>(w) * 4) == 0)
            continue;
        for (int x = 0; x < w; ++x)
            if (rowA[x] != rowB[x]) {
                d.largest = std::max(d.largest, channelDifference(rowA[x], rowB[x]));
                if (d.pixels++ == 0) {
                    d.firstX = x, d.firstY = y;
                    d.want = rowA[x], d.got = rowB[x];
                }
            }
    }
    return d;
}

class EditorRepaintTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        setResourcesFolder(HV_SOURCE_DIR "/resource");
    }
    void TearDown() override
    {
        views.clear();
        setResourcesFolder("");
        ControllerFixture::TearDown();
    }

    VST3Editor* openEditor(double scale)
    {
        IPtr<IPlugView> view = Steinberg::owned(controller->createView("editor"));
        auto* editor = dynamic_cast<VST3Editor*>(view.get());
        if (!editor || editor->setContentScaleFactor(scale) != Steinberg::kResultTrue || !editor->open())
            return nullptr;
        views.push_back(view);
        return editor;
    }

    void deliver(MeterExchangeBlock block)
    {
        DataExchangeBlock raw {&block, static_cast<Steinberg::uint32>(sizeof(block)), 0};
        controller->onDataExchangeBlocksReceived(0, 1, &raw, false);
    }

    // The next block of a playing processor: levels that wander and now and then vanish (the
    // meters then fall step by step), LFO positions, the side chain coming and going, and a
    // few new scope columns at the write index; now and then a setting moves as well.
    MeterExchangeBlock nextBlock(Random& random)
    {
        auto& meters = processor->engine.meters;
        meters.elapsedTotal = random.chance(4) ? std::numeric_limits<float>::quiet_NaN() : 1.0f / 60.0f;
        for (float& level : levels)
            level = std::clamp(level * (0.6f + 0.8f * random.uniform()) + 0.02f * random.uniform(), 0.0f, 1.5f);
        if (random.chance(8))
            sideChain = 1.0f - sideChain;
        const int newColumns = static_cast<int>(random.next() % 5);
        for (int i = 0; i < newColumns; ++i) {
            const int c = (meters.columnWriteIndex + 1) % 258;
            const float a = random.uniform(), b = random.uniform() * random.uniform();
            meters.columnMinimums[c] = std::min(a, b) * 0.5f;
            meters.columnMaximums[c] = std::max(a, b);
            meters.columnWriteIndex = c;
        }
        MeterExchangeBlock b {};
        b.elapsedSeconds = &meters.elapsedTotal;
        b.inputPeakLeft = levels[0];
        b.inputPeakRight = levels[1];
        b.outputPeakLeft = levels[2];
        b.outputPeakRight = levels[3];
        b.lfoValueLeft = random.chance(30) ? lfo : (lfo = random.uniform());
        b.lfoValueRight = 1.0f - lfo;
        b.sideChainStatus = sideChain;
        b.parameterMirror = processor->mirror;
        b.processorState = processor->state;
        b.scopeWriteIndex = &meters.columnWriteIndex;
        b.scopeMinimums = meters.columnMinimums;
        b.scopeMaximums = meters.columnMaximums;
        return b;
    }

    void moveASetting(Random& random)
    {
        const ParamID settings[] = {hv::Threshold, hv::OutputGain, hv::Depth, hv::TriggerLevel, hv::NumberOfCycles};
        controller->setParamNormalized(settings[random.next() % std::size(settings)], random.uniform());
    }

    Steinberg::IPtr<Steinberg::Vst::EffProcessor> processor = Steinberg::owned(new Steinberg::Vst::EffProcessor());
    float levels[4] = {0.5f, 0.4f, 0.3f, 0.2f};
    float lfo = 0.5f;
    float sideChain = 0.0f;
    std::vector<IPtr<IPlugView>> views;
};

TEST_F(EditorRepaintTest, IncrementalRepaintEqualsAFullRenderAfterEveryMeterBlock)
{
    constexpr int kBlocks = 150;
    struct Case {
        double scale;
        // The largest difference of a channel allowed. At whole scale factors none. At 1.5 the
        // views' 2x images are resampled, and cairo's resampling may round a part-covered pixel
        // one step apart when the area drawn differs (as any partial repaint did before); a
        // bar that did not clear or a column missed differs by far more.
        int tolerance;
    };
    for (const Case& c : {Case {1.0, 0}, Case {1.5, 1}, Case {2.0, 0}}) {
        const double scale = c.scale;
        SCOPED_TRACE("scale " + std::to_string(scale));
        VST3Editor* full = openEditor(scale);
        VST3Editor* incremental = openEditor(scale);
        ASSERT_NE(full, nullptr);
        ASSERT_NE(incremental, nullptr);
        CFrame* frame = incremental->getFrame();
        const int w = static_cast<int>(std::lround(frame->getWidth() * scale));
        const int h = static_cast<int>(std::lround(frame->getHeight() * scale));
        auto platform = std::make_unique<RegionPlatform>(scale, w, h);
        RegionPlatform* region = platform.get();
        frame->setPlatformFrame(std::move(platform));
        BackingStore store;
        ASSERT_TRUE(store.resize(w, h));
        const auto paint = [&] {
            const std::vector<PixelRect> rects = region->region.take();
            store.repaint(rects, scale, [&](cairo_t* cr, const CRect& r) { frame->platformDraw(cr, r); });
            long long area = 0;
            for (const PixelRect& r : rects)
                area += r.area();
            return area;
        };
        frame->invalid();
        EXPECT_EQ(paint(), static_cast<long long>(w) * h);
        cairo_surface_destroy(full->getFrame()->renderToImage(scale)); // both drawn once before the first block

        Random random(20261213);
        long long repainted = 0;
        for (int block = 0; block < kBlocks; ++block) {
            SCOPED_TRACE("block " + std::to_string(block));
            deliver(nextBlock(random));
            if (random.chance(10))
                moveASetting(random);
            // A tick of the window: the idle work, then the paint.
            incremental->idle();
            repainted += paint();
            cairo_surface_t* fresh = full->getFrame()->renderToImage(scale);
            ASSERT_NE(fresh, nullptr);
            const Difference d = compare(fresh, store.surface());
            cairo_surface_destroy(fresh);
            ASSERT_LE(d.largest, c.tolerance) << d.pixels << " pixels differ, the first at " << d.firstX << "," << d.firstY << ": full render " << std::hex
                                   << d.want << ", incremental " << d.got;
        }
        // The scope columns, the time bar, four meters and two LFO displays, not the editor.
        const double share = static_cast<double>(repainted) / kBlocks / (static_cast<double>(w) * h);
        EXPECT_LT(share, 0.05) << "repainted per block on average: " << share * 100 << " % of the editor";
        views.clear();
    }
}

} // namespace
} // namespace hv::testing
