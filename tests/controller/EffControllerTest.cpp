// The edit controller towards the host: parameter list, unit, interfaces,
// life cycle, state, MIDI map, value texts and the "Look Ahead" message.
#include "ControllerFixture.h"

#include "ParameterTag.h"
#include "ExpectedParameters.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <cmath>
#include <limits>
#include <set>

using namespace Steinberg;
using namespace Steinberg::Vst;
using hv::testing::ControllerFixture;
using hv::testing::kExpectedFixedCount;
using hv::testing::kExpectedParameters;
using hv::testing::kExpectedParameterCount;
using hv::testing::ExpectedParameter;
using hv::testing::HostMessage;
using hv::testing::narrow;
using hv::testing::streamOf;
using hv::testing::wide;

namespace {

// Read-only is the only flag the scope columns carry, so the scope test compares their flags to it
// exactly.
constexpr int32 kRO = ParameterInfo::kIsReadOnly;
// NaN serves as a hostile normalized value and, in the typed-text cases, as the mark for text that
// must be refused.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

constexpr int32 kFixedRows = kExpectedFixedCount;
constexpr int32 kParameterCount = kExpectedParameterCount;

// Builds a 58-float component state: slot 0 picks the bank and slot 1 is 1. Slots 2..29 hold bank
// A and slots 30..57 hold bank B. A bank-B value is its bank-A partner plus exactly 0.5, so the
// two banks never coincide. For example, ID 5 reads 0.05 from slot 5 and 0.55 from slot 33.
std::vector<float> stateWithBanks(float ab)
{
    std::vector<float> slots(58);
    slots[0] = ab;
    slots[1] = 1.0f;
    // IDs 2..29 are 28 values, so slot id + 28 fills 30..57 and uses the vector exactly, with the
    // largest value 0.79 still inside 0..1.
    for (int id = 2; id < 30; ++id) {
        slots[id] = 0.01f * static_cast<float>(id);              // bank A
        slots[id + 28] = 0.5f + 0.01f * static_cast<float>(id);  // bank B
    }
    return slots;
}

} // namespace

// ---- parameter list ----

using ParameterListTest = ControllerFixture;

TEST_F(ParameterListTest, RegistersTheFixedRowsInOrder)
{
    // Asserted rather than expected, so a wrong count stops the test before the loops index past
    // the published list.
    ASSERT_EQ(controller->getParameterCount(), kParameterCount);
    for (int32 index = 0; index < kFixedRows; ++index) {
        const ExpectedParameter& e = kExpectedParameters[index];
        SCOPED_TRACE(e.title);
        ParameterInfo info {};
        ASSERT_EQ(controller->getParameterInfo(index, info), kResultOk);
        EXPECT_EQ(info.id, e.id);
        EXPECT_EQ(narrow(info.title), e.title);
        EXPECT_EQ(narrow(info.shortTitle), "");
        EXPECT_EQ(narrow(info.units), "");
        EXPECT_EQ(info.flags, e.flags);
        EXPECT_EQ(info.stepCount, e.stepCount);
        EXPECT_EQ(info.unitId, kRootUnitId);
        // The reported default is compared loosely to the table, but the live value below must
        // equal that reported default exactly.
        EXPECT_NEAR(info.defaultNormalizedValue, e.start, 1e-6);
        // Every parameter starts at the default it reports.
        EXPECT_EQ(controller->getParamNormalized(e.id), info.defaultNormalizedValue);
    }
}

