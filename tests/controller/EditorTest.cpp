// The plug-in's editor as a whole: the controller's view, its views bound to
// the parameters, what it draws and what it sends to the host on input.
#include "ControllerFixture.h"

#include "CAnimKnob.h"
#include "CFrame.h"
#include "COptionMenu.h"
#include "CTextEdit.h"
#include "CVSTGUITimer.h"
#include "EmbeddedResources.h"
#include "UIViewSwitchContainer.h"
#include "VST3Editor.h"

#include "pluginterfaces/gui/iplugview.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace hv::testing {
namespace {

using namespace VSTGUI;
using Steinberg::IPlugView;
using Steinberg::IPtr;
using Steinberg::kResultTrue;
using Steinberg::Vst::ParamID;

// The editor's size in logical pixels; a render at scale s is expected to be about these times s.
constexpr double kEditorWidth = 675;
constexpr double kEditorHeight = 455;

// An image read from a PNG file or rendered: ARGB32 premultiplied words.
class Image {
public:
    // Takes ownership of the surface and destroys it once in the destructor. A null or failed
    // surface gives an invalid Image whose width, height and pixels all read as 0.
    explicit Image(cairo_surface_t* s) : surface(s) {}
    static Image png(const std::string& name)
    {
        // Reads from the source tree's resource/images folder. For a missing file cairo returns a
        // surface in error status, so valid() is false and nothing throws.
        return Image(cairo_image_surface_create_from_png((std::string(HV_SOURCE_DIR "/resource/images/") + name).c_str()));
    }
    ~Image()
    {
        if (surface)
            cairo_surface_destroy(surface);
    }
    // Move-only: the moved-from Image gives up its surface, so the surface is destroyed exactly
    // once.
    Image(Image&& other) noexcept : surface(other.surface) { other.surface = nullptr; }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    bool valid() const { return surface && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
    int width() const { return valid() ? cairo_image_surface_get_width(surface) : 0; }
    int height() const { return valid() ? cairo_image_surface_get_height(surface) : 0; }
    // A PNG without alpha is read as RGB24: opaque throughout.
    bool opaqueAt(int x, int y) const
    {
        return valid() && (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24 || (at(x, y) >> 24) == 0xff);
    }
    // Reads one 32-bit word per pixel through the row stride. Coordinates outside the image read
    // as 0, which is alpha 0, so a comparison that runs past an edge simply skips those pixels.
    uint32_t at(int x, int y) const
    {
        if (!valid() || x < 0 || y < 0 || x >= width() || y >= height())
            return 0;
        const unsigned char* data = cairo_image_surface_get_data(surface);
        return reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface))[x];
    }

private:
    cairo_surface_t* surface;
};

// How a rectangle of a render compares with a rectangle of a source image on
// the source's opaque pixels (those must come through unchanged).
struct Match {
    int compared = 0;
    int differing = 0;
};

// Compares only source pixels with alpha 0xff, because partly transparent pixels blend with what
// lies beneath and legitimately differ in a render. compared lets a test demand that enough pixels
// were checked, not just that none differed.
Match compareOpaque(const Image& render, int dstX, int dstY, const Image& source, int srcX, int srcY, int w, int h)
{
    Match m;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t want = source.at(srcX + x, srcY + y);
            if ((want >> 24) != 0xff)
                continue;
            ++m.compared;
            if (render.at(dstX + x, dstY + y) != want)
                ++m.differing;
        }
    return m;
}

class EditorTest : public ControllerFixture {
protected:
    // The fake clock returns clockMs, so tests advance time by hand. TearDown releases the views
    // first, then undoes the clock and the resource folder before the base terminate.
    void SetUp() override
    {
        ControllerFixture::SetUp();
        setResourcesFolder(HV_SOURCE_DIR "/resource");
        Timers::setClock([this] { return clockMs; });
    }
    void TearDown() override
    {
        views.clear();
        Timers::setClock(nullptr);
        setResourcesFolder("");
        ControllerFixture::TearDown();
    }

    // A new editor from the controller, its views built offscreen.
    VST3Editor* openEditor()
    {
        // views holds the only reference kept. The returned editor pointer stays valid only until
        // views is cleared, in TearDown or by the test.
        IPtr<IPlugView> view = Steinberg::owned(controller->createView("editor"));
        auto* editor = dynamic_cast<VST3Editor*>(view.get());
        if (!editor || !editor->open())
            return nullptr;
        views.push_back(view);
        return editor;
    }

    // Sets a parameter as a host does; the editor follows.
    void set(ParamID id, double normalized) { controller->setParamNormalized(id, normalized); }

    // Renders in device pixels: at scale 2.0 the image is twice the editor's width and height.
    static Image render(CFrame* frame, double scale = 1.0) { return Image(frame->renderToImage(scale)); }

    // The topmost view at a frame position, searched into containers.
    static CView* viewAt(CFrame* frame, double x, double y) { return frame->getViewAt(CPoint(x, y), true); }

