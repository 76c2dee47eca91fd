// A rotary knob. A drag turns it either by the angle of the pointer around
// the knob's centre (circular) or by the distance moved (linear); the wheel
// and the arrow keys step it. Angles are in radians, counter-clockwise from
// the positive x axis with y pointing up.
#pragma once

#include "CColor.h"
#include "CControl.h"

enum CKnobMode : long { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };

class CKnob : public CControl {
public:
    CKnob(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
          CBitmap* handle, const CPoint& offset);
    ~CKnob() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
    long onKeyDown(VstKeyCode& key) override;
    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;

    // The value for a pointer at point, relative to the knob's top left.
    virtual float valueFromPoint(CPoint& point) const;

    void setStartAngle(float angle);
    float getStartAngle() const { return startAngle; }
    void setRangeAngle(float angle);
    float getRangeAngle() const { return rangeAngle; }
    void setZoomFactor(float factor) { zoomFactor = factor; }
    float getZoomFactor() const { return zoomFactor; }
    void setColorHandle(const CColor& color) { colorHandle = color; }
    void setInsetValue(CCoord inset) { insetValue = inset; }

    static constexpr float kTwoPi = 6.2831855f;
    static constexpr double kTwoPiDouble = 6.283185307179586;

protected:
    // The value of a pointer angle (0 to 2 pi): the dead sector between the
    // two ends goes to the nearer end.
    float valueFromAngle(float alpha) const;
    // The knob's radius, half its width.
    float getRadius() const { return static_cast<float>(size.width()) / 2.0f; }

    // A drag, shared by the frame's entries and the modal ones: start at the
    // press, then the value for each later pointer position. limitJumps
    // holds a circular drag at the end it came from when the pointer swings
    // through the dead sector.
    void startDrag(const CPoint& where, long buttons);
    float dragValue(const CPoint& where, long buttons, bool limitJumps);
    // The older modal entry: modifier offer, default click, then a drag that
    // runs until the left button is released.
    void modalMouse(CDrawContext* context, CPoint& where, long buttons, bool limitJumps);

    CBitmap* handle;
    CPoint offset;
    CColor colorHandle = kWhiteCColor;
    CCoord insetValue = 3;

private:
    void compute();
    void modalDrag(CDrawContext* context, CPoint& where, long buttons, bool limitJumps);

    float startAngle = 3.9269907f;  // 5 pi / 4, the lower left
    float rangeAngle = -4.712389f;  // 3 pi / 2 clockwise
    float halfAngle = 0.0f;
    float zoomFactor = 1.5f;

    bool linear = false;
    CPoint firstPoint;
    float entryValue = 0.0f;
    float range = 200.0f;
    float lastDistance = 0.0f;
    float previousValue = 0.0f;
    long dragModifiers = 0;
};