TEST_F(ParameterListTest, ScopeColumnsAlternateMinimumAndMaximum)
{
    // After the fixed rows the scope columns come in pairs: index kFixedRows + 2i is the minimum
    // of column i and the next index is its maximum. The two kinds take IDs from separate bases.
    for (int32 i = 0; i < hv::testing::kExpectedScopeColumns; ++i) {
        ParameterInfo lo {}, hi {};
        ASSERT_EQ(controller->getParameterInfo(kFixedRows + 2 * i, lo), kResultOk);
        ASSERT_EQ(controller->getParameterInfo(kFixedRows + 2 * i + 1, hi), kResultOk);
        char title[32];
        // Titles pad the column to three digits, so column 7 reads "~Min 007 Vu". Thirty-two chars
        // leave room for the eleven-char title and its terminator.
        std::snprintf(title, sizeof(title), "~Min %03d Vu", i);
        EXPECT_EQ(lo.id, hv::testing::kExpectedScopeMinFirst + static_cast<ParamID>(i));
        EXPECT_EQ(narrow(lo.title), title);
        std::snprintf(title, sizeof(title), "~Max %03d Vu", i);
        EXPECT_EQ(hi.id, hv::testing::kExpectedScopeMaxFirst + static_cast<ParamID>(i));
        EXPECT_EQ(narrow(hi.title), title);
        for (const ParameterInfo* info : {&lo, &hi}) {
            EXPECT_EQ(info->flags, kRO);
            EXPECT_EQ(info->stepCount, 0);
            EXPECT_EQ(info->defaultNormalizedValue, 0.0);
        }
    }
}

TEST_F(ParameterListTest, IdsAreUniqueAndOnlyBypassIsTheBypass)
{
    std::set<ParamID> ids;
    int bypassCount = 0;
    for (int32 index = 0; index < kParameterCount; ++index) {
        ParameterInfo info {};
        ASSERT_EQ(controller->getParameterInfo(index, info), kResultOk);
        // insert reports false in .second when the ID is already in the set, which flags the
        // duplicate with its value.
        EXPECT_TRUE(ids.insert(info.id).second) << "duplicate ID " << info.id;
        if (info.flags & ParameterInfo::kIsBypass) {
            ++bypassCount;
            EXPECT_EQ(info.id, hv::Bypass);
        }
    }
    EXPECT_EQ(bypassCount, 1);
    // None of these IDs may be published. 1258 and 2258 lie just past the last maximum and minimum
    // IDs that the spot check at index 560 shows.
    for (ParamID processorOnly : {2u, 6u, 15u, 16u, 30u, 37u, 53u, 1258u, 2258u})
        EXPECT_EQ(ids.count(processorOnly), 0u) << processorOnly;
}

TEST_F(ParameterListTest, SpotChecksAtTheHostsIndices)
{
    struct Spot {
        int32 index;
        ParamID id;
        const char* title;
    };
    // Index and ID part ways here: index 5 carries ID 7. Index 560 is 45 + 2·257 + 1, the maximum
    // of column 257, and it agrees with the first scope pair at 45 and 46.
    for (const Spot& s : {Spot {0, 0, "AB"}, Spot {5, 7, "Waveform"}, Spot {45, 2000, "~Min 000 Vu"},
                          Spot {46, 1000, "~Max 000 Vu"}, Spot {560, 1257, "~Max 257 Vu"}}) {
        ParameterInfo info {};
        ASSERT_EQ(controller->getParameterInfo(s.index, info), kResultOk);
        EXPECT_EQ(info.id, s.id);
        EXPECT_EQ(narrow(info.title), s.title);
    }
    // The waveform list has its 23 entries, the "-" separators at 7 and 15.
    EXPECT_EQ(text(hv::Waveform, 0.0), "Triangle");
    // With 23 entries, entry k sits at k / 22 normalized, so 7 / 22 and 15 / 22 land on the two
    // separators.
    EXPECT_EQ(text(hv::Waveform, 7.0 / 22.0), "-");
    EXPECT_EQ(text(hv::Waveform, 15.0 / 22.0), "-");
    EXPECT_EQ(text(hv::Waveform, 1.0), "Cosine High ABB");
    EXPECT_EQ(text(hv::CycleMode, 0.5), "at most");
}

TEST_F(ParameterListTest, IndexOutOfRangeIsRefusedWithoutThrowing)
{
    for (int32 index : {-1, kParameterCount, std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max()}) {
        ParameterInfo info {};
        // The ID is preset so the check below proves that a refused index leaves the struct
        // untouched.
        info.id = 12345;
        EXPECT_EQ(controller->getParameterInfo(index, info), kInvalidArgument) << index;
        EXPECT_EQ(info.id, 12345u);
    }
}