    // The view-switch container whose rectangle holds a frame position.
    static UIViewSwitchContainer* switchAt(CFrame* frame, double x, double y)
    {
        // Descends one container at a time and returns the first view-switch container under the
        // point. At each level the point is moved into the child's coordinates by its top-left. A
        // point over no child, or a child that is not a container, ends the search with nullptr.
        CViewContainer* container = frame;
        CPoint local(x, y);
        while (container) {
            CView* child = container->getViewAt(local, false);
            if (!child)
                return nullptr;
            if (auto* s = dynamic_cast<UIViewSwitchContainer*>(child))
                return s;
            container = child->asViewContainer();
            local.offsetInverse(child->getViewSize().getTopLeft());
        }
        return nullptr;
    }

    static void click(CFrame* frame, double x, double y)
    {
        // A left press and release at the same point in frame coordinates: one whole click.
        MouseDownEvent down(CPoint(x, y), MouseEventButtonState(MouseButton::Left));
        frame->platformOnMouseDown(down);
        MouseUpEvent up(CPoint(x, y), MouseEventButtonState(MouseButton::Left));
        frame->platformOnMouseUp(up);
    }

    static void moveTo(CFrame* frame, double x, double y)
    {
        MouseMoveEvent move(CPoint(x, y), MouseEventButtonState());
        frame->platformOnMouseMove(move);
    }

    static void key(CFrame* frame, char32_t character, VirtualKey virt = VirtualKey::None)
    {
        // Sends only a key-down: a character for typing, or a virtual key such as Return to
        // commit.
        KeyboardEvent e(EventType::KeyDown);
        e.character = character;
        e.virt = virt;
        frame->platformOnKeyboardEvent(e);
    }

    // The recorded edits as text: "b1 p1=1 e1".
    std::string edits() const
    {
        // Each entry becomes its kind and then its ID; a performEdit adds its value with up to
        // four significant digits, so an edit of ID 8 to 0.525 gives "p8=0.525".
        std::string out;
        for (const auto& e : handler.edits) {
            if (!out.empty())
                out += ' ';
            out += e.kind;
            out += std::to_string(e.id);
            if (e.kind == 'p') {
                char value[32];
                std::snprintf(value, sizeof(value), "=%.4g", e.value);
                out += value;
            }
        }
        return out;
    }

    // Starts at a nonzero time; tests add milliseconds and then idle or fire timers.
    double clockMs = 10000;
    std::vector<IPtr<IPlugView>> views;
};

// Each createView("editor") gives a distinct view of the editor's size and X11 support. Other
// names, including a different letter case, the empty string and null, give no view.
TEST_F(EditorTest, CreateViewMakesANewEditorForTheEditorTypeOnly)
{
    IPtr<IPlugView> first = Steinberg::owned(controller->createView("editor"));
    IPtr<IPlugView> second = Steinberg::owned(controller->createView("editor"));
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first.get(), second.get());
    for (IPlugView* view : {first.get(), second.get()}) {
        EXPECT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
        Steinberg::ViewRect size;
        ASSERT_EQ(view->getSize(&size), kResultTrue);
        EXPECT_EQ(size.getWidth(), kEditorWidth);
        EXPECT_EQ(size.getHeight(), kEditorHeight);
    }
    for (const char* name : {"Editor", ""})
        EXPECT_EQ(controller->createView(name), nullptr) << '"' << name << '"';
    EXPECT_EQ(controller->createView(nullptr), nullptr);

    // Releasing both views must leave the controller and later editors working.
    first = nullptr;
    second = nullptr;
    // The controller carries on: its parameters still work and a new editor opens.
    set(9, 0.25);
    EXPECT_DOUBLE_EQ(value(9), 0.25);
    VST3Editor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getFrame()->getWidth(), kEditorWidth);
    EXPECT_EQ(editor->getFrame()->getHeight(), kEditorHeight);
}

// A bundle without its description (a damaged installation): the host gets a
// view that refuses to attach, and nothing else breaks.
TEST_F(EditorTest, WithoutTheDescriptionTheViewRefusesToAttach)
{
    setResourcesFolder(HV_SOURCE_DIR "/resource/images"); // a folder without editor.uidesc
    IPtr<IPlugView> view = Steinberg::owned(controller->createView("editor"));
    ASSERT_TRUE(view);
    auto* editor = dynamic_cast<VST3Editor*>(view.get());
    ASSERT_NE(editor, nullptr);
    // open fails without the description, yet attached and removed are still answered and
    // rendering to PNG reports failure.
    EXPECT_FALSE(editor->open());
    int parentWindow = 0;
    EXPECT_EQ(view->attached(&parentWindow, "X11EmbedWindowID"), Steinberg::kResultFalse);
    EXPECT_EQ(view->removed(), Steinberg::kResultOk);
    EXPECT_FALSE(editor->renderToPng(::testing::TempDir() + "/none.png", 1.0));
    set(9, 0.5);
    EXPECT_DOUBLE_EQ(value(9), 0.5);
}

