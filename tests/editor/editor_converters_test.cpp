// The editor's value texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "KivAmbiDecEdit.h"
#include "KivTextConverters.h"
#include "Parameters.h"

namespace {

struct Case {
    void (*convert)(float, char*);
    float value;
    const char* text;
};

std::string run(void (*convert)(float, char*), float value)
{
    char text[kConverterTextBytes];
    // The filler leaves no stray zero behind, so the text can only end in the right place if the
    // converter writes its own terminator.
    std::fill(std::begin(text), std::end(text), 'x');
    convert(value, text);
    return text;
}

intptr_t quietHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

}  // namespace

// Gain is twice the value (0.65 gives 1.30), frequency 50 + 1150 * value, distance 0.5 + 7.5 *
// value. Only exactly 1 reads "Off": 0.9999 comes to 7.99925 and rounds to "8.00m". The EQ names
// change at 0.25 and 0.75, each limit belonging to the upper name, and a NaN takes the first name.
// A negative zero must print without its sign.
TEST(EditorConverters, TextsOfTheDisplays)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : {
             Case{FloatToGainStringJex, 0.0f, "0.00"},
             Case{FloatToGainStringJex, 0.65f, "1.30"},
             Case{FloatToGainStringJex, 1.0f, "2.00"},
             Case{FloatToGainStringJex, 1.5f, "3.00"},  // beyond the range: linear
             Case{FloatToGainStringJex, -0.0f, "0.00"},
             Case{FloatToHzStringJex, 0.0f, "50Hz"},
             Case{FloatToHzStringJex, 1.0f, "1200Hz"},
             Case{FloatToHzStringJex, (380.0f - 50.0f) / 1150.0f, "380Hz"},
             Case{FloatToHzStringJex, 710.0f / 1150.0f, "760Hz"},
             Case{FloatToDistStringJex, 0.0f, "0.50m"},
             Case{FloatToDistStringJex, 1.0f, "Off"},
             Case{FloatToDistStringJex, 0.9999f, "8.00m"},
             Case{FloatToDistStringJex, 0.5f, "4.25m"},
             Case{FloatToSEQStringJex, 0.0f, "No-Use LF"},
             Case{FloatToSEQStringJex, 0.2499f, "No-Use LF"},
             Case{FloatToSEQStringJex, 0.25f, "Kiv EQ"},
             Case{FloatToSEQStringJex, 0.5f, "Kiv EQ"},
             Case{FloatToSEQStringJex, 0.7499f, "Kiv EQ"},
             Case{FloatToSEQStringJex, 0.75f, "Sarn EQ"},
             Case{FloatToSEQStringJex, 1.0f, "Sarn EQ"},
             Case{FloatToSEQStringJex, nan, "No-Use LF"},
         })
        EXPECT_EQ(run(c.convert, c.value), c.text) << c.value;
}

// The value handed to this converter has no influence, not even an out-of-range -3: the text must
// equal the effect's own display of its layout parameter. Hence each layout is tried with several
// values.
TEST(EditorConverters, LayoutNameComesFromTheEffect)
{
    KivAmbiDecEdit effect(quietHost);
    for (float layout : {0.0f, 0.5f, 1.0f}) {
        effect.setParameter(product::kParamLayout, layout);
        char expected[256] = {};
        effect.getParameterDisplay(product::kParamLayout, expected);
        for (float value : {0.0f, 0.5f, 1.0f, -3.0f}) {
            char text[kConverterTextBytes];
            FloatToDecStringJex(value, text, &effect);
            EXPECT_STREQ(text, expected) << layout << " " << value;
        }
    }
    // The buffer starts non-empty so that the check proves a null effect clears it rather than
    // leaving it alone.
    char text[kConverterTextBytes] = "x";
    FloatToDecStringJex(0.0f, text, nullptr);
    EXPECT_STREQ(text, "");
}
