// A rectangle of the window that draws itself and may take input. Views are
// reference-counted; a frame that holds a view drops its reference when it
// is destroyed, which deletes the view.
#pragma once

#include "CBaseObject.h"
#include "CGeometry.h"

class CBitmap;
class CDrawContext;
class CFrame;

// Mouse buttons and modifier keys as one flag word. kControl is the kit's
// control flag: the Ctrl key here (Command where there is one); kApple is
// the second control-like key (the Super key here).
enum CButton : long {
    kLButton = 1 << 0,
    kMButton = 1 << 1,
    kRButton = 1 << 2,
    kShift = 1 << 3,
    kControl = 1 << 4,
    kAlt = 1 << 5,
    kApple = 1 << 6,
};
constexpr long kModifierMask = kShift | kControl | kAlt | kApple;

enum CMouseEventResult {
    kMouseEventNotHandled = 0,
    kMouseEventHandled,
    kMouseDownEventHandledButDontNeedMovedOrUpEvents,
};

// A key: a character, or one of the virtual keys below, with modifiers.
enum VstVirtualKey : unsigned char {
    VKEY_LEFT = 11,
    VKEY_UP = 12,
    VKEY_RIGHT = 13,
    VKEY_DOWN = 14,
};
enum VstModifierKey : unsigned char {
    MODIFIER_SHIFT = 1 << 0,
    MODIFIER_ALTERNATE = 1 << 1,
    MODIFIER_COMMAND = 1 << 2,
    MODIFIER_CONTROL = 1 << 3,
};
struct VstKeyCode {
    long character = 0;
    unsigned char virt = 0;
    unsigned char modifier = 0;
};

class CView : public CBaseObject {
public:
    explicit CView(const CRect& size);
    ~CView() override;

    virtual void draw(CDrawContext* context);

    // Newer input entries, used by the frame. where is in window pixels.
    virtual CMouseEventResult onMouseDown(CPoint& where, const long& buttons);
    virtual CMouseEventResult onMouseMoved(CPoint& where, const long& buttons);
    virtual CMouseEventResult onMouseUp(CPoint& where, const long& buttons);
    // distance: wheel steps, positive away from the user.
    virtual bool onWheel(const CPoint& where, const float& distance, const long& buttons);
    // 1 if the key was used, -1 if not.
    virtual long onKeyDown(VstKeyCode& key);
    // The older modal entry: runs a whole drag itself. The frame never calls it.
    virtual void mouse(CDrawContext* context, CPoint& where, long buttons = -1);

    virtual void setDirty(bool state = true) { dirty = state; }
    virtual bool isDirty() const { return dirty; }

    const CRect& getViewSize() const { return size; }
    void setViewSize(const CRect& rect) { size = rect; setDirty(); }
    CCoord getWidth() const { return size.width(); }
    CCoord getHeight() const { return size.height(); }

    virtual void setTransparency(bool state) { transparent = state; }
    bool getTransparency() const { return transparent; }
    void setMouseEnabled(bool state) { mouseEnabled = state; }
    bool getMouseEnabled() const { return mouseEnabled; }

    // The view takes its own reference to the image.
    virtual void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background; }

    virtual void attached(CFrame* parent) { frame = parent; }
    virtual void removed() { frame = nullptr; }
    CFrame* getFrame() const { return frame; }

protected:
    CRect size;
    CFrame* frame = nullptr;
    CBitmap* background = nullptr;
    bool dirty = false;
    bool transparent = false;
    bool mouseEnabled = true;
};