TEST_F(ParameterListTest, EveryParameterTextIsBoundedForHostileValues)
{
    for (int32 index = 0; index < kParameterCount; ++index) {
        ParameterInfo info {};
        ASSERT_EQ(controller->getParameterInfo(index, info), kResultOk);
        // Out-of-range and non-finite values must still yield kResultOk and a text.
        for (double v : {-1.0, 1e30, -1e30, kNaN, kInf, -kInf, 0.5}) {
            String128 buffer;
            // The buffer is filled with a nonzero char first. Only a terminator written by the
            // controller can then stop the search before the end of the 128 chars.
            std::fill(std::begin(buffer), std::end(buffer), TChar(0x7777));
            ASSERT_EQ(controller->getParamStringByValue(info.id, v, buffer), kResultOk) << info.id << " " << v;
            const TChar* end = std::find(std::begin(buffer), std::end(buffer), TChar(0));
            EXPECT_NE(end, std::end(buffer)) << "unterminated text of ID " << info.id;
        }
    }
}

TEST_F(ParameterListTest, ValueTextsGoThroughTheParameterObjects)
{
    String128 buffer {};
    // Reserved has no parameter object, so no text is produced.
    EXPECT_EQ(controller->getParamStringByValue(hv::Reserved, 0.5, buffer), kResultFalse);
    EXPECT_EQ(text(hv::OutputGain, 0.5), "0.0 dB");
    // 0.6 reads On and 0.5 reads Off, so On needs a value above one half.
    EXPECT_EQ(text(hv::Bypass, 0.6), "On");
    EXPECT_EQ(text(hv::Bypass, 0.5), "Off");
    EXPECT_EQ(text(hv::TimeBar, 0.25), "0.2500");
}

TEST_F(ParameterListTest, TypedTextsNeverHandTheHostANonFiniteValue)
{
    struct Typed {
        ParamID id;
        const char* typed;
        tresult result;
        double value;
    };
    // Each refused case keeps the preset -7, which is why it is the expected value. The "1/8"
    // entry lands at 17 / 27, entry 17 of a 28-entry menu.
    const Typed cases[] = {
        {hv::LFOMenu, "1/8", kResultOk, 17.0 / 27.0},  // an exact entry name
        {hv::LFOMenu, "17", kResultFalse, -7.0},        // not a name of the menu
        {hv::LoCut, "off", kResultFalse, -7.0},         // names no number
        {hv::Reserved, "0.5", kResultFalse, -7.0},      // no such parameter
        {hv::LoCut, "nan", kResultFalse, -7.0},         // not a number
        {hv::OutputGain, "-6", kResultOk, 0.425},
    };
    for (const Typed& c : cases) {
        SCOPED_TRACE(c.typed);
        std::u16string typed = wide(c.typed);
        // Presetting out to -7 shows whether a call wrote to it at all.
        ParamValue out = -7.0;
        EXPECT_EQ(controller->getParamValueByString(c.id, reinterpret_cast<TChar*>(typed.data()), out), c.result);
        EXPECT_TRUE(std::isfinite(out));
        EXPECT_NEAR(out, c.value, 1e-6);
    }
}

