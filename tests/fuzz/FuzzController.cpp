/*
 * Wraps an edit controller the way a host would hold it, so fuzz targets can feed it byte vectors.
 * The constructor initialises it with the test host, installs the EditRecorder as its component
 * handler and records the published IDs in index order. State calls turn bytes into a stream,
 * either a MemoryStream rewound to the start or a ShortReadStream that hands out reads in the
 * given piece sizes. After each step a target calls checkWhatTheHostSees, which reads every
 * published value and every edit recorded so far.
 */
#include "FuzzController.h"

#include "FuzzCheck.h"
#include "ShortReadStream.h"

#include "public.sdk/source/common/memorystream.h"

#include <algorithm>
#include <cmath>

namespace hv::fuzz {

using namespace Steinberg;
using namespace Steinberg::Vst;

tresult PLUGIN_API EditRecorder::beginEdit(ParamID id)
{
    // beginEdit and endEdit carry no value, so 0.0 is stored and only 'p' entries have a
    // meaningful value.
    edits.push_back({'b', id, 0.0});
    return kResultOk;
}

tresult PLUGIN_API EditRecorder::performEdit(ParamID id, ParamValue value)
{
    edits.push_back({'p', id, value});
    return kResultOk;
}

tresult PLUGIN_API EditRecorder::endEdit(ParamID id)
{
    edits.push_back({'e', id, 0.0});
    return kResultOk;
}

namespace {

// An empty vector skips the write and gives an empty stream, so a read from it gets nothing.
IPtr<MemoryStream> streamOf(const std::vector<std::uint8_t>& bytes)
{
    IPtr<MemoryStream> stream = owned(new MemoryStream());
    int32 written = 0;
    if (!bytes.empty())
        stream->write(const_cast<std::uint8_t*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
    // The write leaves the position at the end; without rewinding, the controller would read
    // nothing.
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    return stream;
}

} // namespace

FuzzController::FuzzController() : controller_(owned(new MyCompanyName::EffController()))
{
    HV_FUZZ_CHECK(controller_->initialize(&host_) == kResultOk, "initialize failed");
    HV_FUZZ_CHECK(controller_->setComponentHandler(&edits_) == kResultOk, "setComponentHandler failed");
    // published_ keeps the controller's index order; isPublished searches it linearly.
    for (int32 i = 0, n = controller_->getParameterCount(); i < n; ++i) {
        ParameterInfo info{};
        HV_FUZZ_CHECK(controller_->getParameterInfo(i, info) == kResultOk, "no info for parameter " << i);
        published_.push_back(info.id);
    }
}

FuzzController::~FuzzController()
{
    // The handler pointer to edits_ is cleared before terminate, so the controller does not keep
    // it past this object.
    controller_->setComponentHandler(nullptr);
    controller_->terminate();
}

bool FuzzController::isPublished(ParamID id) const
{
    return std::find(published_.begin(), published_.end(), id) != published_.end();
}

tresult FuzzController::setComponentState(const std::vector<std::uint8_t>& bytes, const std::vector<int>& pieces)
{
    if (!pieces.empty()) {
        // The stream lives on the stack only for the call; setComponentState reads from it then
        // and there.
        hv::testing::ShortReadStream stream(bytes.data(), bytes.size(), pieces);
        return controller_->setComponentState(&stream);
    }
    return controller_->setComponentState(streamOf(bytes));
}

tresult FuzzController::setState(const std::vector<std::uint8_t>& bytes)
{
    return controller_->setState(streamOf(bytes));
}

std::vector<std::uint8_t> FuzzController::getState()
{
    IPtr<MemoryStream> stream = owned(new MemoryStream());
    // The bytes are copied out of the stream's buffer, getSize bytes from getData.
    HV_FUZZ_CHECK(controller_->getState(stream) == kResultOk, "getState failed");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(stream->getData());
    return std::vector<std::uint8_t>(bytes, bytes + stream->getSize());
}

void FuzzController::checkWhatTheHostSees()
{
    for (ParamID id : published_) {
        const ParamValue v = controller_->getParamNormalized(id);
        HV_FUZZ_CHECK(v >= 0.0 && v <= 1.0, "parameter " << id << " holds " << v);
    }
    // Edits are never cleared, so each call rescans every edit since construction.
    for (const EditRecorder::Edit& e : edits_.edits) {
        HV_FUZZ_CHECK(isPublished(e.id), "an edit of parameter " << e.id << ", which is not published");
        if (e.kind == 'p')
            HV_FUZZ_CHECK(e.value >= 0.0 && e.value <= 1.0,
                          "performEdit of parameter " << e.id << " with " << e.value);
    }
}

} // namespace hv::fuzz
