#include "MyFrame.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/colour.h>
#include <wx/evtloop.h>
#include <wx/font.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "LicenseText.h"
#include "PageLayout.h"
#include "Platform.h"
#include "WindowPlacement.h"

const wxString g_title("Brass Light Hollowvane DEMO 1.2 Installation Wizard");
const wxColour g_white(255, 255, 255, 255);

namespace {

const wxColour kInstallYellow(255, 236, 128, 255);
const wxColour kWarningRed(255, 0, 0, 255);
const wxSize kWindowSize(560, 480);
constexpr int kLicenceBottom = 340;

wxFont fontA() { return wxFont(20, wxFONTFAMILY_ROMAN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD); }
wxFont fontB() { return wxFont(11, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL); }
wxFont fontC() { return wxFont(20, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL); }
wxFont fontD() { return wxFont(17, wxFONTFAMILY_ROMAN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD); }

// A title on one line at its given place: sized to its text in its font. wxGTK measures a static
// text before a newly set font has taken effect, so the size comes from the font's own extents.
void fitToText(wxStaticText* text, wxSize atLeast = wxSize(0, 0))
{
    const wxSize extent = installer::textExtent(*text, text->GetLabel());
    text->SetSize(std::max(atLeast.x, extent.x), std::max(atLeast.y, extent.y));
}

// The line of the ready page that shows the installation failed, wrapped to the page and cut with
// an ellipsis where the unpacker's messages would run into the buttons; the invitation to try
// again always shows.
wxString failureLines(const wxWindow& text, const wxString& error, int width, int height)
{
    const wxArrayString failure = wxSplit(installer::wrapText(text, "The installation failed: " + error, width), '\n', '\0');
    const wxString retry = installer::wrapText(text, "Press \"Install\" to try again.", width);
    const int lineHeight = std::max(1, installer::textExtent(text, " ").y);
    const std::size_t room = static_cast<std::size_t>(std::max(1, height / lineHeight - 1));
    wxArrayString shown(failure);
    if (shown.size() > room) {
        shown.resize(room);
        wxString& last = shown.back();
        while (!last.empty() && installer::textExtent(text, last + wxString::FromUTF8("\u2026")).x > width)
            last.RemoveLast();
        last += wxString::FromUTF8("\u2026");
    }
    return wxJoin(shown, '\n', '\0') + "\n" + retry;
}

// A control at least as wide as its label needs in its font, at its given height.
void widenToLabel(wxWindow* control, int width)
{
    control->InvalidateBestSize();
    control->SetSize(std::max(width, control->GetBestSize().x), control->GetSize().y);
}

// At least one line of its label high: a check box's fixed 20 px are less than a line at 150 %.
void heightenToLabel(wxWindow* control)
{
    const int line = control->GetTextExtent(control->GetLabel()).y;
    if (line > control->GetSize().y)
        control->SetSize(control->GetSize().x, line);
}

// A one-line field high enough for a line of its font and its frame: the toolkit's own height
// does not follow a larger font (23 px at 150 %, which cut the address).
void heightenToField(wxTextCtrl* field)
{
    field->InvalidateBestSize();
    const int line = installer::textExtent(*field, "Hg").y;
    field->SetSize(field->GetSize().x, std::max({field->GetSize().y, field->GetBestSize().y, line + 10}));
}

// Where the next control may start: below this one, with a small gap.
int below(const wxWindow* control) { return control->GetPosition().y + control->GetSize().y + 2; }

template <class T> void destroy(T*& control)
{
    delete control;
    control = nullptr;
}

} // namespace

