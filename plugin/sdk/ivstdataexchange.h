#pragma once
// Interfaces for handing blocks of data from the real-time process to the edit
// controller through a queue the host owns. The SDK subset we build against
// predates them; the layouts and interface IDs below are the published ones, so
// a host that implements the queue can serve a plug-in built from this header.
#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/vsttypes.h"

#include "pluginterfaces/base/falignpush.h"

namespace Steinberg {
namespace Vst {

typedef uint32 DataExchangeQueueID;
typedef uint32 DataExchangeBlockID;
typedef uint32 DataExchangeUserContextID;

static constexpr DataExchangeQueueID InvalidDataExchangeQueueID = kMaxInt32;
static constexpr DataExchangeBlockID InvalidDataExchangeBlockID = kMaxInt32;

struct DataExchangeBlock {
    // Start of the block's memory; the owner of the queue allocated it.
    void* data;
    // Size of the block in bytes.
    uint32 size;
    // Identifies the block towards the queue owner while it is locked.
    DataExchangeBlockID blockID;
};

// Implemented by the host and reached through the host context. Opening and
// closing a queue happen on the main thread while the processor is inactive;
// lockBlock and freeBlock are made for the real-time thread.
class IDataExchangeHandler : public FUnknown
{
public:
    // Opens a queue of numBlocks blocks of blockSize bytes each, the start of
    // every block aligned to alignment bytes. userContextID is handed back to
    // the receiver so that it can tell several queues apart.
    virtual tresult PLUGIN_API openQueue(IAudioProcessor* processor, uint32 blockSize,
                                         uint32 numBlocks, uint32 alignment,
                                         DataExchangeUserContextID userContextID,
                                         DataExchangeQueueID* outID) = 0;
    // Closes the queue; blocks still locked or waiting are dropped.
    virtual tresult PLUGIN_API closeQueue(DataExchangeQueueID queueID) = 0;
    // Takes a free block out of the queue, if there is one.
    virtual tresult PLUGIN_API lockBlock(DataExchangeQueueID queueId, DataExchangeBlock* block) = 0;
    // Returns a locked block; with sendToController it reaches the receiver
    // first, otherwise it is free again at once.
    virtual tresult PLUGIN_API freeBlock(DataExchangeQueueID queueId, DataExchangeBlockID blockID,
                                         TBool sendToController) = 0;

    static const FUID iid;
};
DECLARE_CLASS_IID(IDataExchangeHandler, 0x36D551BD, 0x6FF54F08, 0xB48E830D, 0x8BD5A03B)

// Implemented by the edit controller to receive the blocks.
class IDataExchangeReceiver : public FUnknown
{
public:
    // A queue for this receiver was opened. Setting dispatchOnBackgroundThread
    // asks for the blocks on a background thread instead of the main thread.
    virtual void PLUGIN_API queueOpened(DataExchangeUserContextID userContextID, uint32 blockSize,
                                        TBool& dispatchOnBackgroundThread) = 0;
    virtual void PLUGIN_API queueClosed(DataExchangeUserContextID userContextID) = 0;
    // One or more blocks arrived, oldest first. They are only valid during the call.
    virtual void PLUGIN_API onDataExchangeBlocksReceived(DataExchangeUserContextID userContextID,
                                                         uint32 numBlocks, DataExchangeBlock* blocks,
                                                         TBool onBackgroundThread) = 0;

    static const FUID iid;
};
DECLARE_CLASS_IID(IDataExchangeReceiver, 0x45A759DC, 0x84FA4907, 0xABCB6175, 0x2FC786B6)

} // namespace Vst
} // namespace Steinberg

#include "pluginterfaces/base/falignpop.h"
