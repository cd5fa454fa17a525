#pragma once

#include <filesystem>
#include <functional>

#include <wx/frame.h>
#include <wx/string.h>

#include "InstallBundle.h"
#include "SilentInstall.h"
#include "WindowPlacement.h"

class wxButton;
class wxCheckBox;
class wxCommandEvent;
class wxDPIChangedEvent;
class wxMoveEvent;
class wxPanel;
class wxShowEvent;
class wxSizeEvent;
class wxStaticText;
class wxTextCtrl;

namespace installer {
struct Platform;
}

extern const wxString g_title;

// What a failed installation tells the user.
wxString InstallErrorText(const installer::InstallResult& result);

// The installer's only window: a wizard whose pages are states of this one frame. Every change of
// state deletes the current page's controls and builds the new page from scratch.
class MyFrame : public wxFrame {
public:
    // Installs the bundle into the given folder. The wizard stays on its ready page when it fails.
    using InstallFunction = installer::InstallFunction;

    enum WizardState {
        STATE_CANCELLED = 0,
        STATE_WELCOME = 1,
        STATE_READY = 2,
        STATE_FINISHED = 3,
        STATE_DONE = 4,
    };

    enum {
        ID_WINDOW = 5999,  // the frame, the panel, the static texts and the licence text
        ID_BTN_BACK = 6000,
        ID_BTN_NEXT = 6001,
        ID_CHK_AGREE = 6002,
        ID_BTN_VL_URL = 6004,
    };

    // The platform opens the web site and names the bundle folder; both must outlive the frame.
    MyFrame(installer::Platform& platform, InstallFunction install);
    ~MyFrame() override;

    MyFrame(const MyFrame&) = delete;
    MyFrame& operator=(const MyFrame&) = delete;

    // The silent start: drops the unseen welcome page, installs and asks the window to close.
    installer::InstallResult InstallSilently();

    int GetState() const { return m_state; }

private:
    void ShowPage();
    void DestroyPageControls();
    void BuildWelcomePage();
    void PlaceAgreeWarning();
    void BuildReadyPage();
    void BuildFinishPage();
    void ShowInstallationUnderWay();
    installer::InstallResult RunInstallation();

    void OnBtnBack(wxCommandEvent& event);
    void OnBtnNext(wxCommandEvent& event);
    void OnChkAgree(wxCommandEvent& event);
    void OnShow(wxShowEvent& event);
    void OnMove(wxMoveEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnDpiChanged(wxDPIChangedEvent& event);
    void OnBtnVlUrl(wxCommandEvent& event);

    installer::Platform& m_platform;
    InstallFunction m_install;

    wxPanel* m_panel = nullptr;
    int m_state = STATE_WELCOME;
    int m_buttonY = 390;
    bool m_agreed = false;
    bool m_showAgreeWarning = false;
    installer::CentredOpening m_opening;
    wxString m_installError;  // the last failed installation's message, shown on the ready page
    bool m_showAddress = false;  // the finish page shows the web site's address: no browser opened

    wxStaticText* m_titleText = nullptr;
    wxStaticText* m_bodyText = nullptr;
    wxStaticText* m_noteText = nullptr;
    wxStaticText* m_promoTitle = nullptr;
    wxStaticText* m_promoText = nullptr;
    wxTextCtrl* m_licenseText = nullptr;
    wxCheckBox* m_agreeCheck = nullptr;
    wxButton* m_btnLeft = nullptr;
    wxButton* m_btnRight = nullptr;
    wxButton* m_btnLink = nullptr;
    wxStaticText* m_addressNote = nullptr;
    wxTextCtrl* m_addressText = nullptr;

    wxDECLARE_EVENT_TABLE();
};