TEST_F(EditorTest, KnobShowsTheFrameOfItsValue)
{
    VST3Editor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    // A film strip of 136 frames, each 40 x 40, stacked vertically, so frame i starts at y = 40 i.
    const Image strip = Image::png("knob3.png");
    ASSERT_EQ(strip.width(), 40);
    ASSERT_EQ(strip.height(), 136 * 40);
    // The probe tells the frames apart.
    ASSERT_GT(compareOpaque(strip, 0, 0, strip, 0, 135 * 40, 40, 40).differing, 0);
    ASSERT_GT(compareOpaque(strip, 0, 0, strip, 0, 68 * 40, 40, 40).differing, 0);

    for (double v : {0.0, 0.5, 1.0}) {
        set(9, v);
        const Image shot = render(editor->getFrame());
        // A value picks frame round(v x 135), the last index: 0 gives 0, 0.5 gives 68 (67.5 rounds
        // up), and 1 gives 135. The knob sits at 110,390.
        const int frameIndex = static_cast<int>(std::lround(v * 135));
        const Match m = compareOpaque(shot, 110, 390, strip, 0, frameIndex * 40, 40, 40);
        EXPECT_GT(m.compared, 200) << v;
        EXPECT_EQ(m.differing, 0) << "value " << v << " frame " << frameIndex;
    }
}

TEST_F(EditorTest, KnobAtScaleTwoDrawsTheDoubleSizeStrip)
{
    VST3Editor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    const Image strip = Image::png("knob3_2x.png");
    ASSERT_EQ(strip.width(), 80);
    set(9, 0.5);
    const Image shot = render(editor->getFrame(), 2.0);
    ASSERT_EQ(shot.width(), 2 * kEditorWidth);
    // At scale 2 the knob at 110,390 lands at 220,780, and the 2x strip's frames are 80 high, so
    // frame 68 starts at 68 x 80.
    const Match m = compareOpaque(shot, 220, 780, strip, 0, 68 * 80, 80, 80);
    EXPECT_GT(m.compared, 800);
    EXPECT_EQ(m.differing, 0);
}

// The pixels of the last row and column that are not painted opaque.
int unpaintedEdgePixels(const Image& image)
{
    // Counts the whole bottom row, then the right column without its last pixel, so the corner is
    // counted once.
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        count += image.opaqueAt(x, image.height() - 1) ? 0 : 1;
    for (int y = 0; y + 1 < image.height(); ++y)
        count += image.opaqueAt(image.width() - 1, y) ? 0 : 1;
    return count;
}

// At every scale a render is the size a host is told, and painted to its last
// row and column (a size rounded up at 1.5 left those half transparent).
TEST_F(EditorTest, RenderIsTheHostsSizeAndPaintedToItsEdgesAtEveryScale)
{
    // Fractional scales included: 675 x 1.25 = 843.75, so a render may round either way. It must
    // equal what getSize reports exactly and lie within one pixel of the product.
    for (const double scale : {1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0}) {
        SCOPED_TRACE(scale);
        IPtr<IPlugView> view = Steinberg::owned(controller->createView("editor"));
        auto* editor = dynamic_cast<VST3Editor*>(view.get());
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(editor->setContentScaleFactor(static_cast<float>(scale)), kResultTrue);
        ASSERT_TRUE(editor->open());
        Steinberg::ViewRect size;
        ASSERT_EQ(view->getSize(&size), kResultTrue);
        const Image shot = render(editor->getFrame(), scale);
        ASSERT_TRUE(shot.valid());
        EXPECT_EQ(shot.width(), size.getWidth());
        EXPECT_EQ(shot.height(), size.getHeight());
        EXPECT_NEAR(shot.width(), kEditorWidth * scale, 1.0);
        EXPECT_NEAR(shot.height(), kEditorHeight * scale, 1.0);
        EXPECT_EQ(unpaintedEdgePixels(shot), 0);
    }
}

// The snapshot program finds the editor description by itself, in the bundle
// it was built with, and its picture at 1.5 is the editor's size there,
// painted to the edges.
TEST_F(EditorTest, SnapshotProgramNeedsNoResourcesFolder)
{
    // The process ID in the name keeps concurrent runs from sharing a file; the PNG is removed as
    // soon as it is read.
    const std::string out = ::testing::TempDir() + "/editor-snapshot-" + std::to_string(::getpid()) + ".png";
    // Paths are single-quoted for the shell; std::system must return 0, i.e. the program exits
    // with status 0.
    const std::string command = "'" HV_EDITOR_SNAPSHOT "' --scale 1.5 --demo --out '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Image shot(cairo_image_surface_create_from_png(out.c_str()));
    std::remove(out.c_str());
    ASSERT_TRUE(shot.valid());

    IPtr<IPlugView> view = Steinberg::owned(controller->createView("editor"));
    ASSERT_TRUE(view);
    ASSERT_EQ(dynamic_cast<VST3Editor*>(view.get())->setContentScaleFactor(1.5f), kResultTrue);
    Steinberg::ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(shot.width(), size.getWidth());
    EXPECT_EQ(shot.height(), size.getHeight());
    EXPECT_EQ(unpaintedEdgePixels(shot), 0);
}

