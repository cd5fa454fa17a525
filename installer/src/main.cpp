// The installer's entry point: the framework's main (WinMain on Windows) hands over to MyApp.
#include "MyApp.h"

wxIMPLEMENT_APP(MyApp);
