#pragma once
// Holds back SIGINT, SIGTERM and SIGHUP while an installation runs, so that it can undo its work
// instead of leaving half of it behind: a signal only marks the installation as interrupted (and
// ends the unpacker), the installation stops at its next step and cleans up, and when the guard
// ends the signal is raised again with the handling it had before, so the process still ends.
#include <sys/types.h>

namespace installer {

class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    // Throws StepFailed once a signal has arrived.
    static void throwIfInterrupted();
    // The child process a signal ends too (the unpacker); 0 for none.
    static void setChild(pid_t pid);
};

} // namespace installer
