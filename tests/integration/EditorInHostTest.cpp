// The bundle's editor shown by our host in an X11 window, as a Linux host
// shows it: the view by its type, embedded, drawn, and taken down and put up
// again without leaving anything on the run loop.
#include "BundleFixture.h"
#include "EditorWindow.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The editor draws text through fontconfig, which keeps its cache for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace hv::testing {
namespace {

using namespace Steinberg;

constexpr int kEditorWidth = 675;
constexpr int kEditorHeight = 455;

// Width and height from a PNG file's header; false when it is no PNG.
bool pngSize(const std::string& path, int& width, int& height)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> head((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (head.size() < 24 || !std::equal(std::begin(signature), std::end(signature), head.begin())
        || std::string(head.begin() + 12, head.begin() + 16) != "IHDR")
        return false;
    auto be32 = [&](std::size_t at) {
        return static_cast<int>((head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]);
    };
    width = be32(16);
    height = be32(20);
    return true;
}

// Runs the loop until the window shows the editor's artwork (many colours) or
// ten seconds pass, then hands over the last image. A loaded machine, or a
// sanitizer build, may take a while for the first paint.
bool captureOnceDrawn(host::EditorWindow& window, host::WindowImage& image, std::string& error)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!window.run(0.1) || !window.capture(image, &error))
            return false;
        const std::set<std::uint32_t> colours(image.pixels.begin(), image.pixels.end());
        if (colours.size() >= 64)
            break;
    }
    return true;
}

// In both host modes: with the run loop in the host context, and with it only
// in the editor's frame (as Ardour offers it).
class EditorInHost : public BundleFixture, public ::testing::WithParamInterface<host::HostMode> {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        host = openHost(GetParam());
        ASSERT_NE(host, nullptr);
    }
};

INSTANTIATE_TEST_SUITE_P(Modes, EditorInHost,
                         ::testing::Values(host::HostMode::Standard, host::HostMode::ArdourLike), hostModeName);

TEST_P(EditorInHost, TheControllerOffersAnX11EditorByItsExactType)
{
    const IPtr<IPlugView> view = host->createEditorView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), kEditorWidth);
    EXPECT_EQ(size.getHeight(), kEditorHeight);

    const IPtr<IPlugView> other = owned(host->controller()->createView("Editor"));
    EXPECT_EQ(other, nullptr) << "view types are compared exactly";
}

TEST_P(EditorInHost, ShowsTheEditorAndCanShowItAgain)
{
    const IPtr<IPlugView> view = host->createEditorView();
    ASSERT_NE(view, nullptr);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultOk);
    TempFolder folder;
    host::EditorWindow window;

    // Open, close, open, close: the same view attached twice in one run.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string error;
        ASSERT_TRUE(window.open(view, host->processorClass().name, error)) << error;
        EXPECT_EQ(window.width(), size.getWidth());
        EXPECT_EQ(window.height(), size.getHeight());
        // Ours is one descriptor; the editor serves its own connection and ticks on the frame's loop.
        EXPECT_GE(window.runLoop().handlerCount(), 2u);
        EXPECT_GE(window.runLoop().timerCount(), 1u);
        host::WindowImage image;
        ASSERT_TRUE(captureOnceDrawn(window, image, error)) << error;
        EXPECT_EQ(image.width, size.getWidth());
        EXPECT_EQ(image.height, size.getHeight());
        const std::set<std::uint32_t> colours(image.pixels.begin(), image.pixels.end());
        EXPECT_GE(colours.size(), 64u) << "the window shows the editor's artwork, not a blank area";

        const std::string file = folder.file("editor" + std::to_string(round) + ".png");
        ASSERT_TRUE(window.screenshot(file, &error)) << error;
        int w = 0, h = 0;
        ASSERT_TRUE(pngSize(file, w, h));
        EXPECT_EQ(w, size.getWidth());
        EXPECT_EQ(h, size.getHeight());

        window.close();
        EXPECT_FALSE(window.isOpen());
        EXPECT_EQ(window.runLoop().handlerCount(), 0u) << "the editor left a descriptor registered";
        EXPECT_EQ(window.runLoop().timerCount(), 0u) << "the editor left a timer registered";
    }
}

