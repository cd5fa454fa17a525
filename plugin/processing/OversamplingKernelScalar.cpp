// The oversampling kernels in plain double arithmetic: the single-row ones
// every build uses, and pair ones for processors without vector kernels.
#include "OversamplingRecursion.h"
#include "SafeCast.h"

namespace hv {

namespace {

// One slot of one row.
struct ScalarRowLanes {
    using V = double;
    // With one row and one slot per group, the shared recursion steps through the coefficients one
    // slot at a time.
    static constexpr int kRows = 1;
    static constexpr int kWidth = 1;

    static V zero() { return 0.0; }
    static V broadcast(double c) { return c; }
    static V inputs(double x) { return x; }
    static V add(V a, V b) { return a + b; }
    static V sub(V a, V b) { return a - b; }
    static V mul(V a, V b) { return a * b; }
    // Only rows[0] exists for a single row.
    static V load(double* const* rows, int slot) { return rows[0][slot]; }
    static void store(double* const* rows, int slot, V v) { rows[0][slot] = v; }
    // A group has one slot, so the slot after group g is simply the first slot of the next group.
    static V shifted(V, V next) { return next; }
    static V spread(V v) { return v; }
    // Starts past b0, the same as layOutLanes does for the vector lanes, so coefficients(c, g)
    // gives coefficient g + 1 in both layouts.
    static const double* numerators(const OversamplingFilter& f) { return f.numerator + 1; }
    static const double* denominators(const OversamplingFilter& f) { return f.denominator + 1; }
    static V coefficients(const double* c, int g) { return c[g]; }
    // The row index is ignored because there is only one row.
    static double result(V v, int) { return v; }
};

// One slot of each of two rows, one after the other.
struct ScalarPairLanes {
    // Two doubles take the place of a two-lane register. Each operation computes row 0 and row 1
    // one after the other.
    struct V {
        double row[2];
    };
    static constexpr int kRows = 2;
    static constexpr int kWidth = 1;

    static V zero() { return {{0.0, 0.0}}; }
    static V broadcast(double c) { return {{c, c}}; }
    static V inputs(double x0, double x1) { return {{x0, x1}}; }
    static V add(V a, V b) { return {{a.row[0] + b.row[0], a.row[1] + b.row[1]}}; }
    static V sub(V a, V b) { return {{a.row[0] - b.row[0], a.row[1] - b.row[1]}}; }
    static V mul(V a, V b) { return {{a.row[0] * b.row[0], a.row[1] * b.row[1]}}; }
    static V load(double* const* rows, int slot) { return {{rows[0][slot], rows[1][slot]}}; }
    static void store(double* const* rows, int slot, V v)
    {
        rows[0][slot] = v.row[0];
        rows[1][slot] = v.row[1];
    }
    static V shifted(V, V next) { return next; }
    static V spread(V v) { return v; }
    static const double* numerators(const OversamplingFilter& f) { return f.numerator + 1; }
    static const double* denominators(const OversamplingFilter& f) { return f.denominator + 1; }
    // Both rows run one coefficient set, so the same value goes to each row.
    static V coefficients(const double* c, int g) { return broadcast(c[g]); }
    static double result(V v, int r) { return v.row[r]; }
    // Converts both results to float first and writes neither output unless both are finite, so
    // the two outputs are stored together or not at all.
    static bool storeFinite(V y, float* output0, float* output1)
    {
        const float result0 = static_cast<float>(y.row[0]);
        const float result1 = static_cast<float>(y.row[1]);
        if (!isFinite(result0) || !isFinite(result1))
            return false;
        *output0 = result0;
        *output1 = result1;
        return true;
    }
};

} // namespace

// Adds the single-row kernels from ScalarRowLanes and the pair kernels from ScalarPairLanes for
// the same count and number of sections.
void addScalarOversamplingKernels(OversamplingKernels& kernels, int32_t count, int32_t sections)
{
    oversampling::addKernels<ScalarRowLanes>(kernels, count, sections);
    oversampling::addKernels<ScalarPairLanes>(kernels, count, sections);
}

} // namespace hv
