// AudioEffect: bus helpers, the default IAudioProcessor answers and the interface plumbing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audioeffect.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/vstspeaker.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

namespace Arr = SpeakerArr;

// Opens the protected state to the tests.
class Effect : public AudioEffect
{
public:
    // setup gives read-only access to processSetup; requirements returns a mutable reference so
    // tests can chain the need helpers.
    const ProcessSetup& setup () const { return processSetup; }
    ProcessContextRequirements& requirements () { return processContextRequirements; }
};

// Accepts double precision too, to check setupProcessing asks the virtual.
class DoubleEffect : public Effect
{
public:
    // Also accepts kSample64, which lets the setup tests see that setupProcessing consults this
    // virtual.
    tresult PLUGIN_API canProcessSampleSize (int32 size) SMTG_OVERRIDE
    {
        return size == kSample32 || size == kSample64 ? kResultTrue : kResultFalse;
    }
};

// addRef then release leaves the count unchanged and returns it as it stood before the call.
uint32 refCount (AudioEffect* effect)
{
    effect->addRef ();
    return effect->release ();
}

// Reads the bus name from BusInfo's UTF-16 buffer up to its terminator.
std::u16string nameOf (const BusInfo& info) { return std::u16string (reinterpret_cast<const char16_t*> (info.name)); }

// Main stereo input, mono side chain, stereo output, one event input.
class AudioEffectTest : public ::testing::Test
{
protected:
    // Buses get indices in the order they are added. The side chain is kAux with flags 0, and the
    // event input has 4 channels.
    void SetUp () override
    {
        mainIn = effect->addAudioInput (STR16 ("Main In"), Arr::kStereo);
        sideIn = effect->addAudioInput (STR16 ("Side Chain"), Arr::kMono, kAux, 0);
        mainOut = effect->addAudioOutput (STR16 ("Main Out"), Arr::kStereo);
        events = effect->addEventInput (STR16 ("Events"), 4);
    }

    SpeakerArrangement arrangement (BusDirection dir, int32 index)
    {
        // Pre-filled with all bits set, so an arrangement the call failed to write would show.
        SpeakerArrangement arr = ~SpeakerArrangement (0);
        EXPECT_EQ (effect->getBusArrangement (dir, index, arr), kResultOk);
        return arr;
    }

    // owned adopts the reference from new without adding one, so the count starts at 1.
    IPtr<Effect> effect = owned (new Effect);
    AudioBus* mainIn = nullptr;
    AudioBus* sideIn = nullptr;
    AudioBus* mainOut = nullptr;
    EventBus* events = nullptr;
};

TEST_F (AudioEffectTest, AddedBusesAreCountedAndDescribed)
{
    EXPECT_EQ (effect->getBusCount (kAudio, kInput), 2);
    EXPECT_EQ (effect->getBusCount (kAudio, kOutput), 1);
    EXPECT_EQ (effect->getBusCount (kEvent, kInput), 1);
    EXPECT_EQ (effect->getBusCount (kEvent, kOutput), 0);

    struct Expected
    {
        MediaType media;
        BusDirection dir;
        int32 index;
        int32 channels;
        std::u16string name;
        BusType type;
        uint32 flags;
    };
    // Main buses carry kDefaultActive; the side chain keeps the 0 flags it was added with.
    const std::vector<Expected> table = {
        {kAudio, kInput, 0, 2, u"Main In", kMain, BusInfo::kDefaultActive},
        {kAudio, kInput, 1, 1, u"Side Chain", kAux, 0},
        {kAudio, kOutput, 0, 2, u"Main Out", kMain, BusInfo::kDefaultActive},
        {kEvent, kInput, 0, 4, u"Events", kMain, BusInfo::kDefaultActive},
    };
    for (const auto& e : table)
    {
        SCOPED_TRACE (testing::Message () << "media " << e.media << " dir " << e.dir << " index " << e.index);
        BusInfo info {};
        ASSERT_EQ (effect->getBusInfo (e.media, e.dir, e.index, info), kResultTrue);
        EXPECT_EQ (info.mediaType, e.media);
        EXPECT_EQ (info.direction, e.dir);
        EXPECT_EQ (info.channelCount, e.channels);
        EXPECT_EQ (nameOf (info), e.name);
        EXPECT_EQ (info.busType, e.type);
        EXPECT_EQ (info.flags, e.flags);
    }
}

