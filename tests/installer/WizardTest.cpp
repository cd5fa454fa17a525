// The wizard window driven by button clicks, as the user drives it. Needs a display: run under
// `xvfb-run -a`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <random>
#else
#include <unistd.h>
#endif

#include <wx/app.h>
#include <wx/button.h>
#include <wx/bitmap.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "BundleArchive.h"
#include "InstallBundle.h"
#include "LicenseText.h"
#include "MyFrame.h"
#include "Platform.h"

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// The toolkit's libraries keep caches for the life of the process (fonts, the session bus).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libharfbuzz.so\n"
           "leak:libcairo.so\n"
           "leak:libatk-bridge-2.0.so\n";
}
#endif

namespace {

// One GUI initialisation for the whole run; the cases share it.
class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
#ifndef _WIN32
        if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
            FAIL() << "the wizard needs a display: run this test under xvfb-run -a";
#endif
        wxApp::SetInstance(new wxApp);
        static char name[] = "WizardTest";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "the GUI toolkit could not be initialised";
        m_started = true;
    }
    void TearDown() override
    {
        if (m_started)
            wxEntryCleanup();
    }

private:
    bool m_started = false;
};

[[maybe_unused]] ::testing::Environment* const g_wxEnvironment =
    ::testing::AddGlobalTestEnvironment(new WxEnvironment);

// Keeps what the window logs, so that an error shows up here instead of in a message box.
class CapturingLog : public wxLog {
public:
    std::vector<std::pair<wxLogLevel, std::string>> records;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        records.emplace_back(level, msg.utf8_string());
    }
};

struct FakePlatform : installer::Platform {
    fs::path folder;
    bool browserStarts = true;
    std::vector<std::string> openedUrls;

    bool isElevated() override { return true; }
    std::string relaunchElevated(const std::string&) override
    {
        ADD_FAILURE() << "the window never relaunches";
        return {};
    }
    fs::path bundleFolder() override { return folder; }
    bool openUrl(const std::string& url) override
    {
        openedUrls.push_back(url);
        return browserStarts;
    }
};