MyFrame::MyFrame(installer::Platform& platform, InstallFunction install)
    : wxFrame(nullptr, ID_WINDOW, g_title, wxDefaultPosition, kWindowSize, wxDEFAULT_FRAME_STYLE),
      m_platform(platform), m_install(std::move(install)), m_opening(kWindowSize)
{
    // The only child of the frame, so it fills the client area. No sizers: the pages place their
    // controls in pixels and keep them there when the window is resized.
    m_panel = new wxPanel(this, ID_WINDOW, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    m_state = STATE_WELCOME;
    ShowPage();
    // Asked for before the window shows; where a window manager places it elsewhere, m_opening
    // brings it back.
    Move(installer::centredOnDisplay(*this));
}

void MyFrame::OnShow(wxShowEvent& event)
{
    event.Skip();
    m_opening.shown(event.IsShown());
}

void MyFrame::OnMove(wxMoveEvent& event)
{
    event.Skip();
    m_opening.keep(*this);
}

// Moved to a display of another DPI, the controls have the fonts of that DPI: the page is laid out
// in them again. Handled here, so the window keeps its size, for which the pages are laid out.
void MyFrame::OnDpiChanged(wxDPIChangedEvent&)
{
    ShowPage();
    Refresh();
}

// The frame's own handling fits the panel to the new size.
void MyFrame::OnSize(wxSizeEvent& event)
{
    event.Skip();
    m_opening.keep(*this);
}

MyFrame::~MyFrame()
{
    DestroyPageControls();
    delete m_panel;
}

void MyFrame::ShowPage()
{
    DestroyPageControls();
    switch (m_state) {
    case STATE_WELCOME:
        BuildWelcomePage();
        break;
    case STATE_READY:
        BuildReadyPage();
        break;
    case STATE_FINISHED:
        BuildFinishPage();
        break;
    case STATE_CANCELLED:
    case STATE_DONE:
        Close(false);
        break;
    default:
        break;
    }
}

void MyFrame::DestroyPageControls()
{
    destroy(m_titleText);
    destroy(m_bodyText);
    destroy(m_noteText);
    destroy(m_promoTitle);
    destroy(m_promoText);
    destroy(m_licenseText);
    destroy(m_agreeCheck);
    destroy(m_btnLeft);
    destroy(m_btnRight);
    destroy(m_btnLink);
    destroy(m_addressNote);
    destroy(m_addressText);
}

// Each control gets its settings in one order: foreground colour, check-box value, font, the text's
// wrap (measured in that font), background colour. Creation order is the keyboard order. Texts keep
// their places where they fit; a text that needs more room pushes what lies below it down.
void MyFrame::BuildWelcomePage()
{
    const wxFont a = fontA();
    const wxFont b = fontB();
    constexpr int kLicenceTop = 90;

    m_titleText = new wxStaticText(m_panel, ID_WINDOW, "Welcome!", wxPoint(20, 10), wxSize(520, 30));
    m_titleText->SetFont(a);
    fitToText(m_titleText, wxSize(520, 30));

    const int bodyTop = std::max(50, below(m_titleText));
    m_bodyText = new wxStaticText(m_panel, ID_WINDOW, wxEmptyString, wxPoint(20, bodyTop), wxSize(520, 40));
    m_bodyText->SetFont(b);
    const int bodyHeight = installer::placeText(*m_bodyText,
                                                "This is the Brass Light setup wizard for Hollowvane DEMO 1.2. This "
                                                "program will guide you through the software installation process.",
                                                {420, 520}, 520, 40);
    const int licenceTop = std::max(kLicenceTop, bodyTop + bodyHeight + 2);

    m_licenseText = new wxTextCtrl(m_panel, ID_WINDOW, installer::kLicenseText, wxPoint(20, licenceTop),
                                   wxSize(504, kLicenceBottom - licenceTop), wxTE_READONLY | wxTE_MULTILINE | wxTE_RICH);
    m_licenseText->SetBackgroundColour(g_white);

    PlaceAgreeWarning();

    m_agreeCheck = new wxCheckBox(m_panel, ID_CHK_AGREE, "I agree.", wxPoint(390, m_buttonY - 35), wxSize(100, 20));
    m_agreeCheck->SetValue(m_agreed);
    m_agreeCheck->SetFont(b);
    widenToLabel(m_agreeCheck, 100);
    heightenToLabel(m_agreeCheck);

    m_btnLeft = new wxButton(m_panel, ID_BTN_BACK, "Cancel", wxPoint(100, m_buttonY), wxSize(100, 30));
    m_btnLeft->SetFont(b);
    m_btnLeft->SetBackgroundColour(g_white);

    m_btnRight = new wxButton(m_panel, ID_BTN_NEXT, "Next", wxPoint(360, m_buttonY), wxSize(100, 30));
    m_btnRight->SetFont(b);
    m_btnRight->SetBackgroundColour(g_white);
}

// The red line that "Next" without agreement shows, or its absence: left of the check box, on as
// many lines as it takes, between the licence and the buttons. Where it does not fit beside the
// check box it is centred between the licence and the buttons, and the licence gives up room where
// even that is too little; it takes that room back when the line goes.
void MyFrame::PlaceAgreeWarning()
{
    destroy(m_noteText);
    const int licenceTop = m_licenseText->GetPosition().y;
    m_licenseText->SetSize(504, kLicenceBottom - licenceTop);
    if (!m_showAgreeWarning)
        return;

    m_noteText = new wxStaticText(m_panel, ID_WINDOW, wxEmptyString, wxPoint(20, m_buttonY - 35), wxSize(360, 20));
    m_noteText->SetForegroundColour(kWarningRed);
    m_noteText->SetFont(fontB());
    const int height =
        installer::placeText(*m_noteText, "You must agree to the license terms in order to proceed.", {360}, 360, 20);
    if (m_buttonY - 35 + height > m_buttonY - 2) {
        const int licenceBottom = std::min(kLicenceBottom, m_buttonY - 2 - height - 2);
        if (licenceBottom < kLicenceBottom)
            m_licenseText->SetSize(504, std::max(20, licenceBottom - licenceTop));
        m_noteText->Move(20, std::max(licenceBottom + 2, (licenceBottom + m_buttonY - height) / 2));
    }
}

void MyFrame::BuildReadyPage()
{
    const wxFont b = fontB();

    m_bodyText = new wxStaticText(m_panel, ID_WINDOW, wxEmptyString, wxPoint(20, 50), wxSize(460, 40));
    m_bodyText->SetFont(b);
    installer::placeText(*m_bodyText,
                         "Please shut down any audio-related programs before proceeding. They will sometimes "
                         "interfere with the installation.",
                         {440, 460}, 460, 40);

    if (!m_installError.empty()) {
        const int noteTop = std::max(110, below(m_bodyText));
        m_noteText = new wxStaticText(m_panel, ID_WINDOW, wxEmptyString, wxPoint(20, noteTop), wxSize(460, 120));
        m_noteText->SetForegroundColour(kWarningRed);
        m_noteText->SetFont(b);
        const int height = m_buttonY - 10 - noteTop;
        m_noteText->SetLabelText(failureLines(*m_noteText, m_installError, 460, height));
        fitToText(m_noteText, wxSize(460, 0));
    }

    m_btnLeft = new wxButton(m_panel, ID_BTN_BACK, "Back", wxPoint(100, m_buttonY), wxSize(100, 30));
    m_btnLeft->SetFont(b);
    m_btnLeft->SetBackgroundColour(g_white);

    m_btnRight = new wxButton(m_panel, ID_BTN_NEXT, "Install", wxPoint(360, m_buttonY), wxSize(100, 30));
    m_btnRight->SetFont(b);
    m_btnRight->SetBackgroundColour(kInstallYellow);
}

// The earlier failure goes and a line says that the installation runs; the buttons wait for its end.
void MyFrame::ShowInstallationUnderWay()
{
    destroy(m_noteText);
    m_noteText = new wxStaticText(m_panel, ID_WINDOW, "Installing Hollowvane DEMO 1.2 ...",
                                  wxPoint(20, std::max(110, below(m_bodyText))), wxSize(460, 20));
    m_noteText->SetFont(fontB());
    fitToText(m_noteText, wxSize(460, 20));
    m_btnLeft->Disable();
    m_btnRight->Disable();
    // The installation holds the event loop: the page is drawn now, and no click is taken meanwhile.
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        loop->YieldFor(wxEVT_CATEGORY_UI);
}

void MyFrame::BuildFinishPage()
{
    const wxFont b = fontB();

    m_titleText = new wxStaticText(m_panel, ID_WINDOW, "Thank You!", wxPoint(20, 10));
    m_titleText->SetFont(fontC());
    fitToText(m_titleText);

    m_bodyText = new wxStaticText(m_panel, ID_WINDOW, wxEmptyString, wxPoint(20, std::max(50, below(m_titleText))),
                                  wxSize(460, 40));
    m_bodyText->SetFont(b);
    installer::placeText(*m_bodyText, "Hollowvane DEMO 1.2 has been installed.", {460}, 460, 40);

    m_promoTitle = new wxStaticText(m_panel, ID_WINDOW, "The Versalune Dictionary",
                                    wxPoint(20, std::max(130, below(m_bodyText))), wxSize(460, 30));
    m_promoTitle->SetFont(fontD());
    fitToText(m_promoTitle, wxSize(460, 30));

    // The sentence that names the address; where no browser could be opened, the address shows in a
    // field below the paragraph instead, and the paragraph moves up into its place.
    const int noteTop = std::max(170, below(m_promoTitle));
    int promoTop = noteTop;
    if (!m_showAddress) {
        m_noteText = new wxStaticText(m_panel, ID_WINDOW, wxEmptyString, wxPoint(20, noteTop), wxSize(460, 30));
        m_noteText->SetFont(b);
        const int noteHeight = installer::placeText(
            *m_noteText, wxString("We also run the Versalune Dictionary (") + installer::kVersaluneUrl + ").",
            {460, 520}, 460, 30);
        promoTop = std::max(200, noteTop + noteHeight + 2);
    }
    m_promoText = new wxStaticText(m_panel, ID_WINDOW, wxEmptyString, wxPoint(20, promoTop), wxSize(420, 30));
    m_promoText->SetFont(b);
    const int promoHeight = installer::placeText(*m_promoText, installer::kPromoText, {420}, 420, 30);

    // The link follows the paragraph wherever its font lets it end; the page's buttons make room
    // below it when it would reach them.
    const int linkTop = std::max(270, promoTop + std::max(30, promoHeight) + 4);
    int linkBottom = linkTop + 30;
    if (!m_showAddress) {
        m_btnLink = new wxButton(m_panel, ID_BTN_VL_URL, "Open Versalune in web browser", wxPoint(115, linkTop),
                                 wxSize(310, 30));
        m_btnLink->SetFont(b);
        m_btnLink->SetBackgroundColour(g_white);
        widenToLabel(m_btnLink, 310);
        m_btnLink->Move(std::min(115, (560 - m_btnLink->GetSize().x) / 2), linkTop);
    } else {
        // In the link's place: the address, selected in a field it can be copied from.
        m_addressNote = new wxStaticText(m_panel, ID_WINDOW, wxEmptyString, wxPoint(20, linkTop), wxSize(520, 20));
        m_addressNote->SetFont(b);
        const int noteHeight = installer::placeText(
            *m_addressNote, "No browser could be opened. The address:", {520}, 520, 20);
        m_addressText = new wxTextCtrl(m_panel, ID_WINDOW, installer::kVersaluneUrl,
                                       wxPoint(20, linkTop + noteHeight + 2), wxSize(520, -1), wxTE_READONLY);
        m_addressText->SetFont(b);
        heightenToField(m_addressText);
        m_addressText->SetFocus();
        m_addressText->SelectAll();
        linkBottom = m_addressText->GetRect().GetBottom() + 1;
    }
    const int buttonY = std::max(m_buttonY, linkBottom + 10);

    m_btnLeft = new wxButton(m_panel, ID_BTN_BACK, "Back", wxPoint(100, buttonY), wxSize(100, 30));
    m_btnLeft->SetFont(b);
    m_btnLeft->SetBackgroundColour(g_white);

    m_btnRight = new wxButton(m_panel, ID_BTN_NEXT, "Close", wxPoint(360, buttonY), wxSize(100, 30));
    m_btnRight->SetFont(b);
    m_btnRight->SetBackgroundColour(g_white);
}

wxString InstallErrorText(const installer::InstallResult& result)
{
    if (result.error.empty())
        return "unknown error";
    const wxString text = wxString::FromUTF8(result.error);
    // A system message in another encoding still says more than nothing.
    return text.empty() ? wxString::From8BitData(result.error.c_str()) : text;
}

// The installation reports its failures as a result; anything it throws is turned into one, so a
// failure never passes for success and never ends the program.
installer::InstallResult MyFrame::RunInstallation()
{
    return installer::runInstallStep(m_install, m_platform.bundleFolder());
}

installer::InstallResult MyFrame::InstallSilently()
{
    DestroyPageControls();
    installer::InstallResult result = RunInstallation();
    Close(false);
    return result;
}

void MyFrame::OnBtnBack(wxCommandEvent&)
{
    if (m_state == STATE_READY)
        m_installError.clear();
    m_showAddress = false;
    m_state -= 1;
    ShowPage();
}

void MyFrame::OnBtnNext(wxCommandEvent&)
{
    switch (m_state) {
    case STATE_WELCOME: {
        const bool agreed = m_agreeCheck != nullptr && m_agreeCheck->GetValue();
        m_agreed = agreed;
        m_showAgreeWarning = !agreed;
        if (agreed)
            m_state += 1;
        break;
    }
    case STATE_READY: {
        // The installation runs to its end (unpacking included) before the next click is taken, so
        // a second one never overlaps it.
        ShowInstallationUnderWay();
        installer::InstallResult result;
        {
            wxBusyCursor busy;
            result = RunInstallation();
        }
        if (result.ok) {
            m_installError.clear();
            m_state += 1;
            // Shown by the framework once the finish page is up.
            if (!result.warning.empty())
                wxLogWarning("Hollowvane DEMO 1.2 has been installed, but %s.", wxString::FromUTF8(result.warning));
        } else {
            m_installError = InstallErrorText(result);
        }
        break;
    }
    case STATE_FINISHED:
        m_state += 1;
        break;
    default:
        break;
    }
    ShowPage();
}

// Agreeing answers the warning: it goes at once, and the licence takes its room back.
void MyFrame::OnChkAgree(wxCommandEvent& event)
{
    m_agreed = event.IsChecked();
    if (m_agreed && m_showAgreeWarning) {
        m_showAgreeWarning = false;
        PlaceAgreeWarning();
        m_panel->Refresh();
    }
}

// The browser opens as the user who started the installer; where none can be, the page shows the
// address instead.
void MyFrame::OnBtnVlUrl(wxCommandEvent&)
{
    if (m_platform.openUrl(installer::kVersaluneUrl) || m_showAddress)
        return;
    m_showAddress = true;
    ShowPage();
}
