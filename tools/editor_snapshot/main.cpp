// editor_snapshot: renders the plug-in's editor into a PNG without a display,
// for the bundle's snapshot images and the README's screenshot.
#include "CFrame.h"
#include "CVSTGUITimer.h"
#include "EffController.h"
#include "EmbeddedResources.h"
#include "VST3Editor.h"

#include "pluginterfaces/gui/iplugview.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The usage text is two raw literals joined around the HV_RESOURCES_FROM_PROGRAM macro, so the
// default path it shows is the one built in. main prints it to stdout with exit 0 for --help, and
// to stderr with exit 2 for any unknown option or bad setup.
constexpr const char* kUsage = R"(usage: editor_snapshot --out FILE [options]

Renders the editor as a host would show it into a PNG file.
  --resources DIR     folder with editor.uidesc; images not found there come from the
                      module (default: the Resources folder of the bundle this program
                      was built with, from the program's folder
                      )" HV_RESOURCES_FROM_PROGRAM R"()
  --scale S           display scale factor (default 1)
  --set ID=VALUE      a parameter's normalized value before rendering (repeatable)
  --text ID=TEXT      a parameter's value as text the plug-in converts (repeatable)
  --demo              fills the scope, the meters and the LFO displays with a typical picture
  --click X,Y         a left click at that point of the editor before rendering (repeatable),
                      e.g. to show a menu's pop-up
  --hover X,Y         the pointer rests there long enough for its tooltip
)";

// The bundle's Resources folder of this build, from where this program lies.
std::string defaultResources()
{
    // This uses the error_code overload, so where /proc/self/exe cannot be resolved the result is
    // an empty string instead of a thrown exception.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::canonical("/proc/self/exe", error);
    if (error)
        return {};
    // lexically_normal folds any ".." segments of the relative suffix into the program's folder,
    // so the path has no back-steps in it.
    return (program.parent_path() / HV_RESOURCES_FROM_PROGRAM).lexically_normal().string();
}

struct Point {
    double x, y;
};

// strtod stops at the first character that is not part of a number, so the text must be a number,
// one comma and a number, with nothing after. For example, "120,45.5" gives x=120 and y=45.5. "120
// 45" fails at the space, "" fails because end stays at the zero, and "nan,1" fails the finiteness
// check.
bool parsePoint(const std::string& text, Point& out)
{
    char* end = nullptr;
    out.x = std::strtod(text.c_str(), &end);
    if (*end != ',')
        return false;
    out.y = std::strtod(end + 1, &end);
    return *end == 0 && std::isfinite(out.x) && std::isfinite(out.y);
}

// A down and an up at the same point go straight to the frame's platform handlers, with no event
// loop. The image is rendered afterwards, so whatever the click opened, such as a pop-up, appears
// in it.
void click(VSTGUI::CFrame& frame, const Point& p)
{
    using namespace VSTGUI;
    const MouseEventButtonState left(MouseButton::Left);
    MouseDownEvent down({p.x, p.y}, left);
    frame.platformOnMouseDown(down);
    MouseUpEvent up({p.x, p.y}, left);
    frame.platformOnMouseUp(up);
}

void hover(VSTGUI::CFrame& frame, const Point& p)
{
    using namespace VSTGUI;
    // A fake clock lets the tooltip delay pass without any waiting. The move starts the delay,
    // `now` jumps by kTooltipDelayMs, and the idle call sees it as elapsed. The clock is reset
    // before returning because the lambda holds a reference to this local.
    double now = 0;
    Timers::setClock([&now] { return now; });
    MouseMoveEvent move({p.x, p.y}, MouseEventButtonState());
    frame.platformOnMouseMove(move);
    now += CFrame::kTooltipDelayMs;
    frame.platformOnIdle();
    Timers::setClock(nullptr);
}

struct Setting {
    Steinberg::Vst::ParamID id;
    double value;
    std::string text; // converted by the parameter when not empty
};

// The id must be the decimal digits that fill everything before '='. "12=0.5" gives id 12 and
// value 0.5, "=0.5" is rejected by eq == 0, and "1x=2" is rejected because strtoul stops at 'x'.
// With --text, the rest after '=' is kept as it is and must not be empty.
bool parseSetting(const std::string& text, bool asText, Setting& out)
{
    const auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0)
        return false;
    char* end = nullptr;
    const unsigned long id = std::strtoul(text.c_str(), &end, 10);
    if (end != text.c_str() + eq)
        return false;
    out.id = static_cast<Steinberg::Vst::ParamID>(id);
    if (asText) {
        out.text = text.substr(eq + 1);
        return !out.text.empty();
    }
    out.value = std::strtod(text.c_str() + eq + 1, &end);
    return *end == 0 && std::isfinite(out.value);
}

// A value text through the parameter's own conversion; false when it refuses.
bool applyText(Steinberg::Vst::IEditController& c, const Setting& s)
{
    // Each byte becomes one code unit, so ASCII text passes unchanged. Stopping at 127 leaves the
    // last element of the zeroed 128-unit buffer as the terminator.
    Steinberg::Vst::String128 wide{};
    for (std::size_t i = 0; i < s.text.size() && i < 127; ++i)
        wide[i] = static_cast<Steinberg::Vst::TChar>(static_cast<unsigned char>(s.text[i]));
    Steinberg::Vst::ParamValue normalized = 0;
    // When the parameter refuses the text, nothing is set.
    if (c.getParamValueByString(s.id, wide, normalized) != Steinberg::kResultOk)
        return false;
    c.setParamNormalized(s.id, normalized);
    return true;
}

