// The plug-in as a host first meets it: the record, identity and the
// interface's default answers, loaded from the built file.
#include "Parameters.h"
#include "PluginFixture.h"

#include <cstring>

using vsthost::Plugin;

// The record is what a host reads before it makes any call, so each field is compared for equality
// and a changed value fails here first.
TEST_F(PluginTest, RecordDeclaresTheDecoder)
{
    const AEffect& e = plugin->record();
    EXPECT_EQ(e.magic, kEffectMagic);
    EXPECT_EQ(e.numPrograms, 3);
    EXPECT_EQ(e.numParams, 7);
    EXPECT_EQ(e.numInputs, 5);
    EXPECT_EQ(e.numOutputs, 8);
    // 17 is 1 + 16, the editor bit and the replacing bit. Testing the whole value rather than
    // masking means that one more bit, such as 32 for program chunks, would fail too.
    EXPECT_EQ(e.flags, 17);  // has an editor, replacing processing
    EXPECT_EQ(e.uniqueID, 0x51523242);
    // The identifier read from its highest byte down: 0x51 'Q', 0x52 'R', 0x32 '2', 0x42 'B'.
    // Hosts find a plug-in again in saved sessions by this number, so it must stay as it is.
    EXPECT_EQ(Plugin::fourCC(e.uniqueID), "QR2B");
    EXPECT_EQ(e.version, 1);
    EXPECT_EQ(e.initialDelay, 0);
    EXPECT_EQ(e.realQualities, 0);
    EXPECT_EQ(e.offQualities, 0);
    EXPECT_EQ(e.ioRatio, 1.0f);
    EXPECT_NE(e.object, nullptr);
    EXPECT_EQ(e.resvd2, 0);
    ASSERT_NE(e.process, nullptr);
    ASSERT_NE(e.processReplacing, nullptr);
    // The two entries have different contracts: process adds to what the output buffers hold,
    // processReplacing overwrites them. One function behind both would break one of the two.
    EXPECT_NE(reinterpret_cast<void*>(e.process), reinterpret_cast<void*>(e.processReplacing));
    EXPECT_EQ(e.processDoubleReplacing, nullptr);
}

TEST_F(PluginTest, IdentityAndDefaultAnswers)
{
    EXPECT_EQ(plugin->vendor(), "Quelmar");
    EXPECT_EQ(plugin->product(), "2nd Order Decoder for Zorvex");
    EXPECT_EQ(plugin->vendorVersion(), 1000);
    EXPECT_EQ(plugin->category(), 0);
    EXPECT_EQ(plugin->vstVersion(), 2400);
    EXPECT_EQ(plugin->tailSize(), 0);
    EXPECT_FALSE(plugin->effectName().has_value());
    // In VST 2 the answer 0 means "don't know", while -1 would be a definite no.
    for (const char* what : {"receiveVstEvents", "plugAsChannelInsert", "bypass", ""})
        EXPECT_EQ(plugin->canDo(what), 0) << what;
    // 7 and 99 lie past the seven parameters and still get a yes, so the answer does not depend on
    // the index being valid.
    for (int index : {0, 6, 7, 99})
        EXPECT_TRUE(plugin->canBeAutomated(index)) << index;

    // The text is a readable number for an existing parameter, so the 0 refuses the operation
    // itself; null pointers have their own test below.
    char text[64] = "1.0";
    EXPECT_EQ(plugin->dispatch(effString2Parameter, 0, 0, text), 0);
    char properties[256] = {};
    // Parameter 0 is a continuous one. Only the two choices describe themselves, as
    // ParameterPropertiesStepTheChoices shows.
    EXPECT_EQ(plugin->dispatch(effGetParameterProperties, 0, 0, properties), 0);
    EXPECT_EQ(plugin->dispatch(effSetBypass, 0, 1), 0);
    EXPECT_EQ(plugin->dispatch(effSetSpeakerArrangement, 0, 0, properties), 0);
    void* chunk = nullptr;
    EXPECT_EQ(plugin->dispatch(effGetChunk, 0, 0, &chunk), 0);
}

TEST_F(PluginTest, UnknownOpcodesAnswerZero)
{
    char buffer[256] = {};
    // Index, value, pointer and float are all usable here, so a zero can only come from the
    // opcode.
    for (int32_t opcode : {9, 16, 20, 30, 41, 46, 59, 66, 76, 78, 200, -1})
        EXPECT_EQ(plugin->dispatch(opcode, 1, 1, buffer, 1.0f), 0) << opcode;
}

TEST_F(PluginTest, NullPointersAreIgnored)
{
    // Every opcode whose pointer the plug-in would read or write.
    for (int32_t opcode : {effSetProgramName, effGetProgramName, effGetParamLabel,
                           effGetParamDisplay, effGetParamName, effEditGetRect, effEditOpen,
                           effGetChunk, effSetChunk, effProcessEvents, effString2Parameter,
                           effGetProgramNameIndexed, effGetInputProperties, effGetOutputProperties,
                           effSetSpeakerArrangement, effGetEffectName, effGetVendorString,
                           effGetProductString, effCanDo, effGetParameterProperties})
        EXPECT_EQ(plugin->dispatch(opcode, 0, 0, nullptr), 0) << opcode;
    EXPECT_EQ(plugin->getParameter(product::kParamLFPattern), 0.5f);  // still alive and unchanged
}

// The host reports version 0. The error text is checked as well as the null result, since a file
// that failed to load would also give null.
TEST(PluginEntry, HostTooOldGetsNoInstance)
{
    vsthost::HostOptions old;
    old.version = 0;
    std::string error;
    EXPECT_EQ(Plugin::load(KIV_PLUGIN_PATH, &error, old), nullptr);
    EXPECT_NE(error.find("no instance"), std::string::npos) << error;
}

// Two instances alive at once must share no state: a parameter and a program name are changed in
// one, and the other must still give its defaults.
TEST(PluginEntry, EveryCallGivesANewInstance)
{
    auto a = loadOurPlugin();
    auto b = loadOurPlugin();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->effect(), b->effect());
    EXPECT_NE(a->record().object, b->record().object);
    a->setParameter(product::kParamLFPattern, 0.9f);
    a->setProgramName("Mine");
    EXPECT_FLOAT_EQ(a->getParameter(product::kParamLFPattern), 0.9f);
    EXPECT_FLOAT_EQ(b->getParameter(product::kParamLFPattern), 0.5f);
    EXPECT_EQ(b->programName(), "2o Hex w/ Centre Front");
}
