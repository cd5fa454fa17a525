/*
 * Hosts one LV2 plug-in through lilv. open fills a Features block with a URID map and block-size
 * and sample-rate options, instantiates the plug-in, and connects every port to a buffer the
 * object owns, applying the given control values by port symbol. It fails if a given symbol
 * matches no control input. run re-offers each output atom buffer and processes one block; the
 * destructor deactivates and frees the instance before the world. The instance is handed pointers
 * into Features and the buffers, so those must stay in place for its whole life.
 */
#include "Lv2Plugin.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <cmath>

namespace hv::bench {

namespace {

// Size of each atom port buffer: 8192 bytes, or 1024 uint64_t words.
constexpr size_t kAtomBytes = 8192;

} // namespace

struct Lv2Plugin::Features {
    std::vector<std::string> uris; // URID n is uris[n - 1]
    // The handle is this, so Features must never move; it is only ever held through a unique_ptr.
    LV2_URID_Map map {this, &Features::mapUri};
    LV2_URID_Unmap unmap {this, &Features::unmapUri};
    float rate = 0.0f;
    int32_t block = 0;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {LV2_URID__map, &map};
    LV2_Feature unmapFeature {LV2_URID__unmap, &unmap};
    // Its data is filled in by setUp once the options exist.
    LV2_Feature optionsFeature {LV2_OPTIONS__options, nullptr};
    LV2_Feature boundedFeature {LV2_BUF_SIZE__boundedBlockLength, nullptr};
    // A null-terminated list, as lilv_plugin_instantiate expects.
    const LV2_Feature* list[5] {&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr};

