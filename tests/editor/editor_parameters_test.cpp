// The editor in a format without an effect: it reads, sets and gestures
// through its EditorParameters only, and shows what the plug-in holds.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "CFrame.h"
#include "CParamDisplay.h"
#include "EditorParameters.h"
#include "KivAmbiEditorJex.h"
#include "Parameters.h"

namespace {

// A plug-in that takes values in quarter steps and tells the editor of
// each change, as a shell does; every call recorded.
class QuarterSteps final : public EditorParameters {
public:
    float value(int index) override { return values.at(static_cast<std::size_t>(index)); }
    void setByUser(int index, float v) override
    {
        log += "set" + std::to_string(index) + " ";
        values.at(static_cast<std::size_t>(index)) = std::round(v * 4.0f) / 4.0f;
        if (editor)
            editor->setParameter(index, v);
    }
    void beginGesture(int index) override { log += "begin" + std::to_string(index) + " "; }
    void endGesture(int index) override { log += "end" + std::to_string(index) + " "; }
    void displayText(int index, char* text, std::size_t capacity) override
    {
        std::snprintf(text, capacity, "held %.2f", static_cast<double>(value(index)));
    }

    std::array<float, product::kNumParams> values{};
    std::string log;
    KivAmbiEditorJex* editor = nullptr;
};

std::string textOf(CParamDisplay* display)
{
    char text[CParamDisplay::kTextBytes] = {};
    display->getText(text);
    return text;
}

}  // namespace

TEST(EditorParameters, AnEditorWithoutAnEffectTalksToItsParametersOnly)
{
    QuarterSteps plugin;
    plugin.values[product::kParamLayout] = 0.5f;
    KivAmbiEditorJex editor(plugin);
    plugin.editor = &editor;
    editor.setScale(1.0);
    EXPECT_EQ(editor.getEffect(), nullptr);
    ASSERT_TRUE(editor.open(nullptr));
    editor.idle();
    EXPECT_EQ(textOf(editor.displayOf(product::kParamLayout)), "held 0.50");

    // A drag on the low-frequency pattern knob: one gesture around the
    // changes, and the knob shows the plug-in's value, not the one asked.
    CFrame* frame = editor.getFrame();
    CPoint p(69, 5);
    frame->onMouseDown(p, kLButton);
    for (CPoint next : {CPoint(80, 10), CPoint(99, 35)}) {
        p = next;
        frame->onMouseMoved(p, kLButton);
    }
    frame->onMouseUp(p, 0);
    editor.idle();
    EXPECT_EQ(plugin.log.substr(0, 11), "begin0 set0");
    EXPECT_EQ(plugin.log.substr(plugin.log.size() - 5), "end0 ");
    EXPECT_EQ(plugin.log.find("begin", 1), std::string::npos) << plugin.log;
    EXPECT_FLOAT_EQ(plugin.values[0], 0.75f);
    EXPECT_FLOAT_EQ(editor.controlOf(product::kParamLFPattern)->getValue(), 0.75f);

    // A change told on another thread waits for the next idle, which reads
    // the plug-in's value with no effect to ask.
    std::thread other([&] {
        plugin.values[product::kParamLayout] = 1.0f;
        editor.setParameter(product::kParamLayout, 0.0f);
    });
    other.join();
    EXPECT_FLOAT_EQ(editor.controlOf(product::kParamLayout)->getValue(), 0.5f);
    editor.idle();
    EXPECT_FLOAT_EQ(editor.controlOf(product::kParamLayout)->getValue(), 1.0f);
    EXPECT_EQ(textOf(editor.displayOf(product::kParamLayout)), "held 1.00");
    editor.close();
}
