#include "MyFrame.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "LicenseText.h"
#include "Platform.h"

const wxString g_title("Brass Light Hollowvane DEMO 1.2 Installation Wizard");
const wxColour g_white(255, 255, 255, 255);

namespace {

const wxColour kInstallYellow(255, 236, 128, 255);
const wxColour kWarningRed(255, 0, 0, 255);

wxFont fontA() { return wxFont(20, wxFONTFAMILY_ROMAN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD); }
wxFont fontB() { return wxFont(11, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL); }
wxFont fontC() { return wxFont(20, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL); }
wxFont fontD() { return wxFont(17, wxFONTFAMILY_ROMAN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD); }

// wxGTK measures a static text before a newly set font has taken effect, so the fit to the text
// that follows SetFont keeps the old font's size and clips the text. Fit it again from the font's
// own extents, never below the size it was given, as the framework does where it measures in time.
void fitToText(wxStaticText* text)
{
#ifdef __WXGTK__
    int width = 0;
    int height = 0;
    for (const wxString& line : wxSplit(text->GetLabel(), '\n', '\0')) {
        int w = 0;
        int h = 0;
        text->GetTextExtent(line.empty() ? wxString(" ") : line, &w, &h);
        width = std::max(width, w);
        height += h;
    }
    const wxSize size = text->GetSize();
    text->SetSize(std::max(size.x, width), std::max(size.y, height));
#else
    (void)text;
#endif
}

template <class T> void destroy(T*& control)
{
    delete control;
    control = nullptr;
}

} // namespace

