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
    // What the sender at the other end ever sends: anything larger is
    // refused. The room for one message of that size is made up front, so no
    // message grows memory.
    struct Limits {
        uint32 maxBlockSize {4096};
        uint32 maxBlocksPerMessage {16};
    };

    // The receiver is usually the controller that owns this object, so it is
    // not reference counted.
    explicit DataExchangeReceiverHandler(IDataExchangeReceiver* receiver);
    DataExchangeReceiverHandler(IDataExchangeReceiver* receiver, Limits limits);

    // Main thread, for every message from IConnectionPoint::notify. True when
    // the message belongs to the data exchange (even if malformed and so
    // dropped); false leaves it to the controller.
    bool onMessage(IMessage* msg) noexcept;

private:
    void deliverBlocks(IAttributeList& attributes, DataExchangeUserContextID userContextID);

    IDataExchangeReceiver* receiver_;
    Limits limits_;
    // Aligned copy of the blocks: the message's bytes carry no alignment and are const.
    std::vector<std::max_align_t> storage_;
    std::vector<DataExchangeBlock> blocks_;
};

} // namespace Vst
} // namespace Steinberg