// Every published parameter, typed beyond either end, lands exactly at that end; a
// typed "nan" and a text without a number are refused. List parameters take
// only their entries' names, so they refuse all of these.
TEST_F(ParameterListTest, TypedExtremesLandAtTheirEndAndNaNIsRefused)
{
    const std::set<ParamID> lists = {hv::Waveform, hv::CycleMode, hv::LFOMenu,
                                     hv::OnsetDelayMenu, hv::ScrollMenu, hv::LookaheadMenu};
    struct Typed {
        const char* text;
        double end; // the normalized end once applied; NaN: refused
    };
    const Typed cases[] = {
        {"1e39", 1.0},  {"inf", 1.0},   {"+Infinity", 1.0}, {"1e400", 1.0}, {"-1e39", 0.0}, {"-inf", 0.0},
        {"-1e400", 0.0}, {"1e6", 1.0},  {"-1e6", 0.0},      {"nan", kNaN},  {"-NaN", kNaN}, {"", kNaN},
        {"dB", kNaN},    {"+.", kNaN},
    };
    for (int32 index = 0; index < kParameterCount; ++index) {
        ParameterInfo info {};
        ASSERT_EQ(controller->getParameterInfo(index, info), kResultOk);
        for (const Typed& c : cases) {
            SCOPED_TRACE(std::to_string(info.id) + " \"" + c.text + "\"");
            std::u16string typed = wide(c.text);
            ParamValue out = -7.0;
            const tresult result = controller->getParamValueByString(info.id, reinterpret_cast<TChar*>(typed.data()), out);
            // Refusals must leave out at its preset -7. List parameters refuse every case here
            // because none of these texts is an entry name.
            if (std::isnan(c.end) || lists.count(info.id) != 0) {
                EXPECT_EQ(result, kResultFalse);
                EXPECT_EQ(out, -7.0);
                continue;
            }
            ASSERT_EQ(result, kResultOk);
            ASSERT_TRUE(std::isfinite(out)) << out;
            // Compared exactly, not near: the result must be precisely 0 or 1.
            EXPECT_EQ(out, c.end); // the host hears only normalized values
            // Applying the typed result and reading it back shows that the stored value sits at
            // the same end.
            controller->setParamNormalized(info.id, out);
            EXPECT_EQ(value(info.id), c.end);
        }
    }
}

// ---- unit, interfaces, life cycle ----

using ControllerInterfaceTest = ControllerFixture;

TEST_F(ControllerInterfaceTest, OneUnitNamedUnit1)
{
    // Parameters report the root unit, yet the controller also lists one unit of its own with ID
    // 1. Any index other than 0 is refused.
    FUnknownPtr<IUnitInfo> units(controller->unknownCast());
    ASSERT_TRUE(units);
    ASSERT_EQ(units->getUnitCount(), 1);
    UnitInfo info {};
    ASSERT_EQ(units->getUnitInfo(0, info), kResultOk);
    EXPECT_EQ(info.id, 1);
    EXPECT_EQ(info.parentUnitId, kRootUnitId);
    EXPECT_EQ(narrow(info.name), "Unit1");
    EXPECT_EQ(info.programListId, kNoProgramListId);
    for (int32 index : {-1, 1, 1000})
        EXPECT_EQ(units->getUnitInfo(index, info), kInvalidArgument) << index;
}

TEST_F(ControllerInterfaceTest, AnswersItsInterfacesWithOneReferenceCount)
{
    struct Answer {
        const char* name;
        const TUID& iid;
        void* expected;
    };
    auto* c = controller.get();
    const Answer answers[] = {
        {"IDataExchangeReceiver", IDataExchangeReceiver::iid, static_cast<IDataExchangeReceiver*>(c)},
        {"IEditController", IEditController::iid, static_cast<IEditController*>(c)},
        {"IEditController2", IEditController2::iid, static_cast<IEditController2*>(c)},
        {"IPluginBase", IPluginBase::iid, static_cast<IPluginBase*>(static_cast<ComponentBase*>(c))},
        {"IConnectionPoint", IConnectionPoint::iid, static_cast<IConnectionPoint*>(c)},
        {"IUnitInfo", IUnitInfo::iid, static_cast<IUnitInfo*>(c)},
        {"IMidiMapping", IMidiMapping::iid, static_cast<IMidiMapping*>(c)},
        {"FUnknown", FUnknown::iid, static_cast<FUnknown*>(static_cast<FObject*>(c))},
        {"IDependent", IDependent::iid, static_cast<IDependent*>(c)},
    };
    // addRef returns the new count, so subtracting one gives the count before the test. The
    // release returns it to that count.
    const uint32 before = c->addRef() - 1;
    c->release();
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.name);
        void* obj = nullptr;
        // Each successful queryInterface adds a reference, so addRef through IEditController must
        // then return before + 2. Both references are released before the next interface.
        ASSERT_EQ(c->queryInterface(a.iid, &obj), kResultOk);
        EXPECT_EQ(obj, a.expected);
        // The reference went onto the one count the whole object shares.
        EXPECT_EQ(static_cast<FUnknown*>(static_cast<IEditController*>(c))->addRef(), before + 2);
        c->release();
        static_cast<FUnknown*>(obj)->release();
    }
    for (const FUID* iid : {&IComponent::iid, &IAudioProcessor::iid, &IUnitHandler::iid}) {
        // obj is preset to a non-null value to prove that a refused interface clears it.
        void* obj = reinterpret_cast<void*>(1);
        EXPECT_EQ(c->queryInterface(*iid, &obj), kNoInterface);
        EXPECT_EQ(obj, nullptr);
    }
    // The count back at before + 1 after this addRef shows that no reference leaked across the
    // loop.
    EXPECT_EQ(c->addRef(), before + 1);
    c->release();
}