MyFrame::MyFrame(installer::Platform& platform, InstallFunction install)
    : wxFrame(nullptr, ID_WINDOW, g_title, wxDefaultPosition, wxSize(560, 480), wxDEFAULT_FRAME_STYLE),
      m_platform(platform), m_install(std::move(install))
{
    // The only child of the frame, so it fills the client area. No sizers: the pages place their
    // controls in pixels and keep them there when the window is resized.
    m_panel = new wxPanel(this, ID_WINDOW, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    m_state = STATE_WELCOME;
    ShowPage();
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
}

// Each control gets its settings in one order: wrap width, foreground colour, check-box value,
// font, background colour. Creation order is the keyboard order.
void MyFrame::BuildWelcomePage()
{
    const wxFont a = fontA();
    const wxFont b = fontB();

    m_titleText = new wxStaticText(m_panel, ID_WINDOW, "Welcome!", wxPoint(20, 10), wxSize(520, 30));
    m_titleText->SetFont(a);
    fitToText(m_titleText);

    m_bodyText = new wxStaticText(m_panel, ID_WINDOW,
                                  "This is the Brass Light setup wizard for Hollowvane DEMO 1.2. This program will "
                                  "guide you through the software installation process.",
                                  wxPoint(20, 50), wxSize(520, 40));
    m_bodyText->Wrap(420);
    m_bodyText->SetFont(b);
    fitToText(m_bodyText);

    m_licenseText = new wxTextCtrl(m_panel, ID_WINDOW, installer::kLicenseText, wxPoint(20, 90), wxSize(504, 250),
                                   wxTE_READONLY | wxTE_MULTILINE | wxTE_RICH);
    m_licenseText->SetBackgroundColour(g_white);

    if (m_showAgreeWarning) {
        m_noteText = new wxStaticText(m_panel, ID_WINDOW, "You must agree to the license terms in order to proceed.",
                                      wxPoint(20, m_buttonY - 35), wxSize(360, 20));
        m_noteText->SetForegroundColour(kWarningRed);
        m_noteText->SetFont(b);
        fitToText(m_noteText);
    }

    m_agreeCheck = new wxCheckBox(m_panel, ID_CHK_AGREE, "I agree.", wxPoint(390, m_buttonY - 35), wxSize(100, 20));
    m_agreeCheck->SetValue(m_agreed);
    m_agreeCheck->SetFont(b);

    m_btnLeft = new wxButton(m_panel, ID_BTN_BACK, "Cancel", wxPoint(100, m_buttonY), wxSize(100, 30));
    m_btnLeft->SetFont(b);
    m_btnLeft->SetBackgroundColour(g_white);

    m_btnRight = new wxButton(m_panel, ID_BTN_NEXT, "Next", wxPoint(360, m_buttonY), wxSize(100, 30));
    m_btnRight->SetFont(b);
    m_btnRight->SetBackgroundColour(g_white);
}

void MyFrame::BuildReadyPage()
{
    const wxFont b = fontB();

    m_bodyText = new wxStaticText(m_panel, ID_WINDOW,
                                  "Please shut down any audio-related programs before proceeding. They will sometimes "
                                  "interfere with the installation.",
                                  wxPoint(20, 50), wxSize(460, 40));
    m_bodyText->Wrap(440);
    m_bodyText->SetFont(b);
    fitToText(m_bodyText);

    if (!m_installError.empty()) {
        m_noteText = new wxStaticText(m_panel, ID_WINDOW,
                                      "The installation failed: " + m_installError +
                                          "\nPress \"Install\" to try again.",
                                      wxPoint(20, 110), wxSize(460, 120));
        m_noteText->Wrap(440);
        m_noteText->SetForegroundColour(kWarningRed);
        m_noteText->SetFont(b);
        fitToText(m_noteText);
    }

    m_btnLeft = new wxButton(m_panel, ID_BTN_BACK, "Back", wxPoint(100, m_buttonY), wxSize(100, 30));
    m_btnLeft->SetFont(b);
    m_btnLeft->SetBackgroundColour(g_white);

    m_btnRight = new wxButton(m_panel, ID_BTN_NEXT, "Install", wxPoint(360, m_buttonY), wxSize(100, 30));
    m_btnRight->SetFont(b);
    m_btnRight->SetBackgroundColour(kInstallYellow);
}

void MyFrame::BuildFinishPage()
{
    const wxFont b = fontB();

    m_titleText = new wxStaticText(m_panel, ID_WINDOW, "Thank You!", wxPoint(20, 10));
    m_titleText->SetFont(fontC());
    fitToText(m_titleText);

    m_bodyText = new wxStaticText(m_panel, ID_WINDOW, "Hollowvane DEMO 1.2 has been installed.", wxPoint(20, 50),
                                  wxSize(460, 40));
    m_bodyText->SetFont(b);
    fitToText(m_bodyText);

    m_promoTitle = new wxStaticText(m_panel, ID_WINDOW, "The Versalune Dictionary", wxPoint(20, 130), wxSize(460, 30));
    m_promoTitle->SetFont(fontD());
    fitToText(m_promoTitle);

    m_noteText = new wxStaticText(m_panel, ID_WINDOW,
                                  wxString("We also run the Versalune Dictionary (") + installer::kVersaluneUrl + ").",
                                  wxPoint(20, 170), wxSize(460, 30));
    m_noteText->SetFont(b);
    fitToText(m_noteText);

    m_promoText = new wxStaticText(m_panel, ID_WINDOW, installer::kPromoText, wxPoint(20, 200), wxSize(420, 30));
    m_promoText->Wrap(420);
    m_promoText->SetFont(b);
    fitToText(m_promoText);

    m_btnLink = new wxButton(m_panel, ID_BTN_VL_URL, "Open Versalune in web browser", wxPoint(115, 270), wxSize(310, 30));
    m_btnLink->SetFont(b);
    m_btnLink->SetBackgroundColour(g_white);

    m_btnLeft = new wxButton(m_panel, ID_BTN_BACK, "Back", wxPoint(100, m_buttonY), wxSize(100, 30));
    m_btnLeft->SetFont(b);
    m_btnLeft->SetBackgroundColour(g_white);

    m_btnRight = new wxButton(m_panel, ID_BTN_NEXT, "Close", wxPoint(360, m_buttonY), wxSize(100, 30));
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
    if (!m_install)
        return {false, "no installation step is configured"};
    try {
        return m_install(m_platform.bundleFolder());
    } catch (const std::exception& e) {
        return {false, e.what()};
    } catch (...) {
        return {false, "unknown error"};
    }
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
        installer::InstallResult result;
        {
            wxBusyCursor busy;
            result = RunInstallation();
        }
        if (result.ok) {
            m_installError.clear();
            m_state += 1;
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

void MyFrame::OnBtnVlUrl(wxCommandEvent&)
{
    static const wxString url(installer::kVersaluneUrl);
    if (!m_platform.openUrl(url.ToStdString()))
        wxLogError("Could not open URL \"%s\"", url);
}
