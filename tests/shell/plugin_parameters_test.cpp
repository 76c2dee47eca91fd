// Parameters and programs as a host reads and sets them.
#include "PluginFixture.h"

#include <cstring>
#include <limits>

#include "ParameterText.h"
#include "VstText.h"

using namespace product;

namespace {

// One parameter's expected texts. The padding spaces in the names are part of what the host
// receives and are compared as they stand.
struct Named {
    int index;
    const char* name;
    const char* label;
};

// A normalised value to set and the exact text the host must then be shown.
struct Shown {
    int index;
    float value;
    const char* display;
};

}  // namespace

TEST_F(PluginTest, NamesAndLabels)
{
    for (auto c :
         {Named{kParamLFPattern, " Low F Pattern ", "ratio"},
          Named{kParamHFPattern, " High F Pattern ", "ratio"},
          Named{kParamCutOff, " Cut off F ", "Hz"}, Named{kParamLayout, " Layout ", "layout"},
          Named{kParamDistanceComp, " Distance Comp", "Metres"},
          Named{kParamNFCDistance, "Encoded Speaker Distance (NFC)", "Metres"},
          Named{kParamSpatialEQ, " Use Spatial EQ ", "Yes/No"}}) {
        EXPECT_EQ(plugin->paramName(c.index), c.name);
        EXPECT_EQ(plugin->paramLabel(c.index), c.label);
    }
}

// The buffer is filled with 'x' first, so even an empty string would be noticed: its terminator
// would replace the first byte. kNumParams is the first index past the end.
TEST_F(PluginTest, OutOfRangeIndicesWriteNothing)
{
    for (int32_t opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
        for (int32_t index : {kNumParams, -1, 1000}) {
            char buffer[64];
            std::memset(buffer, 'x', sizeof buffer);
            plugin->dispatch(opcode, index, 0, buffer);
            EXPECT_EQ(buffer[0], 'x') << opcode << " " << index;
        }
    }
    EXPECT_EQ(plugin->getParameter(kNumParams), 0.0f);
    EXPECT_EQ(plugin->getParameter(-1), 0.0f);
    plugin->setParameter(kNumParams, 0.3f);  // no effect anywhere
    // Had the 0.3 landed on the low-frequency pattern, this would read "0.6", since a pattern
    // shows twice its normalised value.
    EXPECT_EQ(plugin->paramDisplay(kParamLFPattern), "1.0");
}

TEST_F(PluginTest, ValuesAndDisplaysAfterConstruction)
{
    // The cut-off runs from 50 to 1200 Hz over 0..1, a span of 1150. The default 710/1150 is
    // therefore 50 + 710 = 760 Hz, the text expected below. The two distances start at 1, where
    // they show words in place of metres.
    const float values[kNumParams] = {0.5f, 0.5f, 710.0f / 1150.0f, 0.0f, 1.0f, 1.0f, 0.0f};
    const char* displays[kNumParams] = {"1.0",  "1.0",    "760",      "2o Hexagon with CF",
                                        "None", "No NFC", "No-Use LF"};
    for (int i = 0; i < kNumParams; ++i) {
        EXPECT_FLOAT_EQ(plugin->getParameter(i), values[i]) << i;
        EXPECT_EQ(plugin->paramDisplay(i), displays[i]) << i;
    }
}

// Numbers are cut, not rounded: 0.333 gives 0.666 and shows "0.6", and 999.9 Hz shows "999". Yet
// 0.7, which as a float lies just under 0.7, must still show "1.4" and not "1.3". A distance runs
// from 0.5 m over 7.5 m, so 0.99 is 7.925 and shows "7.9". The choices change at 0.25 and 0.75,
// each edge belonging to the upper position.
TEST_F(PluginTest, DisplaysFollowChanges)
{
    for (auto c : {Shown{kParamLFPattern, 0.8f, "1.6"},
                   Shown{kParamLFPattern, 0.7f, "1.4"},
                   Shown{kParamLFPattern, 0.0f, "0.0"},
                   Shown{kParamHFPattern, 1.0f, "2.0"},
                   Shown{kParamHFPattern, 0.333f, "0.6"},
                   Shown{kParamCutOff, 0.0f, "50."},
                   Shown{kParamCutOff, 0.5f, "625"},
                   Shown{kParamCutOff, 949.9f / 1150.0f, "999"},
                   Shown{kParamCutOff, 1.0f, "1200"},
                   Shown{kParamCutOff, 0.9f, "1085"},
                   Shown{kParamLayout, 0.5f, "2o Hexagon without CF"},
                   Shown{kParamLayout, 1.0f, "ITU 5.0 2o Kiv"},
                   Shown{kParamLayout, 0.2499f, "2o Hexagon with CF"},
                   Shown{kParamDistanceComp, 0.2f, "2.0"},
                   Shown{kParamDistanceComp, 0.0f, "0.5"},
                   Shown{kParamDistanceComp, 0.99f, "7.9"},
                   Shown{kParamNFCDistance, 0.2f, "2.0"},
                   Shown{kParamNFCDistance, 1.0f, "No NFC"},
                   Shown{kParamSpatialEQ, 0.75f, "Sarn EQ"},
                   Shown{kParamSpatialEQ, 1.0f, "Sarn EQ"},
                   Shown{kParamSpatialEQ, 0.25f, "Kiv EQ"},
                   Shown{kParamSpatialEQ, 0.7499f, "Kiv EQ"},
                   Shown{kParamSpatialEQ, 0.2499f, "No-Use LF"}}) {
        plugin->setParameter(c.index, c.value);
        EXPECT_EQ(plugin->paramDisplay(c.index), c.display) << c.index << " = " << c.value;
    }
}

