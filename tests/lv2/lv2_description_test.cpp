// The bundle's description as a host reads it (lilv): identity from the
// product core, the ports with their ranges, units and scale points as
// written out here one row each, presets with the programs' names and
// values, and the UI's declaration.
#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/presets/presets.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>

#include <bit>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Lv2Host.h"
#include "Programs.h"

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

// Every port as a host reads it, written out here rather than read from the
// parameter table the description is generated from, so that a wrong entry
// in the table fails. Audio ports have no range.
enum class Kind { AudioIn, AudioOut, Continuous, Choice };
struct PortRow {
    uint32_t index;
    const char* symbol;
    const char* name;
    Kind kind;
    float defaultValue = 0.0f, min = 0.0f, max = 0.0f;
    const char* unit = nullptr;  // null: none
    std::vector<std::pair<float, const char*>> points = {};
};
// clang-format off
const PortRow kPortRows[] = {
    {0, "w", "W", Kind::AudioIn},
    {1, "x", "X", Kind::AudioIn},
    {2, "y", "Y", Kind::AudioIn},
    {3, "u", "U", Kind::AudioIn},
    {4, "v", "V", Kind::AudioIn},
    {5, "speaker_1", "Speaker 1", Kind::AudioOut},
    {6, "speaker_2", "Speaker 2", Kind::AudioOut},
    {7, "speaker_3", "Speaker 3", Kind::AudioOut},
    {8, "speaker_4", "Speaker 4", Kind::AudioOut},
    {9, "speaker_5", "Speaker 5", Kind::AudioOut},
    {10, "speaker_6", "Speaker 6", Kind::AudioOut},
    {11, "speaker_7", "Speaker 7", Kind::AudioOut},
    {12, "speaker_8", "Speaker 8", Kind::AudioOut},
    {13, "lf_pattern", "LF pattern", Kind::Continuous, 1.0f, 0.0f, 2.0f},
    {14, "hf_pattern", "HF pattern", Kind::Continuous, 1.0f, 0.0f, 2.0f},
    {15, "crossover", "Crossover", Kind::Continuous, 760.0f, 50.0f, 1200.0f, LV2_UNITS__hz},
    {16, "layout", "Layout", Kind::Choice, 0.0f, 0.0f, 2.0f, nullptr,
     {{0.0f, "2o Hexagon with CF"}, {1.0f, "2o Hexagon without CF"}, {2.0f, "ITU 5.0 2o Kiv"}}},
    {17, "speaker_distance", "Speaker distance", Kind::Continuous, 8.0f, 0.5f, 8.0f, LV2_UNITS__m,
     {{8.0f, "Off"}}},
    {18, "nfc_distance", "Encoded distance (NFC)", Kind::Continuous, 8.0f, 0.5f, 8.0f, LV2_UNITS__m,
     {{8.0f, "Off"}}},
    {19, "eq_method", "Spatial EQ", Kind::Choice, 0.0f, 0.0f, 2.0f, nullptr,
     {{0.0f, "No-Use LF"}, {1.0f, "Kiv EQ"}, {2.0f, "Sarn EQ"}}},
};
// clang-format on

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
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin), static_cast<uint32_t>(std::size(kPortRows)));
    auto is = [&](uint32_t index, const char* cls) {
        return lilv_port_is_a(plugin, port(index), world.node(cls));
    };
    for (const PortRow& row : kPortRows) {
        const uint32_t index = row.index;
        const LilvPort* p = port(index);
        ASSERT_TRUE(p) << index;
        const bool audio = row.kind == Kind::AudioIn || row.kind == Kind::AudioOut;
        EXPECT_TRUE(
            is(index, row.kind == Kind::AudioOut ? LV2_CORE__OutputPort : LV2_CORE__InputPort))
            << row.symbol;
        EXPECT_TRUE(is(index, audio ? LV2_CORE__AudioPort : LV2_CORE__ControlPort)) << row.symbol;
        EXPECT_EQ(text(lilv_port_get_symbol(plugin, p)), row.symbol);
        LilvNode* name = lilv_port_get_name(plugin, p);
        EXPECT_EQ(text(name), row.name);
        lilv_node_free(name);
        // The LV2 Ambisonic groups are defined in ACN order (W Y X V U),
        // which is not the Furse-Malham W X Y U V of the inputs: no port is
        // grouped.
        EXPECT_TRUE(portObjects(index, LV2_PORT_GROUPS__group).empty()) << row.symbol;

        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range(plugin, p, &def, &min, &max);
        if (audio) {
            EXPECT_FALSE(def || min || max) << row.symbol;
        } else {
            EXPECT_EQ(lilv_node_as_float(def), row.defaultValue) << row.symbol;
            EXPECT_EQ(lilv_node_as_float(min), row.min) << row.symbol;
            EXPECT_EQ(lilv_node_as_float(max), row.max) << row.symbol;
        }
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);

        EXPECT_EQ(portObjects(index, LV2_UNITS__unit),
                  row.unit ? std::set<std::string>{row.unit} : std::set<std::string>{})
            << row.symbol;
        const bool choice = lilv_port_has_property(plugin, p, world.node(LV2_CORE__enumeration)) &&
                            lilv_port_has_property(plugin, p, world.node(LV2_CORE__integer));
        EXPECT_EQ(choice, row.kind == Kind::Choice) << row.symbol;

        std::map<float, std::string> points;
        LilvScalePoints* found = lilv_port_get_scale_points(plugin, p);
        LILV_FOREACH(scale_points, i, found)
        {
            const LilvScalePoint* sp = lilv_scale_points_get(found, i);
            points[lilv_node_as_float(lilv_scale_point_get_value(sp))] =
                text(lilv_scale_point_get_label(sp));
        }
        lilv_scale_points_free(found);
        EXPECT_EQ(points, (std::map<float, std::string>(row.points.begin(), row.points.end())))
            << row.symbol;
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
