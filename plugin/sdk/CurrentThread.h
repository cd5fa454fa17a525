#pragma once

// Names the calling thread without allocating or entering the kernel, so the
// audio thread may ask. (Thread-local variables are no substitute in a module:
// on Windows they allocate on a thread's first use, and dynamic TLS of a module
// that is loaded and unloaded confuses LeakSanitizer's scan.)

#include <cstdint>

#ifdef _WIN32
extern "C" __declspec(dllimport) unsigned long __stdcall GetCurrentThreadId();
#else
#include <pthread.h>
#endif

namespace Steinberg::Vst {

inline std::uintptr_t currentThreadToken()
{
#ifdef _WIN32
    return static_cast<std::uintptr_t>(GetCurrentThreadId());
#else
    return static_cast<std::uintptr_t>(pthread_self());
#endif
}

} // namespace Steinberg::Vst