TEST_F(ControllerInterfaceTest, SecondInitializeIsRefusedAndTerminateAllowsAnother)
{
    // The fixture has already initialized the controller, so this second call is refused and
    // leaves the parameter list and the unit in place.
    EXPECT_EQ(controller->initialize(&host), kResultFalse);
    EXPECT_EQ(controller->getParameterCount(), kParameterCount);
    EXPECT_EQ(controller->getUnitCount(), 1);

    // terminate empties both the parameter list and the unit list, and a further initialize
    // rebuilds them in full.
    EXPECT_EQ(controller->terminate(), kResultOk);
    EXPECT_EQ(controller->getParameterCount(), 0);
    EXPECT_EQ(controller->getUnitCount(), 0);
    ParameterInfo info {};
    EXPECT_EQ(controller->getParameterInfo(0, info), kInvalidArgument);

    EXPECT_EQ(controller->initialize(&host), kResultOk);
    EXPECT_EQ(controller->getParameterCount(), kParameterCount);
    EXPECT_EQ(controller->getUnitCount(), 1);
}

TEST_F(ControllerInterfaceTest, CreateInstanceGivesAnUninitialisedController)
{
    // Made with no context, the controller has no parameters until initialize. This test owns the
    // reference and releases it.
    FUnknown* made = MyCompanyName::EffController::createInstance(nullptr);
    ASSERT_NE(made, nullptr);
    FUnknownPtr<IEditController> edit(made);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->getParameterCount(), 0);
    made->release();
}

TEST_F(ControllerInterfaceTest, IdsWithoutAControllerParameterChangeNothing)
{
    for (ParamID id : {2u, 6u, 15u, 16u, 37u, 1258u}) {
        // These IDs have no controller parameter, so the set is refused and the read gives 0.
        EXPECT_EQ(controller->setParamNormalized(id, 0.7), kResultFalse) << id;
        EXPECT_EQ(controller->getParamNormalized(id), 0.0) << id;
    }
}

TEST_F(ControllerInterfaceTest, SetParamNormalizedKeepsValuesInRange)
{
    struct Set {
        ParamID id;
        double in;
        double stored;
    };
    // NaN is stored as 0 and out-of-range values are clamped to 0..1, while an in-range value is
    // kept as given.
    for (const Set& s : {Set {hv::OutputGain, kNaN, 0.0}, Set {hv::OutputGain, 1.5, 1.0}, Set {hv::Bypass, -2.0, 0.0},
                         Set {hv::Waveform, kNaN, 0.0}, Set {hv::LFOMenu, 2.0, 1.0}, Set {hv::TimeBar, 0.3, 0.3}}) {
        EXPECT_EQ(controller->setParamNormalized(s.id, s.in), kResultOk);
        EXPECT_EQ(controller->getParamNormalized(s.id), s.stored) << s.id << " " << s.in;
    }
    // setParamNormalized alone reports no edit to the component handler.
    EXPECT_TRUE(handler.edits.empty()); // nothing of this goes to the host
}

// ---- component state, controller state ----

using ControllerStateTest = ControllerFixture;

