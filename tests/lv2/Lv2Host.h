// Our LV2 bundle as an LV2 host meets it, through lilv: a world with the
// installed LV2 specifications and the bundle from the build tree, and
// instances of the plug-in with every port connected to buffers of ours.
#pragma once

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Lv2Ports.h"
#include "Parameters.h"

namespace lv2host {

using lv2shell::kPluginUri;
constexpr uint32_t kFirstOutput = lv2shell::kFirstOutputPort;
constexpr uint32_t kFirstControl = lv2shell::kFirstControlPort;

// URIs to numbers and back, as a host's URID features.
class UridMap {
public:
    UridMap()
    {
        map_.handle = this;
        map_.map = [](LV2_URID_Map_Handle h, const char* uri) {
            return static_cast<UridMap*>(h)->id(uri);
        };
        unmap_.handle = this;
        unmap_.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID urid) {
            auto* self = static_cast<UridMap*>(h);
            return urid > 0 && urid <= self->uris_.size() ? self->uris_[urid - 1].c_str() : nullptr;
        };
    }
    LV2_URID id(const char* uri)
    {
        auto [it, fresh] = ids_.try_emplace(uri, static_cast<LV2_URID>(uris_.size() + 1));
        if (fresh)
            uris_.push_back(uri);
        return it->second;
    }
    LV2_URID_Map* map() { return &map_; }
    LV2_URID_Unmap* unmap() { return &unmap_; }

private:
    std::map<std::string, LV2_URID> ids_;
    std::vector<std::string> uris_;
    LV2_URID_Map map_{};
    LV2_URID_Unmap unmap_{};
};