// A private temporary root, removed with everything in it.
class TempRoot {
public:
    TempRoot()
    {
#ifdef _WIN32
        // No mkdtemp: a random name, taken only when the folder did not exist.
        std::random_device random;
        for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
            const fs::path candidate = fs::temp_directory_path() / ("wizard-test-" + std::to_string(random()));
            if (fs::create_directory(candidate))
                m_path = candidate;
        }
        if (m_path.empty())
            throw std::runtime_error("no temporary folder");
#else
        std::string pattern = (fs::temp_directory_path() / "wizard-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
#endif
    }
    ~TempRoot()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

std::string label(const wxWindow* w) { return w->GetLabel().utf8_string(); }

// A wrapped static text holds line feeds where the wrap broke a space.
std::string unwrapped(const wxWindow* w)
{
    std::string s = label(w);
    for (char& c : s)
        if (c == '\n')
            c = ' ';
    return s;
}

wxPanel* pagePanel(wxFrame* frame)
{
    for (wxWindow* child : frame->GetChildren())
        if (auto* panel = dynamic_cast<wxPanel*>(child))
            return panel;
    return nullptr;
}

// The page's controls in creation order, which is also their keyboard order.
std::vector<wxWindow*> pageControls(wxFrame* frame)
{
    std::vector<wxWindow*> controls;
    if (wxPanel* panel = pagePanel(frame))
        for (wxWindow* child : panel->GetChildren())
            controls.push_back(child);
    return controls;
}

wxButton* findButton(wxFrame* frame, const std::string& text)
{
    for (wxWindow* w : pageControls(frame))
        if (auto* button = dynamic_cast<wxButton*>(w); button != nullptr && label(button) == text)
            return button;
    return nullptr;
}

wxCheckBox* findCheckBox(wxFrame* frame)
{
    for (wxWindow* w : pageControls(frame))
        if (auto* box = dynamic_cast<wxCheckBox*>(w))
            return box;
    return nullptr;
}

wxStaticText* findText(wxFrame* frame, const std::string& prefix)
{
    for (wxWindow* w : pageControls(frame))
        if (auto* text = dynamic_cast<wxStaticText*>(w); text != nullptr && unwrapped(text).rfind(prefix, 0) == 0)
            return text;
    return nullptr;
}

// The button's click as the toolkit delivers it: to the button first, then up to the frame.
void click(wxButton* button)
{
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// A click on the box: its new value, then the event the toolkit sends for it.
void setBox(wxCheckBox* box, bool ticked)
{
    box->SetValue(ticked);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(ticked ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
}

// Destroyed windows go at idle time.
void runIdle()
{
    for (int i = 0; i < 3; ++i)
        wxTheApp->ProcessIdle();
}

enum class Page { Welcome, Ready, Finish, Closed };

const char* pageName(Page p)
{
    switch (p) {
    case Page::Welcome: return "welcome";
    case Page::Ready: return "ready";
    case Page::Finish: return "finish";
    case Page::Closed: return "closed";
    }
    return "?";
}

constexpr const char* kWarning = "You must agree to the license terms in order to proceed.";
constexpr const char* kWelcomeBody = "This is the Brass Light setup wizard for Hollowvane DEMO 1.2. This program will "
                                     "guide you through the software installation process.";
constexpr const char* kReadyBody = "Please shut down any audio-related programs before proceeding. They will sometimes "
                                   "interfere with the installation.";

class WizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousLog = wxLog::SetActiveTarget(&m_log);
        m_platform.folder = m_root.path() / "usr" / "lib" / "vst3" / "Hollowvane_1_1_DEMO.vst3";
        makeFrame(recordingInstall());
    }

    // Records where it installs and fails or throws when told to.
    MyFrame::InstallFunction recordingInstall()
    {
        return [this](const fs::path& folder) {
            m_installedInto.push_back(folder);
            if (m_duringInstall)
                m_duringInstall();
            if (m_installThrows)
                throw std::runtime_error("tar: unexpected end of archive");
            if (!m_installError.empty())
                return installer::InstallResult{false, m_installError, {}};
            if (m_installFails)
                return installer::InstallResult{false, "cannot create the staging folder: Permission denied", {}};
            return installer::InstallResult{true, {}, m_installWarning};
        };
    }

    void TearDown() override
    {
        if (m_frame)
            m_frame->Destroy();
        runIdle();
        wxLog::SetActiveTarget(m_previousLog);
    }

    void makeFrame(MyFrame::InstallFunction install)
    {
        if (m_frame) {
            m_frame->Destroy();
            runIdle();
        }
        auto* frame = new MyFrame(m_platform, std::move(install));
        m_frame = frame;
        frame->Show();
    }

    Page page()
    {
        if (!m_frame)
            return Page::Closed;
        if (findButton(m_frame, "Next"))
            return Page::Welcome;
        if (findButton(m_frame, "Install"))
            return Page::Ready;
        if (findButton(m_frame, "Close"))
            return Page::Finish;
        ADD_FAILURE() << "the window shows no known page";
        return Page::Closed;
    }

    // Clicks the button with this text on the current page; "tick" and "untick" set the box, and
    // "close box" closes the window as its title bar's close button does.
    void act(const std::string& action)
    {
        ASSERT_TRUE(m_frame) << "no window left for " << action;
        if (action == "tick" || action == "untick") {
            wxCheckBox* box = findCheckBox(m_frame);
            ASSERT_NE(box, nullptr) << "no check box on this page";
            setBox(box, action == "tick");
        } else if (action == "close box") {
            m_frame->Close();
        } else {
            wxButton* button = findButton(m_frame, action);
            ASSERT_NE(button, nullptr) << "no \"" << action << "\" button on the " << pageName(page()) << " page";
            click(button);
        }
        runIdle();  // as the event loop would between two clicks; a closed window goes here
    }

    TempRoot m_root;
    FakePlatform m_platform;
    CapturingLog m_log;
    wxLog* m_previousLog = nullptr;
    wxWeakRef<MyFrame> m_frame;
    std::vector<fs::path> m_installedInto;
    bool m_installFails = false;
    bool m_installThrows = false;
    std::string m_installError;    // a failure with this text
    std::string m_installWarning;  // a success with this warning
    std::function<void()> m_duringInstall;
};

TEST_F(WizardTest, WindowTitleSizeAndPanel)
{
    EXPECT_EQ(m_frame->GetTitle().utf8_string(), "Brass Light Hollowvane DEMO 1.2 Installation Wizard");
    EXPECT_EQ(m_frame->GetId(), 5999);
    EXPECT_EQ(m_frame->GetSize(), wxSize(560, 480));
    EXPECT_EQ(m_frame->GetMenuBar(), nullptr);
    // The Windows build's wx leaves out what the installer does not use: there the frame cannot
    // have these bars at all.
#if wxUSE_STATUSBAR
    EXPECT_EQ(m_frame->GetStatusBar(), nullptr);
#endif
#if wxUSE_TOOLBAR
    EXPECT_EQ(m_frame->GetToolBar(), nullptr);
#endif
    EXPECT_TRUE(m_frame->HasFlag(wxRESIZE_BORDER));
    EXPECT_TRUE(m_frame->HasFlag(wxMAXIMIZE_BOX));
    EXPECT_TRUE(m_frame->HasFlag(wxCLOSE_BOX));
    ASSERT_EQ(m_frame->GetChildren().size(), 1u);
    wxPanel* panel = pagePanel(m_frame);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetId(), 5999);
    EXPECT_EQ(m_frame->GetState(), MyFrame::STATE_WELCOME);
}

