// An LV2 UI library loaded as a host loads it (dlopen, lv2ui_descriptor),
// and a window of the host's at a place on the screen for the UI to embed
// in (ui:parent). The host's UI instance must be cleaned up before this
// goes: the library and the window go with it (the library stays loaded in
// a sanitized run, ResidentPlugin.h).
#pragma once

#include <dlfcn.h>
#include <lv2/ui/ui.h>

#include <cstdint>

#include "ResidentPlugin.h"

// Xlib's macros last: they clash with names in the headers of the editors.
#include <X11/Xlib.h>

class UiLibrary {
public:
    UiLibrary(const char* path, int x, int y, int width, int height)
    {
        display = XOpenDisplay(nullptr);
        if (!display)
            return;
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y,
                                     static_cast<unsigned>(width), static_cast<unsigned>(height),
                                     0, BlackPixel(display, DefaultScreen(display)),
                                     BlackPixel(display, DefaultScreen(display)));
        XMapWindow(display, parent);
        XSync(display, False);
        residentWhenSanitized(path);
        library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        auto entry = library ? reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(
                                   dlsym(library, "lv2ui_descriptor"))
                             : nullptr;
        descriptor = entry ? entry(0) : nullptr;
    }
    ~UiLibrary()
    {
        if (library)
            dlclose(library);
        if (display) {
            XDestroyWindow(display, parent);
            XCloseDisplay(display);
        }
    }
    UiLibrary(const UiLibrary&) = delete;
    UiLibrary& operator=(const UiLibrary&) = delete;

    void* parentFeature() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(parent)); }

    Display* display = nullptr;
    Window parent = 0;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;  // null where the library gives none
};
