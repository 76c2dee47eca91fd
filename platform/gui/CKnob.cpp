/*
 * Converts pointer movement into a knob value and draws the value as a line at the matching angle.
 * Event-driven drags and the modal loop share the same two steps: startDrag() records the starting
 * state at the press, and dragValue() works out the value for each later position from it. A
 * circular drag goes through the pointer's angle, a linear one through the distance from the
 * press. startDrag() therefore has to run before dragValue().
 */
#include "CKnob.h"

#include <cairo.h>

#include <cmath>

#include "CBitmap.h"
#include "CDrawContext.h"
#include "CFrame.h"

namespace {
constexpr float kLinearRange = 200.0f;  // pixels for the whole value range
}

CKnob::CKnob(const CRect& rect, CControlListener* l, long t, CBitmap* bitmap, CBitmap* handleBitmap,
             const CPoint& off)
    : CControl(rect, l, t, bitmap), handle(handleBitmap), offset(off)
{
    if (handle)
        handle->remember();
    // halfAngle depends on rangeAngle, so it is worked out here and again after each angle setter.
    compute();
}

CKnob::~CKnob()
{
    if (handle)
        handle->forget();
}

void CKnob::setStartAngle(float angle)
{
    startAngle = angle;
    compute();
}

void CKnob::setRangeAngle(float angle)
{
    rangeAngle = angle;
    compute();
}

void CKnob::compute()
{
    // Half of the dead sector between the knob's two ends. The default range of 4.712389 leaves
    // 1.5708, so half is about 0.7854.
    halfAngle = (kTwoPi - std::fabs(rangeAngle)) / 2.0f;
}

void CKnob::draw(CDrawContext* context)
{
    if (background)
        background->draw(context, size, offset);
    // The handle: a line from near the centre towards the value's angle.
    const float alpha = startAngle + (value - vmin) / (vmax - vmin) * rangeAngle;
    // With the default angles, a value halfway gives 3.927 - 2.356 = 1.571, straight up. The sines
    // are subtracted below because angles count y upwards while the window counts it downwards.
    const double r = getRadius();
    const double cx = static_cast<double>(size.left) + r;
    const double cy = static_cast<double>(size.top) + static_cast<double>(size.height()) / 2.0;
    const double outer = r - static_cast<double>(insetValue);
    cairo_t* cr = context->getCairo();
    // Saved and restored so that the colour, width and cap set here do not carry over to views
    // drawn later on the same cairo_t.
    cairo_save(cr);
    cairo_set_source_rgba(cr, colorHandle.red / 255.0, colorHandle.green / 255.0,
                          colorHandle.blue / 255.0, colorHandle.alpha / 255.0);
    cairo_set_line_width(cr, 2.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, cx + outer * 0.3 * std::cos(alpha), cy - outer * 0.3 * std::sin(alpha));
    cairo_line_to(cr, cx + outer * std::cos(alpha), cy - outer * std::sin(alpha));
    cairo_stroke(cr);
    cairo_restore(cr);
    setDirty(false);
}

float CKnob::valueFromAngle(float alpha) const
{
    auto wrapOnce = [](float a) {
        if (a < 0.0f)
            return a + kTwoPi;
        if (static_cast<double>(a) > kTwoPiDouble)
            return static_cast<float>(static_cast<double>(a) - kTwoPiDouble);
        return a;
    };
    const float aCoef = (vmax - vmin) / rangeAngle;
    const float d = alpha - startAngle;
    if (rangeAngle < 0.0f) {
        // For a clockwise range the angle is measured from the vmax end: 0 is vmax and -rangeAngle
        // is vmin. With the default angles and values from 0 to 1, a pointer straight up (1.5708)
        // gives a = 2.3562 and the value 1 - 0.5 = 0.5.
        float a = d - rangeAngle;
        const float w = wrapOnce(a);
        // Beyond the range lies the dead sector, split in the middle. With the defaults, angle 4.3
        // gives w = 5.085, past 4.712, so vmin; angle 5.0 gives 5.785, past 5.498, so vmax.
        if (w > halfAngle - rangeAngle)
            return vmax;
        if (w > -rangeAngle)
            return vmin;
        // Brings the angle into the turn that holds the range. Pointing right as 2 pi gives a =
        // 7.07, which becomes 0.785 and a value of about 0.833, just as angle 0 does.
        if (a > halfAngle - rangeAngle)
            a -= kTwoPi;
        else if (a < -halfAngle)
            a += kTwoPi;
        return aCoef * a + vmax;
    }
    // A counter-clockwise range is measured from the vmin end instead, so the two dead halves swap
    // their results.
    float a = d;
    const float w = wrapOnce(a);
    if (w > rangeAngle + halfAngle)
        return vmin;
    if (w > rangeAngle)
        return vmax;
    if (a > rangeAngle + halfAngle)
        a -= kTwoPi;
    else if (a < -halfAngle)
        a += kTwoPi;
    return aCoef * a + vmin;
}

float CKnob::valueFromPoint(CPoint& point) const
{
    const float radius = getRadius();
    const float dy = radius - static_cast<float>(point.y);
    const float dx = static_cast<float>(point.x) - radius;
    float alpha = static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
    // atan2 answers from -pi to pi, while valueFromAngle() expects 0 to 2 pi.
    if (alpha < 0.0f)
        alpha += kTwoPi;
    return valueFromAngle(alpha);
}

