// The host's own parts, without a plug-in: run loop, messages, parameter
// queues, streams, preset files, text and audio files.
#include "BundleFixture.h"
#include "HostContext.h"
#include "HostInterfaces.h"
#include "PresetFile.h"
#include "Player.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace hv::testing {
namespace {

using namespace Steinberg;

// A timer handler that counts its ticks. Its optional onTick hook lets a test change the loop from
// inside a tick.
class CountingTimer : public Linux::ITimerHandler {
public:
    int ticks = 0;
    std::function<void()> onTick;

    void PLUGIN_API onTimer() override
    {
        ++ticks;
        if (onTick)
            onTick();
    }
    // Answers no interface, so the loop can only use it through the handler methods.
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // addRef and release return fixed values and delete nothing, so instances on the stack can be
    // registered and unregistered freely.
    uint32 PLUGIN_API addRef() override { return 2; }
    uint32 PLUGIN_API release() override { return 1; }
};

// The loop's clock moves only when advance() is called, and each timer fires when that clock
// reaches its deadline. A timer that is several intervals late fires once, and its next deadline
// counts from that late tick. Traced for every16: ticks at 16 and 32, then one tick at 132 (next
// due 148), nothing at 147, a tick at 148. every100 ticks once at 132, and its next deadline is
// 232.
TEST(HostRunLoop, TimersFollowTheAudioClockAndCoalesce)
{
    IPtr<host::RunLoop> loop = owned(new host::RunLoop());
    CountingTimer every16, every100;
    ASSERT_EQ(loop->registerTimer(&every16, 16), kResultOk);
    ASSERT_EQ(loop->registerTimer(&every100, 100), kResultOk);

    // How far to move the clock, and the tick totals expected afterwards, counted from the start
    // and not per step.
    struct Step {
        double advance;
        int ticks16, ticks100;
    };
    const Step steps[] = {
        {10.0, 0, 0},  // t = 10
        {6.0, 1, 0},   // t = 16: due
        {15.5, 1, 0},  // t = 31.5
        {0.5, 2, 0},   // t = 32
        {100.0, 3, 1}, // t = 132: several intervals passed, one tick each
        {15.0, 3, 1},  // t = 147: the next comes one interval after the late tick
        {1.0, 4, 1},   // t = 148
    };
    for (const Step& s : steps) {
        loop->advance(s.advance);
        // Puts the loop's current time into any failure message, so the failing step is named by
        // its time.
        SCOPED_TRACE(loop->now());
        EXPECT_EQ(every16.ticks, s.ticks16);
        EXPECT_EQ(every100.ticks, s.ticks100);
    }
    EXPECT_EQ(loop->unregisterTimer(&every16), kResultOk);
    // A timer that is not registered any more is answered with kResultFalse, not an error.
    EXPECT_EQ(loop->unregisterTimer(&every16), kResultFalse);
    loop->unregisterTimer(&every100);
}

// Null handlers and zero intervals are invalid arguments, while a second registration of the same
// timer is refused with kResultFalse. Both timers fall due at 10, and a's tick removes b and then
// a.
TEST(HostRunLoop, RegistrationRulesAndChangesFromInsideATick)
{
    IPtr<host::RunLoop> loop = owned(new host::RunLoop());
    CountingTimer a, b;
    EXPECT_EQ(loop->registerTimer(nullptr, 10), kInvalidArgument);
    EXPECT_EQ(loop->registerTimer(&a, 0), kInvalidArgument);
    ASSERT_EQ(loop->registerTimer(&a, 10), kResultOk);
    EXPECT_EQ(loop->registerTimer(&a, 10), kResultFalse);
    ASSERT_EQ(loop->registerTimer(&b, 10), kResultOk);
    // a removes b and itself during its tick: b is skipped in that round.
    a.onTick = [&] {
        loop->unregisterTimer(&b);
        loop->unregisterTimer(&a);
    };
    // b was due in the same round as a, yet never ticks: a removal made inside a tick takes effect
    // for the rest of that round.
    loop->advance(10.0);
    EXPECT_EQ(a.ticks, 1);
    EXPECT_EQ(b.ticks, 0);
    EXPECT_EQ(loop->timerCount(), 0u);
    loop->advance(100.0);
    EXPECT_EQ(a.ticks, 1);
}

// HostMessage::live() counts the messages that exist, so comparing it with liveBefore shows the
// release below destroys the message.
TEST(HostApplicationContext, MakesMessagesAndAnswersItsRunLoop)
{
    IPtr<host::HostApplication> app = owned(new host::HostApplication());
    const int liveBefore = host::HostMessage::live();
    void* obj = nullptr;
    TUID messageIid;
    // createInstance takes its IDs as TUID arrays, so the interface constant is copied into one.
    // The same ID is then passed as class and as interface.
    std::memcpy(messageIid, Vst::IMessage_iid, sizeof(TUID));
    ASSERT_EQ(app->createInstance(messageIid, messageIid, &obj), kResultOk);
    // owned() adopts the reference that createInstance returned, so setting message to null below
    // is its last release.
    IPtr<Vst::IMessage> message = owned(static_cast<Vst::IMessage*>(obj));
    EXPECT_EQ(host::HostMessage::live(), liveBefore + 1);
    message->setMessageID("Look Ahead");
    EXPECT_STREQ(message->getMessageID(), "Look Ahead");
    Vst::IAttributeList* attributes = message->getAttributes();
    ASSERT_NE(attributes, nullptr);
    const std::uint8_t bytes[] = {1, 2, 3};
    ASSERT_EQ(attributes->setBinary("Data", bytes, sizeof(bytes)), kResultOk);
    const void* data = nullptr;
    uint32 size = 0;
    ASSERT_EQ(attributes->getBinary("Data", data, size), kResultOk);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(data, bytes, 3), 0);
    int64 wrongType = 0;
    // The key holds binary data, so asking for it as an integer is refused.
    EXPECT_EQ(attributes->getInt("Data", wrongType), kResultFalse);
    message = nullptr;
    EXPECT_EQ(host::HostMessage::live(), liveBefore);

