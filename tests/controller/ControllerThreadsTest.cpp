// The controller's restart requests reach the host on its main thread whenever
// the host gives the plug-in a main-thread tick: hosts deliver the processor's
// messages on the sender's thread, which may be the audio thread.
#include "ControllerFixture.h"
#include "MainThreadLoop.h"
#include "MainThreadTimer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace hv::testing {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Records the thread of each restart request as well.
class ThreadRecordingHandler : public RecordingComponentHandler {
public:
    tresult PLUGIN_API restartComponent(int32 flags) override
    {
        std::lock_guard<std::mutex> guard(lock);
        threads.push_back(std::this_thread::get_id());
        return RecordingComponentHandler::restartComponent(flags);
    }
    std::vector<int32> restartFlags()
    {
        std::lock_guard<std::mutex> guard(lock);
        return restarts;
    }
    std::mutex lock;
    std::vector<std::thread::id> threads;
};

struct TickCase {
    const char* name;
    bool contextRunLoop; // the host context answers a run loop (Windows: always a tick)
    bool editorOpen;     // an editor lends its frame's run loop (Linux)
    bool fromAudioThread;
    bool waitsForTick;
};

class ControllerRestartThread : public ::testing::TestWithParam<TickCase> {
protected:
    void SetUp() override
    {
        if (GetParam().contextRunLoop)
            contextLoop.offerThrough(host);
        ASSERT_EQ(controller->initialize(&host), kResultOk);
        ASSERT_EQ(controller->setComponentHandler(&handler), kResultOk);
#if SMTG_OS_LINUX
        if (GetParam().editorOpen)
            MainThreadTimer::lendRunLoop(&editor, &editorFrame);
#endif
    }
    void TearDown() override
    {
#if SMTG_OS_LINUX
        MainThreadTimer::withdrawRunLoop(&editor);
        EXPECT_EQ(editorFrame.timerCount(), 0u);
#endif
        controller->terminate();
        EXPECT_EQ(contextLoop.timerCount(), 0u);
    }
    void fireEveryLoop()
    {
        contextLoop.fire();
#if SMTG_OS_LINUX
        editorFrame.fireAll();
#endif
    }
    void notifyLookAhead()
    {
        HostMessage lookAhead("Look Ahead");
        controller->notify(&lookAhead);
    }

    MainThreadLoop contextLoop;
#if SMTG_OS_LINUX
    const int editor = 0;
    CountingRunLoop editorFrame;
#endif
    TestHost host;
    ThreadRecordingHandler handler;
    IPtr<MyCompanyName::EffController> controller = owned(new MyCompanyName::EffController());
};

TEST_P(ControllerRestartThread, LatencyRestartReachesTheHostOnItsMainThreadWhenTheHostTicks)
{
    const TickCase& c = GetParam();
    std::thread::id sender = std::this_thread::get_id();
    if (c.fromAudioThread) {
        std::thread audio([&] { notifyLookAhead(); });
        sender = audio.get_id();
        audio.join();
    } else {
        notifyLookAhead();
    }
    if (!c.waitsForTick) {
        ASSERT_EQ(handler.restartFlags(), std::vector<int32> {kLatencyChanged});
        EXPECT_EQ(handler.threads[0], sender) << "at once, on the thread that sent it";
        return;
    }
    EXPECT_TRUE(handler.restartFlags().empty()) << "not from the audio thread";
    fireEveryLoop();
    ASSERT_EQ(handler.restartFlags(), std::vector<int32> {kLatencyChanged});
    EXPECT_EQ(handler.threads[0], std::this_thread::get_id());
    fireEveryLoop();
    EXPECT_EQ(handler.restartFlags().size(), 1u) << "one request, one restart";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControllerRestartThread,
    ::testing::Values(TickCase {"ContextRunLoop", true, false, true, true},
                      TickCase {"MainThreadAtOnce", true, true, false, false}),
    [](const ::testing::TestParamInfo<TickCase>& info) { return info.param.name; });

// A Linux host may give a tick only through an open editor's frame, or none.
#if SMTG_OS_LINUX
INSTANTIATE_TEST_SUITE_P(
    LinuxRunLoops, ControllerRestartThread,
    ::testing::Values(TickCase {"EditorFrameOnly", false, true, true, true},
                      TickCase {"NoTickAtAll", false, false, true, false}),
    [](const ::testing::TestParamInfo<TickCase>& info) { return info.param.name; });

// The editor closes between the request and the frame's next tick: its
// last tick still delivers the request, on the main thread.
TEST(ControllerRestartEditorCloses, ThePendingRestartGoesWithTheLastTick)
{
    TestHost host;
    ThreadRecordingHandler handler;
    CountingRunLoop editorFrame;
    const int editor = 0;
    IPtr<MyCompanyName::EffController> controller = owned(new MyCompanyName::EffController());
    ASSERT_EQ(controller->initialize(&host), kResultOk);
    ASSERT_EQ(controller->setComponentHandler(&handler), kResultOk);
    MainThreadTimer::lendRunLoop(&editor, &editorFrame);
    std::thread audio([&] {
        HostMessage lookAhead("Look Ahead");
        controller->notify(&lookAhead);
    });
    audio.join();
    EXPECT_TRUE(handler.restartFlags().empty());
    MainThreadTimer::withdrawRunLoop(&editor);
    ASSERT_EQ(handler.restartFlags(), std::vector<int32> {kLatencyChanged});
    EXPECT_EQ(handler.threads[0], std::this_thread::get_id());
    controller->terminate();
}
#endif

} // namespace
} // namespace hv::testing
