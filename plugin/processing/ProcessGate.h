#pragma once
// Keeps the main thread's structural work (activation, connection, a set-up,
// bus arrangement or state taken while not processing) and process apart, for
// hosts that call one while another thread runs the other: Ardour 6.9-7.2
// deactivate and reactivate the processor on their GUI thread, inside a latency
// restart, while their audio thread keeps calling process.
//
// The audio thread never waits: a block that finds the gate closed does
// nothing but write silence. The main thread waits only for a block already
// running to end. Main-thread holders are serialized by a mutex (a host may
// call from more than one thread that is not its audio thread) and may nest.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace hv {

class ProcessGate {
public:
    // ---- audio thread ----
    // False while the gate is closed: the block must touch nothing.
    bool enter() noexcept
    {
        uint32_t word = word_.load(std::memory_order_relaxed);
        do {
            if ((word & kClosed) != 0)
                return false;
        } while (!word_.compare_exchange_weak(word, word + 1, std::memory_order_acquire, std::memory_order_relaxed));
        return true;
    }
    void leave() noexcept { word_.fetch_sub(1, std::memory_order_release); }

    // ---- any other thread ----
    // Closes the gate and waits until no block is inside.
    void close()
    {
        mutex_.lock();
        if (depth_++ > 0)
            return;
        word_.fetch_or(kClosed, std::memory_order_acquire);
        while ((word_.load(std::memory_order_acquire) & ~kClosed) != 0)
            std::this_thread::yield(); // one block at most: a few milliseconds
    }
    void open()
    {
        if (--depth_ == 0)
            word_.fetch_and(~kClosed, std::memory_order_release);
        mutex_.unlock();
    }

private:
    static constexpr uint32_t kClosed = 1u << 31;
    std::atomic<uint32_t> word_{0}; // kClosed, and the blocks inside
    std::recursive_mutex mutex_;
    int depth_ = 0; // under mutex_
};

// Holds the gate closed for a scope; does nothing when `skip` (a call the host
// makes from inside this processor's own process call, which must not wait for
// itself).
class ProcessExcluded {
public:
    ProcessExcluded(ProcessGate& gate, bool skip) : gate_(skip ? nullptr : &gate)
    {
        if (gate_ != nullptr)
            gate_->close();
    }
    ~ProcessExcluded()
    {
        if (gate_ != nullptr)
            gate_->open();
    }
    ProcessExcluded(const ProcessExcluded&) = delete;
    ProcessExcluded& operator=(const ProcessExcluded&) = delete;

private:
    ProcessGate* gate_;
};

} // namespace hv