struct HandleCase {
    const char* name;
    ParamID id;
    double value;
    int x;
    int y;
};

TEST_F(EditorTest, SliderHandleStandsAtItsValue)
{
    // The handle's top-left at each end. The vertical Depth slider runs over 135 pixels, with its
    // 20-pixel handle at the top for 1 and 135 - 20 lower for 0. The horizontal output slider runs
    // over 125 pixels from left for 0 to right for 1.
    const HandleCase cases[] = {
        {"Depth 0: bottom", 11, 0.0, 610, 65 + 135 - 20},
        {"Depth 1: top", 11, 1.0, 610, 65},
        {"OutputGain 0: left", 8, 0.0, 530, 400},
        {"OutputGain 1: right", 8, 1.0, 530 + 125 - 20, 400},
    };
    VST3Editor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    const Image handle = Image::png("square_handle.png");
    ASSERT_EQ(handle.width(), 20);
    for (const HandleCase& c : cases) {
        set(c.id, c.value);
        const Image shot = render(editor->getFrame());
        const Match m = compareOpaque(shot, c.x, c.y, handle, 0, 0, 20, 20);
        EXPECT_GT(m.compared, 50) << c.name;
        EXPECT_EQ(m.differing, 0) << c.name;
    }
}

TEST_F(EditorTest, LevelMeterLightsUpToItsValue)
{
    VST3Editor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    set(50, 0.5);
    // Parameter 50 is set to 0.5 here, so the 100-pixel meter at 155,42 must show the lit image
    // over its left 50 pixels and the unlit background over the rest.
    const Image shot = render(editor->getFrame());
    const Image lit = Image::png("vu_h_in.png");
    const Image unlit = Image::png("vu_h_back.png");
    // Proves the two images differ, so the checks below can tell lit from unlit.
    ASSERT_GT(compareOpaque(lit, 0, 0, unlit, 0, 0, 100, 4).differing, 0);
    const Match left = compareOpaque(shot, 155, 42, lit, 0, 0, 50, 4);
    const Match right = compareOpaque(shot, 205, 42, unlit, 50, 0, 50, 4);
    EXPECT_GT(left.compared, 100);
    EXPECT_EQ(left.differing, 0);
    EXPECT_GT(right.compared, 100);
    EXPECT_EQ(right.differing, 0);
}

TEST_F(EditorTest, ScopeColumnShowsMinimumAndMaximumInTheirImages)
{
    VST3Editor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    CFrame* frame = editor->getFrame();
    // A render before any column is set, the reference for rows above the maximum.
    const Image dark = render(frame);
    const Image lower = Image::png("scope_1.png");
    const Image upper = Image::png("scope_2.png");
    ASSERT_EQ(lower.height(), 265);

    constexpr double kMax = 0.8;
    constexpr double kMin = 0.4;
    // The scope spans y 65 to 330, and a value v puts its mark at 330 - round(265 v): 0.8 gives
    // 118 and 0.4 gives 224.
    constexpr int kBottom = 65 + 265;
    const int maxTop = kBottom - static_cast<int>(std::lround(kMax * 265));
    const int minTop = kBottom - static_cast<int>(std::lround(kMin * 265));
    // The threshold line and the time bar lie over the scope: probe elsewhere.
    const int lineTop = 65 + static_cast<int>(std::lround((1 - value(10)) * 265));
    // The time bar's x is 23 plus parameter 46 times 257; the columns probed must not fall on it.
    const int timeBarX = 23 + static_cast<int>(std::lround(value(46) * 257));
    auto nearLine = [&](int y) { return y >= lineTop - 2 && y <= lineTop + 3; };

    // Columns 0, 100 and 257 cover both ends and the middle. Column c is drawn at x = 22 + c, and
    // its maximum and minimum are parameters 1000 + c and 2000 + c. Both are reset to 0 after each
    // column.
    for (int column : {0, 100, 257}) {
        const int x = 22 + column;
        ASSERT_NE(x, timeBarX);
        set(static_cast<ParamID>(1000 + column), kMax);
        set(static_cast<ParamID>(2000 + column), kMin);
        const Image shot = render(frame);
        int lowerCompared = 0, upperCompared = 0, darkCompared = 0;
        for (int y = 65; y < kBottom; ++y) {
            // Rows within a pixel of either mark are skipped, since their edges may be drawn
            // either way.
            if (nearLine(y) || std::abs(y - minTop) <= 1 || std::abs(y - maxTop) <= 1)
                continue;
            // Below the minimum the column shows scope_1, between the minimum and the maximum
            // scope_2, and above the maximum the dark background. Image rows are offset by the
            // scope's top, 65.
            if (y > minTop) {
                if ((lower.at(0, y - 65) >> 24) != 0xff)
                    continue;
                ++lowerCompared;
                EXPECT_EQ(shot.at(x, y), lower.at(0, y - 65)) << "column " << column << " y " << y;
            } else if (y > maxTop) {
                if ((upper.at(0, y - 65) >> 24) != 0xff)
                    continue;
                ++upperCompared;
                EXPECT_EQ(shot.at(x, y), upper.at(0, y - 65)) << "column " << column << " y " << y;
            } else {
                ++darkCompared;
                EXPECT_EQ(shot.at(x, y), dark.at(x, y)) << "column " << column << " y " << y;
            }
        }
        EXPECT_GT(lowerCompared, 50) << column;
        EXPECT_GT(upperCompared, 50) << column;
        EXPECT_GT(darkCompared, 20) << column;
        set(static_cast<ParamID>(1000 + column), 0);
        set(static_cast<ParamID>(2000 + column), 0);
    }
}