    TUID unknown {};
    // A class the application does not make is refused, and obj is set back to null.
    EXPECT_EQ(app->createInstance(unknown, messageIid, &obj), kResultFalse);
    EXPECT_EQ(obj, nullptr);

    Linux::IRunLoop* loop = nullptr;
    // The run loop is reached through the application's queryInterface and is its own runLoop()
    // object. The reference this adds is dropped at the end.
    ASSERT_EQ(app->queryInterface(Linux::IRunLoop_iid, reinterpret_cast<void**>(&loop)), kResultOk);
    EXPECT_EQ(loop, &app->runLoop());
    loop->release();
}

TEST(HostAttributeStrings, CopiesAndTruncatesToTheCallersBuffer)
{
    IPtr<host::HostAttributeList> list = owned(new host::HostAttributeList());
    const std::u16string text = u"Stereo Aux In";
    ASSERT_EQ(list->setString("name", reinterpret_cast<const Vst::TChar*>(text.c_str())), kResultOk);
    Vst::TChar shortBuffer[7];
    // The size is in bytes: 7 TChars are 14 bytes, which leave room for six characters plus the
    // terminating zero, so "Stereo Aux In" comes back as "Stereo".
    ASSERT_EQ(list->getString("name", shortBuffer, sizeof(shortBuffer)), kResultOk);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(shortBuffer)), u"Stereo");
    EXPECT_EQ(list->getString("missing", shortBuffer, sizeof(shortBuffer)), kResultFalse);
}

