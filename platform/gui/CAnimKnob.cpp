/*
 * Turns a knob's value into a frame number and paints that frame by moving down the strip by whole
 * frame heights.
 */
#include "CAnimKnob.h"

#include "CBitmap.h"

CAnimKnob::CAnimKnob(const CRect& rect, CControlListener* l, long t, long frames, CCoord height,
                     CBitmap* bitmap, const CPoint& off)
    : CKnob(rect, l, t, bitmap, nullptr, off), numFrames(frames), frameHeight(height)
{
}

long CAnimKnob::frameIndex() const
{
    if (value < 0.0f || frameHeight <= 0 || numFrames <= 1)
        return 0;
    // The pixel row of the value in the whole strip, then its frame.
    const auto row = static_cast<long>(value * static_cast<float>(frameHeight * (numFrames - 1)));
    // With 4 frames of 30 pixels, value 0.5 gives row 45 and frame 1; value 1 gives row 90 and
    // frame 3.
    const long index = row / frameHeight;
    return index < numFrames ? index : numFrames - 1;
}

void CAnimKnob::draw(CDrawContext* context)
{
    if (background)
        background->draw(context, size, CPoint(offset.x, offset.y + frameIndex() * frameHeight));
    setDirty(false);
}
