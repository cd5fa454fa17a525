/*
 * Keeps a process-wide list of live processors, keyed by the six addresses their blocks carry, so
 * that a received block can be matched to a live processor before its pointers are followed. add
 * records a processor's addresses with its tick routine and pointer. remove drops entries by state
 * pointer. contains checks a block, and tickSender calls the matching processor's tick. The list
 * and its mutex are function-local statics, created on first use.
 */
#include "MeterExchangeBlock.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace hv::LiveProcessorRegistry {

namespace {

struct Entry {
    float* elapsedSeconds;
    float* parameterMirror;
    float* processorState;
    int32_t* scopeWriteIndex;
    float* scopeMinimums;
    float* scopeMaximums;
    MainThreadTick tick;
    void* processor;

    bool matches(const MeterExchangeBlock& b) const
    {
        // A block matches only when all six pointers equal the entry's; the peak, LFO and status
        // values are not compared.
        return processorState == b.processorState && parameterMirror == b.parameterMirror &&
               elapsedSeconds == b.elapsedSeconds && scopeWriteIndex == b.scopeWriteIndex &&
               scopeMinimums == b.scopeMinimums && scopeMaximums == b.scopeMaximums;
    }
};

// Guarded although all callers are on the main thread: hosts that create
// instances on worker threads exist, and the lock never touches the audio thread.
std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<Entry>& entries()
{
    static std::vector<Entry> list;
    return list;
}

} // namespace

void add(const MeterExchangeBlock& a, MainThreadTick tick, void* processor)
{
    std::lock_guard<std::mutex> guard(registryLock());
    entries().push_back({a.elapsedSeconds, a.parameterMirror, a.processorState, a.scopeWriteIndex, a.scopeMinimums,
                         a.scopeMaximums, tick, processor});
}

void remove(const float* processorState)
{
    std::lock_guard<std::mutex> guard(registryLock());
    auto& list = entries();
    // Compares processorState alone and erases every entry with it, including duplicates left by
    // repeated add calls.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Entry& e) { return e.processorState == processorState; }),
               list.end());
}

bool contains(const MeterExchangeBlock& b)
{
    std::lock_guard<std::mutex> guard(registryLock());
    for (const Entry& e : entries())
        if (e.matches(b))
            return true;
    return false;
}

bool tickSender(const MeterExchangeBlock& b)
{
    MainThreadTick tick = nullptr;
    void* processor = nullptr;
    {
        std::lock_guard<std::mutex> guard(registryLock());
        for (const Entry& e : entries())
            if (e.matches(b)) {
                tick = e.tick;
                processor = e.processor;
            }
    }
    // Called outside the lock: the tick sends messages that may come back here.
    if (tick == nullptr)
        return false;
    tick(processor);
    return true;
}

} // namespace hv::LiveProcessorRegistry
