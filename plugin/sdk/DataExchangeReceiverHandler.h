#pragma once
// The edit controller's end of DataExchangeHandler's fallback path: turns the
// queue messages back into IDataExchangeReceiver calls. Blocks from a host's
// own queue reach the receiver directly and never pass through here.
#include "ivstdataexchange.h"

#include "pluginterfaces/vst/ivstmessage.h"

#include <cstddef>
#include <vector>

namespace Steinberg {
namespace Vst {

class DataExchangeReceiverHandler
{
public:
    // The receiver is usually the controller that owns this object, so it is
    // not reference counted.
    explicit DataExchangeReceiverHandler(IDataExchangeReceiver* receiver);

    // Main thread, for every message from IConnectionPoint::notify. True when
    // the message belongs to the data exchange (even if malformed and so
    // dropped); false leaves it to the controller.
    bool onMessage(IMessage* msg) noexcept;

private:
    void deliverBlocks(IAttributeList& attributes, DataExchangeUserContextID userContextID);

    IDataExchangeReceiver* receiver_;
    // Aligned copy of the blocks: the message's bytes carry no alignment and are const.
    std::vector<std::max_align_t> storage_;
    std::vector<DataExchangeBlock> blocks_;
};

} // namespace Vst
} // namespace Steinberg