struct ExpectedControl {
    const char* kind;  // "text", "licence", "check", "button"
    int id;
    std::string text;
    wxPoint position;
    wxSize size;  // wxDefaultSize: the framework fits the text
    char font;    // 'A'..'D'; 0 for the framework's default
    wxColour foreground;
    wxColour background;
    bool risesToFit = false;  // a text that needs more lines than its place holds may move up
};

wxFont expectedFont(char letter)
{
    switch (letter) {
    case 'A': return wxFont(20, wxFONTFAMILY_ROMAN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);
    case 'B': return wxFont(11, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    case 'C': return wxFont(20, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    case 'D': return wxFont(17, wxFONTFAMILY_ROMAN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);
    }
    return wxNullFont;
}

const wxColour kWhite(255, 255, 255);
const wxColour kYellow(255, 236, 128);
const wxColour kRed(255, 0, 0);
const wxColour kAny;  // not checked

void expectPage(wxFrame* frame, const std::vector<ExpectedControl>& expected)
{
    const std::vector<wxWindow*> controls = pageControls(frame);
    ASSERT_EQ(controls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const ExpectedControl& e = expected[i];
        wxWindow* w = controls[i];
        SCOPED_TRACE(::testing::Message() << "control " << i << " \"" << e.text.substr(0, 40) << "\"");
        const std::string kind = e.kind;
        if (kind == "text") {
            ASSERT_NE(dynamic_cast<wxStaticText*>(w), nullptr);
            EXPECT_EQ(unwrapped(w), e.text);
            // The whole text fits its control in the control's font: nothing is cut off.
            wxBitmap bitmap(1, 1);
            wxMemoryDC dc(bitmap);
            dc.SetFont(w->GetFont());
            const wxSize extent = dc.GetMultiLineTextExtent(w->GetLabel());
            EXPECT_GE(w->GetSize().x + 2, extent.x);
            EXPECT_GE(w->GetSize().y + 2, extent.y);
        } else if (kind == "licence") {
            auto* edit = dynamic_cast<wxTextCtrl*>(w);
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->GetValue().utf8_string(), e.text);
            EXPECT_TRUE(edit->IsMultiLine());
            EXPECT_FALSE(edit->IsEditable());
            EXPECT_TRUE(edit->HasFlag(wxTE_RICH));
            EXPECT_EQ(edit->GetInsertionPoint(), 0) << "the licence starts at its top";
        } else if (kind == "check") {
            ASSERT_NE(dynamic_cast<wxCheckBox*>(w), nullptr);
            EXPECT_EQ(label(w), e.text);
        } else {
            ASSERT_NE(dynamic_cast<wxButton*>(w), nullptr);
            EXPECT_EQ(label(w), e.text);
        }
        EXPECT_EQ(w->GetId(), e.id);
        if (e.risesToFit) {
            EXPECT_EQ(w->GetPosition().x, e.position.x);
            EXPECT_LE(w->GetPosition().y, e.position.y);
        } else {
            EXPECT_EQ(w->GetPosition(), e.position);
        }
        if (e.size != wxDefaultSize) {
            EXPECT_EQ(w->GetSize(), e.size);
        }
        if (e.font != 0) {
            const wxFont want = expectedFont(e.font);
            const wxFont got = w->GetFont();
            EXPECT_EQ(got.GetPointSize(), want.GetPointSize());
            EXPECT_EQ(got.GetNumericWeight(), want.GetNumericWeight());
            EXPECT_EQ(got.GetStyle(), wxFONTSTYLE_NORMAL);
            EXPECT_FALSE(got.GetUnderlined());
            EXPECT_TRUE(got == want) << "font " << e.font << " expected, got " << got.GetNativeFontInfoUserDesc();
        }
        if (e.foreground.IsOk()) {
            EXPECT_EQ(w->GetForegroundColour(), e.foreground);
        }
        if (e.background.IsOk()) {
            EXPECT_EQ(w->GetBackgroundColour(), e.background);
        }
    }
}

std::vector<ExpectedControl> welcomePage(bool warning)
{
    std::vector<ExpectedControl> page = {
        {"text", 5999, "Welcome!", {20, 10}, wxDefaultSize, 'A', kAny, kAny},
        {"text", 5999, kWelcomeBody, {20, 50}, wxDefaultSize, 'B', kAny, kAny},
        {"licence", 5999, installer::kLicenseText, {20, 90}, {504, 250}, 0, kAny, kWhite},
        {"check", 6002, "I agree.", {390, 355}, {100, 20}, 'B', kAny, kAny},
        {"button", 6000, "Cancel", {100, 390}, {100, 30}, 'B', kAny, kWhite},
        {"button", 6001, "Next", {360, 390}, {100, 30}, 'B', kAny, kWhite},
    };
    if (warning)
        page.insert(page.begin() + 3, {"text", 5999, kWarning, {20, 355}, wxDefaultSize, 'B', kRed, kAny, true});
    return page;
}

std::vector<ExpectedControl> readyPage()
{
    return {
        {"text", 5999, kReadyBody, {20, 50}, wxDefaultSize, 'B', kAny, kAny},
        {"button", 6000, "Back", {100, 390}, {100, 30}, 'B', kAny, kWhite},
        {"button", 6001, "Install", {360, 390}, {100, 30}, 'B', kAny, kYellow},
    };
}

std::vector<ExpectedControl> finishPage()
{
    return {
        {"text", 5999, "Thank You!", {20, 10}, wxDefaultSize, 'C', kAny, kAny},
        {"text", 5999, "Hollowvane DEMO 1.2 has been installed.", {20, 50}, wxDefaultSize, 'B', kAny, kAny},
        {"text", 5999, "The Versalune Dictionary", {20, 130}, wxDefaultSize, 'D', kAny, kAny},
        {"text", 5999, std::string("We also run the Versalune Dictionary (") + installer::kVersaluneUrl + ").",
         {20, 170}, wxDefaultSize, 'B', kAny, kAny},
        {"text", 5999, installer::kPromoText, {20, 200}, wxDefaultSize, 'B', kAny, kAny},
        {"button", 6004, "Open Versalune in web browser", {115, 270}, {310, 30}, 'B', kAny, kWhite},
        {"button", 6000, "Back", {100, 390}, {100, 30}, 'B', kAny, kWhite},
        {"button", 6001, "Close", {360, 390}, {100, 30}, 'B', kAny, kWhite},
    };
}

// Every text shows whole inside its own box, the boxes lie inside the page, and no two controls
// overlap, in the fonts of this machine and its locale.
void expectLaidOut(wxFrame* frame)
{
    wxPanel* panel = pagePanel(frame);
    ASSERT_NE(panel, nullptr);
    const wxRect page(wxPoint(0, 0), panel->GetClientSize());
    const std::vector<wxWindow*> controls = pageControls(frame);
    for (size_t i = 0; i < controls.size(); ++i) {
        const wxWindow* w = controls[i];
        const wxRect box = w->GetRect();
        SCOPED_TRACE(::testing::Message() << "control " << i << " \"" << unwrapped(w).substr(0, 40) << "\" at "
                                          << box.x << "," << box.y << " " << box.width << "x" << box.height);
        EXPECT_TRUE(page.Contains(box)) << "outside the page " << page.width << "x" << page.height;
        wxBitmap bitmap(1, 1);
        wxMemoryDC dc(bitmap);
        dc.SetFont(w->GetFont());
        if (dynamic_cast<const wxStaticText*>(w) != nullptr) {
            const wxSize extent = dc.GetMultiLineTextExtent(static_cast<const wxStaticText*>(w)->GetLabelText());
            EXPECT_LE(extent.x, box.width) << "the text is cut off at the right";
            EXPECT_LE(extent.y, box.height) << "the text is cut off at the bottom";
        } else if (const auto* field = dynamic_cast<const wxTextCtrl*>(w); field != nullptr && !field->IsMultiLine()) {
            // A one-line field shows its whole value inside its frame.
            const wxSize extent = dc.GetTextExtent(field->GetValue());
            EXPECT_LE(extent.x + 8, box.width) << "the value is cut off at the right";
            EXPECT_LE(extent.y + 6, box.height) << "the value does not fit the field's height";
        } else if (dynamic_cast<const wxAnyButton*>(w) != nullptr || dynamic_cast<const wxCheckBox*>(w) != nullptr) {
            // A button's or check box's label is one line beside or inside its frame.
            const wxSize extent = dc.GetTextExtent(w->GetLabel());
            EXPECT_LE(extent.x, box.width) << "the label is cut off at the right";
            EXPECT_LE(extent.y, box.height) << "the label is cut off at the bottom";
        }
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const wxRect other = controls[j]->GetRect();
            EXPECT_FALSE(box.Intersects(other)) << "overlaps control " << j << " \"" << unwrapped(controls[j]).substr(0, 40)
                                                << "\" at " << other.x << "," << other.y << " " << other.width << "x"
                                                << other.height;
        }
    }
}

