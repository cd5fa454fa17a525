#pragma once
// Zero-filled heap arrays for the per-channel state of the DSP structures.
// Every free helper takes the owner's pointer by address, frees what it points
// to and clears it, so a second free or the free of a never-made array is harmless.
#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#if defined(__SSE2__) || defined(__x86_64__)
#include <emmintrin.h>
#define HV_DSP_ARRAYS_SSE 1
#endif

namespace hv {

namespace detail {
template <class T> T* allocZeroed(int32_t n) { return new T[static_cast<size_t>(std::max(n, 0))](); }
}

inline unsigned char* allocBytes(int32_t n) { return detail::allocZeroed<unsigned char>(n); }
inline float* allocFloats(int32_t n) { return detail::allocZeroed<float>(n); }
inline int32_t* allocInts(int32_t n) { return detail::allocZeroed<int32_t>(n); }

inline float** allocFloats2d(int32_t rows, int32_t n)
{
    rows = std::max(rows, 0);
    float** block = new float*[static_cast<size_t>(rows)];
    for (int32_t r = 0; r < rows; ++r)
        block[r] = allocFloats(n);
    return block;
}

inline double*** allocDoubles3d(int32_t a, int32_t b, int32_t n)
{
    a = std::max(a, 0);
    b = std::max(b, 0);
    double*** outer = new double**[static_cast<size_t>(a)];
    for (int32_t i = 0; i < a; ++i) {
        outer[i] = new double*[static_cast<size_t>(b)];
        for (int32_t j = 0; j < b; ++j)
            outer[i][j] = detail::allocZeroed<double>(n);
    }
    return outer;
}

template <class T> void freeArray(T** p)
{
    delete[] *p;
    *p = nullptr;
}

template <class T> void freeArray2d(T*** p, int32_t rows)
{
    if (*p == nullptr)
        return;
    for (int32_t r = 0; r < rows; ++r)
        delete[] (*p)[r];
    delete[] *p;
    *p = nullptr;
}

template <class T> void freeArray3d(T**** p, int32_t a, int32_t b)
{
    if (*p == nullptr)
        return;
    for (int32_t i = 0; i < a; ++i) {
        for (int32_t j = 0; j < b; ++j)
            delete[] (*p)[i][j];
        delete[] (*p)[i];
    }
    delete[] *p;
    *p = nullptr;
}

// Resizing on the audio thread must not allocate once set-up has reserved room:
// an owner keeps a capacity beside its pointer, and a resize within it only
// clears the block. The result is the same zero-filled array of n entries.
template <class T> void remakeZeroed(T** p, int32_t* capacity, int32_t n)
{
    n = std::max(n, 0);
    if (*p != nullptr && n <= *capacity) {
        std::memset(static_cast<void*>(*p), 0, sizeof(T) * static_cast<size_t>(*capacity));
        return;
    }
    freeArray(p);
    *p = detail::allocZeroed<T>(n);
    *capacity = n;
}

// Grows the block to at least n entries, keeping nothing; used on set-up paths.
template <class T> void reserveZeroed(T** p, int32_t* capacity, int32_t n)
{
    if (*p != nullptr && n <= *capacity)
        return;
    remakeZeroed(p, capacity, std::max(n, *capacity));
}

inline void zeroDoubles3d(double*** p, int32_t a, int32_t b, int32_t n)
{
    if (p == nullptr)
        return;
    for (int32_t i = 0; i < a; ++i)
        for (int32_t j = 0; j < b; ++j)
            std::memset(p[i][j], 0, sizeof(double) * static_cast<size_t>(std::max(n, 0)));
}

// The peak after raising `peak` by |x[t]| for t < n, as
// `if (|x| > peak) peak = |x|` per sample gives it: a NaN never raises it.
// The maximum of the rest does not depend on the order, so four lanes at a
// time give the same value; MAXPS returns its second operand, the peak, when
// the first is a NaN.
inline float raisePeak(float peak, const float* x, int32_t n)
{
    int32_t t = 0;
#ifdef HV_DSP_ARRAYS_SSE
    if (n >= 8) {
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        __m128 p0 = _mm_set1_ps(peak);
        __m128 p1 = p0;
        for (; t + 8 <= n; t += 8) {
            p0 = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(x + t), magnitude), p0);
            p1 = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(x + t + 4), magnitude), p1);
        }
        alignas(16) float lanes[8];
        _mm_store_ps(lanes, p0);
        _mm_store_ps(lanes + 4, p1);
        for (const float v : lanes)
            if (v > peak)
                peak = v;
    }
#endif
    for (; t < n; ++t) {
        const float v = std::fabs(x[t]);
        if (v > peak)
            peak = v;
    }
    return peak;
}

} // namespace hv