    // Linear search, so a URI seen before gets its old ID back. A new one is appended: the first
    // URI mapped gets 1, the second 2. ID 0 is never handed out.
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto* self = static_cast<Features*>(handle);
        for (size_t i = 0; i < self->uris.size(); ++i)
            if (self->uris[i] == uri)
                return static_cast<LV2_URID>(i + 1);
        self->uris.emplace_back(uri);
        return static_cast<LV2_URID>(self->uris.size());
    }
    static const char* unmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        auto* self = static_cast<Features*>(handle);
        // IDs outside 1..size, including 0, unmap to null.
        return urid >= 1 && urid <= self->uris.size() ? self->uris[urid - 1].c_str() : nullptr;
    }
    LV2_URID id(const char* uri) { return mapUri(this, uri); }

    // The options point at the rate and block members rather than copies, so they stay valid for
    // as long as Features lives. The all-zero last entry ends the array.
    void setUp(double sampleRate, int32_t blockSize)
    {
        rate = static_cast<float>(sampleRate);
        block = blockSize;
        const LV2_URID intType = id(LV2_ATOM__Int), floatType = id(LV2_ATOM__Float);
        options = {
            {LV2_OPTIONS_INSTANCE, 0, id(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType, &block},
            {LV2_OPTIONS_INSTANCE, 0, id(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType, &block},
            {LV2_OPTIONS_INSTANCE, 0, id(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), intType, &block},
            {LV2_OPTIONS_INSTANCE, 0, id(LV2_PARAMETERS__sampleRate), sizeof(float), floatType, &rate},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
        };
        // Set only after options is assigned, since the assignment can move its storage.
        optionsFeature.data = options.data();
    }
};

std::unique_ptr<Lv2Plugin> Lv2Plugin::open(const std::string& uri, double sampleRate, int32_t blockSize,
                                           const std::map<std::string, float>& controls, std::string& error)
{
    // The constructor is private, so make_unique cannot be used here.
    std::unique_ptr<Lv2Plugin> self(new Lv2Plugin);
    self->features_ = std::make_unique<Features>();
    self->features_->setUp(sampleRate, blockSize);
    self->blockSize_ = blockSize;
    self->chunkUrid_ = self->features_->id(LV2_ATOM__Chunk);
    const uint32_t sequenceUrid = self->features_->id(LV2_ATOM__Sequence);

    LilvWorld* world = self->world_ = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uriNode = lilv_new_uri(world, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uriNode);
    lilv_node_free(uriNode);
    // On this or any later early return, the destructor of self frees the world and any instance.
    if (!plugin) {
        error = "no LV2 plug-in " + uri;
        return nullptr;
    }
    self->instance_ = lilv_plugin_instantiate(plugin, sampleRate, self->features_->list);
    if (!self->instance_) {
        error = "could not instantiate " + uri;
        return nullptr;
    }

    LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* cv = lilv_new_uri(world, LV2_CORE__CVPort);
    LilvNode* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> minimum(ports), maximum(ports), defaults(ports);
    // lilv leaves NaN where the plug-in gives no minimum, maximum or default.
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
    // Each control that gets used is erased from this copy; anything left over names no control
    // input.
    std::map<std::string, float> unused = controls;
    self->buffers_.resize(ports);
    for (uint32_t i = 0; i < ports; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        const bool isInput = lilv_port_is_a(plugin, port, input);
        const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
        std::vector<float>& buffer = self->buffers_[i];
        void* data = nullptr;
        if (lilv_port_is_a(plugin, port, audio) || lilv_port_is_a(plugin, port, cv)) {
            // Audio and CV ports both get a zeroed buffer of one block. Only audio ports are
            // listed as inputs or outputs, so CV ports stay silent.
            buffer.assign(static_cast<size_t>(blockSize), 0.0f);
            if (lilv_port_is_a(plugin, port, audio))
                (isInput ? self->inputs_ : self->outputs_).push_back(i);
            data = buffer.data();
        } else if (lilv_port_is_a(plugin, port, control)) {
            // Default, else minimum, else 0. With no default and a minimum of -60, the value is
            // -60.
            float value = std::isnan(defaults[i]) ? (std::isnan(minimum[i]) ? 0.0f : minimum[i]) : defaults[i];
            // Only input controls take a given value; a symbol naming an output control stays in
            // unused and makes open fail.
            if (auto set = unused.find(symbol); isInput && set != unused.end()) {
                value = set->second;
                unused.erase(set);
            }
            buffer.assign(1, value);
            data = buffer.data();
        } else if (lilv_port_is_a(plugin, port, atom)) {
            auto& store = isInput ? self->atomInputs_ : self->atomOutputs_;
            // Stored as uint64_t words to keep the 8-byte alignment of atoms.
            store.emplace_back(kAtomBytes / sizeof(uint64_t), 0);
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(store.back().data());
            // An empty sequence: a size covering only the body header.
            sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
            sequence->atom.type = sequenceUrid;
            data = sequence;
        }
        // Ports of any other kind are connected to null.
        lilv_instance_connect_port(self->instance_, i, data);
    }
    for (LilvNode* node : {audio, control, cv, atom, input})
        lilv_node_free(node);
    if (!unused.empty()) {
        // Reports the first left-over symbol in map order; the instance is freed without ever
        // being activated.
        error = "no control input " + unused.begin()->first + " in " + uri;
        return nullptr;
    }
    lilv_instance_activate(self->instance_);
    self->active_ = true;
    return self;
}

Lv2Plugin::~Lv2Plugin()
{
    if (instance_) {
        if (active_)
            lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
    }
    if (world_)
        lilv_world_free(world_);
}

void Lv2Plugin::run()
{
    // An output sequence offers its whole capacity again before every run.
    for (auto& store : atomOutputs_) {
        // Rewritten as a Chunk spanning the buffer, so the plug-in can write its output sequence
        // over it. Input sequences keep the empty state set in open.
        auto* atom = reinterpret_cast<LV2_Atom*>(store.data());
        atom->size = static_cast<uint32_t>(kAtomBytes - sizeof(LV2_Atom));
        atom->type = chunkUrid_;
    }
    lilv_instance_run(instance_, static_cast<uint32_t>(blockSize_));
}

} // namespace hv::bench
