// The rig editor opened off-screen with a made-up plug-in (RigEditorFake.h),
// timed by a clock of the test's, and the helpers its tests share: clicks,
// pixels, colours told apart.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CColor.h"
#include "CFrame.h"
#include "RigEditor.h"
#include "RigEditorFake.h"

// Red, green and blue may each differ by up to the tolerance, that value included: with 6, a red
// of 100 matches 106 but not 107. Alpha is not compared.
inline bool near(const CColor& a, const CColor& b, int tolerance = 6)
{
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

inline std::string str(const CColor& c)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
    return text;
}

inline CPoint middle(const CRect& r)
{
    return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

class RigEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The decoder is in the model before open(), so the first idle already has speakers to
        // show.
        model.play(fakeDecoder("Quad and height", rig));
        editor.setScale(1.0);
        // The lambda reads now at each call, so a test moves time by assigning to it.
        editor.setClock([this] { return now; });
    }
    CFrame* open()
    {
        EXPECT_TRUE(editor.open(nullptr));
        editor.idle();
        return editor.getFrame();
    }
    void click(CPoint p, long buttons = kLButton)
    {
        editor.getFrame()->onMouseDown(p, buttons);
        // The release drops both button bits but keeps the modifier keys of the press.
        editor.getFrame()->onMouseUp(p, buttons & ~(kLButton | kRButton));
        editor.idle();
    }
    CColor pixel(CPoint p) { return editor.getFrame()->getPixel(p.x, p.y); }

    std::vector<FakeSpeaker> rig = quadWithHeight();
    FakeRigModel model;
    // Declared after model, which it is built from, and so destroyed before it.
    RigEditor editor{model};
    double now = 0.0;
};
