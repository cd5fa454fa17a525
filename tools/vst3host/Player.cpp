/*
 * Runs audio through a started PluginHost, either offline or live. render checks its inputs, sorts
 * the automation points and sizes the output. Then, block by block, it feeds the main bus and side
 * chain, zeroes the other inputs, delivers the automation points that fall in the block, steps the
 * host, and copies the output while tallying peaks and non-finite samples. playLooped instead
 * hands a feed callback to the host's audio thread, which calls it before each block.
 */
#include "Player.h"

#include <algorithm>
#include <cmath>

namespace hv::host {

using namespace Steinberg;

bool render(PluginHost& host, const AudioBuffer& input, const AudioBuffer* sideChain,
            std::vector<AutomationPoint> automation, AudioBuffer& output, RenderReport& report, std::string& error)
{
    if (!host.running()) {
        error = "the plug-in is not processing";
        return false;
    }
    if (input.channels.empty()) {
        error = "the input has no channels";
        return false;
    }
    const double rate = host.options().sampleRate;
    if (input.sampleRate != rate) {
        error = "the input's sample rate differs from the host's";
        return false;
    }
    const int32 sideBus = host.sideChainBus();
    if (sideChain && (sideChain->channels.empty() || sideBus < 0 || !host.options().sideChain)) {
        error = "a side chain needs a plug-in with an auxiliary input, started with its side chain active";
        return false;
    }

    // stable_sort keeps points with equal times in their given order, so the later one in the list
    // is applied later at the same offset.
    std::stable_sort(automation.begin(), automation.end(),
                     [](const AutomationPoint& a, const AutomationPoint& b) { return a.seconds < b.seconds; });

    const std::int64_t total = input.frames();
    const int32 block = host.options().blockSize;
    const int32 outChannels = host.outputChannels();
    output.sampleRate = rate;
    // The output always has the input's length, whatever the plug-in's latency.
    output.channels.assign(static_cast<std::size_t>(outChannels), std::vector<float>(static_cast<std::size_t>(total)));
    report = RenderReport {};

    // Channel c reads source channel c % sourceChannels, so a mono source fills every channel and
    // a stereo source on a four-channel bus gives L, R, L, R. Frames past the end of a shorter
    // source become zeros, and only bus 0 counts toward inputPeak.
    auto feed = [&](int32 bus, const AudioBuffer& source, std::int64_t start, int32 n) {
        const auto sourceChannels = static_cast<int32>(source.channels.size());
        for (int32 c = 0; c < host.inputChannels(bus); ++c) {
            float* to = host.input(bus, c);
            const std::vector<float>& from = source.channels[static_cast<std::size_t>(c % sourceChannels)];
            for (int32 i = 0; i < n; ++i) {
                const std::int64_t at = start + i;
                to[i] = at < static_cast<std::int64_t>(from.size()) ? from[static_cast<std::size_t>(at)] : 0.0f;
                if (bus == 0)
                    report.inputPeak = std::max(report.inputPeak, std::fabs(to[i]));
            }
        }
    };

    std::size_t next = 0;
    for (std::int64_t start = 0; start < total; start += block) {
        // The last block is short: 1000 frames with a block of 256 give blocks of 256, 256, 256
        // and 232.
        const auto n = static_cast<int32>(std::min<std::int64_t>(block, total - start));
        feed(0, input, start, n);
        if (sideChain)
            feed(sideBus, *sideChain, start, n);
        // The buffers are reused and may alias the outputs, so every other input bus is cleared on
        // each block.
        for (int32 bus = 1; bus < host.inputBusCount(); ++bus)
            if (!(sideChain && bus == sideBus))
                for (int32 c = 0; c < host.inputChannels(bus); ++c)
                    std::fill_n(host.input(bus, c), n, 0.0f);

        while (next < automation.size()) {
            // 0.5 s at 48000 Hz is frame 24000; in the block starting at 23808 with n = 256 it
            // lands at offset 192. Points before the block's start are clamped to offset 0.
            const auto frame = static_cast<std::int64_t>(std::llround(automation[next].seconds * rate));
            if (frame >= start + n)
                break;
            const auto offset = static_cast<int32>(std::max<std::int64_t>(frame - start, 0));
            // setParameter queues the change for the processor and also sets it on the controller.
            host.setParameter(automation[next].id, automation[next].value, offset);
            ++next;
        }

        // step processes n frames and then runs the main thread for their duration.
        host.step(n);
        for (int32 c = 0; c < outChannels; ++c) {
            const float* from = host.output(c);
            std::vector<float>& to = output.channels[static_cast<std::size_t>(c)];
            for (int32 i = 0; i < n; ++i) {
                const float v = from[i];
                to[static_cast<std::size_t>(start + i)] = v;
                // Non-finite samples are counted and kept out of the peak.
                if (!std::isfinite(v))
                    ++report.nonFiniteSamples;
                else
                    report.outputPeak = std::max(report.outputPeak, std::fabs(v));
            }
        }
        report.frames += n;
    }
    return true;
}

namespace {

// Copies the input, looped, into the host's buffers block by block (audio thread).
void feedLooped(PluginHost& host, const AudioBuffer& audio, int32 bus, int64 frame)
{
    // With an empty source there is nothing to loop, and the modulo below would divide by zero.
    const std::int64_t length = audio.frames();
    const auto sourceChannels = static_cast<int32>(audio.channels.size());
    if (length <= 0 || sourceChannels == 0)
        return;
    // The audio thread always processes whole blocks, so a full blockSize is written. With a
    // length of 1000, frame 960 and a block of 64, it reads indices 960 to 999 and then 0 to 23.
    const int32 frames = host.options().blockSize;
    for (int32 c = 0; c < host.inputChannels(bus); ++c) {
        const std::vector<float>& source = audio.channels[static_cast<std::size_t>(c % sourceChannels)];
        float* to = host.input(bus, c);
        for (int32 i = 0; i < frames; ++i)
            to[i] = source[static_cast<std::size_t>((frame + i) % length)];
    }
}

} // namespace

bool playLooped(PluginHost& host, const AudioBuffer& input, const AudioBuffer* sideChain)
{
    const int32 sideBus = host.sideChainBus();
    // input is captured by reference and sideChain as a pointer, which is why both must outlive
    // the thread; sideBus is read once, here.
    return host.startAudioThread([&input, sideChain, sideBus](PluginHost& h, int64 frame) {
        feedLooped(h, input, 0, frame);
        if (sideChain && sideBus >= 0)
            feedLooped(h, *sideChain, sideBus, frame);
    });
}

} // namespace hv::host
