// A strict host: every text buffer it passes is exactly as large as the
// interface publishes for that text, or, for the texts given whole (the
// parameter names and the names of a choice's positions), as large as the
// bound chosen for them, with a page that faults on any access right after
// it. Every text the plug-in writes or reads stays within, terminated,
// whatever state the plug-in is in.
#include "GuardedBuffer.h"
#include "Parameters.h"
#include "PluginFixture.h"

#include <cstring>

namespace {

// Sizes in bytes with the terminator.
constexpr std::size_t kInterfaceParamText = 8;  // name, label and display
constexpr std::size_t kWholeName = 32;          // a parameter's name, given whole
constexpr std::size_t kWholeChoice = 24;        // a choice's display: its position's name

struct Bound {
    const char* what;
    int32_t opcode;
    std::size_t (*bytes)(int32_t index);
};

std::size_t displayBytes(int32_t index)
{
    return product::isParameter(index) && product::parameter(index).isChoice()
               ? kWholeChoice
               : kInterfaceParamText;
}

const Bound kBounds[] = {
    {"parameter name", effGetParamName, [](int32_t) { return kWholeName; }},
    {"parameter label", effGetParamLabel, [](int32_t) { return kInterfaceParamText; }},
    {"parameter display", effGetParamDisplay, displayBytes},
    {"program name", effGetProgramName, [](int32_t) { return std::size_t{24}; }},
    {"indexed program name", effGetProgramNameIndexed, [](int32_t) { return std::size_t{24}; }},
    {"vendor", effGetVendorString, [](int32_t) { return std::size_t{64}; }},
    {"product", effGetProductString, [](int32_t) { return std::size_t{64}; }},
    {"effect name", effGetEffectName, [](int32_t) { return std::size_t{32}; }},
};

// A write past the buffer faults here; one before it or an unterminated
// text fails.
void expectBounded(vsthost::Plugin& plugin, const Bound& b, int32_t index)
{
    GuardedBuffer text(b.bytes(index));
    plugin.dispatch(b.opcode, index, 0, text.data());
    ASSERT_TRUE(text.marginIntact()) << b.what << " " << index << " wrote before its buffer";
    if (text.written()) {
        ASSERT_TRUE(text.terminated()) << b.what << " " << index;
    }
}

}  // namespace

TEST_F(PluginTest, EveryTextStaysWithinItsBufferInAStrictHost)
{
    // States that give the longest texts: every layout, every method,
    // extreme values, a program name at the field's length.
    plugin->setProgramName("A program name that is far too long for any field");
    for (float choice : {0.0f, 0.5f, 1.0f}) {
        for (float v : {0.0f, 0.123456f, 0.999999f, 1.0f}) {
            for (int p = 0; p < product::kNumParams; ++p)
                plugin->setParameter(p, product::parameter(p).isChoice() ? choice : v);
            for (const Bound& b : kBounds)
                for (int32_t index : {-1, 0, 1, 2, 3, 4, 5, 6, 7})
                    expectBounded(*plugin, b, index);
            for (int32_t index : {-1, 0, 1, 2, 3, 4, 5, 6, 7}) {
                GuardedBuffer record(sizeof(VstParameterProperties));
                plugin->dispatch(effGetParameterProperties, index, 0, record.data());
                ASSERT_TRUE(record.marginIntact()) << "parameter properties " << index;
            }
        }
    }
    for (int32_t program : {0, 1, 2}) {
        plugin->setProgram(program);
        plugin->setProgramName("Init");
        expectBounded(*plugin, kBounds[3], 0);
    }
}

TEST_F(PluginTest, TextsThatFitTheInterfaceAreHeldToIt)
{
    // Labels, numbers and "off" texts say all they must in seven characters;
    // only names, layouts and one method are longer, and given whole.
    for (int p = 0; p < product::kNumParams; ++p) {
        EXPECT_LT(plugin->paramLabel(p).size(), kInterfaceParamText) << p;
        if (!product::parameter(p).isChoice()) {
            for (float v : {0.0f, 0.3f, 1.0f}) {
                plugin->setParameter(p, v);
                EXPECT_LT(plugin->paramDisplay(p).size(), kInterfaceParamText) << p << " = " << v;
            }
        }
    }
    EXPECT_EQ(plugin->paramName(product::kParamNFCDistance), "Encoded Speaker Distance (NFC)");
    plugin->setParameter(product::kParamLayout, 0.5f);
    EXPECT_EQ(plugin->paramDisplay(product::kParamLayout), "2o Hexagon without CF");
    plugin->setParameter(product::kParamSpatialEQ, 0.0f);
    EXPECT_EQ(plugin->paramDisplay(product::kParamSpatialEQ), "No-Use LF");
}

TEST_F(PluginTest, TextsFromTheHostAreReadWithinTheirBuffers)
{
    // A program name without a terminator in its 24 bytes is cut, not
    // overrun; one that fills the field is taken whole.
    GuardedBuffer name(24);
    name.holdText('n', false);
    plugin->dispatch(effSetProgramName, 0, 0, name.data());
    EXPECT_EQ(plugin->programName(), std::string(23, 'n'));
    name.holdText('m', true);
    plugin->dispatch(effSetProgramName, 0, 0, name.data());
    EXPECT_EQ(plugin->programName(), std::string(23, 'm'));

    // Questions whose text ends at the buffer's last byte.
    for (const char* question : {"receiveVstEvents", "bypass", ""}) {
        GuardedBuffer text(std::strlen(question) + 1);
        std::memcpy(text.data(), question, text.size());
        plugin->dispatch(effCanDo, 0, 0, text.data());
        for (int32_t index : {0, 3, 7})
            plugin->dispatch(effString2Parameter, index, 0, text.data());
    }
}

TEST_F(PluginTest, PinLabelsStayWithinTheRecord)
{
    for (float layout : {0.0f, 0.5f, 1.0f}) {
        plugin->setParameter(product::kParamLayout, layout);
        for (int32_t opcode : {effGetInputProperties, effGetOutputProperties}) {
            for (int32_t index = -1; index <= 8; ++index) {
                GuardedBuffer record(sizeof(VstPinProperties));
                auto* pin = record.as<VstPinProperties>();
                if (plugin->dispatch(opcode, index, 0, pin)) {
                    EXPECT_NE(std::memchr(pin->label, '\0', sizeof pin->label), nullptr);
                }
                // Only the label and the flags are ours to write.
                ASSERT_EQ(pin->arrangementType, static_cast<int32_t>(0xA5A5A5A5));
                ASSERT_EQ(static_cast<unsigned char>(pin->shortLabel[0]), GuardedBuffer::kFill);
            }
        }
    }
}
