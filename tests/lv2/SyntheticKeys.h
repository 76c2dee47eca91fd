// Synthetic key strokes through the XTest extension, as a user's hand on the
// keyboard: chords of key names ("F10", "Alt_L+s") and plain text. They go
// where the X server sends keys: with no window manager, to the window
// under the pointer.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

class SyntheticKeys {
public:
    SyntheticKeys() : display(XOpenDisplay(nullptr)) {}
    ~SyntheticKeys()
    {
        if (display)
            XCloseDisplay(display);
    }
    SyntheticKeys(const SyntheticKeys&) = delete;
    SyntheticKeys& operator=(const SyntheticKeys&) = delete;

    bool ok() const { return display != nullptr; }
    // Keys held down in order, then let go in reverse, and a pause for the
    // program to answer.
    void chord(const std::string& keys)
    {
        std::vector<KeyCode> codes;
        std::stringstream in(keys);
        for (std::string name; std::getline(in, name, '+');)
            codes.push_back(XKeysymToKeycode(display, XStringToKeysym(name.c_str())));
        for (KeyCode k : codes)
            send(k, true);
        for (auto k = codes.rbegin(); k != codes.rend(); ++k)
            send(*k, false);
        usleep(200000);
    }
    // Lower-case letters and digits.
    void type(const std::string& text)
    {
        for (char c : text) {
            const KeyCode k = XKeysymToKeycode(display, XStringToKeysym(std::string(1, c).c_str()));
            send(k, true);
            send(k, false);
        }
    }

private:
    void send(KeyCode key, bool down)
    {
        XTestFakeKeyEvent(display, key, down ? True : False, CurrentTime);
        XSync(display, False);
        usleep(20000);
    }

    Display* display;
};