TEST_F (AudioEffectTest, EventBusDefaultsToSixteenChannels)
{
    // No channel count is passed, and the expected default is 16.
    effect->addEventOutput (STR16 ("Out Events"));
    BusInfo info {};
    ASSERT_EQ (effect->getBusInfo (kEvent, kOutput, 0, info), kResultTrue);
    EXPECT_EQ (info.channelCount, 16);
    EXPECT_EQ (info.busType, kMain);
    EXPECT_EQ (info.flags, uint32 (BusInfo::kDefaultActive));
}

TEST_F (AudioEffectTest, GettersReturnTheAddedBusOrNullOutOfRange)
{
    EXPECT_EQ (effect->getAudioInput (0), mainIn);
    EXPECT_EQ (effect->getAudioInput (1), sideIn);
    EXPECT_EQ (effect->getAudioOutput (0), mainOut);
    EXPECT_EQ (effect->getEventInput (0), events);
    EXPECT_NE (mainIn, sideIn);

    // Negative and past-the-end indices, and a direction with no buses, give null rather than
    // reading out of range.
    EXPECT_EQ (effect->getAudioInput (-1), nullptr);
    EXPECT_EQ (effect->getAudioInput (2), nullptr);
    EXPECT_EQ (effect->getAudioOutput (1), nullptr);
    EXPECT_EQ (effect->getAudioOutput (-1), nullptr);
    EXPECT_EQ (effect->getEventInput (1), nullptr);
    EXPECT_EQ (effect->getEventOutput (0), nullptr);

    // terminate drops every bus; the getters must not hand out stale pointers.
    effect->terminate ();
    EXPECT_EQ (effect->getAudioInput (0), nullptr);
    EXPECT_EQ (effect->getAudioOutput (0), nullptr);
    EXPECT_EQ (effect->getEventInput (0), nullptr);
}

TEST_F (AudioEffectTest, SetBusArrangementsFollowsTheCountRules)
{
    SpeakerArrangement ins[] = {Arr::k51, Arr::kStereo, Arr::kStereo};
    SpeakerArrangement outs[] = {Arr::kMono, Arr::kMono};

    struct Case
    {
        const char* what;
        int32 numIns;
        int32 numOuts;
        tresult result;
        SpeakerArrangement in0, in1, out0;
    };
    // Negative counts give kInvalidArgument and counts above the bus count give kResultFalse, both
    // leaving every arrangement as it was. Otherwise the first numIns and numOuts entries are
    // applied and the other buses stay unchanged.
    const Case cases[] = {
        {"negative inputs", -1, 1, kInvalidArgument, Arr::kStereo, Arr::kMono, Arr::kStereo},
        {"negative outputs", 2, -1, kInvalidArgument, Arr::kStereo, Arr::kMono, Arr::kStereo},
        {"more inputs than buses", 3, 1, kResultFalse, Arr::kStereo, Arr::kMono, Arr::kStereo},
        {"more outputs than buses", 2, 2, kResultFalse, Arr::kStereo, Arr::kMono, Arr::kStereo},
        {"first input only", 1, 0, kResultTrue, Arr::k51, Arr::kMono, Arr::kStereo},
        {"outputs only", 0, 1, kResultTrue, Arr::kStereo, Arr::kMono, Arr::kMono},
        {"nothing", 0, 0, kResultTrue, Arr::kStereo, Arr::kMono, Arr::kStereo},
        {"every bus", 2, 1, kResultTrue, Arr::k51, Arr::kStereo, Arr::kMono},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Restores the SetUp arrangements so each case starts from the same state.
        mainIn->setArrangement (Arr::kStereo);
        sideIn->setArrangement (Arr::kMono);
        mainOut->setArrangement (Arr::kStereo);

        EXPECT_EQ (effect->setBusArrangements (ins, c.numIns, outs, c.numOuts), c.result);
        EXPECT_EQ (arrangement (kInput, 0), c.in0);
        EXPECT_EQ (arrangement (kInput, 1), c.in1);
        EXPECT_EQ (arrangement (kOutput, 0), c.out0);

        // getBusInfo must agree with the new arrangement.
        BusInfo info {};
        ASSERT_EQ (effect->getBusInfo (kAudio, kInput, 0, info), kResultTrue);
        // The input channel count follows the arrangement, e.g. stereo gives 2.
        EXPECT_EQ (info.channelCount, SpeakerArr::getChannelCount (c.in0));
    }
}

