// The text views' text in its place: a text too wide for it is drawn smaller
// or shortened, never cut by the box or run over what lies beside it.
#include "COptionMenu.h"
#include "CTextLabel.h"
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace VSTGUI;

#if defined(__SANITIZE_ADDRESS__)
// Text drawing loads fontconfig, which keeps its cache for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";

// A cairo context for measuring, at a display scale.
class Measure {
public:
    explicit Measure(double scale)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)), cr(cairo_create(surface)),
          context(cr, scale)
    {
        cairo_scale(cr, scale, scale);
    }
    ~Measure()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    CCoord width(const std::string& text, double size)
    {
        const CFontDesc font(kStockFontFamily, size);
        context.setFont(&font);
        return context.getStringWidth(text);
    }

    cairo_surface_t* surface;
    cairo_t* cr;
    CDrawContext context;
};

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool validUtf8(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

struct FitCase {
    const char* name;
    std::string text;
    double widthAtFullSize; // the place, as a share of the text's width at the font's size
    enum { Same, Smaller, Shortened } expect;
};

TEST(TextFit, SmallerThenShortenedAndAlwaysInside)
{
    const std::string umlauts = "\xC3\x9C" "berblendung \xC3\xA4\xC3\xB6\xC3\xBC \xC3\x9F\xC3\x9F\xC3\x9F";
    const FitCase cases[] = {
        {"fits", "at least", 1.2, FitCase::Same},
        {"fits exactly", "at least", 1.0, FitCase::Same},
        {"a little too wide", "Cosine High ABB", 0.85, FitCase::Smaller},
        {"far too wide", "Cosine High ABB", 0.5, FitCase::Shortened},
        {"multi-byte letters", umlauts, 0.4, FitCase::Shortened},
    };
    const double size = 11;
    for (double scale : {1.0, 2.0}) {
        Measure m(scale);
        for (const FitCase& c : cases) {
            const CCoord place = m.width(c.text, size) * c.widthAtFullSize;
            const CFontDesc font(kStockFontFamily, size);
            const auto fitted = TextViewText::fitText(m.context, font, c.text, place);
            SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(scale));
            EXPECT_LE(m.width(fitted.text, fitted.fontSize), place);
            EXPECT_GE(fitted.fontSize, size * TextViewText::kMinFitScale);
            EXPECT_TRUE(validUtf8(fitted.text)) << fitted.text;
            switch (c.expect) {
            case FitCase::Same:
                EXPECT_EQ(fitted.text, c.text);
                EXPECT_EQ(fitted.fontSize, size);
                break;
            case FitCase::Smaller:
                EXPECT_EQ(fitted.text, c.text);
                EXPECT_LT(fitted.fontSize, size);
                break;
            case FitCase::Shortened:
                EXPECT_TRUE(endsWith(fitted.text, kEllipsis)) << fitted.text;
                EXPECT_EQ(fitted.fontSize, size * TextViewText::kMinFitScale);
                EXPECT_EQ(c.text.compare(0, fitted.text.size() - 3, fitted.text, 0, fitted.text.size() - 3), 0)
                    << "keeps the beginning: " << fitted.text;
                break;
            }
        }
    }
}

// Renders one view on a black frame and finds the columns where it drew text.
class TextPlaceTest : public ::testing::Test {
protected:
    void SetUp() override { frame = new CFrame(CRect(0, 0, 200, 40)); }
    void TearDown() override { frame->forget(); }

    // The leftmost and rightmost device columns of pixels that are not the
    // background colour, in a render with the text and one without.
    struct Ink {
        int left = 1 << 20;
        int right = -1;
    };
    Ink inkOf(CParamDisplay* view, double scale)
    {
        const int32_t style = view->getStyle();
        view->setStyle(style | CParamDisplay::kNoTextStyle);
        const GuiTest::Render bare(frame, scale);
        view->setStyle(style);
        const GuiTest::Render shot(frame, scale);
        Ink ink;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.at(x, y) != bare.at(x, y)) {
                    ink.left = std::min(ink.left, x);
                    ink.right = std::max(ink.right, x);
                }
        return ink;
    }

    CFrame* frame = nullptr;
};

// Text is clipped to its box, so a text cut by the box has ink in the box's
// last column; a shortened one ends before it.
TEST_F(TextPlaceTest, ALongLabelIsShortenedNotCut)
{
    auto* label = new CTextLabel(CRect(20, 10, 80, 30), "Cosine High ABB and more besides");
    label->setFont(stockFont("~ NormalFontSmall"));
    label->setHoriAlign(kLeftText);
    label->setTransparency(true);
    frame->addView(label);
    for (double scale : {1.0, 2.0}) {
        const Ink ink = inkOf(label, scale);
        ASSERT_GE(ink.right, 0) << "no text at scale " << scale;
        EXPECT_GE(ink.left, 20 * scale) << scale;
        EXPECT_LT(ink.right, 80 * scale - 1) << scale;
    }
}

// A menu over a box image leaves the box's right end, where such images carry
// the drop-down arrow, to the arrow; one without an image uses its whole width.
TEST_F(TextPlaceTest, AMenuOverABoxImageKeepsItsTextLeftOfTheArrowSlot)
{
    const CRect place(20, 10, 115, 30);
    for (const bool withBox : {true, false}) {
        auto box = GuiTest::makeSolid(95, 20, GuiTest::argb(20, 20, 20));
        auto* menu = new COptionMenu(place, nullptr, 7, withBox ? box.get() : nullptr);
        menu->setFont(stockFont("~ NormalFontSmall"));
        menu->setTransparency(true);
        menu->addEntry("Cosine High ABB");
        menu->addEntry("Sq");
        frame->addView(menu);
        for (double scale : {1.0, 2.0}) {
            menu->setValue(0);
            Ink ink = inkOf(menu, scale);
            ASSERT_GE(ink.right, 0) << withBox << " " << scale;
            const double limit = withBox ? place.right - COptionMenu::kArrowSlotWidth : place.right;
            EXPECT_LT(ink.right, limit * scale) << withBox << " " << scale;
            EXPECT_GE(ink.left, place.left * scale) << withBox << " " << scale;
            if (withBox) {
                // A short name is centred in the part left of the arrow.
                menu->setValue(1);
                ink = inkOf(menu, scale);
                const double middle = (place.left + COptionMenu::kBoxTextMargin + limit) / 2 * scale;
                EXPECT_NEAR((ink.left + ink.right + 1) / 2.0, middle, 2 * scale) << scale;
            }
        }
        frame->removeView(menu);
    }
}

} // namespace