TEST_F(WizardTest, LayoutEveryPageShowsEveryWordWithoutOverlaps)
{
    m_installError = "tar could not unpack the bundle (exit status 2): tar: " + std::string(300, 'x') +
                     "/Contents/x86_64-linux/Hollowvane_1_1_DEMO.so: Cannot open: No such file or directory; ";
    for (int i = 0; i < 20; ++i)
        m_installError += "tar: ./Contents/Resources/Snapshots/5D2E8A41C07B4F93A6E15C2B7094D3F8_snapshot.png: "
                          "Cannot write: No space left on device; ";
    const std::pair<const char*, std::vector<const char*>> states[] = {
        {"welcome", {}},
        {"welcome with the warning", {"Next"}},
        {"welcome ticked after the warning", {"tick"}},
        {"ready", {"Next"}},
        {"ready after a long failure", {"Install"}},
        {"finish", {}},
        {"finish without a browser", {"Open Versalune in web browser"}},
    };
    for (const auto& [name, clicks] : states) {
        SCOPED_TRACE(name);
        for (const char* a : clicks)
            act(a);
        if (std::string(name) == "finish") {
            m_installError.clear();
            act("Install");
        }
        m_platform.browserStarts = false;
        expectLaidOut(m_frame);
    }
}

// Ticking the box answers the warning at once: the red line goes, and every control is back where
// it was before "Next" (the licence gives up room to a warning of many lines, as at 150 %).
TEST_F(WizardTest, LayoutTickingRemovesTheWarningAtOnce)
{
    auto places = [this] {
        std::vector<wxRect> rects;
        for (wxWindow* w : pageControls(m_frame))
            rects.push_back(w->GetRect());
        return rects;
    };
    const std::vector<wxRect> before = places();
    act("Next");
    ASSERT_NE(findText(m_frame, kWarning), nullptr);
    act("tick");
    EXPECT_EQ(findText(m_frame, kWarning), nullptr);
    EXPECT_EQ(places(), before);
    expectLaidOut(m_frame);
}

