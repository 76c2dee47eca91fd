// The bundle's description as a host reads it (lilv), held to the product
// core it was written from: identity, ports with their ranges, units and
// scale points from the parameter table, presets with the programs' names
// and values, and the UI's declaration.
#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/presets/presets.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>

#include <bit>
#include <set>

#include "KivTextConverters.h"
#include "Lv2Host.h"
#include "Programs.h"
#include "SpeakerLabels.h"

using namespace product;

namespace {

std::string text(const LilvNode* n) { return n ? lilv_node_as_string(n) : ""; }

class Lv2Description : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(plugin) << "no plug-in " << lv2host::kPluginUri << " in " << KIV_LV2_BUNDLE;
    }
    const LilvPort* port(uint32_t index) { return lilv_plugin_get_port_by_index(plugin, index); }
    // Every object of subject's predicate, as text.
    std::set<std::string> objects(const LilvNode* subject, const char* predicate)
    {
        std::set<std::string> all;
        LilvNodes* found =
            lilv_world_find_nodes(world.get(), subject, world.node(predicate), nullptr);
        LILV_FOREACH(nodes, i, found)
        all.insert(text(lilv_nodes_get(found, i)));
        lilv_nodes_free(found);
        return all;
    }
    std::set<std::string> portObjects(uint32_t index, const char* predicate)
    {
        std::set<std::string> all;
        LilvNodes* found = lilv_port_get_value(plugin, port(index), world.node(predicate));
        LILV_FOREACH(nodes, i, found)
        all.insert(text(lilv_nodes_get(found, i)));
        lilv_nodes_free(found);
        return all;
    }

    lv2host::World world;
    const LilvPlugin* plugin = world.plugin();
};

}  // namespace

TEST_F(Lv2Description, IdentityFromTheProductCore)
{
    LilvNode* name = lilv_plugin_get_name(plugin);
    EXPECT_EQ(text(name), kProductName);
    lilv_node_free(name);
    LilvNode* author = lilv_plugin_get_author_name(plugin);
    EXPECT_EQ(text(author), kVendor);
    lilv_node_free(author);
    const LilvNode* self = lilv_plugin_get_uri(plugin);
    EXPECT_EQ(objects(self, "http://usefulinc.com/ns/doap#license"),
              std::set<std::string>{"http://spdx.org/licenses/GPL-3.0-or-later"});
    EXPECT_EQ(text(lilv_plugin_class_get_uri(lilv_plugin_get_class(plugin))),
              LV2_CORE__SpatialPlugin);
    EXPECT_EQ(objects(self, LV2_CORE__requiredFeature), std::set<std::string>{});
    EXPECT_TRUE(objects(self, LV2_CORE__optionalFeature).count(LV2_CORE__hardRTCapable));
    EXPECT_FALSE(lilv_plugin_has_latency(plugin));
    const std::string binary = text(lilv_plugin_get_library_uri(plugin));
    EXPECT_EQ(binary, std::string("file://") + KIV_LV2_BUNDLE + "/KivAmbiDec2o.so");
}

TEST_F(Lv2Description, PortsFromTheParameterTable)
{
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin),
              lv2host::kFirstControl + static_cast<uint32_t>(kNumParams));
    auto is = [&](uint32_t index, const char* cls) {
        return lilv_port_is_a(plugin, port(index), world.node(cls));
    };
    auto name = [&](uint32_t index) {
        LilvNode* n = lilv_port_get_name(plugin, port(index));
        const std::string s = text(n);
        lilv_node_free(n);
        return s;
    };
    for (uint32_t c = 0; c < kNumInputs; ++c) {
        EXPECT_TRUE(is(c, LV2_CORE__InputPort) && is(c, LV2_CORE__AudioPort)) << c;
        EXPECT_EQ(name(c), componentLabel(static_cast<int>(c)));
    }
    for (uint32_t s = 0; s < kNumOutputs; ++s) {
        const uint32_t index = lv2host::kFirstOutput + s;
        EXPECT_TRUE(is(index, LV2_CORE__OutputPort) && is(index, LV2_CORE__AudioPort)) << index;
        EXPECT_EQ(name(index), "Speaker " + std::to_string(s + 1));
    }
    // The LV2 Ambisonic groups are defined in ACN order (W Y X V U), which
    // is not the Furse-Malham W X Y U V of the inputs: no port is grouped.
    for (uint32_t index = 0; index < lilv_plugin_get_num_ports(plugin); ++index)
        EXPECT_TRUE(portObjects(index, LV2_PORT_GROUPS__group).empty()) << index;

    char off[kConverterTextBytes];
    FloatToDistStringJex(1.0f, off);
    for (const ParameterInfo& p : parameters()) {
        const uint32_t index = lv2host::kFirstControl + static_cast<uint32_t>(p.index);
        const LilvPort* control = port(index);
        EXPECT_TRUE(is(index, LV2_CORE__InputPort) && is(index, LV2_CORE__ControlPort)) << p.symbol;
        EXPECT_EQ(text(lilv_port_get_symbol(plugin, control)), p.symbol);
        EXPECT_EQ(name(index), p.title);
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range(plugin, control, &def, &min, &max);
        EXPECT_EQ(lilv_node_as_float(def), p.physicalOf(initialProgram(0).values[p.index]))
            << p.symbol;
        EXPECT_EQ(lilv_node_as_float(min), p.isChoice() ? 0.0f : p.min) << p.symbol;
        EXPECT_EQ(lilv_node_as_float(max), p.isChoice() ? static_cast<float>(p.steps - 1) : p.max)
            << p.symbol;
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);

        const std::set<std::string> units = portObjects(index, LV2_UNITS__unit);
        const std::set<std::string> none, hz{LV2_UNITS__hz}, m{LV2_UNITS__m};
        EXPECT_EQ(units, p.unit == Unit::Hertz    ? hz
                         : p.unit == Unit::Metres ? m
                                                  : none)
            << p.symbol;
        const bool choice =
            lilv_port_has_property(plugin, control, world.node(LV2_CORE__enumeration)) &&
            lilv_port_has_property(plugin, control, world.node(LV2_CORE__integer));
        EXPECT_EQ(choice, p.isChoice()) << p.symbol;

        std::map<float, std::string> points, expected;
        LilvScalePoints* found = lilv_port_get_scale_points(plugin, control);
        LILV_FOREACH(scale_points, i, found)
        {
            const LilvScalePoint* sp = lilv_scale_points_get(found, i);
            points[lilv_node_as_float(lilv_scale_point_get_value(sp))] =
                text(lilv_scale_point_get_label(sp));
        }
        lilv_scale_points_free(found);
        for (int position = 0; position < p.steps; ++position)
            expected[static_cast<float>(position)] = p.choiceName(position);
        if (p.offText)
            expected[p.max] = off;
        EXPECT_EQ(points, expected) << p.symbol;
    }
}

