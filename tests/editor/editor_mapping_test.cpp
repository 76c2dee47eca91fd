// The editor shows the values the engine works with: every display, read
// off the open editor after a change through the plug-in, against the
// engine's own physical value for that change. An editor with a mapping of
// its own would drift from the engine the day either mapping changed.
#include <cstdlib>
#include <string>

#include "AmbiDecoderClass.h"
#include "CParamDisplay.h"
#include "EditorFixture.h"
#include "Parameters.h"

using namespace product;

namespace {

std::string shown(KivAmbiEditorJex& editor, int index)
{
    char text[CParamDisplay::kTextBytes] = {};
    editor.displayOf(index)->getText(text);
    return text;
}

// The number at the start of a display's text ("1.30", "760Hz", "4.25m").
double numberIn(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Half a unit of the last digit the text shows.
double resolutionOf(const std::string& text)
{
    const auto point = text.find('.');
    if (point == std::string::npos)
        return 0.5;
    std::size_t digits = 0;
    while (point + 1 + digits < text.size() && std::isdigit(static_cast<unsigned char>(text[point + 1 + digits])))
        ++digits;
    return 0.5 * std::pow(10.0, -static_cast<double>(digits));
}

}  // namespace

TEST_F(EditorTest, DisplaysShowTheValuesTheEngineUses)
{
    ASSERT_NE(open(), nullptr);
    KivAmbisonicDecoder& engine = *effect->getDecoder();
    for (const ParameterInfo& p : parameters()) {
        for (float v : {0.0f, 0.013f, 0.25f, 0.5f, 0.61739f, 0.77f, 0.999f, 1.0f}) {
            effect->setParameter(p.index, v);
            editor->idle();
            const std::string text = shown(*editor, p.index);
            if (p.index == kParamLayout) {
                EXPECT_EQ(text, engine.getDecDisplay()) << v;
            } else if (p.index == kParamSpatialEQ) {
                EXPECT_EQ(text, engine.getSEQDisplay()) << v;
            } else if (p.offText && (engine.*p.physical)() == p.max) {
                EXPECT_EQ(text, "Off") << p.title << " at " << v;
            } else {
                EXPECT_NEAR(numberIn(text), (engine.*p.physical)(), resolutionOf(text) + 1e-6)
                    << p.title << " at " << v << ": \"" << text << "\"";
            }
        }
    }
}