// Each parameter gets one queue, indexed in the order its ID first appears, so 7 is index 0 and 3
// is index 1. Points are kept sorted by offset: 7@100 is stored, 7@10 goes before it, and a second
// 7@100 replaces the value 0.5 with 0.9.
TEST(HostParameterQueues, PointsStayOrderedAndQueuesAreReused)
{
    host::ParameterChanges changes;
    ASSERT_TRUE(changes.add(7, 100, 0.5));
    ASSERT_TRUE(changes.add(3, 0, 1.0));
    ASSERT_TRUE(changes.add(7, 10, 0.1));
    ASSERT_TRUE(changes.add(7, 100, 0.9)); // the same offset replaces
    ASSERT_EQ(changes.getParameterCount(), 2);
    Vst::IParamValueQueue* queue = changes.getParameterData(0);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->getParameterId(), 7u);
    struct Point {
        int32 offset;
        double value;
    };
    const Point expected[] = {{10, 0.1}, {100, 0.9}};
    ASSERT_EQ(queue->getPointCount(), 2);
    for (int32 i = 0; i < 2; ++i) {
        int32 offset = -1;
        Vst::ParamValue value = -1.0;
        ASSERT_EQ(queue->getPoint(i, offset, value), kResultOk);
        EXPECT_EQ(offset, expected[i].offset);
        EXPECT_EQ(value, expected[i].value);
    }
    int32 offset = 0;
    Vst::ParamValue value = 0.0;
    // Reading past the last point or the last queue fails, and the queue read past the end is
    // null.
    EXPECT_NE(queue->getPoint(2, offset, value), kResultOk);
    EXPECT_EQ(changes.getParameterData(2), nullptr);

    // After clear() a new add starts over at index 0 with one point, and nothing is left from the
    // earlier queues.
    changes.clear();
    EXPECT_EQ(changes.getParameterCount(), 0);
    ASSERT_TRUE(changes.add(5, 0, 0.25));
    ASSERT_EQ(changes.getParameterCount(), 1);
    EXPECT_EQ(changes.getParameterData(0)->getParameterId(), 5u);
    EXPECT_EQ(changes.getParameterData(0)->getPointCount(), 1);
}

// Pending edits keep one entry per ID, holding the latest value in the order of the first edit.
// Restart flags are OR-ed together, and both take calls empty what they return. edits() and
// restarts() keep the full history, so they still count 3 and 2.
TEST(HostComponentHandler, KeepsTheLastPendingValueAndCollectsRestartFlags)
{
    IPtr<host::ComponentHandler> handler = owned(new host::ComponentHandler());
    handler->performEdit(20, 0.1);
    handler->performEdit(7, 0.05);
    handler->performEdit(20, 0.2);
    handler->restartComponent(Vst::kLatencyChanged);
    handler->restartComponent(Vst::kParamValuesChanged);
    const auto pending = handler->takePendingEdits();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0], std::make_pair(Vst::ParamID(20), 0.2));
    EXPECT_EQ(pending[1], std::make_pair(Vst::ParamID(7), 0.05));
    EXPECT_TRUE(handler->takePendingEdits().empty());
    EXPECT_EQ(handler->takeRestartFlags(), Vst::kLatencyChanged | Vst::kParamValuesChanged);
    EXPECT_EQ(handler->takeRestartFlags(), 0);
    EXPECT_EQ(handler->edits().size(), 3u);
    EXPECT_EQ(handler->restarts().size(), 2u);
}

TEST(HostByteStream, ReadsWritesAndSeeksLikeAFile)
{
    host::ByteStream stream;
    char text[] = "abcdef";
    int32 done = 0;
    ASSERT_EQ(stream.write(text, 6, &done), kResultOk);
    EXPECT_EQ(done, 6);
    int64 at = -1;
    ASSERT_EQ(stream.seek(2, IBStream::kIBSeekSet, &at), kResultOk);
    EXPECT_EQ(at, 2);
    char read[8] {};
    // A short read reports kResultFalse but still copies what was there and sets done to 4.
    EXPECT_EQ(stream.read(read, 8, &done), kResultFalse); // only four were left
    EXPECT_EQ(done, 4);
    EXPECT_STREQ(read, "cdef");
    EXPECT_EQ(stream.seek(-1, IBStream::kIBSeekSet, &at), kInvalidArgument);
    // Seeking 2 back from the end of the 6 bytes lands at 4.
    ASSERT_EQ(stream.seek(-2, IBStream::kIBSeekEnd, &at), kResultOk);
    EXPECT_EQ(at, 4);
    // Writing 3 bytes at 4 replaces bytes 4 and 5 and appends one, so the size becomes 7.
    ASSERT_EQ(stream.write(text, 3, &done), kResultOk); // overwrites "ef" and grows by one
    EXPECT_EQ(std::string(stream.bytes().begin(), stream.bytes().end()), "abcdabc");
    int64 size = 0;
    ASSERT_EQ(stream.getStreamSize(size), kResultOk);
    EXPECT_EQ(size, 7);
}

