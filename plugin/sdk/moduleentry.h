#pragma once
// The module's entry points and what the module knows about itself: its init
// count, its start-up and shut-down steps, its file and the bundle's resources
// folder. Hosts call the entry points from one thread (their main thread).
#include "pluginterfaces/base/fplatform.h"

#include <functional>
#include <string>

extern "C" {
// InitDll after loading and ExitDll before unloading. The first InitDll runs
// the start-up steps and returns their result (a failure leaves the module
// uninitialised); later calls return true. The ExitDll that matches the first
// InitDll runs the shut-down steps and returns their result; a call without a
// matching InitDll returns false and does nothing. The last exit also drops
// the host context the factory was given (setModuleHostContext).
SMTG_EXPORT_SYMBOL bool InitDll();
SMTG_EXPORT_SYMBOL bool ExitDll();
#if !SMTG_OS_WINDOWS
// The entry points Linux hosts require. They share InitDll's count; the first
// ModuleEntry keeps the host's handle of the shared library until the last exit.
SMTG_EXPORT_SYMBOL bool ModuleEntry(void* sharedLibraryHandle);
SMTG_EXPORT_SYMBOL bool ModuleExit();
#endif
}

namespace Steinberg::Module {

using Hook = std::function<bool()>;

// Adds a start-up step and the step that undoes it (either may be empty; an
// empty step succeeds). Start-up steps run by ascending priority, then in
// the order added; shut-down steps run in reverse, each only when its own
// start-up step succeeded. When a start-up step fails, the steps already
// started are shut down again. Added while the module is initialised, the
// start-up step runs at once. False when that step failed, when called from
// inside a step, or on no memory. A step that throws has failed.
bool addHooks(Hook initializer, Hook terminator, int priority = 0);

// Registers from a static object, so a library announces its start-up and
// shut-down by being linked into the module.
struct HookRegistration
{
    HookRegistration(Hook initializer, Hook terminator, int priority = 0);
};

// Number of InitDll/ModuleEntry calls not yet matched by an exit.
int initCount();
// The handle the first ModuleEntry got; null before it and after the last exit.
// On Windows the module's instance handle (HMODULE), whenever it is loaded.
void* handle();
// The module's own file as an absolute path in UTF-8, found from an address
// inside the module when it is loaded; empty when the loader cannot tell.
const std::string& path();
// The resources folder of the bundle that holds the module:
// <bundle>/Contents/<arch folder>/<module> gives <bundle>/Contents/Resources.
std::string resourcesPath();
// The same rule for any module path (UTF-8); empty for an empty path.
std::string resourcesPathFor(const std::string& modulePath);

} // namespace Steinberg::Module