TEST_F(PluginTest, CutOffFrom1000HzShowsFourDigits)
{
    // 950/1150 is exactly 1000 Hz on paper. The extra 1e-4 adds about 0.1 Hz, so float rounding
    // cannot leave the value just below and show "999".
    plugin->setParameter(kParamCutOff, 950.0f / 1150.0f + 1e-4f);  // just above 1000 Hz
    EXPECT_EQ(plugin->paramDisplay(kParamCutOff), "1000");
}

TEST_F(PluginTest, LayoutReadsBackQuantised)
{
    struct Case {
        float value, readBack;
    };
    // Three positions read back as 0, 0.5 and 1, whatever value within a position was set: 0.7499
    // comes back as 0.5. These are exact in a float, so the comparison is exact too.
    for (auto c : {Case{0.0f, 0.0f}, Case{0.2499f, 0.0f}, Case{0.25f, 0.5f}, Case{0.7499f, 0.5f},
                   Case{0.75f, 1.0f}, Case{1.0f, 1.0f},
                   // hosts that break the 0..1 promise still leave a valid layout
                   Case{2.0f, 1.0f}, Case{-1.0f, 0.0f},
                   Case{std::numeric_limits<float>::quiet_NaN(), 0.0f},
                   Case{std::numeric_limits<float>::infinity(), 1.0f}}) {
        plugin->setParameter(kParamLayout, c.value);
        EXPECT_EQ(plugin->getParameter(kParamLayout), c.readBack) << c.value;
        EXPECT_FALSE(plugin->paramDisplay(kParamLayout).empty());
    }
}

TEST_F(PluginTest, ProgramNames)
{
    EXPECT_EQ(plugin->programNameIndexed(0), "2o Hex w/ Centre Front");
    EXPECT_EQ(plugin->programNameIndexed(1), "2o Hex w/o Centre Front");
    EXPECT_EQ(plugin->programNameIndexed(2), "2o ITU (HFopt)");
    // An index past the programs gives no name at all, which is different from an empty one.
    EXPECT_FALSE(plugin->programNameIndexed(3).has_value());
    EXPECT_FALSE(plugin->programNameIndexed(-1).has_value());
    EXPECT_EQ(plugin->programName(), "2o Hex w/ Centre Front");

    plugin->setProgram(1);
    plugin->setProgramName("Init");
    // The name "Init" is shown with the program's number counted from 1, so program 1 reads "Init
    // 2". The indexed list gives the stored name without it.
    EXPECT_EQ(plugin->programName(), "Init 2");
    EXPECT_EQ(plugin->programNameIndexed(1), "Init");

    plugin->setProgramName("A name far longer than the field allows");
    EXPECT_EQ(plugin->programName(), "A name far longer than ");
    // 23 characters and the terminator fill the 24 bytes that VST 2 gives a program name. The cut
    // falls after "than", so the trailing space stays.
    EXPECT_EQ(plugin->programName().size(), 23u);
}

TEST_F(PluginTest, ProgramsApplyTheirValues)
{
    plugin->setProgram(2);
    EXPECT_EQ(plugin->getProgram(), 2);
    EXPECT_EQ(plugin->getParameter(kParamLayout), 1.0f);
    EXPECT_EQ(plugin->paramDisplay(kParamLayout), "ITU 5.0 2o Kiv");
    EXPECT_EQ(plugin->paramDisplay(kParamCutOff), "760");

    // A number outside 0..2 leaves the current program selected; it is not clamped to the nearest
    // one.
    for (int ignored : {-1, 3, 100}) {
        plugin->setProgram(ignored);
        EXPECT_EQ(plugin->getProgram(), 2) << ignored;
    }
}