// The world: the bundles installed in the system's LV2 folder (LV2's own
// specifications among them) but any installed copy of ours, and our bundle
// from the build tree.
class World {
public:
    World() : world_(lilv_world_new())
    {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/lv2", ec))
            if (entry.path().filename() != std::filesystem::path(KIV_LV2_BUNDLE).filename())
                loadBundle(entry.path().string());
        loadBundle(KIV_LV2_BUNDLE);
        lilv_world_load_specifications(world_);
        lilv_world_load_plugin_classes(world_);
        LilvNode* uri = node(kPluginUri);
        plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
    }
    ~World()
    {
        for (LilvNode* n : nodes_)
            lilv_node_free(n);
        lilv_world_free(world_);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    LilvWorld* get() { return world_; }
    const LilvPlugin* plugin() const { return plugin_; }
    // A URI node that lives as long as the world.
    LilvNode* node(const char* uri)
    {
        nodes_.push_back(lilv_new_uri(world_, uri));
        return nodes_.back();
    }
    UridMap& urids() { return urids_; }

private:
    void loadBundle(const std::string& dir)
    {
        LilvNode* uri = lilv_new_file_uri(world_, nullptr, (dir + "/").c_str());
        lilv_world_load_bundle(world_, uri);
        lilv_node_free(uri);
    }

    LilvWorld* world_;
    const LilvPlugin* plugin_ = nullptr;
    std::vector<LilvNode*> nodes_;
    UridMap urids_;
};

// One instance with its buffers: five inputs, eight outputs and the seven
// control values (at the ports' defaults). A maxBlock other than 0 is
// announced as the maximum and nominal block length through the options
// feature.
class Instance {
public:
    Instance(World& world, double rate = 48000.0, int maxBlock = 0)
    {
        UridMap& u = world.urids();
        const LV2_URID atomInt = u.id(LV2_ATOM__Int);
        atomFloat_ = u.id(LV2_ATOM__Float);
        options_[0] = {LV2_OPTIONS_INSTANCE, 0,       u.id(LV2_BUF_SIZE__maxBlockLength),
                       sizeof(int32_t),      atomInt, &maxBlock_};
        options_[1] = {LV2_OPTIONS_INSTANCE, 0,       u.id(LV2_BUF_SIZE__nominalBlockLength),
                       sizeof(int32_t),      atomInt, &maxBlock_};
        options_[2] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        maxBlock_ = maxBlock;
        mapFeature_ = {LV2_URID__map, u.map()};
        optionsFeature_ = {LV2_OPTIONS__options, options_};
        features_[0] = &mapFeature_;
        features_[1] = maxBlock != 0 ? &optionsFeature_ : nullptr;
        features_[2] = nullptr;
        instance_ = lilv_plugin_instantiate(world.plugin(), rate, features_);
        EXPECT_TRUE(instance_) << "the plug-in did not instantiate";
        for (int p = 0; p < product::kNumParams; ++p) {
            LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
            const LilvPort* port = lilv_plugin_get_port_by_index(
                world.plugin(), kFirstControl + static_cast<uint32_t>(p));
            lilv_port_get_range(world.plugin(), port, &def, &min, &max);
            controls[p] = lilv_node_as_float(def);
            lilv_node_free(def);
            lilv_node_free(min);
            lilv_node_free(max);
        }
    }
    ~Instance()
    {
        if (instance_)
            lilv_instance_free(instance_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    LilvInstance* get() { return instance_; }
    void connect(uint32_t port, void* data) { lilv_instance_connect_port(instance_, port, data); }
    // Every port to the buffers given and to the control values here.
    void connectAll(float* const* in, float* const* out)
    {
        for (uint32_t c = 0; c < product::kNumInputs; ++c)
            connect(c, in[c]);
        for (uint32_t s = 0; s < product::kNumOutputs; ++s)
            connect(kFirstOutput + s, out[s]);
        for (uint32_t p = 0; p < product::kNumParams; ++p)
            connect(kFirstControl + p, &controls[p]);
    }
    void activate() { lilv_instance_activate(instance_); }
    void deactivate() { lilv_instance_deactivate(instance_); }
    void run(uint32_t frames) { lilv_instance_run(instance_, frames); }

    float& control(const char* symbol)
    {
        return controls[product::parameterBySymbol(symbol)->index];
    }
    // A state's port values (a preset's, a saved state's) into the controls.
    void restore(const LilvState* state)
    {
        lilv_state_restore(state, instance_, &Instance::setPortValue, this, 0, nullptr);
    }

    float controls[product::kNumParams] = {};

private:
    static void setPortValue(const char* symbol, void* user, const void* value, uint32_t size,
                             uint32_t type)
    {
        auto* self = static_cast<Instance*>(user);
        const product::ParameterInfo* p = product::parameterBySymbol(symbol);
        ASSERT_TRUE(p) << "a state with a port that the plug-in lacks: " << symbol;
        ASSERT_TRUE(size == sizeof(float) && type == self->atomFloat_)
            << symbol << " is not a float";
        std::memcpy(&self->controls[p->index], value, sizeof(float));
    }

    LilvInstance* instance_ = nullptr;
    int32_t maxBlock_ = 0;
    LV2_URID atomFloat_ = 0;
    LV2_Options_Option options_[3];
    LV2_Feature mapFeature_{}, optionsFeature_{};
    const LV2_Feature* features_[3] = {};
};

// What the VST edition is given for an LV2 port value: the parameter
// table's own mapping (a choice's nearest position by choiceValue), which
// the VST edition takes as it comes; no number stays no number.
inline float normalisedByTable(int index, float physical)
{
    const product::ParameterInfo& p = product::parameter(index);
    if (!p.isChoice() || std::isnan(physical))
        return p.isChoice() ? physical : p.toNormalised(physical);
    const long last = p.steps - 1;
    return p.choiceValue(static_cast<int>(std::clamp(std::lround(physical), 0L, last)));
}

// The presets of the bundle, program by program (by URI), as states.
inline LilvState* presetState(World& world, int program)
{
    const std::string uri = std::string(kPluginUri) + "#program" + std::to_string(program);
    LilvNode* preset = world.node(uri.c_str());
    lilv_world_load_resource(world.get(), preset);  // as hosts do: the file the manifest points to
    return lilv_state_new_from_world(world.get(), world.urids().map(), preset);
}

}  // namespace lv2host
