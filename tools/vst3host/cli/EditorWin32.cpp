/*
 * On Windows, --editor always fails with a reason and opens no window.
 */
#include "Editor.h"

namespace hv::host::cli {

bool showEditor(PluginHost&, const Arguments&, std::string& error)
{
    error = "this build of the host opens no editor window";
    return false;
}

} // namespace hv::host::cli
