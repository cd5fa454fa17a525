#pragma once
// Counts heap allocations while a counter lives, to prove that code stays off
// the heap. It replaces the global allocation operators, so a test program
// includes it in exactly one of its files.
#include <atomic>
#include <cstdlib>
#include <new>

namespace hv::testing {

namespace allocation_detail {
inline std::atomic<long> allocations{0};
inline std::atomic<bool> counting{false};
} // namespace allocation_detail

class AllocationCounter {
public:
    AllocationCounter()
    {
        allocation_detail::allocations = 0;
        allocation_detail::counting = true;
    }
    ~AllocationCounter() { allocation_detail::counting = false; }
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;
    long count() const { return allocation_detail::allocations.load(); }
};

} // namespace hv::testing

void* operator new(std::size_t size)
{
    if (hv::testing::allocation_detail::counting.load(std::memory_order_relaxed))
        hv::testing::allocation_detail::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// The non-throwing forms too: what they hand out is freed by the delete below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (hv::testing::allocation_detail::counting.load(std::memory_order_relaxed))
        hv::testing::allocation_detail::allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// gcc pairs the free below with the operator new it inlines at a call site and warns of a
// mismatch; every form here allocates with malloc, so free is the match.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
