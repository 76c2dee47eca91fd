/*
 * Turns a left press and a later release inside the same rectangle into one valueChanged call. The
 * pressed state lives in value between the two mouse handlers, and draw picks the fill colour from
 * it.
 */
#include "RigTextButton.h"

#include "CDrawContext.h"
#include "RigEditorStyle.h"

using namespace rigstyle;

RigTextButton::RigTextButton(const CRect& rect, CControlListener* l, long t, std::string text)
    : CControl(rect, l, t), title(std::move(text))
{}

void RigTextButton::setEnabled(bool on)
{
    if (on != enabled)
        setDirty();
    enabled = on;
}

CMouseEventResult RigTextButton::onMouseDown(CPoint&, const long& buttons)
{
    if (!enabled || !(buttons & kLButton))
        return kMouseEventNotHandled;
    value = 1.0f;
    return kMouseEventHandled;
}

CMouseEventResult RigTextButton::onMouseUp(CPoint& where, const long&)
{
    const bool click = value > 0.5f && size.pointInside(where);
    // Back to 0 before the listener is called, so the button already reads as released inside
    // valueChanged.
    value = 0.0f;
    if (click && listener)
        listener->valueChanged(this);
    return kMouseEventHandled;
}

void RigTextButton::draw(CDrawContext* context)
{
    roundedPanel(context->getCairo(), size, value > 0.5f ? kGrid : kButton, kButtonEdge, 4.0);
    context->setFont(kTextFont);
    context->setFontColor(enabled ? kText : kDimText);
    context->drawString(title.c_str(), size);
    setDirty(false);
}
