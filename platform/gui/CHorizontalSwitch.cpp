/*
 * Turns the pointer's x position into one of several evenly spaced values and shows the image
 * frame that belongs to the value. A press opens an edit through startEdit(), moves select again
 * while it is open, and the release closes it.
 */
#include "CHorizontalSwitch.h"

#include "CBitmap.h"

CHorizontalSwitch::CHorizontalSwitch(const CRect& rect, CControlListener* l, long t, long frames,
                                     CCoord height, long positions, CBitmap* bitmap,
                                     const CPoint& off)
    : CControl(rect, l, t, bitmap),
      numFrames(frames),
      frameHeight(height),
      maxPositions(positions > 1 ? positions : 2),
      offset(off)
{
    defaultValue = 0.0f;
}

long CHorizontalSwitch::frameIndex() const
{
    // Adding a half rounds to the nearest position: with 4 positions, 0.5 gives 1.5 + 0.5 = 2. The
    // result is then held to the frames that exist, should there be fewer of them than positions.
    const auto index = static_cast<long>(value * static_cast<float>(maxPositions - 1) + 0.5f);
    if (index < 0)
        return 0;
    return index < numFrames ? index : numFrames - 1;
}

void CHorizontalSwitch::draw(CDrawContext* context)
{
    if (background)
        background->draw(context, size, CPoint(offset.x, offset.y + frameIndex() * frameHeight));
    setDirty(false);
}

void CHorizontalSwitch::selectAt(const CPoint& where)
{
    const double width = static_cast<double>(background ? background->getWidth() : size.width());
    const double slot = width / static_cast<double>(maxPositions);
    // With a width of 90 and 3 positions a slot is 30 wide, so x = 65 falls in position 2 and
    // gives the value 2 / 2 = 1. A drag beyond the right end gives more than 1 until bounceValue()
    // is called.
    const auto position = static_cast<long>(static_cast<double>(where.x - size.left) / slot);
    const float before = value;
    value = static_cast<float>(position) / static_cast<float>(maxPositions - 1);
    bounceValue();
    // Compared after bounceValue(), so dragging within one slot does not call the listener again.
    if (value != before && listener)
        listener->valueChanged(this);
}

CMouseEventResult CHorizontalSwitch::onMouseDown(CPoint& where, const long& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    const CMouseEventResult result = startEdit(buttons);
    if (result == kMouseEventHandled)
        selectAt(where);
    return result;
}

CMouseEventResult CHorizontalSwitch::onMouseMoved(CPoint& where, const long& buttons)
{
    if (!editing || !(buttons & kLButton))
        return kMouseEventNotHandled;
    selectAt(where);
    return kMouseEventHandled;
}

CMouseEventResult CHorizontalSwitch::onMouseUp(CPoint&, const long&) { return finishEdit(); }
