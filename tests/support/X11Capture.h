// What is on a test's X server: windows found by name, their contents as
// pixels (0xRRGGBB), and pictures saved to and read from PNG files.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace x11capture {

// While one lives, X errors do not end the test: looking at the windows of
// another program, which it may destroy at any moment, is bound to ask after
// a window that is gone now and then (the answer is then empty).
class TolerateXErrors {
public:
    TolerateXErrors() : previous(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; })) {}
    ~TolerateXErrors() { XSetErrorHandler(previous); }
    TolerateXErrors(const TolerateXErrors&) = delete;
    TolerateXErrors& operator=(const TolerateXErrors&) = delete;

private:
    XErrorHandler previous;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    // 0 outside the picture (an empty one, of a window gone while it was taken).
    uint32_t at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height ||
            pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
            return 0;
        return pixels[static_cast<std::size_t>(y * width + x)];
    }
    // The part within a rectangle (left, top, right, bottom).
    Picture crop(int left, int top, int right, int bottom) const
    {
        Picture p;
        p.width = right - left;
        p.height = bottom - top;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                p.pixels.push_back(at(x, y));
        return p;
    }
    bool operator==(const Picture&) const = default;
};

// The window's contents with everything inside it; nothing while it is not
// on screen.
inline Picture capture(Display* d, Window w)
{
    Picture p;
    TolerateXErrors tolerate;
    XSync(d, False);
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable)
        return p;
    XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    XSync(d, False);
    if (!image)
        return p;
    p.width = a.width;
    p.height = a.height;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            p.pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xffffffu);
    XDestroyImage(image);
    return p;
}

inline bool writePng(const Picture& p, const std::string& path)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, p.width, p.height);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < p.height; ++y)
        std::memcpy(data + y * stride, &p.pixels[static_cast<std::size_t>(y * p.width)],
                    static_cast<std::size_t>(p.width) * 4);
    cairo_surface_mark_dirty(s);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

inline Picture readPng(const std::string& path)
{
    Picture p;
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        p.width = cairo_image_surface_get_width(s);
        p.height = cairo_image_surface_get_height(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                p.pixels.push_back(*reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) &
                                   0xffffffu);
    }
    cairo_surface_destroy(s);
    return p;
}

// The window's picture once it is drawn (its middle is not black) and held
// still between two looks; an empty picture if that takes longer than
// `seconds`.
inline Picture drawnAndStill(Display* d, Window w, double seconds)
{
    Picture last;
    const bool still = childprocess::waitFor(
        [&] {
            Picture now = capture(d, w);
            const bool drawn =
                now.width > 0 && now.at(now.width / 2, now.height / 2) != 0 && now == last;
            last = std::move(now);
            return drawn;
        },
        seconds);
    return still ? last : Picture{};
}

// The first window below `top` (depth first) whose name is `name`, or 0.
inline Window findByName(Display* d, Window top, const std::string& name)
{
    char* own = nullptr;
    if (XFetchName(d, top, &own) && own) {
        const bool match = name == own;
        XFree(own);
        if (match)
            return top;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, top, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i)
        found = findByName(d, children[i], name);
    if (children)
        XFree(children);
    return found;
}

inline bool viewable(Display* d, Window w)
{
    XWindowAttributes a{};
    return w && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// Whether a pop-up (a viewable override-redirect window, as a menu is) of
// more than this height is on screen.
inline bool popupTallerThan(Display* d, int height)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes a{};
        found = XGetWindowAttributes(d, children[i], &a) && a.override_redirect &&
                a.map_state == IsViewable && a.height > height;
    }
    if (children)
        XFree(children);
    return found;
}

inline Window parentOf(Display* d, Window w)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(d, w, &root, &parent, &children, &count);
    if (children)
        XFree(children);
    return parent;
}

}  // namespace x11capture