TEST(HostPresetFile, RoundTripAndEveryDamageRefused)
{
    host::PresetData preset;
    preset.classId = "3C7E91A458D2B06FE41F7A930B6C25D8";
    preset.component = {1, 2, 3, 4};
    preset.controller = {0};
    preset.hasController = true;
    const std::vector<std::uint8_t> bytes = host::encodePreset(preset);
    // The size is a 48-byte header, 4 component bytes, 1 controller byte, then the list: 8 bytes
    // before its entries and 20 bytes for each of the two entries.
    ASSERT_EQ(bytes.size(), 48u + 4 + 1 + 8 + 2 * 20);

    host::PresetData back;
    std::string error;
    ASSERT_TRUE(host::decodePreset(bytes, back, error)) << error;
    EXPECT_EQ(back.classId, preset.classId);
    EXPECT_EQ(back.component, preset.component);
    EXPECT_EQ(back.controller, preset.controller);
    EXPECT_TRUE(back.hasController);

    // Copies the good file and changes one byte, so each case differs from a valid preset in one
    // place only.
    auto damaged = [&](std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> b = bytes;
        b[at] = value;
        return b;
    };
    // Where the list starts: after the header and both chunks. The cases place the list offset in
    // header bytes 40 to 47, lowest byte first. Each entry has a 4-byte ID, an 8-byte offset and
    // an 8-byte size.
    const std::size_t list = 48 + 4 + 1;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"wrong magic", damaged(0, 'X')},
        {"class ID not hexadecimal", damaged(8, 'Z')},
        {"list offset past the end", damaged(47, 0x40)},
        {"list offset into the header", damaged(40, 3)},
        {"no list tag", damaged(list, 'X')},
        {"entry count too large", damaged(list + 4, 9)},
        {"chunk offset past the end", damaged(list + 8 + 4 + 7, 0x10)},
        {"chunk size past the end", damaged(list + 8 + 12, 0xFF)},
        {"no processor state", damaged(list + 8, 'X')},
        {"cut short", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::PresetData out;
        error.clear();
        EXPECT_FALSE(host::decodePreset(c.bytes, out, error));
        // Every refusal must also explain itself in error.
        EXPECT_FALSE(error.empty());
    }
}

TEST(HostText, Utf16AndUtf8RoundTrip)
{
    // Starts with the empty string, and the last three are multi-byte sequences, so each must
    // survive both conversions unchanged.
    const std::string texts[] = {"", "Hi Cut", "-24.0 dB", "\xC2\xB5s", "\xE2\x88\x9E", "\xF0\x9D\x84\x9E"};
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        const std::u16string wide = host::toUtf16(t);
        EXPECT_EQ(host::toUtf8(reinterpret_cast<const Vst::TChar*>(wide.c_str())), t);
    }
    // A lone surrogate and a broken sequence become the replacement character.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    // The literal is split in two because "\xBDb" would be read as one hex escape taking in the b.
    EXPECT_EQ(host::toUtf8(reinterpret_cast<const Vst::TChar*>(lone)), "a\xEF\xBF\xBD" "b");
    // A sequence that ends in the middle of a character also turns into the replacement character.
    EXPECT_EQ(host::toUtf16("a\xC2"), u"a\uFFFD");
    // A full fixed-width field without a terminating zero stops at its width.
    const char16_t full[] = {u'a', u'b', u'c'};
    // The second argument caps the characters read, so a field with no terminating zero is not
    // read past its width.
    EXPECT_EQ(host::toUtf8(reinterpret_cast<const Vst::TChar*>(full), 2), "ab");
}

