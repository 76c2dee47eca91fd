/*
 * Draws a parameter as a row and turns presses, drags and the wheel into changes of the inherited
 * value. A press opens an edit with startEdit(), moves count only while it is open, and the
 * release closes it with finishEdit(), so the listener gets a whole drag as one edit. Arrows and
 * drags both go through moveTo(), which snaps, limits and reports.
 */
#include "RigParameterControl.h"

#include <algorithm>
#include <cmath>

#include "CDrawContext.h"
#include "CParamDisplay.h"
#include "RigEditorStyle.h"

using namespace rigstyle;

namespace {

constexpr CCoord kNameWidth = 118;
constexpr CCoord kArrowWidth = 16;
constexpr float kDragPixels = 200.0f;  // a drag this long crosses the whole range

}  // namespace

RigParameterControl::RigParameterControl(const CRect& rect, CControlListener* l, long t,
                                         std::string label, int positions, TextOf text, void* data)
    : CControl(rect, l, t), name(std::move(label)), steps(positions), textOf(text), userData(data)
{
    setDefaultValue(0.0f);
    setWheelInc(step());
}

float RigParameterControl::step() const
{
    // Five positions lie 0.25 apart, and a switch with two steps by 1. A count of 0 or 1 means a
    // continuous range.
    return steps > 1 ? 1.0f / static_cast<float>(steps - 1) : 0.01f;
}

CRect RigParameterControl::downArrow() const
{
    return CRect(size.left + kNameWidth, size.top + 1, size.left + kNameWidth + kArrowWidth,
                 size.bottom - 1);
}

CRect RigParameterControl::upArrow() const
{
    return CRect(size.right - kArrowWidth, size.top + 1, size.right, size.bottom - 1);
}

CRect RigParameterControl::valueBox() const
{
    // Name and arrows take 150 pixels; only a wider row leaves a box.
    return CRect(downArrow().right, size.top + 1, upArrow().left, size.bottom - 1);
}

void RigParameterControl::moveTo(float v)
{
    // With five positions, 0.6 is 2.4 steps, which rounds to 2 and gives 0.5.
    if (steps > 1)
        v = std::round(v / step()) * step();
    v = std::clamp(v, getMin(), getMax());
    // The listener hears only of real changes, not of each mouse move within one step.
    if (v == value)
        return;
    value = v;
    if (listener)
        listener->valueChanged(this);
}

CMouseEventResult RigParameterControl::onMouseDown(CPoint& where, const long& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    // On another result no edit is under way here, so neither a step nor a drag may begin.
    const CMouseEventResult result = startEdit(buttons);
    if (result != kMouseEventHandled)
        return result;
    if (downArrow().pointInside(where))
        moveTo(value - step());
    else if (upArrow().pointInside(where))
        moveTo(value + step());
    // Taken after the arrow's step, so that a drag from there goes on from the stepped value.
    dragFrom = where.y;
    dragValue = value;
    return kMouseEventHandled;
}

CMouseEventResult RigParameterControl::onMouseMoved(CPoint& where, const long& buttons)
{
    if (!editing || !(buttons & kLButton))
        return kMouseEventNotHandled;
    // Measured from the press, not from the last move: on a list, small moves would each be
    // rounded back and never add up. Up is positive; 50 pixels add 0.25.
    moveTo(dragValue + static_cast<float>(dragFrom - where.y) / kDragPixels);
    return kMouseEventHandled;
}

CMouseEventResult RigParameterControl::onMouseUp(CPoint&, const long&) { return finishEdit(); }

bool RigParameterControl::onWheel(const CPoint&, const float& distance, const long&)
{
    return stepValue(distance * step());
}

void RigParameterControl::draw(CDrawContext* context)
{
    context->setFont(kTextFont);
    context->setFontColor(kDimText);
    context->drawString(name.c_str(),
                        CRect(size.left, size.top, size.left + kNameWidth - 4, size.bottom),
                        kLeftText);
    context->setFillColor(kMeterBack);
    context->fillRect(valueBox());
    context->setFrameColor(kButtonEdge);
    context->drawRect(valueBox());
    // Zeroed, so that without a text function the box is simply empty.
    char text[CParamDisplay::kTextBytes] = {};
    if (textOf)
        textOf(static_cast<int>(tag), text, userData);
    context->setFontColor(kText);
    context->drawString(text, valueBox());
    for (const CRect& arrow : {downArrow(), upArrow()}) {
        context->setFillColor(kButton);
        context->fillRect(arrow);
        context->setFrameColor(kButtonEdge);
        context->drawRect(arrow);
        context->drawString(arrow == downArrow() ? "<" : ">", arrow);
    }
    setDirty(false);
}
