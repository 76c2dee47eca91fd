// The window's root view: owns the views added to it, redraws the dirty
// ones, and routes input to them. Two back ends: given a parent window it
// opens an X11 child window of it on a Display connection of its own, whose
// events it handles in idle(); given none it draws into an off-screen image
// (for tests), into which input is fed through the same entries.
#pragma once

#include <memory>
#include <vector>

#include "CView.h"

typedef struct _cairo_surface cairo_surface_t;
class AEffGUIEditor;
class X11FrameWindow;
struct CColor;

// Where the pointer is and which buttons are down; off-screen frames play
// a script of these to the modal mouse entries.
struct CPointerState {
    CPoint where;
    long buttons = 0;
};

class CFrame : public CView {
public:
    // size in window pixels; the window and the image have the editor's
    // scale (device pixels per window pixel; 1 without an editor).
    CFrame(const CRect& size, void* parentWindow, AEffGUIEditor* editor);
    ~CFrame() override;

    // True if the frame has somewhere to draw: its window could be opened
    // (or it is off-screen).
    bool isOpen() const { return surface != nullptr; }
    bool isOffscreen() const { return !window; }
    AEffGUIEditor* getEditor() const { return editor; }
    double getScale() const { return scale; }
    // The X11 window id, 0 off-screen.
    unsigned long getWindowId() const;

    // The frame takes over the caller's reference.
    bool addView(CView* view);
    bool removeView(CView* view);
    bool isChild(const CView* view) const;
    int getNbViews() const { return static_cast<int>(views.size()); }
    CView* getView(int index) const;

    // Window events, then a redraw of everything dirty. Does nothing when
    // called again from inside itself.
    void idle();
    // A redraw of everything dirty, for modal loops.
    void doIdleStuff();
    void draw(CDrawContext* context) override;

    // Passed on to the editor and from there to the host.
    void beginEdit(long tag);
    void endEdit(long tag);
    long getKnobMode() const;

    // Input, whichever back end it comes from; where is in window pixels.
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
    // To the view last pressed, else to the view under the pointer.
    long onKeyDown(VstKeyCode& key) override;

    long getCurrentMouseButtons() const;
    void getCurrentMouseLocation(CPoint& where) const;
    // Off-screen only: the pointer states that the modal entries read; each
    // doIdleStuff moves to the next, and after the last no button is down.
    void setPointerScript(std::vector<CPointerState> states);

    // What the frame has drawn (the window's contents), in device pixels.
    cairo_surface_t* getSurface() const { return surface; }
    // The device pixel at the top left of window pixel (x, y).
    CColor getPixel(CCoord x, CCoord y) const;
    bool writePng(const char* path) const;

private:
    void redrawDirty();
    void drawRect(const CRect& rect);
    // The device pixels that cover rect of the window.
    CRect deviceRect(const CRect& rect) const;
    CView* viewAt(const CPoint& where) const;

    AEffGUIEditor* editor;
    double scale;
    std::unique_ptr<X11FrameWindow> window;
    cairo_surface_t* surface = nullptr;
    std::vector<CView*> views;
    CView* mouseDownView = nullptr;
    CView* focusView = nullptr;
    CPoint lastPointer;
    CRect pendingBlit;
    bool inIdle = false;
    std::vector<CPointerState> pointerScript;
    std::size_t pointerStep = 0;
};
