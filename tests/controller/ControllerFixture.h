/*
 * Gives controller tests an EffController set up the way a host leaves it: initialised with a
 * TestHost, given a recording component handler, and terminated after each test.
 * RecordingComponentHandler appends every beginEdit, performEdit and endEdit call to one ordered
 * list, and every restartComponent flag to another. Tests can then compare the exact sequence a
 * gesture produced, and clear() empties both lists between steps. streamOf wraps bytes in a memory
 * stream rewound to its start. narrow and wide convert between host text and plain strings so
 * assertions can compare texts directly.
 */
#pragma once
// A controller initialised as a host does it, with a component handler that
// records every edit and restart request, and memory streams for state.
#include "CountedFake.h"
#include "EffController.h"
#include "TestHost.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace hv::testing {

class RecordingComponentHandler : public CountedFake<Steinberg::Vst::IComponentHandler> {
public:
    // One entry per handler call, in call order; begin and end edits carry no value, so value is
    // 0.0 for them.
    struct Edit {
        char kind; // 'b' beginEdit, 'p' performEdit, 'e' endEdit
        Steinberg::Vst::ParamID id;
        Steinberg::Vst::ParamValue value;
    };
    std::vector<Edit> edits;
    std::vector<Steinberg::int32> restarts;

    // Keeps only the performEdit entries, in their order, so a test can count value changes
    // without the begin/end bracketing around them.
    std::vector<Edit> performed() const
    {
        std::vector<Edit> out;
        for (const Edit& e : edits)
            if (e.kind == 'p')
                out.push_back(e);
        return out;
    }
    void clear()
    {
        edits.clear();
        restarts.clear();
    }

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override
    {
        edits.push_back({'b', id, 0.0});
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override
    {
        edits.push_back({'p', id, value});
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override
    {
        edits.push_back({'e', id, 0.0});
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override
    {
        restarts.push_back(flags);
        return Steinberg::kResultOk;
    }
};

// Writes the bytes once, then seeks back to 0 so a reader starts at the first byte; with size 0
// nothing is written and the stream is empty.
inline Steinberg::IPtr<Steinberg::MemoryStream> streamOf(const void* bytes, size_t size)
{
    auto stream = Steinberg::owned(new Steinberg::MemoryStream());
    Steinberg::int32 written = 0;
    if (size > 0)
        stream->write(const_cast<void*>(bytes), static_cast<Steinberg::int32>(size), &written);
    stream->seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
    return stream;
}

// Stops at the terminator or after 128 units, the length of a String128, so an unterminated buffer
// is not read past that. Each unit of 128 or more becomes '?'.
inline std::string narrow(const Steinberg::Vst::TChar* text)
{
    std::string out;
    for (int i = 0; i < 128 && text[i] != 0; ++i)
        out.push_back(text[i] < 128 ? static_cast<char>(text[i]) : '?');
    return out;
}

// Widens byte by byte through unsigned char, so each byte becomes the code unit of the same value;
// there is no UTF-8 decoding, so only ASCII comes through as the same text.
inline std::u16string wide(const char* text)
{
    std::u16string out;
    for (; *text; ++text)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
    return out;
}

// The controller as a host leaves it after creation: initialised, with a component handler.
class ControllerFixture : public ::testing::Test {
protected:
    // initialize comes before setComponentHandler, as in a host. A failed ASSERT here stops gtest
    // from running the test body on a controller that did not start.
    void SetUp() override
    {
        ASSERT_EQ(controller->initialize(&host), Steinberg::kResultOk);
        ASSERT_EQ(controller->setComponentHandler(&handler), Steinberg::kResultOk);
    }
    void TearDown() override { controller->terminate(); }

    double value(Steinberg::Vst::ParamID id) { return controller->getParamNormalized(id); }
    // Returns the marker "<refused>" when the controller rejects the value, so a test compares the
    // outcome with an expected text in one assertion.
    std::string text(Steinberg::Vst::ParamID id, double normalized)
    {
        Steinberg::Vst::String128 buffer {};
        if (controller->getParamStringByValue(id, normalized, buffer) != Steinberg::kResultOk)
            return "<refused>";
        return narrow(buffer);
    }

    TestHost host;
    RecordingComponentHandler handler;
    // Declared after host and handler, so it is destroyed before them; owned() leaves the IPtr
    // holding the only reference taken here.
    Steinberg::IPtr<MyCompanyName::EffController> controller =
        Steinberg::owned(new MyCompanyName::EffController());
};

} // namespace hv::testing