// Each preset holds its program's name and, port by port, a value that
// the table maps to the program's normalised value bit for bit.
TEST_F(Lv2Description, PresetsAreThePrograms)
{
    LilvNodes* presets = lilv_plugin_get_related(plugin, world.node(LV2_PRESETS__Preset));
    EXPECT_EQ(lilv_nodes_size(presets), static_cast<unsigned>(kNumPrograms));
    lilv_nodes_free(presets);
    for (int program = 0; program < kNumPrograms; ++program) {
        LilvState* state = lv2host::presetState(world, program);
        ASSERT_TRUE(state) << program;
        EXPECT_STREQ(lilv_state_get_label(state), initialProgram(program).name);
        EXPECT_EQ(lilv_state_get_num_properties(state), 0u);  // port values alone
        lv2host::Instance lv2(world);
        for (float& c : lv2.controls)
            c = NAN;
        lv2.restore(state);
        lilv_state_free(state);
        for (const ParameterInfo& p : parameters()) {
            float normalised = NAN;
            ASSERT_TRUE(lv2shell::normalisedOf(p, lv2.controls[p.index], normalised)) << p.symbol;
            EXPECT_EQ(std::bit_cast<uint32_t>(normalised),
                      std::bit_cast<uint32_t>(initialProgram(program).values[p.index]))
                << "program " << program << ", " << p.symbol;
        }
    }
}

// An X11 UI in the host's window, driven by the idle interface, of a size
// the user cannot change, that reaches the plug-in only through the host.
TEST_F(Lv2Description, TheUiEmbedsAndTalksThroughTheHost)
{
    LilvUIs* uis = lilv_plugin_get_uis(plugin);
    ASSERT_EQ(lilv_uis_size(uis), 1u);
    const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
    const LilvNode* self = lilv_ui_get_uri(ui);
    EXPECT_TRUE(lilv_ui_is_a(ui, world.node(LV2_UI__X11UI)));
    EXPECT_EQ(text(lilv_ui_get_binary_uri(ui)),
              std::string("file://") + KIV_LV2_BUNDLE + "/KivAmbiDec2o_ui.so");
    EXPECT_EQ(objects(self, LV2_CORE__requiredFeature),
              (std::set<std::string>{LV2_UI__idleInterface, LV2_UI__parent}));
    const std::set<std::string> optional = objects(self, LV2_CORE__optionalFeature);
    EXPECT_TRUE(optional.count(LV2_UI__noUserResize));
    // Where the host offers them, the UI also watches what the engine runs
    // (a preset restored into the ports without a port event); never required.
    for (const char* access :
         {"http://lv2plug.in/ns/ext/instance-access", "http://lv2plug.in/ns/ext/data-access"})
        EXPECT_TRUE(optional.count(access)) << access;
    EXPECT_EQ(objects(self, LV2_CORE__extensionData), std::set<std::string>{LV2_UI__idleInterface});
    EXPECT_EQ(objects(self, LV2_UI__portNotification).size(), static_cast<std::size_t>(kNumParams));
    lilv_uis_free(uis);
}
