// The editor's edit of a parameter without automation goes to the host and,
// by message, to the processor (for hosts that drop such edits); every other
// edit, and the echo of the processor's own changes, goes to the host alone.
#include "ControllerFixture.h"
#include "EditorEditInbox.h"
#include "ParameterTag.h"

#include "pluginterfaces/vst/ivstmessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace hv::testing {
namespace {

using namespace Steinberg;
using Steinberg::Vst::ParamID;

// The processor's end of the connection: keeps what each "Editor Edit" carries.
class EditRecorder : public CountedFake<Vst::IConnectionPoint> {
public:
    // The payload of one "Editor Edit" message. Both fields start at -1, so an attribute that is
    // missing shows up as -1 rather than as a real ID or value.
    struct Received {
        int64 id;
        double value;
    };
    std::vector<Received> edits;
    // Counts null messages and messages with any other ID; tests that expect only edits can check
    // it stays 0.
    int others = 0;

    tresult PLUGIN_API connect(Vst::IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect(Vst::IConnectionPoint*) override { return kResultOk; }
    // Messages with another ID are only counted. For an edit, the ID and value attributes are read
    // into a Received and appended, so a test can check how many edits arrived and what each
    // carried.
    tresult PLUGIN_API notify(Vst::IMessage* message) override
    {
        if (message == nullptr || std::string(message->getMessageID()) != EditorEditInbox::kMessageId) {
            ++others;
            return kResultOk;
        }
        Received r {-1, -1.0};
        message->getAttributes()->getInt(EditorEditInbox::kParamIdAttribute, r.id);
        message->getAttributes()->getFloat(EditorEditInbox::kValueAttribute, r.value);
        edits.push_back(r);
        return kResultOk;
    }
};

// Connects the controller to the recorder after the base fixture has initialised it and set the
// handler. It disconnects before the base terminate, so the recorder is connected for the whole
// test body.
class EditorEditMessages : public ControllerFixture {
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        ASSERT_EQ(controller->connect(&processor), kResultOk);
    }
    void TearDown() override
    {
        controller->disconnect(&processor);
        ControllerFixture::TearDown();
    }
    EditRecorder processor;
};

// Edits every parameter the controller reports to 1.0, one at a time, after clearing both records.
// The host must always get exactly one performEdit. The processor gets a message exactly when the
// parameter is neither automatable nor read-only, and that set must equal what
// EditorEditInbox::carries accepts.
TEST_F(EditorEditMessages, OnlyParametersWithoutAutomationAreSentToTheProcessor)
{
    const int32 count = controller->getParameterCount();
    int sent = 0;
    for (int32 i = 0; i < count; ++i) {
        Vst::ParameterInfo info {};
        ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
        processor.edits.clear();
        handler.clear();
        controller->performEdit(info.id, 1.0);
        ASSERT_EQ(handler.performed().size(), 1u) << "the host hears every edit, ID " << info.id;
        // A parameter without either flag is one the host is not expected to pass on to the
        // processor, so the controller has to carry it itself.
        const bool bySelf = (info.flags & (Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsReadOnly)) == 0;
        EXPECT_EQ(bySelf, EditorEditInbox::carries(info.id)) << "the processor takes what the controller sends, ID "
                                                             << info.id;
        if (bySelf) {
            ASSERT_EQ(processor.edits.size(), 1u) << "ID " << info.id;
            EXPECT_EQ(processor.edits[0].id, static_cast<int64>(info.id));
            EXPECT_EQ(processor.edits[0].value, 1.0);
            ++sent;
        } else {
            EXPECT_TRUE(processor.edits.empty()) << "ID " << info.id;
        }
    }
    EXPECT_EQ(sent, 18) << "the bank switch, six scope and lookahead settings, four menus, seven commands";
}

TEST_F(EditorEditMessages, ValuesGoAsTheHostGetsThem)
{
    struct Case {
        double edited;
        bool sent;
        double carried;
    };
    // Each case gives the value the editor sends, whether a message follows, and what it carries.
    // Out-of-range values arrive clamped to 0..1, so 1.5 becomes 1.0 and -0.5 becomes 0.0. NaN
    // sends no message at all.
    const Case cases[] = {{0.25, true, 0.25}, {1.5, true, 1.0}, {-0.5, true, 0.0}, {std::nan(""), false, 0.0}};
    for (const Case& c : cases) {
        processor.edits.clear();
        controller->performEdit(LookaheadTime, c.edited);
        ASSERT_EQ(processor.edits.size(), c.sent ? 1u : 0u) << c.edited;
        if (c.sent) {
            EXPECT_EQ(processor.edits[0].value, c.carried);
        }
    }
}

// The host refuses to create messages, yet performEdit still returns kResultOk and reaches the
// handler; only the message to the processor is lost.
TEST_F(EditorEditMessages, AHostThatCannotMakeMessagesStillGetsTheEdit)
{
    host.refuseMessages = true;
    EXPECT_EQ(controller->performEdit(Paste, 1.0), kResultOk);
    EXPECT_EQ(handler.performed().size(), 1u);
    EXPECT_TRUE(processor.edits.empty());
}

} // namespace
} // namespace hv::testing
