#pragma once
// Accessors for the processor memory that the controller reads and writes
// through the meter block's pointers while the audio thread runs. Every access
// to such memory, on either side, goes through these, so that the two threads
// never race on a plain load or store; the layout stays that of plain arrays.
#include <atomic>
#include <cstdint>

namespace hv {

template <class T> inline T loadShared(const T* p, std::memory_order order = std::memory_order_relaxed)
{
    return std::atomic_ref<T>(*const_cast<T*>(p)).load(order);
}

template <class T> inline void storeShared(T* p, T value, std::memory_order order = std::memory_order_relaxed)
{
    std::atomic_ref<T>(*p).store(value, order);
}

template <class T> inline T exchangeShared(T* p, T value, std::memory_order order = std::memory_order_acq_rel)
{
    return std::atomic_ref<T>(*p).exchange(value, order);
}

// Adds without losing what the other side writes in between (a float has no
// native atomic add before C++20's atomic_ref, which loops on a compare-exchange).
inline void addShared(float* p, float amount) { std::atomic_ref<float>(*p).fetch_add(amount, std::memory_order_acq_rel); }

} // namespace hv