// On a display of another DPI the page is laid out again in its new fonts, as it was (the warning
// and the ticked box stay), and the window takes the event, so the toolkit leaves its size alone.
TEST_F(WizardTest, LayoutAfterADpiChange)
{
    for (const char* a : {"Next", "tick", "untick", "Next"})
        act(a);
    auto places = [this] {
        std::vector<std::pair<std::string, wxRect>> result;
        for (wxWindow* w : pageControls(m_frame))
            result.emplace_back(unwrapped(w), w->GetRect());
        return result;
    };
    const auto before = places();
    // The layout in the old fonts no longer holds: every control stands elsewhere.
    for (wxWindow* w : pageControls(m_frame))
        w->Move(w->GetPosition() + wxPoint(7, 7));
    wxDPIChangedEvent event(wxSize(96, 96), wxSize(144, 144));
    event.SetEventObject(m_frame);
    EXPECT_TRUE(m_frame->GetEventHandler()->ProcessEvent(event)) << "the window lays itself out";
    runIdle();
    EXPECT_EQ(places(), before);
    EXPECT_NE(findText(m_frame, kWarning), nullptr);
    EXPECT_FALSE(findCheckBox(m_frame)->GetValue());
    expectLaidOut(m_frame);
}

// A long failure is wrapped to the page and cut where it would reach the buttons; the way on shows.
TEST_F(WizardTest, LayoutALongFailureIsWrappedAboveTheButtons)
{
    m_installError = "tar: /" + std::string(200, 'p') + "/" + std::string(200, 'q') + " " + std::string(4000, 'w');
    for (const char* a : {"tick", "Next", "Install"})
        act(a);
    wxStaticText* error = findText(m_frame, "The installation failed: ");
    ASSERT_NE(error, nullptr);
    const std::string text = label(error);
    EXPECT_NE(unwrapped(error).find("tar: /ppp"), std::string::npos) << text;
    EXPECT_NE(text.find("\u2026\nPress \"Install\" to try again."), std::string::npos) << text;
    EXPECT_LE(error->GetRect().GetBottom(), 390) << "clear of the buttons";
    expectLaidOut(m_frame);
}

// While "Install" runs again, the earlier failure is gone, a line says the installation runs and
// the buttons take no click.
TEST_F(WizardTest, RetryClearsTheFailureAndShowsTheInstallationUnderWay)
{
    m_installFails = true;
    for (const char* a : {"tick", "Next", "Install"})
        act(a);
    ASSERT_NE(findText(m_frame, "The installation failed: "), nullptr);
    bool looked = false;
    m_duringInstall = [&] {
        looked = true;
        EXPECT_EQ(findText(m_frame, "The installation failed: "), nullptr);
        EXPECT_NE(findText(m_frame, "Installing Hollowvane DEMO 1.2"), nullptr);
        EXPECT_FALSE(findButton(m_frame, "Install")->IsEnabled());
        EXPECT_FALSE(findButton(m_frame, "Back")->IsEnabled());
        expectLaidOut(m_frame);
    };
    m_installFails = false;
    act("Install");
    EXPECT_TRUE(looked);
    EXPECT_EQ(page(), Page::Finish);
}