// With nothing to paint and nothing moving, the editor's idle tick sleeps (in the standard mode
// it is then the only timer gone from the frame's run loop; with Ardour's it shares one with the
// module's timers, which go on). A meter block arriving after such a quiet spell must still wake
// it: the meters move on screen.
TEST_P(EditorInHost, MetersMoveWhenABlockArrivesAfterTheIdleTickSlept)
{
    start(*host, options());
    runBlocks(*host, 4);
    const IPtr<IPlugView> view = host->createEditorView();
    ASSERT_NE(view, nullptr);
    host::EditorWindow window;
    std::string error;
    ASSERT_TRUE(window.open(view, host->processorClass().name, error)) << error;
    host::WindowImage quiet;
    ASSERT_TRUE(captureOnceDrawn(window, quiet, error)) << error;
    if (GetParam() == host::HostMode::Standard) {
        for (int i = 0; i < 100 && window.runLoop().timerCount() > 0; ++i)
            window.run(0.05);
        EXPECT_EQ(window.runLoop().timerCount(), 0u) << "the idle tick went on with nothing to do";
    }
    window.run(0.3);
    ASSERT_TRUE(window.capture(quiet, &error)) << error;

    // Loud blocks, each followed by the host's main-thread work, as a playing host has them.
    for (int i = 0; i < 20; ++i) {
        for (int32 c = 0; c < host->inputChannels(0); ++c)
            for (int32 n = 0; n < kBlock; ++n)
                host->input(0, c)[n] = (n / 24) % 2 ? 0.9f : -0.9f;
        host->step(kBlock);
    }
    host::WindowImage moved;
    bool changed = false;
    for (int attempt = 0; attempt < 50 && !changed; ++attempt) {
        window.run(0.05);
        ASSERT_TRUE(window.capture(moved, &error)) << error;
        changed = moved.pixels != quiet.pixels;
    }
    EXPECT_TRUE(changed) << "the meters stood still after the quiet spell";
    window.close();
    EXPECT_EQ(window.runLoop().timerCount(), 0u);
    host->stop();
}

} // namespace
} // namespace hv::testing

namespace hv::testing {
namespace {

// A host on a HiDPI screen tells the view its scale after attaching it: the
// editor asks for a larger window and draws its 2x images into it. (1.6 keeps
// the window within the virtual screen, whose pixels it reads back.)
TEST_P(EditorInHost, FollowsTheContentScaleFactorWhileShown)
{
    constexpr int kScaledWidth = 1080; // 675 x 1.6
    constexpr int kScaledHeight = 728; // 455 x 1.6
    const IPtr<IPlugView> view = host->createEditorView();
    ASSERT_NE(view, nullptr);
    FUnknownPtr<IPlugViewContentScaleSupport> scaling(view);
    ASSERT_TRUE(scaling);
    host::EditorWindow window;
    std::string error;
    ASSERT_TRUE(window.open(view, host->processorClass().name, error)) << error;
    ASSERT_TRUE(window.run(0.1));

    ASSERT_EQ(scaling->setContentScaleFactor(1.6), kResultTrue);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), kScaledWidth);
    EXPECT_EQ(size.getHeight(), kScaledHeight);
    EXPECT_EQ(window.width(), kScaledWidth) << "the view asked the host's frame for the new size";
    EXPECT_EQ(window.height(), kScaledHeight);
    host::WindowImage image;
    ASSERT_TRUE(captureOnceDrawn(window, image, error)) << error;
    ASSERT_EQ(image.width, kScaledWidth);
    // The editor fills the whole window: its far corner is drawn, not left black.
    const std::uint32_t corner = image.pixels[static_cast<std::size_t>(image.height - 2) * image.width + image.width - 2];
    EXPECT_NE(corner, 0u);

    EXPECT_EQ(scaling->setContentScaleFactor(0.0), kInvalidArgument);
    window.close();
    EXPECT_EQ(window.runLoop().handlerCount(), 0u);
    EXPECT_EQ(window.runLoop().timerCount(), 0u);
}

} // namespace
} // namespace hv::testing