// A drum loop passing the scope (decaying hits every 64 columns over a
// steady bed) and the meters and LFO displays of that moment.
void applyDemo(Steinberg::Vst::IEditController& c)
{
    // Column i sets id 1000+i to the top and id 2000+i to the bottom. At i=0, hit=1 and body=0.5,
    // so top=min(1,0.95)=0.95 and bottom=0.95-0.1-0.2=0.65. The clamps keep both values within
    // 0..1.
    constexpr int kColumns = 258;
    for (int i = 0; i < kColumns; ++i) {
        const int sinceHit = i % 64;
        const double hit = std::exp(-sinceHit / 11.0);
        const double body = 0.5 + 0.03 * std::sin(i * 0.23) + 0.02 * std::sin(i * 0.61);
        const double top = std::min(1.0, body + 0.45 * hit);
        const double bottom = std::max(0.0, top - 0.1 - 0.2 * hit);
        c.setParamNormalized(1000 + i, top);
        c.setParamNormalized(2000 + i, bottom);
    }
    // 200/257 places the bar at column 200 among indexes 0..257.
    c.setParamNormalized(46, 200.0 / 257.0); // time bar
    c.setParamNormalized(50, 0.82);          // ~InL
    c.setParamNormalized(49, 0.78);          // ~InR
    c.setParamNormalized(52, 0.64);          // ~OutL
    c.setParamNormalized(51, 0.6);           // ~OutR
    c.setParamNormalized(47, 0.35);          // LFO displays
    c.setParamNormalized(48, 0.35);
}

} // namespace

int main(int argc, char** argv)
{
    std::string out;
    std::string resources;
    double scale = 1;
    bool demo = false;
    std::vector<Setting> settings;
    std::vector<Point> clicks;
    bool hovering = false;
    Point hoverAt{};
    // next() advances i and yields the following argument, or "" when none is left. So a trailing
    // --out leaves out empty and fails the check below. --scale does not check its text, and
    // unparsable text gives 0, which that check also rejects.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--out")
            out = next();
        else if (a == "--resources")
            resources = next();
        else if (a == "--scale")
            scale = std::strtod(next().c_str(), nullptr);
        else if (a == "--demo")
            demo = true;
        else if (a == "--click" || a == "--hover") {
            Point p{};
            if (!parsePoint(next(), p)) {
                std::fprintf(stderr, "editor_snapshot: %s wants X,Y\n", a.c_str());
                return 2;
            }
            if (a == "--click")
                clicks.push_back(p);
            else {
                hovering = true;
                hoverAt = p;
            }
        }
        else if (a == "--set" || a == "--text") {
            Setting s{};
            if (!parseSetting(next(), a == "--text", s)) {
                std::fprintf(stderr, "editor_snapshot: %s wants ID=%s\n", a.c_str(), a == "--text" ? "TEXT" : "VALUE");
                return 2;
            }
            settings.push_back(s);
        } else {
            std::fputs(kUsage, a == "--help" ? stdout : stderr);
            return a == "--help" ? 0 : 2;
        }
    }
    // Scale must lie in (0, 8]. The negated comparison also rejects NaN.
    if (out.empty() || !(scale > 0) || scale > 8) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The folder has to be set before the editor opens, because open looks for editor.uidesc
    // there.
    VSTGUI::setResourcesFolder(resources.empty() ? defaultResources() : resources);

    // owned() adopts the initial reference, so the IPtr releases the controller when main returns.
    Steinberg::IPtr<MyCompanyName::EffController> controller = Steinberg::owned(new MyCompanyName::EffController());
    if (controller->initialize(nullptr) != Steinberg::kResultOk) {
        std::fprintf(stderr, "editor_snapshot: the controller did not initialize\n");
        return 1;
    }
    // Demo values go in first, so --set and --text override them for the same ids.
    if (demo)
        applyDemo(*controller);
    for (const Setting& s : settings) {
        if (s.text.empty()) {
            controller->setParamNormalized(s.id, s.value);
        } else if (!applyText(*controller, s)) {
            std::fprintf(stderr, "editor_snapshot: parameter %u does not take \"%s\"\n", static_cast<unsigned>(s.id),
                         s.text.c_str());
            controller->terminate();
            return 2;
        }
    }

    // This scope releases the view before controller->terminate runs.
    int status = 0;
    {
        Steinberg::IPtr<Steinberg::IPlugView> view = Steinberg::owned(controller->createView("editor"));
        auto* editor = dynamic_cast<VSTGUI::VST3Editor*>(view.get());
        if (!editor) {
            std::fprintf(stderr, "editor_snapshot: the controller has no editor\n");
            status = 1;
        } else if (!editor->open()) {
            std::fprintf(stderr, "editor_snapshot: could not open the editor (is editor.uidesc in %s?)\n",
                         VSTGUI::resourcesFolder().c_str());
            status = 1;
        } else {
            for (const Point& p : clicks)
                click(*editor->getFrame(), p);
            if (hovering)
                hover(*editor->getFrame(), hoverAt);
        }
        // When editor is null, status is already 1, so the short circuit keeps editor from being
        // dereferenced.
        if (status == 0 && !editor->renderToPng(out, scale)) {
            std::fprintf(stderr, "editor_snapshot: could not write %s\n",
                         out.c_str());
            status = 1;
        }
    }
    // This is paired with the successful initialize above, and it runs on every path after it,
    // including each failure.
    controller->terminate();
    return status;
}