// Installed, but the previous bundle stayed: the finish page, and a warning that names what stayed.
TEST_F(WizardTest, SuccessWithAWarningShowsTheFinishPageAndTheWarning)
{
    m_installWarning = "the previous bundle could not be removed from \"/usr/lib/vst3/.Hollowvane_1_1_DEMO.vst3.staging-"
                       "42-aBcDeF\": Permission denied";
    for (const char* a : {"tick", "Next", "Install"})
        act(a);
    EXPECT_EQ(page(), Page::Finish);
    ASSERT_EQ(m_log.records.size(), 1u);
    EXPECT_EQ(m_log.records[0].first, wxLOG_Warning);
    EXPECT_EQ(m_log.records[0].second, "Hollowvane DEMO 1.2 has been installed, but " + m_installWarning + ".");
}

TEST_F(WizardTest, PagesHoldTheirControlsInOrder)
{
    {
        SCOPED_TRACE("welcome");
        expectPage(m_frame, welcomePage(false));
    }
    act("Next");
    {
        SCOPED_TRACE("welcome with the warning");
        expectPage(m_frame, welcomePage(true));
    }
    act("tick");
    {
        // Ticking answers the warning: it goes, and the licence has its whole height again.
        SCOPED_TRACE("welcome ticked after the warning");
        expectPage(m_frame, welcomePage(false));
    }
    act("Next");
    {
        SCOPED_TRACE("ready");
        expectPage(m_frame, readyPage());
    }
    act("Install");
    {
        SCOPED_TRACE("finish");
        expectPage(m_frame, finishPage());
    }
}

TEST_F(WizardTest, OwnTextsHaveTheirShape)
{
    const std::string licence = installer::kLicenseText;
    EXPECT_EQ(licence.size(), 2904u);
    EXPECT_EQ(std::count(licence.begin(), licence.end(), '\n'), 35) << "36 lines";
    EXPECT_NE(licence.back(), '\n');
    const auto notPlain = std::find_if(licence.begin(), licence.end(),
                                       [](char c) { return c != '\n' && (c < 0x20 || c > 0x7e); });
    EXPECT_TRUE(notPlain == licence.end()) << "not plain ASCII at " << (notPlain - licence.begin());

    const std::string promo = installer::kPromoText;
    EXPECT_EQ(promo.size(), 162u);
    EXPECT_EQ(std::count(promo.begin(), promo.end(), '.'), 2) << "two sentences";

    const std::string url = installer::kVersaluneUrl;
    ASSERT_EQ(url.rfind("https://", 0), 0u);
    const std::string host = url.substr(8);
    EXPECT_FALSE(host.empty());
    EXPECT_EQ(host.find_first_of("/?#:@ "), std::string::npos) << "host name only";
}

struct FlowCase {
    const char* name;
    std::vector<std::string> clicks;
    Page page;
    int installs;
    bool warning;  // the welcome page's red line
    bool ticked;   // the welcome page's box
};

void PrintTo(const FlowCase& c, std::ostream* os)
{
    for (const std::string& click : c.clicks)
        *os << "[" << click << "] ";
}

class WizardFlowTest : public WizardTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(WizardFlowTest, ClickSequence)
{
    const FlowCase& c = GetParam();
    for (const std::string& click : c.clicks) {
        act(click);
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(page(), c.page) << "expected the " << pageName(c.page) << " page, got the " << pageName(page());
    EXPECT_EQ(static_cast<int>(m_installedInto.size()), c.installs);
    for (const fs::path& folder : m_installedInto)
        EXPECT_EQ(folder, m_platform.folder) << "installs into the platform's bundle folder";
    if (c.page == Page::Welcome) {
        EXPECT_EQ(findText(m_frame, kWarning) != nullptr, c.warning);
        wxCheckBox* box = findCheckBox(m_frame);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetValue(), c.ticked);
    }
    EXPECT_TRUE(m_log.records.empty()) << m_log.records.front().second;
}

const FlowCase kFlows[] = {
    {"NothingClicked", {}, Page::Welcome, 0, false, false},
    {"NextUntickedWarns", {"Next"}, Page::Welcome, 0, true, false},
    {"NextUntickedTwiceStillWarns", {"Next", "Next"}, Page::Welcome, 0, true, false},
    {"TickedNextGoesOn", {"tick", "Next"}, Page::Ready, 0, false, true},
    {"TickAfterWarningGoesOn", {"Next", "tick", "Next"}, Page::Ready, 0, false, true},
    {"TickRemovesTheWarning", {"Next", "tick"}, Page::Welcome, 0, false, true},
    {"UntickAfterTheWarningWentLeavesItAway", {"Next", "tick", "untick"}, Page::Welcome, 0, false, false},
    {"NextAfterUntickWarnsAgain", {"Next", "tick", "untick", "Next"}, Page::Welcome, 0, true, false},
    {"BackKeepsTheBoxTickedAndNoWarning", {"Next", "tick", "Next", "Back"}, Page::Welcome, 0, false, true},
    {"UntickAfterBackWarnsAgain", {"tick", "Next", "Back", "untick", "Next"}, Page::Welcome, 0, true, false},
    {"TickWithoutNextIsOnlyRead", {"tick"}, Page::Welcome, 0, false, true},
    {"InstallShowsFinish", {"tick", "Next", "Install"}, Page::Finish, 1, false, true},
    {"BackFromFinishThenInstallAgain", {"tick", "Next", "Install", "Back", "Install"}, Page::Finish, 2, false, true},
    {"BackFromFinishAndReady", {"tick", "Next", "Install", "Back", "Back"}, Page::Welcome, 1, false, true},
    {"CancelInstallsNothing", {"Cancel"}, Page::Closed, 0, false, false},
    {"CancelAfterBack", {"tick", "Next", "Back", "Cancel"}, Page::Closed, 0, false, false},
    {"CloseAfterInstall", {"tick", "Next", "Install", "Close"}, Page::Closed, 1, false, false},
    {"CloseBoxOnReadyInstallsNothing", {"tick", "Next", "close box"}, Page::Closed, 0, false, false},
    {"CloseBoxOnWelcome", {"close box"}, Page::Closed, 0, false, false},
};

