#pragma once
// Our host's context (tools/vst3host) as the tests configure it: it offers no
// run loop until a test attaches one, answers a data exchange queue once a
// test attaches one, and can refuse to make messages.
#include "FakeDataExchangeHandler.h"
#include "HostContext.h"

namespace hv::testing {

using hv::host::HostAttributeList;
using hv::host::HostMessage;

class TestHost : public hv::host::HostApplication {
public:
    TestHost()
    {
#if !SMTG_OS_WINDOWS
        offerRunLoop(nullptr);
#endif
    }

#if !SMTG_OS_WINDOWS
    // The loop must outlive the context.
    void setRunLoop(hv::host::RunLoop* runLoop) { offerRunLoop(runLoop); }
#endif
    void setDataExchangeHandler(FakeDataExchangeHandler* handler) { dataExchange_ = handler; }
    // Makes createInstance fail, like a host that cannot make messages.
    bool refuseMessages = false;

    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override
    {
        if (refuseMessages && obj) {
            *obj = nullptr;
            return Steinberg::kResultFalse;
        }
        return HostApplication::createInstance(cid, iid, obj);
    }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        if (dataExchange_ && hv::host::sameTuid(iid, Steinberg::Vst::IDataExchangeHandler::iid))
            return dataExchange_->queryInterface(iid, obj);
        return HostApplication::queryInterface(iid, obj);
    }

private:
    FakeDataExchangeHandler* dataExchange_ = nullptr;
};

} // namespace hv::testing
