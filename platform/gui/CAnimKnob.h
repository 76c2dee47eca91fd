// A knob that shows one frame of a vertical strip of pictures, chosen by
// its value.
#pragma once

#include "CKnob.h"

class CAnimKnob : public CKnob {
public:
    CAnimKnob(const CRect& size, CControlListener* listener, long tag, long subPixmaps,
              CCoord heightOfOneImage, CBitmap* background, const CPoint& offset);

    void draw(CDrawContext* context) override;

    long getNumSubPixmaps() const { return numFrames; }
    CCoord getHeightOfOneImage() const { return frameHeight; }
    // The frame of the strip that the current value selects.
    long frameIndex() const;

private:
    long numFrames;
    CCoord frameHeight;
};
