// A switch of n positions side by side: the image's width is divided into n
// equal slots; a press or drag on a slot selects it, and the value is
// position / (n - 1). Shows one frame of a vertical strip per position.
#pragma once

#include "CControl.h"

class CHorizontalSwitch : public CControl {
public:
    CHorizontalSwitch(const CRect& size, CControlListener* listener, long tag, long subPixmaps,
                      CCoord heightOfOneImage, long maxPositions, CBitmap* background,
                      const CPoint& offset);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;

    long getNumSubPixmaps() const { return numFrames; }
    CCoord getHeightOfOneImage() const { return frameHeight; }
    long getMaxPositions() const { return maxPositions; }
    long frameIndex() const;

private:
    void selectAt(const CPoint& where);

    long numFrames;
    CCoord frameHeight;
    long maxPositions;
    CPoint offset;
};