INSTANTIATE_TEST_SUITE_P(Flows, WizardFlowTest, ::testing::ValuesIn(kFlows),
                         [](const ::testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

TEST_F(WizardTest, BackOnReadyPageKeepsTheLicenceAtItsStart)
{
    for (const char* a : {"tick", "Next", "Back"})
        act(a);
    expectPage(m_frame, welcomePage(false));
    EXPECT_TRUE(findCheckBox(m_frame)->GetValue());
}

// A failed installation keeps the ready page, says what failed, and lets "Install" run again.
TEST_F(WizardTest, FailedInstallationStaysOnReadyPageWithTheError)
{
    for (bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "installation throws" : "installation reports a failure");
        m_installedInto.clear();
        m_installFails = !throws;
        m_installThrows = throws;
        makeFrame(recordingInstall());
        for (const char* a : {"tick", "Next", "Install"})
            act(a);
        ASSERT_EQ(page(), Page::Ready);
        EXPECT_EQ(m_frame->GetState(), MyFrame::STATE_READY);
        wxStaticText* error = findText(m_frame, "The installation failed: ");
        ASSERT_NE(error, nullptr);
        const std::string text = unwrapped(error);
        EXPECT_NE(text.find(throws ? "tar: unexpected end of archive" : "Permission denied"), std::string::npos) << text;
        EXPECT_NE(text.find("Press \"Install\" to try again."), std::string::npos) << text;
        EXPECT_EQ(error->GetForegroundColour(), kRed);
        EXPECT_TRUE(findButton(m_frame, "Install")->IsEnabled());

        m_installFails = m_installThrows = false;
        act("Install");
        EXPECT_EQ(page(), Page::Finish);
        EXPECT_EQ(m_installedInto.size(), 2u);

        // The error belongs to the failed attempt: a later visit of the ready page shows none.
        act("Back");
        expectPage(m_frame, readyPage());
    }
}

TEST_F(WizardTest, LeavingReadyPageDropsTheError)
{
    m_installFails = true;
    for (const char* a : {"tick", "Next", "Install", "Back", "Next"})
        act(a);
    EXPECT_EQ(page(), Page::Ready);
    EXPECT_EQ(findText(m_frame, "The installation failed: "), nullptr);
}

wxTextCtrl* findAddressField(wxFrame* frame)
{
    for (wxWindow* w : pageControls(frame))
        if (auto* field = dynamic_cast<wxTextCtrl*>(w); field != nullptr && !field->IsMultiLine())
            return field;
    return nullptr;
}

// The link opens the site in a browser; where none could be opened, the page shows the address in its
// place, selected in a field it can be copied from, and the sentence that named the address goes.
// Nothing is logged, and the page stays.
TEST_F(WizardTest, LinkButtonOpensTheSiteOrShowsTheAddress)
{
    const std::string url = installer::kVersaluneUrl;
    for (bool starts : {true, false}) {
        SCOPED_TRACE(starts ? "browser starts" : "browser fails");
        makeFrame(recordingInstall());
        for (const char* a : {"tick", "Next", "Install"})
            act(a);
        m_platform.browserStarts = starts;
        m_platform.openedUrls.clear();
        m_log.records.clear();
        act("Open Versalune in web browser");
        EXPECT_EQ(m_platform.openedUrls, std::vector<std::string>{url});
        EXPECT_TRUE(m_log.records.empty());
        EXPECT_EQ(page(), Page::Finish) << "the link changes nothing else";
        EXPECT_EQ(m_frame->GetState(), MyFrame::STATE_FINISHED);
        wxTextCtrl* address = findAddressField(m_frame);
        EXPECT_EQ(findText(m_frame, "No browser could be opened.") != nullptr, !starts);
        ASSERT_EQ(address != nullptr, !starts);
        if (address == nullptr)
            continue;
        EXPECT_EQ(address->GetValue().utf8_string(), url);
        EXPECT_FALSE(address->IsEditable());
        EXPECT_EQ(address->GetStringSelection().utf8_string(), url);
        EXPECT_EQ(findButton(m_frame, "Open Versalune in web browser"), nullptr);
        EXPECT_EQ(findText(m_frame, "We also run the Versalune Dictionary"), nullptr);
        EXPECT_NE(findText(m_frame, installer::kPromoText), nullptr);
        // The address shows whole in its field.
        wxBitmap bitmap(1, 1);
        wxMemoryDC dc(bitmap);
        dc.SetFont(address->GetFont());
        EXPECT_LT(dc.GetTextExtent(address->GetValue()).x, address->GetSize().x);
        expectLaidOut(m_frame);

        // Back and on again: the page as it was, with the link.
        act("Back");
        act("Install");
        EXPECT_EQ(findAddressField(m_frame), nullptr);
        EXPECT_NE(findButton(m_frame, "Open Versalune in web browser"), nullptr);
        EXPECT_NE(findText(m_frame, "We also run the Versalune Dictionary"), nullptr);
    }
}

// The window opens centred on the display with the pointer, whole, with the frame a window manager
// draws around it (wx knows its extents once the window is shown). tests/installer/small_screen.sh
// runs this on a 1366x768 screen under a window manager that places new windows itself.
TEST_F(WizardTest, PlacementCentresTheWindowWholeOnItsDisplay)
{
    // The window manager's placement, and the window's answer to it, come in its first moments on
    // the screen: the window is looked at once it has kept its place for half a second.
    wxRect last;
    for (int i = 0, still = 0; i < 200 && still < 25; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(20);
        still = m_frame->GetScreenRect() == last ? still + 1 : 0;
        last = m_frame->GetScreenRect();
    }
    const int index = wxDisplay::GetFromPoint(wxGetMousePosition());
    const wxRect area = wxDisplay(static_cast<unsigned>(index == wxNOT_FOUND ? 0 : index)).GetClientArea();
    const wxRect window = m_frame->GetScreenRect();
    SCOPED_TRACE(::testing::Message() << "window " << window.x << "," << window.y << " " << window.width << "x"
                                      << window.height << " on a display of " << area.width << "x" << area.height);
    EXPECT_EQ(window.GetSize(), wxSize(560, 480));
    EXPECT_TRUE(area.Contains(window));
    const wxPoint offCentre = window.GetTopLeft() + window.GetBottomRight() - area.GetTopLeft() - area.GetBottomRight();
    EXPECT_LE(std::abs(offCentre.x), 1);
    EXPECT_LE(std::abs(offCentre.y), 1);
}

TEST_F(WizardTest, ResizingKeepsControlsWhereTheyAre)
{
    struct Place {
        wxPoint position;
        wxSize size;
    };
    auto places = [this] {
        std::vector<Place> result;
        for (wxWindow* w : pageControls(m_frame))
            result.push_back({w->GetPosition(), w->GetSize()});
        return result;
    };
    const std::vector<Place> before = places();
    m_frame->SetSize(900, 700);
    wxTheApp->ProcessIdle();
    m_frame->Maximize();
    wxTheApp->ProcessIdle();
    const std::vector<Place> after = places();
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].position, after[i].position) << "control " << i;
        EXPECT_EQ(before[i].size, after[i].size) << "control " << i;
    }
}

