/*
 * Keeps a control's value within its range and reports the user's changes to the listener,
 * bracketed by the begin and end of an edit that pass through the frame. A mouse edit stays open
 * from startEdit to finishEdit, whereas a default-value click or a step opens and closes its edit
 * within one call.
 */
#include "CControl.h"

#include "CFrame.h"

long CControlListener::controlModifierClicked(CControl*, long) { return 0; }

CControl::CControl(const CRect& rect, CControlListener* l, long t, CBitmap* bitmap)
    : CView(rect), listener(l), tag(t)
{
    setBackground(bitmap);
    // Brings oldValue, which starts at 1, to the value 0, so that the two do not differ before the
    // first change.
    setDirty(false);
}

void CControl::bounceValue()
{
    if (value > vmax)
        value = vmax;
    else if (value < vmin)
        value = vmin;
}

bool CControl::checkDefaultValue(long buttons)
{
    if (buttons != (kLButton | kControl))
        return false;
    const float before = value;
    value = defaultValue;
    if (value != before && listener)
        listener->valueChanged(this);
    return true;
}

void CControl::beginEdit()
{
    if (frame)
        frame->beginEdit(tag);
}

void CControl::endEdit()
{
    if (frame)
        frame->endEdit(tag);
}

void CControl::setDirty(bool state)
{
    CView::setDirty(state);
    if (!state)
        oldValue = value;
}

bool CControl::isDirty() const { return dirty || value != oldValue; }

CMouseEventResult CControl::startEdit(long buttons)
{
    // Begun before the default is restored, so the listener hears of that change inside the edit.
    beginEdit();
    if (checkDefaultValue(buttons)) {
        endEdit();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    editing = true;
    return kMouseEventHandled;
}

CMouseEventResult CControl::finishEdit()
{
    if (!editing)
        return kMouseEventNotHandled;
    editing = false;
    endEdit();
    return kMouseEventHandled;
}

bool CControl::stepValue(float delta)
{
    const float before = value;
    value += delta;
    bounceValue();
    // Compared after clamping: from 0.95 a step of 0.1 reports 1, and a further step reports
    // nothing.
    if (value != before) {
        beginEdit();
        if (listener)
            listener->valueChanged(this);
        endEdit();
    }
    return true;
}
