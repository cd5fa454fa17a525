#pragma once
// The oversampling filters' recursion, written once for every register shape.
// Each instruction set's file includes this with a lanes type of its own,
// declared in an unnamed namespace: every instantiation then stays private to
// the file compiled for that set. For the same reason this header calls no
// inline function of another header.
//
// Per section, with x its input: y = b0*x + q[0], then q[j-1] = q[j] - y*a[j]
// + x*b[j] for j = 1..N-1 (transposed direct form II); the last slot is read
// as 0 and never written, and y is the next section's input. The kernels run
// exactly these IEEE double operations in this order on every lane (no FMA),
// so every lanes type gives the same bits. All sections are stepped in one pass
// over the slots: each section's outputs need only its q[0], and each
// coefficient is loaded once.
//
// A lanes type L holds W consecutive slots of each of R rows (R = 1 or 2) in a V:
//   kRows, kWidth                    R and W
//   zero(), broadcast(c)             all lanes 0, or the double c
//   inputs(x0, x1)                   each row's input across its lanes (x0 alone where R = 1)
//   add, sub, mul                    lane by lane
//   load(rows, slot), store(rows, slot, v)   slots slot..slot+W-1 of each row
//   shifted(group, next)             slots 1..W of the group: those its updates read
//   spread(v)                        each row's first lane across its lanes
//   keepFirst<n>(fresh, old)         each row's first n lanes of fresh, the rest of old (W > 1)
//   numerators(f), denominators(f)   the coefficients laid out as coefficients() reads them
//   coefficients(laidOut, g)         c[g*W+1 .. g*W+W] for each row
//   result(v, r)                     row r's output from a spread v
//   storeFinite(v, out0, out1)       both rows' outputs as floats where both are finite (R = 2)
#include <cstddef>
#include <cstdint>
#include <utility>

#include "OversamplingFilter.h"
#include "OversamplingKernels.h"

