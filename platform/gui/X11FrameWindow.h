// The frame's X11 back end: a child window of the host's parent window on a
// Display connection of our own. Xlib stays inside X11FrameWindow.cpp.
#pragma once

#include <memory>

#include "CGeometry.h"

typedef struct _cairo_surface cairo_surface_t;
class CFrame;

class X11FrameWindow {
public:
    // Null if there is no X server to connect to or parent is not a window.
    // width and height in device pixels; scale: device pixels per window
    // pixel, by which input and exposures are brought to window pixels.
    static std::unique_ptr<X11FrameWindow> open(void* parent, int width, int height, double scale = 1.0);
    ~X11FrameWindow();
    X11FrameWindow(const X11FrameWindow&) = delete;
    X11FrameWindow& operator=(const X11FrameWindow&) = delete;

    // Handles every pending event, feeding input to the frame in window
    // pixels. Answers the area (window pixels) that the server asked us to
    // show again.
    CRect dispatchEvents(CFrame& frame);
    // Copies rect (device pixels) of the frame's image to the window and
    // waits until the server has it. Does nothing once the host's window is gone.
    void blit(cairo_surface_t* image, const CRect& rect);

    long pointerButtons() const;
    // In window pixels.
    CPoint pointerLocation() const;
    unsigned long windowId() const;

private:
    bool queryPointer(int& x, int& y, unsigned int& mask) const;

    struct Impl;
    explicit X11FrameWindow(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};