TEST_F(EditorTest, SyncSwitchShowsHertzOrNoteViews)
{
    VST3Editor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    CFrame* frame = editor->getFrame();
    // The same spot holds a text field or a note menu depending on parameter 12; the lambdas look
    // it up anew each time because switching replaces the view.
    auto textField = [&] { return dynamic_cast<CTextEdit*>(viewAt(frame, 370, 90)); };
    auto noteMenu = [&] { return dynamic_cast<COptionMenu*>(viewAt(frame, 370, 90)); };

    set(12, 0);
    ASSERT_NE(textField(), nullptr);
    EXPECT_EQ(textField()->getTag(), 13);
    set(12, 1);
    ASSERT_NE(noteMenu(), nullptr);
    EXPECT_EQ(noteMenu()->getTag(), 33);
    set(12, 0);
    ASSERT_NE(textField(), nullptr);

    // The sync button switches it as well, and the host hears of it.
    handler.clear();
    // The sync button toggles: the first click sends one bracketed performEdit to 1, and the
    // second returns the parameter to 0.
    click(frame, 510, 95);
    EXPECT_EQ(edits(), "b12 p12=1 e12");
    EXPECT_DOUBLE_EQ(value(12), 1.0);
    ASSERT_NE(noteMenu(), nullptr);
    click(frame, 510, 95);
    EXPECT_DOUBLE_EQ(value(12), 0.0);
    EXPECT_NE(textField(), nullptr);
}

TEST_F(EditorTest, WaveformIconAndMenuFollowTheWaveform)
{
    VST3Editor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    CFrame* frame = editor->getFrame();
    // Looks the icons up through their switch container, since the visible child changes with the
    // waveform.
    UIViewSwitchContainer* icons = switchAt(frame, 371, 154);
    ASSERT_NE(icons, nullptr);
    auto* menu = dynamic_cast<COptionMenu*>(viewAt(frame, 366, 206));
    ASSERT_NE(menu, nullptr);
    // 23 entries, counting the two "-" separators among the waveform names.
    ASSERT_EQ(menu->getNbEntries(), 23);
    const Image icon = Image::png("wf_tr_12.png");
    auto showsIcon = [&](const char* what) {
        const Image shot = render(frame);
        const Match m = compareOpaque(shot, 370, 153, icon, 0, 0, 60, 42);
        EXPECT_GT(m.compared, 200) << what;
        EXPECT_EQ(m.differing, 0) << what;
    };

    set(7, 0);
    // Makes sure index 8 is not already shown, so the next step proves a change.
    ASSERT_NE(icons->getCurrentViewIndex(), 8);
    set(7, 7.0 / 20);
    // A value of 7/20 = 0.35 selects entry 8, Triangle AB.
    EXPECT_EQ(icons->getCurrentViewIndex(), 8);
    showsIcon("Triangle AB");
    EXPECT_EQ(menu->getCurrentIndex(), 8);
    EXPECT_EQ(menu->getEntry(menu->getCurrentIndex()), "Triangle AB");

    // A separator plays the waveform before it, and the icon and the menu show
    // that waveform, also in an editor opened on such a value.
    for (double separator : {7.5 / 23, 7.0 / 22, 15.0 / 22}) {
        set(7, 7.0 / 20);
        set(7, separator);
        // Entries 7 and 15 are separators, and values at or near them play the entry before: 6 for
        // the first and 14 for the second.
        const int32_t played = separator < 0.5 ? 6 : 14;
        EXPECT_EQ(icons->getCurrentViewIndex(), played) << separator;
        EXPECT_EQ(menu->getCurrentIndex(), played) << separator;
        EXPECT_EQ(menu->getEntry(played), separator < 0.5 ? "Cosine High" : "Cosine High AB");

        // A new editor must start on the value already set, not only follow later changes.
        VST3Editor* fresh = openEditor();
        ASSERT_NE(fresh, nullptr);
        UIViewSwitchContainer* freshIcons = switchAt(fresh->getFrame(), 371, 154);
        ASSERT_NE(freshIcons, nullptr);
        EXPECT_EQ(freshIcons->getCurrentViewIndex(), played) << separator;
        EXPECT_NE(freshIcons->getCurrentView(), nullptr) << separator;
    }
}

