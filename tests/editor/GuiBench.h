// A bare off-screen frame for one control at a time, with an editor base
// that records the begin and end of edits and a listener that records every
// value the control reports.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AEffGUIEditor.h"
#include "CControl.h"
#include "CFrame.h"

class SpyEditor : public AEffGUIEditor {
public:
    SpyEditor() : AEffGUIEditor(nullptr) {}
    void beginEdit(long index) override { log += "b" + std::to_string(index) + " "; }
    void endEdit(long index) override { log += "e" + std::to_string(index) + " "; }
    std::string log;
};

class SpyListener : public CControlListener {
public:
    void valueChanged(CControl* control) override
    {
        values.push_back(control->getValue());
        if (editor)
            editor->log += "v ";
    }
    long controlModifierClicked(CControl*, long) override { return takeModifierClicks; }
    std::vector<float> values;
    SpyEditor* editor = nullptr;
    long takeModifierClicks = 0;
};

struct GuiBench {
    GuiBench() : frame(new CFrame(CRect(0, 0, 300, 300), nullptr, &editor)) { listener.editor = &editor; }
    ~GuiBench() { frame->forget(); }
    GuiBench(const GuiBench&) = delete;
    GuiBench& operator=(const GuiBench&) = delete;

    template <class Control>
    Control* add(Control* control)
    {
        frame->addView(control);
        frame->idle();
        return control;
    }
    // Press, moves and release of the left button with the same modifiers.
    void drag(const std::vector<CPoint>& path, long modifiers = 0)
    {
        CPoint p = path.front();
        frame->onMouseDown(p, kLButton | modifiers);
        for (std::size_t i = 1; i < path.size(); ++i) {
            p = path[i];
            frame->onMouseMoved(p, kLButton | modifiers);
        }
        frame->onMouseUp(p, modifiers);
    }

    SpyEditor editor;
    SpyListener listener;
    CFrame* frame;
};