// A null array with a positive count is refused and changes nothing; null arrays with zero counts
// succeed.
TEST_F (AudioEffectTest, SetBusArrangementsRejectsMissingArrays)
{
    SpeakerArrangement one[] = {Arr::kMono};
    EXPECT_EQ (effect->setBusArrangements (nullptr, 1, one, 1), kInvalidArgument);
    EXPECT_EQ (effect->setBusArrangements (one, 1, nullptr, 1), kInvalidArgument);
    EXPECT_EQ (arrangement (kInput, 0), Arr::kStereo);
    EXPECT_EQ (arrangement (kOutput, 0), Arr::kStereo);
    EXPECT_EQ (effect->setBusArrangements (nullptr, 0, nullptr, 0), kResultTrue);
}

TEST_F (AudioEffectTest, GetBusArrangementAnswersEachBusAndRejectsBadAddresses)
{
    EXPECT_EQ (arrangement (kInput, 0), Arr::kStereo);
    EXPECT_EQ (arrangement (kInput, 1), Arr::kMono);
    EXPECT_EQ (arrangement (kOutput, 0), Arr::kStereo);

    struct Bad
    {
        BusDirection dir;
        int32 index;
    };
    // Directions 2 and -1 are neither input nor output; the rest are indices out of range. Each
    // call must leave arr as k51.
    for (const Bad& bad : {Bad {kInput, -1}, Bad {kInput, 2}, Bad {kOutput, 1}, Bad {kOutput, -1}, Bad {2, 0},
                           Bad {-1, 0}})
    {
        SCOPED_TRACE (testing::Message () << "dir " << bad.dir << " index " << bad.index);
        SpeakerArrangement arr = Arr::k51;
        EXPECT_EQ (effect->getBusArrangement (bad.dir, bad.index, arr), kInvalidArgument);
        EXPECT_EQ (arr, Arr::k51);
    }
}

TEST (AudioEffect, ProcessSetupStartsAtRealtime32Bit1024At44100)
{
    IPtr<Effect> effect = owned (new Effect);
    // The expected defaults: realtime mode, 32-bit samples, 1024-sample blocks and 44100 Hz.
    EXPECT_EQ (effect->setup ().processMode, kRealtime);
    EXPECT_EQ (effect->setup ().symbolicSampleSize, kSample32);
    EXPECT_EQ (effect->setup ().maxSamplesPerBlock, 1024);
    EXPECT_EQ (effect->setup ().sampleRate, 44100.0);
}

TEST (AudioEffect, CanProcessSingleFloatOnly)
{
    IPtr<Effect> effect = owned (new Effect);
    // The base class accepts only kSample32; -1 and 7 are unknown sizes.
    EXPECT_EQ (effect->canProcessSampleSize (kSample32), kResultTrue);
    EXPECT_EQ (effect->canProcessSampleSize (kSample64), kResultFalse);
    EXPECT_EQ (effect->canProcessSampleSize (-1), kResultFalse);
    EXPECT_EQ (effect->canProcessSampleSize (7), kResultFalse);
}

