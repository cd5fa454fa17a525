// Both ends of the connection take any message a host delivers: malformed
// attribute lists and texts that are not valid UTF-16 get an answer, never a
// crash, an exception or a leak, and both components keep working after them.
#include "ControllerFixture.h"
#include "OddMessages.h"

#include "EffProcessor.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <memory>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace hv::testing;

namespace {

struct OddMessage {
    const char* name;
    std::unique_ptr<HostMessage> message;
    tresult processorResult;
    tresult controllerResult; // differs only where the controller takes the data exchange's messages
};

std::vector<OddMessage> oddMessages()
{
    std::vector<OddMessage> cases;
    cases.push_back({"text", textMessage(u"hello"), kResultOk, kResultOk});
    cases.push_back({"unpaired high surrogate", textMessage(u"a\xD800"), kResultOk, kResultOk});
    cases.push_back({"unpaired low surrogate", textMessage(u"\xDC00"), kResultOk, kResultOk});
    cases.push_back({"text message without attributes", std::make_unique<MessageWithoutAttributes>("TextMessage"),
                     kResultFalse, kResultFalse});
    cases.push_back({"unterminated text", std::make_unique<MessageWithUnterminatedText>("TextMessage"), kResultOk,
                     kResultOk});
    cases.push_back({"text message without its text", std::make_unique<HostMessage>("TextMessage"), kResultFalse,
                     kResultFalse});
    cases.push_back({"data exchange message without attributes",
                     std::make_unique<MessageWithoutAttributes>("DataExchange"), kResultFalse, kResultOk});
    cases.push_back({"unknown message without attributes", std::make_unique<MessageWithoutAttributes>("x"),
                     kResultFalse, kResultFalse});
    cases.push_back({"no ID", std::make_unique<HostMessage>(), kResultFalse, kResultFalse});
    return cases;
}

TEST(ComponentMessages, TheProcessorAnswersAnyMessage)
{
    TestHost host;
    IPtr<EffProcessor> processor = owned(new EffProcessor());
    ASSERT_EQ(processor->initialize(&host), kResultOk);
    for (OddMessage& c : oddMessages()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(processor->notify(c.message.get()), c.processorResult);
    }
    EXPECT_EQ(processor->notify(nullptr), kInvalidArgument);
    // Still itself: it answers its state as before.
    IPtr<MemoryStream> stream = owned(new MemoryStream());
    EXPECT_EQ(processor->getState(stream), kResultOk);
    EXPECT_EQ(stream->getSize(), 232);
    EXPECT_EQ(processor->terminate(), kResultOk);
}

using ControllerMessages = ControllerFixture;

TEST_F(ControllerMessages, TheControllerAnswersAnyMessage)
{
    for (OddMessage& c : oddMessages()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(controller->notify(c.message.get()), c.controllerResult);
    }
    EXPECT_TRUE(handler.edits.empty());
    EXPECT_TRUE(handler.restarts.empty());
    // Still itself: "Look Ahead" asks for a restart, as it always does.
    HostMessage lookAhead("Look Ahead");
    EXPECT_EQ(controller->notify(&lookAhead), kResultFalse);
    EXPECT_EQ(handler.restarts, std::vector<int32>{kLatencyChanged});
}

} // namespace
