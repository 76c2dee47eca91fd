// A continuous variant of the editor's knob: the same centre rule, and a
// modal drag (the kit's older mouse entry) without the jump limit, so that
// the knob follows the pointer straight through the dead sector. The frame
// delivers input through the newer entries, with which it drags exactly
// like KivAnimKnob. The editor uses KivAnimKnob; this variant is kept as
// part of the knob library's interface.
#pragma once

#include "CAnimKnob.h"

class KivContAnimKnob : public CAnimKnob {
public:
    KivContAnimKnob(const CRect& size, CControlListener* listener, long tag, long subPixmaps,
                    long heightOfOneImage, CBitmap* background, CPoint& offset);
    ~KivContAnimKnob() override;

    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;
    float valueFromPoint(CPoint& point) const override;
};