TEST_F(ControllerStateTest, ComponentStateChoosesTheBankByItsFirstSlot)
{
    struct Case {
        float ab;
        bool bankB;
        double abShown;
    };
    // Slot 0 at 0.5 or above selects bank B and below it bank A, so 0.49999 still reads bank A. A
    // NaN selector reads bank B while AB itself shows 0.
    for (const Case& c : {Case {0.0f, false, 0.0}, Case {0.49999f, false, 0.49999f}, Case {0.5f, true, 0.5},
                          Case {1.0f, true, 1.0}, Case {std::numeric_limits<float>::quiet_NaN(), true, 0.0}}) {
        SCOPED_TRACE(c.ab);
        const std::vector<float> slots = stateWithBanks(c.ab);
        auto stream = streamOf(slots.data(), slots.size() * sizeof(float));
        ASSERT_EQ(controller->setComponentState(stream), kResultOk);
        EXPECT_NEAR(value(hv::AB), c.abShown, 1e-6);
        EXPECT_EQ(value(hv::Bypass), 1.0);
        // These IDs sample both ends of the 2..29 range. Under bank B, ID 29 must read slot 57,
        // 0.79.
        for (ParamID id : {3u, 5u, 8u, 13u, 21u, 26u, 29u}) {
            const float expected = c.bankB ? slots[id + 28] : slots[id];
            EXPECT_FLOAT_EQ(static_cast<float>(value(id)), expected) << id;
        }
    }
    EXPECT_TRUE(handler.edits.empty());
}

TEST_F(ControllerStateTest, ShortOrMissingStateChangesNothing)
{
    std::vector<float> slots = stateWithBanks(0.0f);
    controller->setParamNormalized(hv::OutputGain, 0.9);
    // 57 floats, one short of the 58 slots, are refused, and so is a null stream. The value set
    // just before survives, and Bypass and LinkChannels keep their defaults.
    auto shortStream = streamOf(slots.data(), 57 * sizeof(float));
    EXPECT_EQ(controller->setComponentState(shortStream), kResultFalse);
    EXPECT_EQ(controller->setComponentState(nullptr), kResultFalse);
    EXPECT_EQ(value(hv::OutputGain), 0.9);
    EXPECT_EQ(value(hv::Bypass), 0.0);
    EXPECT_EQ(value(hv::LinkChannels), 1.0);

    // Longer is fine; values beyond 0..1 show clamped.
    slots[hv::HiCut] = 1.0000026f;
    // The extra float is ignored. Slot 0 is 0, so bank A applies and OutputGain reads its slot,
    // 0.01 times its ID, here 0.08. The HiCut slot just above 1 shows as 1.
    slots.push_back(123.0f);
    auto longStream = streamOf(slots.data(), slots.size() * sizeof(float));
    EXPECT_EQ(controller->setComponentState(longStream), kResultOk);
    EXPECT_EQ(value(hv::HiCut), 1.0);
    EXPECT_FLOAT_EQ(static_cast<float>(value(hv::OutputGain)), 0.08f);
}

TEST_F(ControllerStateTest, OwnStateIsOneZeroByte)
{
    auto stream = Steinberg::owned(new MemoryStream());
    ASSERT_EQ(controller->getState(stream), kResultOk);
    // The controller's own state is a single zero byte.
    ASSERT_EQ(stream->getSize(), 1);
    EXPECT_EQ(stream->getData()[0], 0);

    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(controller->setState(stream), kResultOk);
    const int8 one = 1;
    // setState takes that byte or a byte 1 but refuses an empty or null stream. Neither call
    // changes any parameter.
    EXPECT_EQ(controller->setState(streamOf(&one, 1)), kResultOk);
    EXPECT_EQ(controller->setState(streamOf(nullptr, 0)), kResultFalse);
    EXPECT_EQ(controller->setState(nullptr), kResultFalse);
    EXPECT_EQ(controller->getState(nullptr), kResultFalse);
    EXPECT_EQ(value(hv::LinkChannels), 1.0); // nothing of the controller changed
}

// ---- MIDI controller map ----

