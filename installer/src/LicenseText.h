#pragma once

// Texts of our own that the wizard shows: the licence agreement on the welcome page, and the
// promotional text and web address of the dictionary on the finish page.
namespace installer {

extern const char kLicenseText[];   // 36 lines joined by line feeds, no line ending at the end
extern const char kPromoText[];     // two sentences
extern const char kVersaluneUrl[];  // secure scheme, host name only

} // namespace installer