// Program 1 is edited, left and entered again. Program 0 must show its own values in between, and
// the edits must be back afterwards beside the layout that was not touched.
TEST_F(PluginTest, EditsStayInTheirProgram)
{
    plugin->setProgram(1);
    plugin->setParameter(kParamLFPattern, 0.8f);
    plugin->setParameter(kParamSpatialEQ, 0.5f);
    plugin->setProgram(0);
    EXPECT_FLOAT_EQ(plugin->getParameter(kParamLFPattern), 0.5f);
    EXPECT_EQ(plugin->paramDisplay(kParamSpatialEQ), "No-Use LF");
    plugin->setProgram(1);
    EXPECT_FLOAT_EQ(plugin->getParameter(kParamLFPattern), 0.8f);
    EXPECT_EQ(plugin->paramDisplay(kParamLFPattern), "1.6");
    EXPECT_EQ(plugin->paramDisplay(kParamSpatialEQ), "Kiv EQ");
    EXPECT_EQ(plugin->paramDisplay(kParamLayout), "2o Hexagon without CF");
}

// The two choices step through their three positions, each of which shows
// its own method or layout; the range a host works in stays 0..1 (no integer
// limits, no switch). The continuous parameters have no properties.
TEST_F(PluginTest, ParameterPropertiesStepTheChoices)
{
    // shown holds the display at 0, 0.5 and 1. Rows that expect no answer leave their texts null,
    // which is fine because the loop moves on before reading them.
    struct Case { int index; bool answers; const char* label; const char* shortLabel; const char* shown[3]; };
    const Case cases[] = {
        {kParamLFPattern, false, nullptr, nullptr, {}},
        {kParamHFPattern, false, nullptr, nullptr, {}},
        {kParamCutOff, false, nullptr, nullptr, {}},
        {kParamLayout,
         true,
         " Layout ",
         "Layout",
         {"2o Hexagon with CF", "2o Hexagon without CF", "ITU 5.0 2o Kiv"}},
        {kParamDistanceComp, false, nullptr, nullptr, {}},
        {kParamNFCDistance, false, nullptr, nullptr, {}},
        {kParamSpatialEQ, true, " Use Spatial EQ ", "Spat EQ", {"No-Use LF", "Kiv EQ", "Sarn EQ"}},
        {kNumParams, false, nullptr, nullptr, {}},
        {-1, false, nullptr, nullptr, {}},
    };
    for (const Case& c : cases) {
        // The record as a host passes it, fenced: nothing is written beyond it.
        unsigned char fenced[sizeof(VstParameterProperties) + 64];
        std::memset(fenced, 0xA5, sizeof fenced);
        auto* record = reinterpret_cast<VstParameterProperties*>(fenced);
        EXPECT_EQ(plugin->dispatch(effGetParameterProperties, c.index, 0, record) != 0, c.answers) << c.index;
        // The 64 bytes after the record must keep their filler. The assertion stops at the first
        // changed byte instead of reporting each one.
        for (std::size_t i = sizeof(VstParameterProperties); i < sizeof fenced; ++i)
            ASSERT_EQ(fenced[i], 0xA5) << c.index;
        if (!c.answers)
            continue;
        const VstParameterProperties p = *plugin->parameterProperties(c.index);
        EXPECT_EQ(p.flags, kVstParameterUsesFloatStep) << c.index;
        EXPECT_EQ(p.stepFloat, 0.5f);
        EXPECT_EQ(p.smallStepFloat, 0.5f);
        EXPECT_EQ(p.largeStepFloat, 0.5f);
        EXPECT_STREQ(p.label, c.label);
        EXPECT_EQ(p.label, plugin->paramName(c.index));  // the host's name for it stays
        EXPECT_STREQ(p.shortLabel, c.shortLabel);
        for (int k = 0; k < 3; ++k) {
            // Steps of 0.5 give 0, 0.5 and 1, one value inside each of the three positions, so a
            // host stepping by stepFloat reaches every choice.
            plugin->setParameter(c.index, static_cast<float>(k) * p.stepFloat);
            EXPECT_EQ(plugin->paramDisplay(c.index), c.shown[k]) << c.index << " step " << k;
        }
    }
}

// A side that holds no engine (a format's UI) shows each value as the host
// is shown it by the plug-in.
TEST_F(PluginTest, DisplaysOfNormalisedValuesAreTheHostsDisplays)
{
    for (const ParameterInfo& p : parameters())
        for (int step = 0; step <= 512; ++step) {
            // Steps of 1/512 are exact in a float and hit the edges of the choices: 128/512 is
            // 0.25 and 384/512 is 0.75.
            const float value = static_cast<float>(step) / 512.0f;
            plugin->setParameter(p.index, value);
            char text[64];
            // The byte limit is part of the result, since it decides where a text is cut. Choices
            // are given a limit of their own because their names are longer than the numbers.
            hostText(p, value, text,
                     p.isChoice() ? vsttext::kChoiceDisplayBytes : vsttext::kParamDisplayBytes);
            EXPECT_EQ(plugin->paramDisplay(p.index), text) << p.symbol << " = " << value;
        }
}