namespace hv {
namespace oversampling {

// Groups of W slots holding the updated slots q[0..N-2].
template <class L, int N> constexpr int kGroups = (N - 1 + L::kWidth - 1) / L::kWidth;

// The state of S sections of the rows row.. in memory, read and written group by group.
template <class L, int S> struct StreamedRows {
    using V = typename L::V;
    static_assert(kOversamplingMaxCount % L::kWidth == 0, "a group never straddles the end of a row");

    StreamedRows(double*** state, int32_t row)
    {
        for (int s = 0; s < S; ++s)
            for (int r = 0; r < L::kRows; ++r)
                rows[s][r] = state[s][row + r];
    }
    // A group past the row's end reads as zeros.
    V group(int s, int g) const
    {
        return g * L::kWidth >= kOversamplingMaxCount ? L::zero() : L::load(rows[s], g * L::kWidth);
    }
    void put(int s, int g, V v) { L::store(rows[s], g * L::kWidth, v); }

    double* rows[S][L::kRows];
};

// The same state held in registers across steps; load() and store() move it
// from and to memory. The group past the updated ones is read, never written.
template <class L, int N, int S> struct HeldRows {
    using V = typename L::V;

    void load(double*** state, int32_t row)
    {
        const StreamedRows<L, S> memory(state, row);
        for (int s = 0; s < S; ++s)
            for (int g = 0; g <= kGroups<L, N>; ++g)
                q[s][g] = memory.group(s, g);
    }
    void store(double*** state, int32_t row) const
    {
        StreamedRows<L, S> memory(state, row);
        for (int s = 0; s < S; ++s)
            for (int g = 0; g < kGroups<L, N>; ++g)
                memory.put(s, g, q[s][g]);
    }
    V group(int s, int g) const { return q[s][g]; }
    void put(int s, int g, V v) { q[s][g] = v; }

    V q[S][kGroups<L, N> + 1];
};

// One step of all S sections for the input x; returns the last section's
// output, spread. kZeroInput: x is 0, and its terms in the first section vanish
// (where only the sign of a zero could differ). Always inlined, so that held
// rows stay in registers.
template <class L, int N, int S, bool kZeroInput, class Rows>
[[gnu::always_inline]] inline typename L::V stepCascade(const OversamplingFilter& f, Rows& rows, typename L::V x)
{
    using V = typename L::V;
    constexpr int kLastGroupUpdates = N - 1 - (kGroups<L, N> - 1) * L::kWidth;
    const double* a = L::denominators(f);
    const double* b = L::numerators(f);
    const V b0 = L::broadcast(f.numerator[0]);
    V input[S];
    V y[S];
    V group[S];
    for (int s = 0; s < S; ++s) {
        input[s] = s == 0 ? x : y[s - 1];
        group[s] = rows.group(s, 0);
        y[s] = kZeroInput && s == 0 ? L::spread(group[s]) : L::spread(L::add(L::mul(b0, input[s]), group[s]));
    }
    for (int g = 0; g < kGroups<L, N>; ++g) {
        const V ag = L::coefficients(a, g);
        const V bg = L::coefficients(b, g);
        for (int s = 0; s < S; ++s) {
            const V next = rows.group(s, g + 1);
            V v = L::sub(L::shifted(group[s], next), L::mul(y[s], ag));
            if (!(kZeroInput && s == 0))
                v = L::add(v, L::mul(input[s], bg));
            // Slot N-1 and beyond keep their content.
            if constexpr (kLastGroupUpdates < L::kWidth)
                if (g == kGroups<L, N> - 1)
                    v = L::template keepFirst<kLastGroupUpdates>(v, group[s]);
            rows.put(s, g, v);
            group[s] = next;
        }
    }
    return y[S - 1];
}

// Both rows' outputs; a row whose output is not finite starts again from silence.
// Always inlined: called out of line, at the end of a kernel, it would return
// to the caller with the upper halves of the vector registers in use, which
// slows the caller's SSE code down.
template <class L>
[[gnu::always_inline]] inline void finishPair(typename L::V y, double*** state, int32_t row, float* output0,
                                              float* output1)
{
    if (L::storeFinite(y, output0, output1))
        return;
    *output0 = finishOversamplingRow(L::result(y, 0), state, row);
    *output1 = finishOversamplingRow(L::result(y, 1), state, row + 1);
}

template <class L, int N, int S, bool kZeroInput>
double singleKernel(const OversamplingFilter& f, double*** state, int32_t row, double x)
{
    StreamedRows<L, S> rows(state, row);
    return L::result(stepCascade<L, N, S, kZeroInput>(f, rows, L::inputs(x)), 0);
}

template <class L, int N, int S, bool kZeroInput>
void pairKernel(const OversamplingFilter& f, double*** state, int32_t row, float input0, float input1,
                float* output0, float* output1)
{
    StreamedRows<L, S> rows(state, row);
    const typename L::V y = stepCascade<L, N, S, kZeroInput>(
        f, rows, L::inputs(static_cast<double>(input0), static_cast<double>(input1)));
    finishPair<L>(y, state, row, output0, output1);
}

// finishPair on held rows: the common case stays in registers; otherwise the
// rows go through memory, where a row that went non-finite is cleared. Always
// inlined: out of line, the held rows would have to live in memory.
template <class L, int N, int S>
[[gnu::always_inline]] inline void finishHeld(HeldRows<L, N, S>& rows, typename L::V y, double*** state,
                                              int32_t row, float* output0, float* output1)
{
    if (L::storeFinite(y, output0, output1))
        return;
    rows.store(state, row);
    finishPair<L>(y, state, row, output0, output1);
    rows.load(state, row);
}

// The zero-stuffed steps of a host sample: zeros through the up filter, its
// result times the gain through the down filter, whose result is discarded.
template <class L, int N, int S>
void zeroStuffedPairKernel(const OversamplingFilter& f, int32_t row, const float* gains0, const float* gains1,
                           int32_t steps)
{
    HeldRows<L, N, S> up;
    HeldRows<L, N, S> down;
    up.load(f.upState, row);
    down.load(f.downState, row);
    for (int32_t k = 0; k < steps; ++k) {
        float u0, u1, discarded0, discarded1;
        finishHeld(up, stepCascade<L, N, S, true>(f, up, L::zero()), f.upState, row, &u0, &u1);
        const float v0 = u0 * gains0[k];
        const float v1 = u1 * gains1[k];
        const typename L::V x = L::inputs(static_cast<double>(v0), static_cast<double>(v1));
        finishHeld(down, stepCascade<L, N, S, false>(f, down, x), f.downState, row, &discarded0, &discarded1);
    }
    up.store(f.upState, row);
    down.store(f.downState, row);
}

// kPairCalls: besides the held zero-stuffed run, the kernels of single pair calls.
template <class L, bool kPairCalls, int N, int S> void addShapeKernels(OversamplingKernels& kernels)
{
    if constexpr (L::kRows == 1) {
        kernels.single = &singleKernel<L, N, S, false>;
        kernels.singleZero = &singleKernel<L, N, S, true>;
    } else {
        if constexpr (kPairCalls) {
            kernels.pair = &pairKernel<L, N, S, false>;
            kernels.pairZero = &pairKernel<L, N, S, true>;
        }
        kernels.zeroStuffedPair = &zeroStuffedPairKernel<L, N, S>;
    }
}

template <class L, bool kPairCalls, std::size_t... I>
void addKernelsOf(OversamplingKernels& kernels, int32_t count, int32_t sections, std::index_sequence<I...>)
{
    (void)((count == kOversamplingShapes[I].count && sections == kOversamplingShapes[I].sections &&
            (addShapeKernels<L, kPairCalls, kOversamplingShapes[I].count, kOversamplingShapes[I].sections>(kernels),
             true)) ||
           ...);
}

// The kernels of L for one of kOversamplingShapes replace those in `kernels`;
// nothing for another shape.
template <class L, bool kPairCalls = true>
void addKernels(OversamplingKernels& kernels, int32_t count, int32_t sections)
{
    addKernelsOf<L, kPairCalls>(kernels, count, sections, std::make_index_sequence<kOversamplingShapeCount>());
}

} // namespace oversampling
} // namespace hv
