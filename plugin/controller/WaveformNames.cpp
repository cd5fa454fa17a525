/*
 * Defines the waveform entry texts in list order.
 */
#include "WaveformNames.h"

namespace MyCompanyName {

// The bound is fixed by the header, so more initializers fail to compile and fewer leave the
// remaining entries null.
const char* const WaveformNames[kWaveformEntryCount] = {
    "Triangle",     "Square",     "Saw Down",     "Saw Up",     "Cosine",     "Cosine Low",     "Cosine High",
    "-",
    "Triangle AB",  "Square AB",  "Saw Down AB",  "Saw Up AB",  "Cosine AB",  "Cosine Low AB",  "Cosine High AB",
    "-",
    "Triangle ABB", "Square ABB", "Saw Down ABB", "Saw Up ABB", "Cosine ABB", "Cosine Low ABB", "Cosine High ABB",
};

} // namespace MyCompanyName
