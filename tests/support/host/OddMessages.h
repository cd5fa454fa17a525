#pragma once
// Messages a careless host may deliver through IConnectionPoint::notify: one
// without an attribute list, one whose text fills the whole buffer with no
// terminator, and text messages with any UTF-16 content.
#include "TestHost.h"

#include <memory>
#include <string>

namespace hv::testing {

class MessageWithoutAttributes : public HostMessage {
public:
    using HostMessage::HostMessage;
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override { return nullptr; }
};

// Answers every getString with the buffer filled to its last unit and no terminator.
class UnterminatedTextList : public HostAttributeList {
public:
    Steinberg::tresult PLUGIN_API getString(AttrID, Steinberg::Vst::TChar* string,
                                            Steinberg::uint32 sizeInBytes) override
    {
        for (Steinberg::uint32 i = 0; i < sizeInBytes / sizeof(char16_t); ++i)
            string[i] = u'A';
        return Steinberg::kResultOk;
    }
};

class MessageWithUnterminatedText : public HostMessage {
public:
    using HostMessage::HostMessage;
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override { return &list_; }

private:
    UnterminatedTextList list_;
};

inline std::unique_ptr<HostMessage> textMessage(const std::u16string& text)
{
    auto message = std::make_unique<HostMessage>("TextMessage");
    message->attributes().setString("Text", reinterpret_cast<const Steinberg::Vst::TChar*>(text.c_str()));
    return message;
}

} // namespace hv::testing
