// One parameter of the rig edition as a row: its name, and a box with the
// plug-in's text for its value between a step down (<) and a step up (>).
// A click on an arrow steps (one value of a switch or a list, a hundredth
// of a continuous range), a drag up or down in the box moves the value
// continuously, the wheel steps; each press is one gesture.
#pragma once

#include <string>

#include "CControl.h"

class RigParameterControl : public CControl {
public:
    // The value text: text(tag, buffer of CParamDisplay::kTextBytes, userData).
    using TextOf = void (*)(int index, char* text, void* userData);

    RigParameterControl(const CRect& size, CControlListener* listener, long tag, std::string name,
                        int steps, TextOf text, void* userData);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;

    float step() const;
    CRect downArrow() const;
    CRect upArrow() const;
    CRect valueBox() const;

private:
    // Moves the value to v (snapped to the steps of a list), telling the listener.
    void moveTo(float v);

    std::string name;
    int steps;
    TextOf textOf;
    void* userData;
    CCoord dragFrom = 0;
    float dragValue = 0.0f;
};
