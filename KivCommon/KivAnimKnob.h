// The editor's rotary knob: the kit's strip knob, except that a pointer
// exactly on the centre keeps the last angle instead of jumping to 0 (the
// angle of "pointing right").
#pragma once

#include <atomic>

#include "CAnimKnob.h"

class KivAnimKnob : public CAnimKnob {
public:
    KivAnimKnob(const CRect& size, CControlListener* listener, long tag, long subPixmaps,
                long heightOfOneImage, CBitmap* background, CPoint& offset);
    ~KivAnimKnob() override;

    float valueFromPoint(CPoint& point) const override;
};

// The angle of point (relative to a knob's top left) around the centre of a
// knob of this radius, 0 to 2 pi; on the centre itself the last angle, which
// is remembered in lastAngle.
float kivKnobAngle(const CPoint& point, float radius, std::atomic<float>& lastAngle);
