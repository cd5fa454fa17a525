/*
 * Checks the oversampling filter coefficient table against kRows and against properties every
 * filter must have. Each row yields two sets, one per key. Each set is evaluated as a rational
 * transfer function in long double. Its denominator roots, found by Aberth-Ehrlich iteration, must
 * lie inside the unit circle. Its magnitude response is swept over passband and stopband, and the
 * stopband edge it reaches is compared with the one elliptic design theory gives for its order,
 * ripple and attenuation. A last test pins one set to ten significant digits.
 */
#include <gtest/gtest.h>

#include "OversamplingCoefficients.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

using namespace hv;

namespace {

using Complex = std::complex<long double>;
constexpr long double kPi = 3.141592653589793238462643383279502884L;

// keys holds the two rates that share one design. ripple and attenuation are in dB and edge is the
// passband edge in Hz, as the response tests below use them.
struct Row {
    int32_t keys[2];
    int32_t order;
    int32_t sections;
    double ripple;
    double attenuation;
    double edge;
};

// The design table the sets are made from.
const Row kRows[] = {
    {{352800, 384000}, 11, 1, 0.125, 80, 20000},  {{705600, 768000}, 9, 1, 0.25, 80, 18000},
    {{1058400, 1152000}, 8, 2, 0.05, 40, 20000},  {{1411200, 1536000}, 7, 2, 0.2, 40, 20000},
    {{1764000, 1920000}, 7, 2, 0.11, 40, 20000},  {{2116800, 2304000}, 7, 2, 0.15, 40, 20000},
    {{2822400, 3072000}, 6, 2, 0.2, 40, 18500},
};

// Polynomial a0 z^n + a1 z^(n-1) + ... + an (the denominator in powers of z^-1, times z^n).
Complex evalPoly(const std::vector<long double>& c, Complex z)
{
    // Horner's rule, with c[0] as the leading coefficient.
    Complex v = 0;
    for (long double ci : c)
        v = v * z + ci;
    return v;
}

Complex evalDerivative(const std::vector<long double>& c, Complex z)
{
    // For degree n, c[i] multiplies z^(n-i), so its derivative term is (n-i)·c[i]·z^(n-i-1),
    // summed again by Horner; the constant c[n] drops out.
    const size_t n = c.size() - 1;
    Complex v = 0;
    for (size_t i = 0; i < n; ++i)
        v = v * z + c[i] * static_cast<long double>(n - i);
    return v;
}

// All roots by the Aberth-Ehrlich iteration (simultaneous Newton with repulsion).
std::vector<Complex> polyRoots(const std::vector<long double>& c)
{
    const size_t n = c.size() - 1;
    std::vector<Complex> z(n);
    // Starting guesses sit on a circle of radius 0.9, turned by a quarter step so that none starts
    // on the real axis.
    for (size_t k = 0; k < n; ++k)
        z[k] = std::polar(0.9L, 2 * kPi * (static_cast<long double>(k) + 0.25L) / static_cast<long double>(n));
    for (int iteration = 0; iteration < 2000; ++iteration) {
        long double largestStep = 0;
        for (size_t k = 0; k < n; ++k) {
            const Complex w = evalPoly(c, z[k]) / evalDerivative(c, z[k]);
            Complex repulsion = 0;
            for (size_t j = 0; j < n; ++j)
                if (j != k)
                    repulsion += 1.0L / (z[k] - z[j]);
            // The Aberth correction divides the Newton step w by 1 - w·Σ 1/(z_k - z_j), which
            // pushes each estimate away from the others so two cannot settle on the same root.
            const Complex step = w / (1.0L - w * repulsion);
            z[k] -= step;
            largestStep = std::max(largestStep, std::abs(step));
        }
        // Stops once a full sweep moves no root by 1e-17, or after 2000 sweeps.
        if (largestStep < 1e-17L)
            break;
    }
    return z;
}

std::vector<long double> widen(const double* values, int32_t n)
{
    return std::vector<long double>(values, values + n);
}

// |H(e^jw)| of one section in dB at frequency hz.
double responseDb(const OversamplingSet& set, double hz)
{
    const int32_t count = set.order + 1;
    // zInverse = e^(-j2πf/key), so key acts as the sample rate; for example, 20000 Hz at key
    // 1411200 is about 0.089 rad.
    const Complex zInverse = std::polar(1.0L, -2 * kPi * static_cast<long double>(hz) / set.key);
    Complex num = 0;
    Complex den = 0;
    // Horner in z^-1 from the highest index down, so coefficient j ends up multiplying z^-j.
    for (int32_t j = count - 1; j >= 0; --j) {
        num = num * zInverse + static_cast<long double>(set.numerator[j]);
        den = den * zInverse + static_cast<long double>(set.denominator[j]);
    }
    return static_cast<double>(20 * std::log10(std::abs(num / den)));
}

long double agm(long double a, long double b)
{
    // Arithmetic-geometric mean, stopped when a and b agree to a relative 1e-19 or after 100
    // steps.
    for (int i = 0; i < 100 && std::fabs(a - b) > 1e-19L * a; ++i) {
        const long double mean = (a + b) / 2;
        b = std::sqrt(a * b);
        a = mean;
    }
    return a;
}

// K(k) / K'(k), the complete elliptic integral over its complement.
long double quarterPeriodRatio(long double k)
{
    // Since K(k) = π / (2·agm(1, k′)) with k′ = sqrt(1 - k²), the π/2 factors cancel in the ratio.
    // k′ is written as (1-k)(1+k) under the root, which keeps precision as k nears 1.
    return agm(1, k) / agm(1, std::sqrt((1 - k) * (1 + k)));
}

// The stopband edge an elliptic low-pass of this order, ripple and attenuation
// reaches, from the degree equation K(k)/K'(k) = N K(k1)/K'(k1), mapped through
// the prewarped bilinear transform.
double impliedStopbandEdge(const OversamplingSet& set)
{
    // k1 = sqrt((10^(ripple/10) - 1) / (10^(attenuation/10) - 1)), the discrimination factor.
    const long double k1 = std::sqrt((std::pow(10.0L, set.ripple / 10) - 1) / (std::pow(10.0L, set.attenuation / 10) - 1));
    const long double target = set.order * quarterPeriodRatio(k1);
    long double low = 0;
    long double high = 1;
    // K/K′ grows with k, so 200 halvings of [0, 1] converge on the selectivity whose ratio equals
    // target.
    for (int i = 0; i < 200; ++i) {
        const long double k = (low + high) / 2;
        (quarterPeriodRatio(k) < target ? low : high) = k;
    }
    const long double selectivity = (low + high) / 2;
    // Selectivity is the passband edge over the stopband edge in the analog domain. tan(π·f/key)
    // prewarps the passband edge, and atan maps the stopband edge back to Hz.
    const long double analogStop = std::tan(kPi * set.edge / set.key) / selectivity;
    return static_cast<double>(set.key / kPi * std::atan(analogStop));
}

TEST(OversamplingCoefficientsTest, TableHoldsEveryRowAtBothRates)
{
    // 7 rows × 2 keys = 14 sets.
    ASSERT_EQ(kOversamplingSetCount, 14);
    for (const Row& row : kRows)
        for (int32_t key : row.keys) {
            const OversamplingSet* set = findOversamplingSet(key);
            ASSERT_NE(set, nullptr) << key;
            EXPECT_EQ(set->key, key);
            EXPECT_EQ(set->order, row.order) << key;
            EXPECT_EQ(set->sections, row.sections) << key;
            EXPECT_EQ(set->ripple, row.ripple) << key;
            EXPECT_EQ(set->attenuation, row.attenuation) << key;
            EXPECT_EQ(set->edge, row.edge) << key;
            EXPECT_LE(set->order + 1, kOversamplingMaxCount) << key;
            EXPECT_LE(set->sections, kOversamplingMaxSections) << key;
            EXPECT_EQ(set->denominator[0], 1.0) << key;
        }
    // Zero, negative, base audio rates and near misses one or five off a key all return null, so
    // lookup needs an exact key.
    for (int32_t key : {0, -1, 44100, 48000, 192000, 352805, 352799, 1411201, 3072001})
        EXPECT_EQ(findOversamplingSet(key), nullptr) << key;
}

TEST(OversamplingCoefficientsTest, NumeratorsAreSymmetric)
{
    for (int32_t i = 0; i < kOversamplingSetCount; ++i) {
        const OversamplingSet& set = kOversamplingSets[i];
        for (int32_t j = 0; j <= set.order; ++j)
            EXPECT_NEAR(set.numerator[j], set.numerator[set.order - j], 1e-12 * std::fabs(set.numerator[j]))
                << set.key << " b" << j;
    }
}

TEST(OversamplingCoefficientsTest, EveryDenominatorIsStable)
{
    for (int32_t i = 0; i < kOversamplingSetCount; ++i) {
        const OversamplingSet& set = kOversamplingSets[i];
        const std::vector<long double> a = widen(set.denominator, set.order + 1);
        const std::vector<Complex> roots = polyRoots(a);
        ASSERT_EQ(static_cast<int32_t>(roots.size()), set.order);
        // The roots must be the polynomial's: each a zero, and together the constant term.
        Complex product = 1;
        for (const Complex& r : roots) {
            long double scale = 0;
            for (long double ai : a)
                scale = scale * std::abs(r) + std::fabs(ai);
            EXPECT_LT(std::abs(evalPoly(a, r)), 1e-12L * scale) << set.key;
            product *= r;
        }
        // With a[0] = 1, Vieta gives the product of the roots as (-1)^order · a[order].
        const long double sign = (set.order % 2 == 0) ? 1 : -1;
        // Clustered poles near z = 1 are ill-conditioned; the roots hold about 10 digits.
        EXPECT_NEAR(static_cast<double>(product.real()), static_cast<double>(sign * a.back()), 1e-8) << set.key;
        EXPECT_NEAR(static_cast<double>(product.imag()), 0.0, 1e-8) << set.key;
        for (const Complex& r : roots)
            EXPECT_LT(std::abs(r), 1.0L) << set.key << " pole " << r.real() << "+" << r.imag() << "i";
    }
}

TEST(OversamplingCoefficientsTest, PassbandStaysWithinTheRipple)
{
    // Rounded to doubles, the polynomial coefficients of these narrow low-passes
    // move the passband response by up to about 1e-3 dB.
    constexpr double kTolerance = 2e-3;
    for (int32_t i = 0; i < kOversamplingSetCount; ++i) {
        const OversamplingSet& set = kOversamplingSets[i];
        double lowest = 0;
        double highest = -1e9;
        // 20001 evenly spaced points from DC to the passband edge.
        constexpr int kPoints = 20000;
        for (int p = 0; p <= kPoints; ++p) {
            const double db = responseDb(set, set.edge * p / kPoints);
            lowest = std::min(lowest, db);
            highest = std::max(highest, db);
        }
        EXPECT_GE(lowest, -set.ripple - kTolerance) << set.key;
        EXPECT_LE(highest, kTolerance) << set.key;
        // Equiripple: both bounds are reached, the lower one at the edge and,
        // for an even order, at DC.
        EXPECT_NEAR(highest, 0.0, kTolerance) << set.key;
        EXPECT_NEAR(responseDb(set, set.edge), -set.ripple, kTolerance) << set.key;
        // An odd order peaks at 0 dB at DC, while an even order sits at -ripple there.
        EXPECT_NEAR(responseDb(set, 0), set.order % 2 == 0 ? -set.ripple : 0.0, kTolerance) << set.key;
    }
}

TEST(OversamplingCoefficientsTest, StopbandHoldsTheAttenuationBeyondTheImpliedEdge)
{
    constexpr double kTolerance = 1e-4;
    for (int32_t i = 0; i < kOversamplingSetCount; ++i) {
        const OversamplingSet& set = kOversamplingSets[i];
        const double nyquist = set.key / 2.0;
        // The first frequency above the passband edge that is attenuation down, to 1 Hz.
        double stopEdge = set.edge;
        // Steps up in 1 Hz increments until the response first falls to -attenuation.
        while (stopEdge < nyquist && responseDb(set, stopEdge) > -set.attenuation)
            stopEdge += 1.0;
        ASSERT_LT(stopEdge, nyquist) << set.key;
        // The measured edge must agree with theory within 1.5 Hz.
        EXPECT_NEAR(stopEdge, impliedStopbandEdge(set), 1.5) << set.key;

        double highest = -1e9;
        constexpr int kPoints = 200000;
        // 200001 points from the found edge up to Nyquist.
        for (int p = 0; p <= kPoints; ++p)
            highest = std::max(highest, responseDb(set, stopEdge + (nyquist - stopEdge) * p / kPoints));
        EXPECT_LE(highest, -set.attenuation + kTolerance) << set.key;
        // Equiripple: the stopband comes back up to the attenuation.
        EXPECT_GE(highest, -set.attenuation - 0.01) << set.key;
    }
}

std::string tenDigits(double v)
{
    char text[32];
    // "%.9e" prints one digit before the point and nine after, so coefficients must match after
    // rounding to ten significant digits.
    std::snprintf(text, sizeof(text), "%.9e", v);
    return text;
}

TEST(OversamplingCoefficientsTest, ReferenceSetMatchesItsPublishedDigits)
{
    const double numerator[] = {0.002100005766, -0.01040164082, 0.01860625788, -0.0103046169,
                                -0.0103046169,  0.01860625788,  -0.01040164082, 0.002100005766};
    const double denominator[] = {1,           -6.855573112, 20.16031931,  -32.96556843,
                                  32.37075303, -19.08843349, 6.258724186, -0.8802214889};
    // The order-7 set at key 1411200 has eight coefficients on each side, all compared below.
    const OversamplingSet* set = findOversamplingSet(1411200);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->order, 7);
    for (int j = 0; j < 8; ++j) {
        EXPECT_EQ(tenDigits(set->numerator[j]), tenDigits(numerator[j])) << "b" << j;
        EXPECT_EQ(tenDigits(set->denominator[j]), tenDigits(denominator[j])) << "a" << j;
    }
}

} // namespace
