/*
 * Stands in for the host's IParameterChanges within a test. A test fills it through add, addEmpty
 * or addParameterData, and the plug-in reads it by index through getParameterCount,
 * getParameterData and getPoint. ParameterChangesFake owns each queue, so every queue pointer it
 * hands out lasts until clear or its own destruction. addRef and release always return 1 and
 * change nothing, so only the owner decides how long an object lives.
 */
#pragma once
// The host's per-block parameter changes: one queue per parameter, points in
// the order the host gives them.
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <memory>
#include <utility>
#include <vector>

namespace hv::testing {

class ParamValueQueueFake final : public Steinberg::Vst::IParamValueQueue {
public:
    explicit ParamValueQueueFake(Steinberg::Vst::ParamID id) : id_(id) {}

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id_; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32>(points_.size()); }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) override
    {
        // A negative or too-large index leaves sampleOffset and value untouched and returns
        // kResultFalse.
        if (index < 0 || index >= getPointCount())
            return Steinberg::kResultFalse;
        sampleOffset = points_[static_cast<size_t>(index)].first;
        value = points_[static_cast<size_t>(index)].second;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override
    {
        // The new point's index is taken before the append. Points are never sorted or merged, so
        // repeated offsets stay as separate points.
        index = getPointCount();
        points_.emplace_back(sampleOffset, value);
        return Steinberg::kResultOk;
    }

    // Owned by ParameterChangesFake; reference counting is not used.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    Steinberg::Vst::ParamID id_;
    std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points_;
};

class ParameterChangesFake : public Steinberg::Vst::IParameterChanges {
public:
    // Adds a queue with the given points (sample offset 0 unless given).
    ParameterChangesFake& add(Steinberg::Vst::ParamID id, std::vector<double> values)
    {
        auto queue = std::make_unique<ParamValueQueueFake>(id);
        Steinberg::int32 index = 0;
        // Offsets count up from 0, one per value. For example, add(5, {0.2, 0.7}) gives the points
        // (0, 0.2) and (1, 0.7). An empty list gives a queue with no points, just like addEmpty.
        Steinberg::int32 offset = 0;
        for (double v : values)
            queue->addPoint(offset++, v, index);
        // No check for an existing queue with the same ID, so adding an ID twice gives two queues.
        queues_.push_back(std::move(queue));
        return *this;
    }
    // Adds a queue that holds no point.
    ParameterChangesFake& addEmpty(Steinberg::Vst::ParamID id)
    {
        queues_.push_back(std::make_unique<ParamValueQueueFake>(id));
        return *this;
    }
    // Destroys every queue, so any queue pointer handed out before this call is left dangling.
    void clear() { queues_.clear(); }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32>(queues_.size()); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override
    {
        if (index < 0 || index >= getParameterCount())
            return nullptr;
        return queues_[static_cast<size_t>(index)].get();
    }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override
    {
        index = getParameterCount();
        // Each queue lives on the heap, so growing the vector never moves it and earlier pointers
        // stay valid.
        queues_.push_back(std::make_unique<ParamValueQueueFake>(id));
        return queues_.back().get();
    }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<std::unique_ptr<ParamValueQueueFake>> queues_;
};

} // namespace hv::testing