TEST (AudioEffect, SetupProcessingTakesTheSetupButOnlyASupportedSampleSize)
{
    struct Case
    {
        const char* what;
        bool doubleCapable;
        int32 sampleSize;
        tresult result;
        int32 keptSampleSize;
    };
    const Case cases[] = {
        {"32 bit", false, kSample32, kResultOk, kSample32},
        {"64 bit refused", false, kSample64, kResultFalse, kSample32},
        {"64 bit when the subclass accepts it", true, kSample64, kResultOk, kSample64},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        IPtr<Effect> effect = owned (c.doubleCapable ? new DoubleEffect : new Effect);
        // Fields in order: process mode, sample size, maximum block size, sample rate.
        ProcessSetup setup {kOffline, c.sampleSize, 512, 96000.0};
        EXPECT_EQ (effect->setupProcessing (setup), c.result);
        // The rest of the setup is taken even when the sample size is refused.
        EXPECT_EQ (effect->setup ().processMode, kOffline);
        EXPECT_EQ (effect->setup ().maxSamplesPerBlock, 512);
        EXPECT_EQ (effect->setup ().sampleRate, 96000.0);
        EXPECT_EQ (effect->setup ().symbolicSampleSize, c.keptSampleSize);
    }
}

TEST (AudioEffect, RefusedSampleSizeKeepsThePreviouslyAcceptedOne)
{
    IPtr<Effect> effect = owned (new DoubleEffect);
    ProcessSetup wide {kRealtime, kSample64, 256, 48000.0};
    ASSERT_EQ (effect->setupProcessing (wide), kResultOk);
    // 5 is not a sample size DoubleEffect accepts; the mode and block size are still replaced.
    ProcessSetup bogus {kPrefetch, 5, 128, 22050.0};
    EXPECT_EQ (effect->setupProcessing (bogus), kResultFalse);
    EXPECT_EQ (effect->setup ().symbolicSampleSize, kSample64);
    EXPECT_EQ (effect->setup ().processMode, kPrefetch);
    EXPECT_EQ (effect->setup ().maxSamplesPerBlock, 128);
}

TEST (AudioEffect, DefaultsForTailLatencyAndProcessing)
{
    IPtr<Effect> effect = owned (new Effect);
    // kNoTail, zero latency, and kNotImplemented from setProcessing and process.
    EXPECT_EQ (effect->getTailSamples (), kNoTail);
    EXPECT_EQ (effect->getLatencySamples (), 0u);
    EXPECT_EQ (effect->setProcessing (true), kNotImplemented);
    EXPECT_EQ (effect->setProcessing (false), kNotImplemented);
    ProcessData data;
    EXPECT_EQ (effect->process (data), kNotImplemented);
}

TEST (AudioEffect, ProcessContextRequirementsReportTheRequestedFlags)
{
    IPtr<Effect> effect = owned (new Effect);
    EXPECT_EQ (effect->getProcessContextRequirements (), 0u);

    // Each helper returns the same object, so calls chain and their flags are ORed together.
    effect->requirements ().needTempo ().needTransportState ().needProjectTimeMusic ();
    EXPECT_EQ (effect->getProcessContextRequirements (),
               uint32 (IProcessContextRequirements::kNeedTempo | IProcessContextRequirements::kNeedTransportState |
                       IProcessContextRequirements::kNeedProjectTimeMusic));

    // Through the interface a host queries, too.
    IProcessContextRequirements* asked = nullptr;
    // queryInterface adds a reference, which the release below gives back.
    ASSERT_EQ (effect->queryInterface (IProcessContextRequirements::iid, reinterpret_cast<void**> (&asked)),
               kResultOk);
    EXPECT_EQ (asked->getProcessContextRequirements (), effect->getProcessContextRequirements ());
    asked->release ();
}

TEST (AudioEffect, EachRequirementHelperSetsItsOwnFlag)
{
    using Need = ProcessContextRequirements& (ProcessContextRequirements::*) ();
    using R = IProcessContextRequirements;
    // Calls each helper on a fresh object and expects exactly its own flag and no other.
    const std::pair<Need, uint32> table[] = {
        {&ProcessContextRequirements::needSystemTime, R::kNeedSystemTime},
        {&ProcessContextRequirements::needContinousTimeSamples, R::kNeedContinousTimeSamples},
        {&ProcessContextRequirements::needProjectTimeMusic, R::kNeedProjectTimeMusic},
        {&ProcessContextRequirements::needBarPositionMusic, R::kNeedBarPositionMusic},
        {&ProcessContextRequirements::needCycleMusic, R::kNeedCycleMusic},
        {&ProcessContextRequirements::needSamplesToNextClock, R::kNeedSamplesToNextClock},
        {&ProcessContextRequirements::needTempo, R::kNeedTempo},
        {&ProcessContextRequirements::needTimeSignature, R::kNeedTimeSignature},
        {&ProcessContextRequirements::needChord, R::kNeedChord},
        {&ProcessContextRequirements::needFrameRate, R::kNeedFrameRate},
        {&ProcessContextRequirements::needTransportState, R::kNeedTransportState},
    };
    for (const auto& [need, flag] : table)
    {
        SCOPED_TRACE (flag);
        ProcessContextRequirements req;
        (req.*need) ();
        EXPECT_EQ (req.flags, flag);
    }
}

