/*
 * Holds the fixed texts the wizard shows, as character arrays sized by their literals. Adjacent
 * string literals join with nothing between them, so each piece of a paragraph carries its own
 * space at the join, at the end of one piece or the start of the next. A line feed separates
 * paragraphs, and an empty line is an extra line feed. Quotes inside the text are escaped.
 */
#include "LicenseText.h"

namespace installer {

// Shown whole in the welcome page's read-only text control, which wraps the long lines: 36 lines
// of plain ASCII, one paragraph a line.
const char kLicenseText[] =
    "BRASS LIGHT END-USER LICENCE AGREEMENT\n"
    "Hollowvane DEMO 1.2\n"
    "\n"
    "Please read this agreement carefully before you install the software. By ticking \"I agree.\" and "
    "installing the software you accept these terms. If you do not accept them, press \"Cancel\" now "
    "and nothing will be installed.\n"
    "\n"
    "1. LICENCE\n"
    "Brass Light grants you a personal, non-exclusive and non-transferable licence to install and use"
    " this demonstration version of Hollowvane, together with its documentation (the \"Software\"), on "
    "computers that you own or control, for evaluation and for your own productions, commercial "
    "productions included.\n"
    "\n"
    "2. RESTRICTIONS\n"
    "You may not sell, rent, lease, lend or sublicense the Software, nor distribute it on its own or "
    "bundled with other products or services. You may not modify, translate, decompile or disassemble"
    " the Software, except where the law that applies to you expressly permits this despite this "
    "restriction.\n"
    "\n"
    "3. DEMONSTRATION VERSION\n"
    "This version of the Software may contain limitations that the full version does not have. Brass "
    "Light may change, withdraw or end the availability of demonstration versions at any time and "
    "without notice.\n"
    "\n"
    "4. OWNERSHIP\n"
    "The Software is licensed to you, not sold. Brass Light keeps all rights, title and interest in "
    "the Software, its documentation and every copy of them. Audio material that you make with the "
    "Software belongs to you.\n"
    "\n"
    "5. NO WARRANTY\n"
    "The Software is provided \"as is\", without warranty of any kind, express or implied, including "
    "but not limited to the warranties of merchantability, fitness for a particular purpose and non-"
    "infringement. You bear the entire risk as to its quality and performance.\n"
    "\n"
    "6. LIMITATION OF LIABILITY\n"
    "To the extent that the applicable law allows, Brass Light shall not be liable for any direct, "
    "indirect, incidental or consequential damages arising out of the use of or the inability to use "
    "the Software, including lost or corrupted data, lost profits, interrupted work or damaged "
    "equipment, even if Brass Light has been advised of the possibility of such damages.\n"
    "\n"
    "7. TERMINATION\n"
    "This licence ends automatically if you fail to comply with any of its terms. On termination you "
    "must stop using the Software and remove every copy of it. Sections 4, 5 and 6 survive the "
    "termination, as do your rights under the law.\n"
    "\n"
    "8. INSTALLATION AND REMOVAL\n"
    "The installer copies the Software into the shared VST 3 folder of this computer and needs "
    "administrator rights to do so. Remove the Software by running the uninstaller that the installer"
    " places in the Software's folder.\n"
    "\n"
    "9. GENERAL\n"
    "This agreement is the entire agreement between you and Brass Light about the Software. If any "
    "part of it is found to be unenforceable, the remaining parts stay in force. Brass Light may "
    "offer different terms for later versions of the Software.\n"
    "\n"
    "Questions about this agreement? Please contact Brass Light.\n"
    "\n"
    "Copyright (c) Brass Light.\n"
    "All rights reserved.";

// Two sentences with no line feed, left to the control that shows them to wrap.
const char kPromoText[] =
    "It explains thousands of terms from music, sound design and audio engineering in plain words. "
    "Many of its entries come with sound examples that you can listen to.";

// A reserved example domain until the dictionary's own address is settled.
const char kVersaluneUrl[] = "https://versalune.example";

} // namespace installer
