// What a host hands to process: parameter queues with any IDs, points at any
// offsets with any values (out of 0..1, infinite, not a number), any block
// length and tempo, with the side-chain bus on or off, any layout of the
// buffers (in place or shared, flush blocks, null channel arrays and pointers,
// fewer or more channels than negotiated, no main input, a new arrangement
// while processing), in a host with or without a main-thread tick and one
// that may reactivate the processor inside a latency restart. Every output
// channel is written, finite and bounded, process never allocates, and the
// latency reaches the host without re-entry and from process only a few
// times a second.
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "FuzzProcessor.h"
#include "FuzzTargets.h"
#include "ParameterTag.h"

#include <cmath>

namespace hv::fuzz {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Mostly IDs the processor knows, now and then any number.
ParamID anyId(FuzzInput& in)
{
    const std::uint8_t pick = in.byte();
    if (pick < 200)
        return pick % 46; // 0..45: the stored settings, menus and commands
    return in.u32();
}

// Mostly values a host sends, now and then any bits.
double anyValue(FuzzInput& in)
{
    const std::uint8_t pick = in.byte();
    if (pick < 160)
        return in.byte() / 255.0;
    if (pick < 200)
        return static_cast<double>(static_cast<std::int8_t>(in.byte())) / 8.0; // -16..16
    return in.f64();
}

// The buffer layout of one block (see processAutomation); a new arrangement
// is negotiated here, on the main thread, before the block.
BufferShape anyShape(FuzzInput& in, FuzzProcessor& p, bool& arrangementWaits, bool& surround)
{
    BufferShape shape;
    const std::uint8_t flags = in.byte();
    shape.layout = static_cast<BufferShape::Layout>(flags & 3);
    shape.noSamples = (flags & 4) != 0;
    shape.noMainInput = (flags & 8) != 0;
    if (flags & 16) {
        const std::uint8_t counts = in.byte();
        shape.mainChannels = counts % 7;
        shape.outChannels = counts / 7 % 7;
        shape.sideChannels = counts / 49 % 6;
    }
    if (flags & 32)
        shape.nullChannels = in.byte();
    if (flags & 64)
        shape.nullArrays = in.byte();
    if (flags & 128) {
        // A host that breaks the rule negotiates while processing; the next
        // such block deactivates and activates, which applies it.
        if (!arrangementWaits) {
            surround = !surround;
            p.setBusArrangements(surround);
        } else {
            p.setActive(false);
            p.setActive(true);
        }
        arrangementWaits = !arrangementWaits;
    }
    return shape;
}

} // namespace

// Input: a setup byte: bits 0-1 the sample rate, bit 2 the side-chain bus on,
// bit 3 buffer shapes follow, bit 4 a host that reactivates inside the
// restart, bit 5 no main-thread tick. Then blocks:
//   length (2 bytes, 1..1024 frames), with buffer shapes a shape byte (bits
//   0-1: separate, in place, one buffer for all main inputs, side chain on the
//   outputs; 4: no samples; 8: no main input bus; 16: a byte of channel counts
//   follows, main = b % 7, output = b / 7 % 7, side chain = b / 49 % 6; 32: a
//   byte of null channel pointers follows, bits 0-2 main input, 3-4 side chain,
//   5-7 output; 64: a byte of null channel arrays follows, bits 0-2 main
//   input, side chain, output; 128: a new arrangement while processing, or the
//   deactivation that applies it), a tempo byte (0: none, 255: any 8 bytes,
//   else 20..274 BPM), a queue count byte (0..7), and per queue an ID, a point
//   count byte (0..7) and per point an offset byte and a value.
int processAutomation(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    const std::uint8_t setup = in.byte();
    static constexpr double kRates[] = {48000.0, 44100.0, 96000.0, 192000.0};
    HostHabits habits;
    habits.reactivateInRestart = (setup & 16) != 0;
    habits.noTick = (setup & 32) != 0;
    FuzzProcessor p(kRates[setup % 4], (setup & 4) != 0, habits);
    const bool shapes = (setup & 8) != 0;
    bool arrangementWaits = false, surround = false;

    for (int block = 0; block < 64 && !in.empty(); ++block) {
        const int frames = 1 + in.u16() % FuzzProcessor::kMaxBlock;
        const BufferShape shape = shapes ? anyShape(in, p, arrangementWaits, surround) : BufferShape{};
        const std::uint8_t tempo = in.byte();
        if (tempo == 0)
            p.data().withoutContext();
        else
            p.data().withTempo(tempo == 255 ? in.f64() : 19.0 + tempo);
        p.changes().clear();
        const int queues = in.byte() % 8;
        for (int q = 0; q < queues; ++q) {
            const ParamID id = anyId(in);
            int32 index = 0;
            auto* queue = p.changes().addParameterData(id, index);
            const int points = in.byte() % 8;
            for (int k = 0; k < points; ++k) {
                const int32 offset = static_cast<int32>(in.byte()) * 4;
                queue->addPoint(offset, anyValue(in), index);
            }
        }
        p.runBlock(frames, shape);
    }
    p.changes().clear();
    p.runBlocks(16);
    return 0;
}

} // namespace hv::fuzz
