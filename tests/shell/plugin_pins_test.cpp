// Pin names as a host asks for them: inputs by component, outputs by the
// speakers of the current layout.
#include "Parameters.h"
#include "PluginFixture.h"

#include <array>
#include <cstring>

using Labels = std::array<const char*, 8>;

TEST_F(PluginTest, InputsAreTheFiveComponents)
{
    // The order is the contract: a host connects its channels by index, so input 0 must be W and
    // input 4 V.
    const char* expected[] = {"W", "X", "Y", "U", "V"};
    for (int i = 0; i < 5; ++i) {
        auto pin = plugin->inputProperties(i);
        ASSERT_TRUE(pin) << i;
        EXPECT_EQ(pin->label, expected[i]);
        EXPECT_EQ(pin->flags, 1);
    }
    for (int index : {5, -1, 8}) {
        VstPinProperties untouched;
        // Each byte is set to 0x5a, so an untouched four-byte flags field reads 0x5a5a5a5a. A
        // refused index must return 0 and leave the label and flags alone.
        std::memset(&untouched, 0x5a, sizeof untouched);
        EXPECT_EQ(plugin->dispatch(effGetInputProperties, index, 0, &untouched), 0);
        EXPECT_EQ(untouched.label[0], 0x5a);
        EXPECT_EQ(untouched.flags, 0x5a5a5a5a);
    }
}

TEST_F(PluginTest, OutputsAreNamedAfterTheLayoutsSpeakers)
{
    struct Case {
        float layout;
        Labels labels;
    };
    // There are always eight outputs. The hexagons name six and the ITU layout five; the rest read
    // "Unused" but still answer.
    for (const auto& c : {Case{0.0f, {"C", "FL", "BL", "B", "BR", "FR", "Unused", "Unused"}},
                          Case{0.5f, {"FL", "L", "BL", "BR", "R", "FR", "Unused", "Unused"}},
                          Case{1.0f, {"FL", "FR", "SL", "SR", "C", "Unused", "Unused", "Unused"}}}) {
        // The labels are asked for right after the change, with no audio processed in between.
        plugin->setParameter(product::kParamLayout, c.layout);
        for (int o = 0; o < 8; ++o) {
            auto pin = plugin->outputProperties(o);
            ASSERT_TRUE(pin) << o;
            EXPECT_EQ(pin->label, c.labels[static_cast<std::size_t>(o)]) << c.layout << " output " << o;
            EXPECT_EQ(pin->flags, 1) << o;  // active, also where no speaker is fed
        }
    }
    EXPECT_FALSE(plugin->outputProperties(8));
    EXPECT_FALSE(plugin->outputProperties(-1));
}

// An answer fills in the label and the flags only. The other fields are given non-zero contents
// first, so clearing the whole record would show. Index 2 is valid for inputs and outputs alike.
TEST_F(PluginTest, PinRecordsKeepWhatTheHostPutThere)
{
    for (int32_t opcode : {effGetInputProperties, effGetOutputProperties}) {
        VstPinProperties pin;
        std::memset(&pin, 0, sizeof pin);
        pin.arrangementType = 7;
        std::strcpy(pin.shortLabel, "short");
        std::memset(pin.future, 0x33, sizeof pin.future);
        ASSERT_EQ(plugin->dispatch(opcode, 2, 0, &pin), 1);
        EXPECT_EQ(pin.arrangementType, 7);
        EXPECT_STREQ(pin.shortLabel, "short");
        EXPECT_EQ(pin.future[0], 0x33);
        // The last of the 48 reserved bytes; with the first one checked above, both ends of the
        // field are covered.
        EXPECT_EQ(pin.future[47], 0x33);
        EXPECT_EQ(pin.flags, 1);
    }
}