TEST_F(EditorTest, PasteButtonFollowsTheActiveBank)
{
    VST3Editor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    CFrame* frame = editor->getFrame();
    // One button at the same spot serves both banks with tag 44, and only its tooltip follows
    // parameter 0; the return to bank 0 checks the switch back.
    const struct {
        double bank;
        const char* tooltip;
    } cases[] = {
        {0, "Copy A to B, and go to B."},
        {1, "Copy B to A, and go to A."},
        {0, "Copy A to B, and go to B."},
    };
    for (const auto& c : cases) {
        set(0, c.bank);
        CView* paste = viewAt(frame, 615, 10);
        ASSERT_NE(paste, nullptr) << c.bank;
        EXPECT_EQ(dynamic_cast<CControl*>(paste) ? dynamic_cast<CControl*>(paste)->getTag() : -1, 44);
        EXPECT_EQ(paste->getTooltipText(), c.tooltip) << c.bank;
    }
}

// The device-pixel box of a logical rectangle at a scale.
struct PixelBox {
    // Rounds each edge rather than the size, so boxes that touch in logical pixels touch in device
    // pixels: x 585, w 20 at 1.5 gives 878 to 908.
    int left, top, right, bottom; // right and bottom exclusive
    static PixelBox of(double x, double y, double w, double h, double scale)
    {
        return {static_cast<int>(std::lround(x * scale)), static_cast<int>(std::lround(y * scale)),
                static_cast<int>(std::lround((x + w) * scale)), static_cast<int>(std::lround((y + h) * scale))};
    }
};

// The mean of red, green and blue over a box: how lit a button looks.
double brightness(const Image& shot, const PixelBox& b)
{
    double sum = 0;
    int n = 0;
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x, ++n) {
            const uint32_t p = shot.at(x, y);
            sum += ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff);
        }
    // An empty box gives 0 rather than a division by zero; alpha is ignored.
    return n ? sum / (3.0 * n) : 0;
}

struct MenuCase {
    const char* name;
    ParamID id;
    double x, y, w, h; // the menu's place on the editor
};

// Every entry of both menus, at both scales: the text's pixels (where the menu
// with its text differs from the menu without) lie inside the box and left of
// the arrow that the box image carries, with a pixel to spare.
TEST_F(EditorTest, MenuTextsKeepClearOfTheArrow)
{
    // Each menu's box in logical pixels; the menu is found one pixel inside its top-left.
    const MenuCase menus[] = {
        {"Waveform", 7, 365, 205, 95, 20},
        {"CycleMode", 21, 475, 260, 70, 20},
    };
    VST3Editor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    CFrame* frame = editor->getFrame();
    for (const MenuCase& c : menus) {
        auto* menu = dynamic_cast<COptionMenu*>(viewAt(frame, c.x + 1, c.y + 1));
        ASSERT_NE(menu, nullptr) << c.name;
        const int n = menu->getNbEntries();
        ASSERT_GT(n, 1) << c.name;
        for (double scale : {1.0, 2.0}) {
            const PixelBox box = PixelBox::of(c.x, c.y, c.w, c.h, scale);
            const int margin = static_cast<int>(std::lround(5 * scale)); // clear of the rounded edge
            const int midY = (box.top + box.bottom) / 2;

            set(c.id, 0);
            const int32_t style = menu->getStyle();
            // Drawn with kNoTextStyle, the menu shows its box alone, so any pixel that differs
            // once the text is back belongs to the text.
            menu->setStyle(style | CParamDisplay::kNoTextStyle);
            const Image bare = render(frame, scale);
            menu->setStyle(style);
            // The arrow: the leftmost mark inside the right half of the bare box.
            const uint32_t well = bare.at(box.left + margin, midY);
            int arrowLeft = box.right;
            for (int y = box.top + margin; y < box.bottom - margin; ++y)
                for (int x = (box.left + box.right) / 2; x < box.right - margin; ++x)
                    if (bare.at(x, y) != well)
                        arrowLeft = std::min(arrowLeft, x);
            // If no pixel differs, arrowLeft stays at box.right and this assertion fails.
            ASSERT_LT(arrowLeft, box.right - margin) << c.name << ": no arrow found at scale " << scale;

            for (int i = 0; i < n; ++i) {
                const std::string entry = menu->getEntry(i);
                if (COptionMenu::isSeparator(entry))
                    continue;
                set(c.id, static_cast<double>(i) / (n - 1));
                // Entry i of n is picked by i / (n - 1), e.g. entry 2 of 3 by 1.0; this checks
                // that mapping before measuring.
                ASSERT_EQ(menu->getCurrentIndex(), i) << entry;
                const Image shot = render(frame, scale);
                int inkLeft = box.right, inkRight = -1;
                for (int y = box.top; y < box.bottom; ++y)
                    for (int x = box.left; x < box.right; ++x)
                        if (shot.at(x, y) != bare.at(x, y)) {
                            inkLeft = std::min(inkLeft, x);
                            inkRight = std::max(inkRight, x);
                        }
                ASSERT_GE(inkRight, 0) << entry << " draws no text at scale " << scale;
                EXPECT_GT(inkLeft, box.left) << entry << " at scale " << scale;
                // The text's last pixel must lie more than one pixel left of the arrow's first.
                EXPECT_LT(inkRight, arrowLeft - 1) << entry << " reaches the arrow at scale " << scale;
            }
        }
    }
}