using MidiMapTest = ControllerFixture;

TEST_F(MidiMapTest, MapsTheExpectedControllersOnBusZeroOnly)
{
    FUnknownPtr<IMidiMapping> map(controller->unknownCast());
    ASSERT_TRUE(map);
    // Every channel alike.
    for (const hv::testing::ExpectedMidi& m : hv::testing::kExpectedMidiMap)
        for (int16 channel : {0, 3, 15}) {
            ParamID id = 0xDEADBEEF;
            EXPECT_EQ(map->getMidiControllerAssignment(0, channel, m.controller, id), kResultOk) << m.controller;
            EXPECT_EQ(id, m.id) << m.controller;
        }
    struct Refused {
        int32 bus;
        int16 controllerNumber;
    };
    // Other buses, controllers 0 and 1, numbers outside 0..127 and negatives are refused. 7 + 256
    // shows that the number is not wrapped onto controller 7.
    for (const Refused& r : {Refused {1, 7}, Refused {-1, 7}, Refused {0, 1}, Refused {0, 0}, Refused {0, 128},
                             Refused {0, 7 + 256}, Refused {0, -1}}) {
        ParamID id = 0xDEADBEEF;
        EXPECT_EQ(map->getMidiControllerAssignment(r.bus, 0, r.controllerNumber, id), kResultFalse)
            << r.bus << "/" << r.controllerNumber;
        // The preset marker must survive each refusal.
        EXPECT_EQ(id, 0xDEADBEEF) << r.controllerNumber;
    }
    // Nothing else in the controller range is mapped.
    int found = 0;
    // Counting every success across -2..255 on channel 0 must give the table's size, so no
    // controller is mapped beyond the table.
    for (int16 n = -2; n < 256; ++n) {
        ParamID id = 0;
        found += map->getMidiControllerAssignment(0, 0, n, id) == kResultOk;
    }
    EXPECT_EQ(found, static_cast<int>(std::size(hv::testing::kExpectedMidiMap)));
}

// ---- messages ----

using ControllerMessageTest = ControllerFixture;

TEST_F(ControllerMessageTest, LookAheadAsksTheHostToRestartForLatency)
{
    HostMessage lookAhead("Look Ahead");
    // The message asks the handler once for a latency-changed restart, yet the call still returns
    // kResultFalse.
    EXPECT_EQ(controller->notify(&lookAhead), kResultFalse); // the base's answer to a message it does not know
    ASSERT_EQ(handler.restarts.size(), 1u);
    EXPECT_EQ(handler.restarts[0], kLatencyChanged);

    // Only the exact ID triggers the restart: a longer ID or a missing one adds none.
    HostMessage other("Look Ahead!");
    controller->notify(&other);
    HostMessage noId;
    controller->notify(&noId);
    EXPECT_EQ(handler.restarts.size(), 1u);
    EXPECT_EQ(controller->notify(nullptr), kInvalidArgument);
    // No parameter edit reaches the host through any of these messages.
    EXPECT_TRUE(handler.performed().empty());

    // Without a component handler nothing is requested, and nothing breaks.
    controller->setComponentHandler(nullptr);
    EXPECT_EQ(controller->notify(&lookAhead), kResultFalse);
    EXPECT_EQ(handler.restarts.size(), 1u);
}

TEST_F(ControllerMessageTest, DataExchangeMessagesAreTaken)
{
    HostMessage opened("DataExchangeQueueOpened");
    // The queue-opened and queue-closed messages, here for context 0 with block size 88, are both
    // answered kResultOk.
    opened.attributes().setInt("UserContextID", 0);
    opened.attributes().setInt("BlockSize", 88);
    EXPECT_EQ(controller->notify(&opened), kResultOk);
    HostMessage closed("DataExchangeQueueClosed");
    closed.attributes().setInt("UserContextID", 0);
    EXPECT_EQ(controller->notify(&closed), kResultOk);
    // A text message without its text is the base's, and refused.
    HostMessage textMessage("TextMessage");
    EXPECT_EQ(controller->notify(&textMessage), kResultFalse);
}
