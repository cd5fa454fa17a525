#include "InterruptGuard.h"

#include <atomic>
#include <csignal>

#include <signal.h>

#include "InstallError.h"

namespace installer {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Written by the handler, so lock-free atomics only.
std::atomic<int> g_signal{0};
std::atomic<pid_t> g_child{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

struct sigaction g_previous[std::size(kSignals)];
bool g_taken[std::size(kSignals)];

extern "C" void onSignal(int number)
{
    g_signal.store(number);
    if (const pid_t child = g_child.load(); child > 0)
        ::kill(child, SIGTERM);
}

} // namespace

InterruptGuard::InterruptGuard()
{
    g_signal.store(0);
    g_child.store(0);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a waiting call returns, and the loop around it looks again
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        // A signal the process ignores (nohup) stays ignored: it must not stop the installation.
        g_taken[i] = ::sigaction(kSignals[i], nullptr, &g_previous[i]) == 0 && g_previous[i].sa_handler != SIG_IGN &&
                     ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

InterruptGuard::~InterruptGuard()
{
    g_child.store(0);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (g_taken[i])
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
    }
    if (const int number = g_signal.exchange(0))
        ::raise(number);
}

void InterruptGuard::throwIfInterrupted()
{
    if (g_signal.load() != 0)
        throw StepFailed("the installation was interrupted");
}

void InterruptGuard::setChild(pid_t pid)
{
    g_child.store(pid);
}

} // namespace installer