// Both bank buttons follow the one AB switch; each is drawn so that exactly
// the active bank's button is lit, at both scales.
TEST_F(EditorTest, OnlyTheActiveBanksButtonIsLit)
{
    VST3Editor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    for (double scale : {1.0, 2.0})
        for (double bank : {0.0, 1.0, 0.0}) {
            set(0, bank);
            const Image shot = render(editor->getFrame(), scale);
            // The A and B buttons sit at 585,5 and 635,5. The lit one must beat the other by more
            // than 40 of 255 in mean channel value.
            const double a = brightness(shot, PixelBox::of(585, 5, 20, 20, scale));
            const double b = brightness(shot, PixelBox::of(635, 5, 20, 20, scale));
            const double active = bank < 0.5 ? a : b, other = bank < 0.5 ? b : a;
            EXPECT_GT(active, other + 40) << "bank " << bank << " at scale " << scale << ": A " << a << ", B " << b;
        }
}

// The output value text carries its unit; nothing beside it on the panel adds
// another: the background right of the field up to the panel's edge is plain.
TEST_F(EditorTest, OutputValueShowsItsUnitOnce)
{
    VST3Editor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    set(8, 0.5);
    // Parameter 8's field at 540,430; its text must contain "dB".
    auto* field = dynamic_cast<CTextEdit*>(viewAt(editor->getFrame(), 540, 430));
    ASSERT_NE(field, nullptr);
    EXPECT_NE(field->getText().find("dB"), std::string::npos) << field->getText();
    for (double scale : {1.0, 2.0}) {
        const Image shot = render(editor->getFrame(), scale);
        const PixelBox beside = PixelBox::of(585, 420, 75, 20, scale);
        // The strip's first pixel gives the panel colour; any pixel of another colour in the strip
        // counts as marked.
        const uint32_t panel = shot.at(beside.left, beside.top);
        int marked = 0;
        for (int y = beside.top; y < beside.bottom; ++y)
            for (int x = beside.left; x < beside.right; ++x)
                marked += shot.at(x, y) != panel;
        EXPECT_EQ(marked, 0) << "scale " << scale;
    }
}

// The one icon image wider than its place draws its whole picture inside the
// place: every opaque pixel of it comes through, the right edge included.
TEST_F(EditorTest, WideWaveformIconShowsWholeInItsPlace)
{
    VST3Editor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    set(7, 14.0 / 22); // Cosine High AB
    for (double scale : {1.0, 2.0}) {
        // Only scales 1 and 2 occur, so the integer s gives exact device positions and picks the
        // 2x image at 2.
        const Image icon = Image::png(scale == 1 ? "wf_sn_hu_12.png" : "wf_sn_hu_12_2x.png");
        ASSERT_TRUE(icon.valid());
        const Image shot = render(editor->getFrame(), scale);
        const int s = static_cast<int>(scale);
        const Match m = compareOpaque(shot, 370 * s, 153 * s, icon, 0, 0, icon.width(), icon.height());
        // Requires more than 1000 opaque pixels per logical pixel squared, so most of the icon was
        // checked, not a sliver.
        EXPECT_GT(m.compared, 1000 * s * s) << "scale " << scale;
        EXPECT_EQ(m.differing, 0) << "scale " << scale;
    }
}

TEST_F(EditorTest, ClicksReachTheHostAsEdits)
{
    VST3Editor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    CFrame* frame = editor->getFrame();

    set(1, 0);
    handler.clear();
    // Parameter 1 starts at 0 and toggles to 1 in one bracketed edit.
    click(frame, 60, 50);
    EXPECT_EQ(edits(), "b1 p1=1 e1");
    EXPECT_DOUBLE_EQ(value(1), 1.0);

    handler.clear();
    click(frame, 535, 15);
    // This button sends 1 and then 0 within one gesture.
    EXPECT_EQ(edits(), "b42 p42=1 p42=0 e42");

    // A menu pick: the pop-up opens, entry 2 of 3 is 1.0.
    set(21, 0);
    handler.clear();
    // This click only opens the pop-up. The second, at the centre of entry 2's rectangle, picks it
    // and closes the pop-up. With 3 entries, entry 2 is 2 / (3 - 1) = 1.0.
    click(frame, 510, 270);
    auto* menu = dynamic_cast<COptionMenu*>(viewAt(frame, 476, 261));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isPopupOpen());
    ASSERT_EQ(menu->getNbEntries(), 3);
    const CRect entry = menu->getPopupEntryRect(2);
    ASSERT_FALSE(entry.isEmpty());
    click(frame, (entry.left + entry.right) / 2, (entry.top + entry.bottom) / 2);
    EXPECT_FALSE(menu->isPopupOpen());
    EXPECT_EQ(edits(), "b21 p21=1 e21");
    EXPECT_DOUBLE_EQ(value(21), 1.0);
}

