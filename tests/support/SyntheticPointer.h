// Synthetic pointer input through the XTest extension, as a user's hand on
// the mouse: moves and button presses in screen coordinates.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

class SyntheticPointer {
public:
    SyntheticPointer() : display(XOpenDisplay(nullptr))
    {
        int event, error, major, minor;
        ok_ = display && XTestQueryExtension(display, &event, &error, &major, &minor);
    }
    ~SyntheticPointer()
    {
        if (display)
            XCloseDisplay(display);
    }
    SyntheticPointer(const SyntheticPointer&) = delete;
    SyntheticPointer& operator=(const SyntheticPointer&) = delete;

    bool ok() const { return ok_; }
    // Where the top left of a window is on the screen.
    void origin(unsigned long window, int& x, int& y)
    {
        Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    }
    void moveTo(int x, int y)
    {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XSync(display, False);
    }
    void press(unsigned button = 1)
    {
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XSync(display, False);
    }
    void release(unsigned button = 1)
    {
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        XSync(display, False);
    }
    void click(int x, int y)
    {
        moveTo(x, y);
        press();
        release();
    }

private:
    Display* display;
    bool ok_ = false;
};
