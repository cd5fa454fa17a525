// The bundle in our host's Ardour-like mode: the host context offers no run
// loop, only an open editor's plug frame does, and process runs on an audio
// thread of its own, which delivers the processor's messages to the controller
// at once. Meter blocks must reach the controller through the editor's run
// loop, and the host must hear restart requests and edits on its main thread.
#include "BundleFixture.h"
#include "EditorWindow.h"
#include "ParameterTag.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// The editor draws text through fontconfig, which keeps its cache for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace hv::testing {
namespace {

using namespace Steinberg;

class ArdourLikeHost : public BundleFixture {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        host = openHost(host::HostMode::ArdourLike);
        ASSERT_NE(host, nullptr);
        // As in Ardour, the run loop is reached only through the editor's frame.
        window.runLoop().answerOwnQuery(false);
        view = host->createEditorView();
        ASSERT_NE(view, nullptr);
        start(*host, options());
        // A steady level on both inputs: the audio thread plays the buffers as they stand.
        for (int32 c = 0; c < host->inputChannels(0); ++c)
            std::fill_n(host->input(0, c), kBlock, 0.5f);
    }
    void TearDown() override
    {
        if (host)
            host->stopAudioThread();
        window.close();
    }

    void openEditor()
    {
        std::string error;
        ASSERT_TRUE(window.open(view, host->processorClass().name, error)) << error;
    }
    // Serves the editor's run loop and the host's own main-thread work until
    // done() holds or ten seconds pass (sanitizer builds are slow).
    bool serveUntil(const std::function<bool()>& done)
    {
        for (int round = 0; round < 200 && !done(); ++round) {
            window.run(0.05);
            host->runMainThread(0.0);
        }
        return done();
    }
    int meterMessages() const
    {
        const auto delivered = host->messagesToController();
        const auto it = delivered.find("DataExchange");
        return it == delivered.end() ? 0 : it->second;
    }

    IPtr<IPlugView> view;
    host::EditorWindow window;
};

TEST_F(ArdourLikeHost, MeterBlocksReachTheControllerThroughTheEditorsFrame)
{
    ASSERT_TRUE(host->startAudioThread());
    // No editor, no run loop: the blocks wait in the processor.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(meterMessages(), 0);
    EXPECT_LT(host->controller()->getParamNormalized(InL), 0.1);

    openEditor();
    ASSERT_TRUE(serveUntil([&] { return meterMessages() > 0; })) << "no meter block reached the controller";
    // 0.5 on the display scale (log10(level) / 3 + 1) is about 0.9.
    ASSERT_TRUE(serveUntil([&] { return host->controller()->getParamNormalized(InL) > 0.8; }));
    EXPECT_GT(host->controller()->getParamNormalized(OutL), 0.0);

    // Closed: nothing more comes; opened again: the blocks come again.
    window.close();
    const int whenClosed = meterMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(meterMessages(), whenClosed);
    openEditor();
    EXPECT_TRUE(serveUntil([&] { return meterMessages() > whenClosed + 2; })) << "none after reopening";
}

TEST_F(ArdourLikeHost, LatencyRestartAndEchoReachTheHostOnItsMainThread)
{
    openEditor();
    ASSERT_TRUE(host->startAudioThread());
    ASSERT_TRUE(serveUntil([&] { return meterMessages() > 0; }));
    // A step of the cycles, carried out by the processor itself: the echo
    // reports the new count to the host.
    host->queueParameter(IncreaseCycles, 1.0);
    // A new lookahead: the processor's latency changes inside process.
    host->setParameter(LookaheadTime, valueOf(*host, LookaheadTime, "10.0 ms"));
    ASSERT_TRUE(serveUntil([&] { return !host->latencyChanges().empty(); })) << "no latency restart";
    host->stopAudioThread();
    EXPECT_EQ(host->latency(), 480u);

    ASSERT_FALSE(host->handler().restarts().empty());
    for (const auto& restart : host->handler().restarts()) {
        EXPECT_TRUE(restart.onMainThread) << "restartComponent from another thread";
        EXPECT_FALSE(restart.insideProcess) << "restartComponent inside process";
    }
    int performs = 0;
    for (const auto& edit : host->handler().edits()) {
        if (edit.kind != host::ComponentHandler::EditKind::Perform)
            continue;
        ++performs;
        EXPECT_TRUE(edit.onMainThread) << "performEdit of ID " << edit.id << " from another thread";
        EXPECT_FALSE(edit.insideProcess) << "performEdit of ID " << edit.id << " inside process";
    }
    EXPECT_GT(performs, 0) << "the echo of the processor's own change";
}

// A host that offers no main-thread tick at all (no editor open): the latency
// change still reaches the host, from inside process as before.
TEST_F(ArdourLikeHost, WithoutAnyTickTheLatencyRestartStillComes)
{
    host->setParameter(LookaheadTime, valueOf(*host, LookaheadTime, "5.00 ms"));
    ASSERT_TRUE(stepUntil(*host, [&] { return !host->latencyChanges().empty(); }));
    EXPECT_EQ(host->latency(), 240u);
    ASSERT_EQ(host->handler().restarts().size(), 1u);
    EXPECT_TRUE(host->handler().restarts()[0].insideProcess);
}

} // namespace
} // namespace hv::testing
