// A view with a value: range, default, tag and listener. A control whose
// value differs from the value it last drew counts as dirty.
#pragma once

#include "CView.h"

class CControl;

// Whoever wants to hear of the user's changes (the editor).
class CControlListener {
public:
    virtual ~CControlListener() = default;
    virtual void valueChanged(CControl* control) = 0;
    // Offered a press with a modifier first; non-zero means taken.
    virtual long controlModifierClicked(CControl* control, long button);
};

class CControl : public CView {
public:
    CControl(const CRect& size, CControlListener* listener = nullptr, long tag = 0,
             CBitmap* background = nullptr);

    virtual void setValue(float newValue) { value = newValue; }
    float getValue() const { return value; }
    void setMin(float v) { vmin = v; }
    float getMin() const { return vmin; }
    void setMax(float v) { vmax = v; }
    float getMax() const { return vmax; }
    void setDefaultValue(float v) { defaultValue = v; }
    float getDefaultValue() const { return defaultValue; }
    void setWheelInc(float v) { wheelInc = v; }
    float getWheelInc() const { return wheelInc; }
    // The value as it was last drawn.
    float getOldValue() const { return oldValue; }

    void setTag(long newTag) { tag = newTag; }
    long getTag() const { return tag; }
    void setListener(CControlListener* l) { listener = l; }
    CControlListener* getListener() const { return listener; }

    void bounceValue();
    // A press with exactly the left button and the control flag restores
    // the default value (telling the listener if it changed). True if so.
    virtual bool checkDefaultValue(long buttons);

    // The user grabs / lets go of the control: passed through the frame to
    // the editor and on to the host.
    virtual void beginEdit();
    virtual void endEdit();

    void setDirty(bool state = true) override;
    bool isDirty() const override;

protected:
    // A press with the left button begins an edit; a default-value click
    // also ends it again at once. Answers what the frame should do next.
    CMouseEventResult startEdit(long buttons);
    // The release that ends the edit a press began.
    CMouseEventResult finishEdit();
    // Wheel and arrow-key step: clamp, and if the value moved, tell the
    // listener inside a begin / end edit.
    bool stepValue(float delta);

    CControlListener* listener;
    long tag;
    float value = 0.0f;
    float oldValue = 1.0f;
    float vmin = 0.0f;
    float vmax = 1.0f;
    float defaultValue = 0.5f;
    float wheelInc = 0.1f;
    bool editing = false;  // between a press and its release
};