TEST_F(EditorTest, TypedTextGoesThroughTheParameterConversion)
{
    VST3Editor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    CFrame* frame = editor->getFrame();
    Steinberg::Vst::ParamValue expected = -1;
    // The expected value comes from the controller's own conversion of "-6", so typing is checked
    // against that rather than a hand-computed number.
    std::u16string minusSix = wide("-6");
    ASSERT_EQ(controller->getParamValueByString(8, reinterpret_cast<Steinberg::Vst::TChar*>(minusSix.data()), expected),
              kResultTrue);
    ASSERT_GT(expected, 0.0);
    ASSERT_LT(expected, 1.0);
    set(8, 0);
    handler.clear();

    click(frame, 560, 430);
    key(frame, U'-');
    key(frame, U'6');
    // Typing alone sends nothing; only Return commits, as one begin, perform and end.
    EXPECT_TRUE(handler.edits.empty());
    key(frame, 0, VirtualKey::Return);
    ASSERT_EQ(handler.edits.size(), 3u) << edits();
    EXPECT_EQ(handler.edits[0].kind, 'b');
    EXPECT_EQ(handler.edits[1].kind, 'p');
    EXPECT_EQ(handler.edits[2].kind, 'e');
    for (const auto& e : handler.edits)
        EXPECT_EQ(e.id, 8u);
    EXPECT_NEAR(handler.edits[1].value, expected, 1e-6);
    EXPECT_NEAR(value(8), expected, 1e-6);
}

TEST_F(EditorTest, WheelGestureEndsAfterAPause)
{
    VST3Editor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    set(8, 0.5);
    const double old = value(8);
    handler.clear();

    // One wheel step up over parameter 8's control begins a gesture and moves it by 0.025, without
    // ending it.
    MouseWheelEvent wheel;
    wheel.mousePosition = CPoint(590, 410);
    wheel.deltaY = 1;
    editor->getFrame()->platformOnMouseWheel(wheel);
    ASSERT_EQ(handler.edits.size(), 2u) << edits();
    EXPECT_EQ(handler.edits[0].kind, 'b');
    EXPECT_EQ(handler.edits[0].id, 8u);
    EXPECT_EQ(handler.edits[1].kind, 'p');
    EXPECT_EQ(handler.edits[1].id, 8u);
    EXPECT_NEAR(handler.edits[1].value, old + 0.025, 1e-6);

    // Half a second later on the fake clock, the due timer ends the gesture with endEdit.
    clockMs += 500;
    Timers::fireDue();
    ASSERT_EQ(handler.edits.size(), 3u) << edits();
    EXPECT_EQ(handler.edits[2].kind, 'e');
    EXPECT_EQ(handler.edits[2].id, 8u);
}

TEST_F(EditorTest, ReadOnlyViewsIgnoreTheMouse)
{
    VST3Editor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    handler.clear();
    click(editor->getFrame(), 160, 43); // the input level meter
    click(editor->getFrame(), 120, 350); // the side-chain status
    EXPECT_EQ(edits(), "");
}

TEST_F(EditorTest, ParameterChangeRedrawsTheKnob)
{
    VST3Editor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    CFrame* frame = editor->getFrame();
    set(9, 0);
    { const Image settled = render(frame); }
    set(9, 1.0);
    // The render at 0 leaves nothing pending, so after the change the pending rectangle comes from
    // the knob and must cover its 40 x 40 box at 110,390.
    const CRect knob(110, 390, 150, 430);
    const CRect pending = frame->pendingInvalidRect();
    EXPECT_LE(pending.left, knob.left);
    EXPECT_LE(pending.top, knob.top);
    EXPECT_GE(pending.right, knob.right);
    EXPECT_GE(pending.bottom, knob.bottom);

    const Image shot = render(frame);
    const Image strip = Image::png("knob3.png");
    // At 1.0 the knob must show frame 135, the last.
    const Match m = compareOpaque(shot, 110, 390, strip, 0, 135 * 40, 40, 40);
    EXPECT_GT(m.compared, 200);
    EXPECT_EQ(m.differing, 0);
}

TEST_F(EditorTest, TooltipAppearsAfterHoverAndHidesWhenTheMouseLeaves)
{
    VST3Editor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    CFrame* frame = editor->getFrame();
    // Over the bypass button there is no tooltip at the first idle, one after a second of fake
    // time, and none once the mouse moves off.
    moveTo(frame, 60, 50);
    frame->platformOnIdle();
    EXPECT_EQ(frame->visibleTooltip(), "");
    clockMs += 1000;
    frame->platformOnIdle();
    EXPECT_EQ(frame->visibleTooltip(), "Bypass effects procressing.");
    moveTo(frame, 5, 5);
    frame->platformOnIdle();
    EXPECT_EQ(frame->visibleTooltip(), "");
}

} // namespace
} // namespace hv::testing