void CKnob::startDrag(const CPoint& where, long buttons)
{
    const long mode = frame ? frame->getKnobMode() : kCircularMode;
    const bool alt = (buttons & kAlt) != 0;
    // Alt swaps the two ways of dragging for this drag; every mode other than kLinearMode counts
    // as circular.
    linear = (mode == kLinearMode && !alt) || (mode != kLinearMode && alt);
    firstPoint = where;
    entryValue = value;
    lastDistance = 0.0f;
    dragModifiers = buttons & kModifierMask;
    range = (buttons & kShift) ? kLinearRange * zoomFactor : kLinearRange;
    CPoint relative(where.x - size.left, where.y - size.top);
    // Taken from the pointer and not from the knob's value, so that dragValue() compares pointer
    // angles with pointer angles.
    previousValue = valueFromPoint(relative);
}

float CKnob::dragValue(const CPoint& where, long buttons, bool limitJumps)
{
    if (linear) {
        // Up and right both raise the value. Over a 0 to 1 range, 50 pixels add 0.25, or about
        // 0.167 with Shift at the default zoom factor.
        const float distance = static_cast<float>((firstPoint.y - where.y) + (where.x - firstPoint.x));
        const long modifiers = buttons & kModifierMask;
        if (modifiers != dragModifiers) {
            // New speed from here on: move the starting value so that the
            // knob stays where it was at the last position.
            dragModifiers = modifiers;
            range = (buttons & kShift) ? kLinearRange * zoomFactor : kLinearRange;
            // Started at 0.5 and moved by 60, the knob stands at 0.8. When Shift widens the range
            // to 300, the start becomes 0.8 - 0.2 = 0.6, so distance 60 still gives 0.8.
            entryValue = value - lastDistance * (vmax - vmin) / range;
        }
        lastDistance = distance;
        float v = entryValue + distance * (vmax - vmin) / range;
        if (v > vmax)
            v = vmax;
        else if (v < vmin)
            v = vmin;
        return v;
    }
    CPoint relative(where.x - size.left, where.y - size.top);
    const float v = valueFromPoint(relative);
    if (!limitJumps)
        return v;
    const float halfRange = (vmax - vmin) / 2.0f;
    // A step of more than half the range is taken as a swing through the dead sector: from 0.9 to
    // 0.1 gives vmax. previousValue stays at 0.9, so the knob holds that end until the pointer
    // comes back within half the range of it.
    if (previousValue - v > halfRange)
        return vmax;
    if (v - previousValue > halfRange)
        return vmin;
    previousValue = v;
    return v;
}

CMouseEventResult CKnob::onMouseDown(CPoint& where, const long& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    const CMouseEventResult result = startEdit(buttons);
    if (result == kMouseEventHandled)
        startDrag(where, buttons);
    return result;
}

CMouseEventResult CKnob::onMouseMoved(CPoint& where, const long& buttons)
{
    if (!editing || !(buttons & kLButton))
        return kMouseEventNotHandled;
    value = dragValue(where, buttons, true);
    bounceValue();
    if (value != oldValue && listener)
        listener->valueChanged(this);
    return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseUp(CPoint&, const long&) { return finishEdit(); }

bool CKnob::onWheel(const CPoint&, const float& distance, const long& buttons)
{
    return stepValue(distance * ((buttons & kShift) ? wheelInc * 0.1f : wheelInc));
}

long CKnob::onKeyDown(VstKeyCode& key)
{
    const float step = (key.modifier & MODIFIER_SHIFT) ? wheelInc * 0.1f : wheelInc;
    switch (key.virt) {
    case VKEY_UP:
    // Answers 1 even if the value can't move further, so the key is not offered to another view.
    case VKEY_RIGHT: stepValue(step); return 1;
    case VKEY_DOWN:
    case VKEY_LEFT: stepValue(-step); return 1;
    default: return -1;
    }
}

void CKnob::modalDrag(CDrawContext* context, CPoint& where, long buttons, bool limitJumps)
{
    startDrag(where, buttons);
    beginEdit();
    CPoint last = where;
    do {
        buttons = context->getMouseButtons();
        // The position read at the end of one pass is used in the next, so the last one read
        // before the release is still applied. The first pass changes nothing, as where is still
        // the press.
        if (!(where == last)) {
            last = where;
            value = dragValue(where, buttons, limitJumps);
            bounceValue();
            if (value != oldValue && listener)
                listener->valueChanged(this);
        }
        context->getMouseLocation(where);
        // Redraws the knob during the loop and moves an off-screen pointer script on; without it a
        // script with the button down would never reach its end.
        if (frame)
            frame->doIdleStuff();
    } while (buttons & kLButton);
    endEdit();
}

void CKnob::mouse(CDrawContext* context, CPoint& where, long buttons)
{
    modalMouse(context, where, buttons, true);
}

void CKnob::modalMouse(CDrawContext* context, CPoint& where, long buttons, bool limitJumps)
{
    if (!mouseEnabled || !context)
        return;
    // -1, the default argument of mouse(), asks for the buttons as they are now.
    if (buttons == -1)
        buttons = context->getMouseButtons();
    if (!(buttons & kLButton))
        return;
    // A nonzero answer means the listener has taken the click, so no edit is begun.
    if (listener && (buttons & kModifierMask) && listener->controlModifierClicked(this, buttons) != 0)
        return;
    // An exact match: Control together with Shift or Alt goes on to the drag instead.
    if (buttons == (kLButton | kControl)) {
        beginEdit();
        checkDefaultValue(buttons);
        endEdit();
        return;
    }
    modalDrag(context, where, buttons, limitJumps);
}
