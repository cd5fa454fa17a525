// The latency the processor reports is the delay its audio really has, in every
// setting and at every rate: the lookahead, and the oversampling filters' delay
// on the gain path, which the dry and bypass paths take from the ring so that
// all of them stay aligned with what the host compensates.
#include "ParamRangeTable.h"
#include "ParameterTag.h"
#include "ProcessorHarness.h"

#include <cmath>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using hv::testing::ProcessDataBuilder;
using hv::testing::ProcessorHarness;

namespace {

constexpr int kFrames = 512;

// A Gaussian pulse 1 ms wide at -20 dBFS, centred on sample `centre`: its
// energy lies below 1 kHz, where the filters' delay is flat, and it stays
// below the default threshold, so nothing modulates it.
std::vector<float> pulse(double rate, int length, double centre)
{
    std::vector<float> x(static_cast<size_t>(length));
    const double sigma = 0.0005 * rate;
    for (int n = 0; n < length; ++n) {
        const double t = (n - centre) / sigma;
        x[static_cast<size_t>(n)] = static_cast<float>(0.1 * std::exp(-0.5 * t * t));
    }
    return x;
}

// Where a pulse peaks, between samples (a parabola through the three highest).
double peakPosition(const std::vector<float>& y)
{
    size_t k = 0;
    for (size_t i = 1; i < y.size(); ++i)
        if (y[i] > y[k])
            k = i;
    if (k == 0 || k + 1 >= y.size())
        return static_cast<double>(k);
    const double a = y[k - 1], b = y[k], c = y[k + 1];
    return static_cast<double>(k) + 0.5 * (a - c) / (a - 2.0 * b + c);
}

struct Played {
    uint32 latency;
    std::vector<float> output;
};

// The pulse through a processor restored with these settings.
Played play(double rate, float lookaheadMs, int oversampling, bool bypass, const std::vector<float>& input)
{
    static const hv::ParamRangeTable table;
    ProcessorHarness h;
    h.start(rate);
    std::vector<float> s = h.getState();
    s[hv::LookaheadTime] = table.toNormalized(hv::LookaheadTime, lookaheadMs);
    s[hv::Oversampling] = static_cast<float>(oversampling) / 4.0f;
    s[hv::Bypass] = bypass ? 1.0f : 0.0f;
    EXPECT_EQ(h.setState(s), kResultOk);
    Played played{0, {}};
    for (size_t at = 0; at < input.size(); at += kFrames) {
        ProcessDataBuilder block(2, 2, 2, kFrames);
        const std::vector<float> slice(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(at + kFrames));
        block.setInput(0, 0, slice);
        block.setInput(0, 1, slice);
        h.process(block);
        played.output.insert(played.output.end(), block.output(0).begin(), block.output(0).end());
    }
    played.latency = h.processor->getLatencySamples();
    return played;
}

TEST(LatencyMatchesDelay, EverySettingAtEveryRate)
{
    const double rates[] = {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};
    for (double rate : rates) {
        const int length = 16 * kFrames;
        const double centre = 0.02 * rate;
        const std::vector<float> input = pulse(rate, length, centre);
        for (int oversampling = 0; oversampling <= 4; ++oversampling) {
            for (float lookahead : {0.0f, 10.0f}) {
                SCOPED_TRACE(::testing::Message() << rate << " Hz, oversampling " << oversampling << ", lookahead "
                                                  << lookahead << " ms");
                const Played normal = play(rate, lookahead, oversampling, false, input);
                const double delay = peakPosition(normal.output) - centre;
                // The filters' delay is rounded to whole samples.
                EXPECT_NEAR(delay, static_cast<double>(normal.latency), 0.5);
                EXPECT_GE(normal.latency, static_cast<uint32>(std::lround(lookahead * 0.001 * rate)));

                // Bypassed, the input comes out exactly as late as the latency says.
                const Played bypassed = play(rate, lookahead, oversampling, true, input);
                ASSERT_EQ(bypassed.latency, normal.latency);
                for (size_t n = 0; n < bypassed.output.size(); ++n) {
                    const float expected = n >= bypassed.latency ? input[n - bypassed.latency] : 0.0f;
                    // (Denormal inputs come out flushed to zero.)
                    ASSERT_NEAR(bypassed.output[n], expected, 1e-30f) << "sample " << n;
                }
            }
        }
    }
}

} // namespace