TEST(HostAudioFiles, FloatWavKeepsEverySampleAndUnknownExtensionsAreRefused)
{
    TempFolder temp;
    host::AudioBuffer audio;
    audio.sampleRate = 44100.0;
    // 2.0 lies outside ±1 and 1e-20f is tiny, so equal channels show that samples are neither
    // clamped nor flushed to zero.
    audio.channels = {{0.0f, 0.5f, -1.0f, 1e-20f}, {0.25f, -0.25f, 2.0f, 0.0f}};
    std::string error;
    ASSERT_TRUE(host::writeAudioFile(temp.file("a.wav"), audio, error)) << error;
    host::AudioBuffer back;
    ASSERT_TRUE(host::readAudioFile(temp.file("a.wav"), back, error)) << error;
    EXPECT_EQ(back.sampleRate, 44100.0);
    EXPECT_EQ(back.channels, audio.channels);

    // Unknown extensions are refused when writing, and missing files are refused when reading.
    EXPECT_FALSE(host::writeAudioFile(temp.file("a.mp3"), audio, error));
    EXPECT_FALSE(host::readAudioFile(temp.file("missing.wav"), back, error));
}

// Where the data chunk of a WAV file of ours begins: its length follows the name, its samples the length.
std::size_t dataChunkAt(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Returns npos when there is no "data" name, which the test checks before using the result.
    return bytes.find("data");
}

TEST(HostAudioFiles, AFileCutShortTellsTheLengthItsHeaderAnnounced)
{
    // The test's marker meaning the header's length is left as written.
    constexpr std::int64_t kAsWritten = -1;
    struct Case {
        const char* name;
        // 100 frames × 2 channels × 4 bytes = 800. 240 bytes hold 30 frames; 244 bytes are 30
        // frames and half of the next one, which is dropped.
        std::size_t bytesLeft; // of the 800 bytes of 100 stereo float frames
        std::int64_t claimed;  // the data chunk's length written over ours
        std::int64_t framesRead;
        std::int64_t announced;
    };
    const Case cases[] = {
        {"whole", 800, kAsWritten, 100, 100},
        {"cut short", 240, kAsWritten, 30, 100},
        {"cut inside a frame", 244, kAsWritten, 30, 100},
        {"claims no length", 240, 0xFFFFFFFF, 30, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const std::string path = temp.file("a.wav");
        host::AudioBuffer audio;
        audio.channels.assign(2, std::vector<float>(100, 0.5f));
        std::string error;
        ASSERT_TRUE(host::writeAudioFile(path, audio, error)) << error;
        const std::size_t data = dataChunkAt(path);
        ASSERT_NE(data, std::string::npos);
        if (c.claimed != kAsWritten) {
            std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
            // The length field follows the 4-byte name and is written lowest byte first.
            file.seekp(static_cast<std::streamoff>(data + 4));
            for (int i = 0; i < 4; ++i)
                file.put(static_cast<char>((c.claimed >> (8 * i)) & 0xFF));
        }
        // Keeps the name, the 4-byte length and then only bytesLeft bytes of samples.
        std::filesystem::resize_file(path, data + 8 + c.bytesLeft);
        host::AudioBuffer back;
        std::int64_t announced = -1;
        // The fourth argument receives the frame count the header announced, which may differ from
        // back.frames().
        ASSERT_TRUE(host::readAudioFile(path, back, error, &announced)) << error;
        EXPECT_EQ(back.frames(), c.framesRead);
        EXPECT_EQ(announced, c.announced);
    }
}

} // namespace
} // namespace hv::testing