#ifndef _WIN32
// The real installation of the bundle this repository builds, into a temporary root (on Windows
// WindowsInstallBundleTest and tools/windows/check_installer.sh install it).
TEST_F(WizardTest, InstallPutsTheBuiltBundleInPlace)
{
    std::unique_ptr<installer::Platform> platform = installer::makePlatform(m_root.path());
    const fs::path folder = platform->bundleFolder();
    ASSERT_EQ(folder.lexically_relative(m_root.path()), fs::path("usr/lib/vst3/Hollowvane_1_1_DEMO.vst3"));
    m_frame->Destroy();
    runIdle();
    auto* frame = new MyFrame(*platform, [](const fs::path& bundleFolder) {
        return installer::InstallBundle(bundleFolder, installer::bundleArchive());
    });
    m_frame = frame;
    for (const char* a : {"tick", "Next", "Install"})
        act(a);
    EXPECT_EQ(page(), Page::Finish) << (findText(m_frame, "The installation failed") ? unwrapped(findText(m_frame, "The installation failed")) : "");
    EXPECT_TRUE(fs::is_regular_file(folder / "Contents" / "x86_64-linux" / "Hollowvane_1_1_DEMO.so"));
    EXPECT_TRUE(fs::is_regular_file(folder / "uninstall.sh"));
    act("Close");
    EXPECT_FALSE(m_frame) << "the window is gone";
}

#endif

} // namespace
