// Every text the plug-in writes into a host buffer stays within the bound
// chosen for it and is terminated, whatever state the plug-in is in.
#include "PluginFixture.h"

#include <cstring>

namespace {

constexpr unsigned char kGuard = 0xA5;

struct Bound {
    const char* what;
    int32_t opcode;
    std::size_t bytes;  // bound with the terminator
};

// Calls opcode with a buffer of exactly `bytes`, fenced by guard bytes, and
// checks that the text ends within it and the fence is intact.
void expectBounded(vsthost::Plugin& plugin, const Bound& b, int32_t index, intptr_t value = 0)
{
    unsigned char fenced[64 + 512 + 64];
    std::memset(fenced, kGuard, sizeof fenced);
    unsigned char* text = fenced + 64;
    plugin.dispatch(b.opcode, index, value, text);
    for (std::size_t i = 0; i < 64; ++i)
        ASSERT_EQ(fenced[i], kGuard) << b.what << " wrote before its buffer";
    for (std::size_t i = b.bytes; i < 512 + 64; ++i)
        ASSERT_EQ(text[i], kGuard) << b.what << " " << index << " wrote byte " << i;
    if (text[0] != kGuard) {  // something was written: it is terminated in bounds
        ASSERT_NE(std::memchr(text, '\0', b.bytes), nullptr) << b.what << " " << index;
    }
}

const Bound kBounds[] = {
    {"parameter name", effGetParamName, 32},
    {"parameter label", effGetParamLabel, 8},
    {"parameter display", effGetParamDisplay, 24},
    {"program name", effGetProgramName, 24},
    {"indexed program name", effGetProgramNameIndexed, 24},
    {"vendor", effGetVendorString, 64},
    {"product", effGetProductString, 64},
    {"effect name", effGetEffectName, 32},
};

}  // namespace

TEST_F(PluginTest, EveryTextStaysWithinItsBound)
{
    // States that give the longest texts: every layout, extreme values, a
    // program name at the field's length.
    plugin->setProgramName("A program name that is far too long for any field");
    for (float layout : {0.0f, 0.5f, 1.0f}) {
        for (float v : {0.0f, 0.123456f, 0.999999f, 1.0f}) {
            for (int p = 0; p < 7; ++p)
                plugin->setParameter(p, p == 3 ? layout : v);
            for (const Bound& b : kBounds)
                for (int32_t index : {-1, 0, 1, 2, 3, 4, 5, 6, 7})
                    expectBounded(*plugin, b, index);
        }
    }
    for (int32_t program : {0, 1, 2}) {
        plugin->setProgram(program);
        plugin->setProgramName("Init");
        expectBounded(*plugin, kBounds[3], 0);
    }
}

TEST_F(PluginTest, PinLabelsStayWithinTheRecord)
{
    for (float layout : {0.0f, 0.5f, 1.0f}) {
        plugin->setParameter(3, layout);
        for (int32_t opcode : {effGetInputProperties, effGetOutputProperties}) {
            for (int32_t index = -1; index <= 8; ++index) {
                unsigned char fenced[64 + sizeof(VstPinProperties) + 64];
                std::memset(fenced, kGuard, sizeof fenced);
                auto* pin = reinterpret_cast<VstPinProperties*>(fenced + 64);
                if (plugin->dispatch(opcode, index, 0, pin)) {
                    EXPECT_NE(std::memchr(pin->label, '\0', sizeof pin->label), nullptr);
                }
                for (std::size_t i = 0; i < 64; ++i) {
                    ASSERT_EQ(fenced[i], kGuard);
                    ASSERT_EQ(fenced[64 + sizeof(VstPinProperties) + i], kGuard);
                }
                // Only the label and the flags are ours to write.
                ASSERT_EQ(pin->arrangementType, static_cast<int32_t>(0xA5A5A5A5));
                ASSERT_EQ(static_cast<unsigned char>(pin->shortLabel[0]), kGuard);
            }
        }
    }
}

TEST_F(PluginTest, ProgramNamesFromTheHostAreReadWithinTheField)
{
    // A name without a terminator in the first 24 bytes is cut, not overrun.
    char unterminated[24];
    std::memset(unterminated, 'n', sizeof unterminated);
    plugin->dispatch(effSetProgramName, 0, 0, unterminated);
    EXPECT_EQ(plugin->programName(), std::string(23, 'n'));
}
