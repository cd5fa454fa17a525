// The installer's entry point: the framework's main (WinMain on Windows) hands over to MyApp, or,
// where no display is reachable, to HeadlessApp, since the GUI toolkit cannot start without one.
#include "MyApp.h"

#ifdef __WXMSW__
wxIMPLEMENT_APP(MyApp);
#else
#include "HeadlessApp.h"
#include "Platform.h"

wxIMPLEMENT_APP_NO_MAIN(MyApp);

int main(int argc, char** argv)
{
    if (!installer::displayAvailable())
        wxApp::SetInstance(new HeadlessApp);
    return wxEntry(argc, argv);
}
#endif
