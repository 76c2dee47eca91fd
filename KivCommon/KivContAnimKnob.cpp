/*
 * A knob that takes its angle from kivKnobAngle and hands its mouse entry to the base class's
 * modalMouse.
 */
#include "KivContAnimKnob.h"

#include "KivAnimKnob.h"

KivContAnimKnob::KivContAnimKnob(const CRect& rect, CControlListener* l, long t, long subPixmaps,
                                 long heightOfOneImage, CBitmap* bitmap, CPoint& off)
    : CAnimKnob(rect, l, t, subPixmaps, heightOfOneImage, bitmap, off)
{
}

KivContAnimKnob::~KivContAnimKnob() = default;

void KivContAnimKnob::mouse(CDrawContext* context, CPoint& where, long buttons)
{
    modalMouse(context, where, buttons, false);
}

float KivContAnimKnob::valueFromPoint(CPoint& point) const
{
    // This class's own last angle, apart from KivAnimKnob's.
    static std::atomic<float> lastAlpha{0.0f};
    // On the centre this can be the angle last found for another knob of this class, or 0 before
    // any.
    return valueFromAngle(kivKnobAngle(point, getRadius(), lastAlpha));
}