// queryInterface must hand out the right sub-object and count the reference it gives.
class AudioEffectInterfaces : public ::testing::Test
{
protected:
    template <typename I>
    void expectAnswers (I* expected)
    {
        // The returned pointer must equal the expected sub-object, the count must rise by one, and
        // release must bring it back to before.
        const uint32 before = refCount (effect);
        void* obj = nullptr;
        ASSERT_EQ (effect->queryInterface (I::iid, &obj), kResultOk);
        ASSERT_NE (obj, nullptr);
        EXPECT_EQ (obj, static_cast<void*> (expected));
        EXPECT_EQ (refCount (effect), before + 1);
        EXPECT_EQ (static_cast<I*> (obj)->release (), before);
        EXPECT_EQ (refCount (effect), before);
    }

    IPtr<Effect> effect = owned (new Effect);
};

TEST_F (AudioEffectInterfaces, AnswersItsOwnAndInheritedInterfaces)
{
    {
        SCOPED_TRACE ("IAudioProcessor");
        expectAnswers<IAudioProcessor> (effect.get ());
    }
    {
        SCOPED_TRACE ("IProcessContextRequirements");
        expectAnswers<IProcessContextRequirements> (effect.get ());
    }
    {
        SCOPED_TRACE ("IComponent");
        expectAnswers<IComponent> (effect.get ());
    }
    {
        SCOPED_TRACE ("IPluginBase");
        // The cast through ComponentBase selects the IPluginBase sub-object that queryInterface is
        // expected to return.
        expectAnswers<IPluginBase> (static_cast<ComponentBase*> (effect.get ()));
    }
    {
        SCOPED_TRACE ("IConnectionPoint");
        expectAnswers<IConnectionPoint> (effect.get ());
    }
}

TEST_F (AudioEffectInterfaces, RefusesForeignInterfacesWithoutTakingAReference)
{
    const uint32 before = refCount (effect);
    // Non-null beforehand, so the test sees that a refused query writes null.
    void* obj = reinterpret_cast<void*> (0x1);
    EXPECT_EQ (effect->queryInterface (IEditController::iid, &obj), kNoInterface);
    EXPECT_EQ (obj, nullptr);
    EXPECT_EQ (refCount (effect), before);
}

TEST_F (AudioEffectInterfaces, InterfacePointersReachTheSameObject)
{
    IAudioProcessor* processor = nullptr;
    ASSERT_EQ (effect->queryInterface (IAudioProcessor::iid, reinterpret_cast<void**> (&processor)), kResultOk);
    IComponent* component = nullptr;
    ASSERT_EQ (processor->queryInterface (IComponent::iid, reinterpret_cast<void**> (&component)), kResultOk);
    IProcessContextRequirements* requirements = nullptr;
    ASSERT_EQ (component->queryInterface (IProcessContextRequirements::iid, reinterpret_cast<void**> (&requirements)),
               kResultOk);

    EXPECT_EQ (component, static_cast<IComponent*> (effect.get ()));
    EXPECT_EQ (requirements, static_cast<IProcessContextRequirements*> (effect.get ()));
    // Three interface references plus the one held by the IPtr.
    EXPECT_EQ (refCount (effect), 4u);

    requirements->release ();
    component->release ();
    processor->release ();
    EXPECT_EQ (refCount (effect), 1u);
}

} // namespace
