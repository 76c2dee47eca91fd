/*
 * Hosts a plug-in's editor in a plain X11 window and can save what it shows as a PNG. Opening asks
 * the editor's size, maps a window of that size and only then hands its id to the plug-in as the
 * parent, so an object exists only once the editor has accepted it. From then on the host ticks
 * idle() by hand, as no thread or event loop runs here. The window id, zero once the window is
 * destroyed, tells the later calls whether there is still something to query.
 */
#include "EditorWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <cstdint>

namespace vsthost {

struct EditorWindow::Impl {
    // Owns the connection and the window. Every early return in open() releases them through this
    // destructor, the window before the connection it belongs to.
    Display* display = nullptr;
    Window window = 0;
    ~Impl()
    {
        if (display) {
            if (window)
                XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
    }
};

EditorWindow::EditorWindow(Plugin& plugin, std::unique_ptr<Impl> impl, int width, int height)
    : plugin_(plugin), impl_(std::move(impl)), width_(width), height_(height)
{
}

std::unique_ptr<EditorWindow> EditorWindow::open(Plugin& plugin, std::string* error, int x, int y)
{
    auto fail = [&](const std::string& why) -> std::unique_ptr<EditorWindow> {
        if (error)
            *error = why;
        return nullptr;
    };
    if (!plugin.hasEditor())
        return fail("the plug-in has no editor");
    // The plug-in answers by pointing rect at a record of its own, so nothing is freed here.
    ERect* rect = nullptr;
    if (!plugin.dispatch(effEditGetRect, 0, 0, &rect) || !rect)
        return fail("the editor reports no size");
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0)
        return fail("the editor reports an empty size");

    auto impl = std::make_unique<Impl>();
    impl->display = XOpenDisplay(nullptr);
    if (!impl->display)
        return fail("cannot connect to the X server");
    Display* d = impl->display;
    const int screen = DefaultScreen(d);
    impl->window = XCreateSimpleWindow(d, RootWindow(d, screen), x, y, static_cast<unsigned>(width),
                                       static_cast<unsigned>(height), 0, BlackPixel(d, screen),
                                       BlackPixel(d, screen));
    XStoreName(d, impl->window, plugin.product().value_or("plug-in").c_str());
    // Must come before the mapping: without this mask the server sends no MapNotify, and the loop
    // below would wait forever.
    XSelectInput(d, impl->window, StructureNotifyMask);
    XMapWindow(d, impl->window);
    // Wait until the window is on screen before the editor draws into it.
    for (XEvent event;;) {
        XNextEvent(d, &event);
        if (event.type == MapNotify && event.xmap.window == impl->window)
            break;
    }
    void* parent = reinterpret_cast<void*>(static_cast<uintptr_t>(impl->window));
    if (!plugin.dispatch(effEditOpen, 0, 0, parent))
        return fail("the editor did not open");
    XSync(d, False);
    return std::unique_ptr<EditorWindow>(new EditorWindow(plugin, std::move(impl), width, height));
}

// The body runs before impl_ is destroyed, so the plug-in is told to close while the connection
// still exists.
EditorWindow::~EditorWindow() { closeEditor(); }

void EditorWindow::closeEditor()
{
    // The flag makes a second call harmless: after an explicit close, the destructor sends no
    // further effEditClose.
    if (editorOpen_)
        plugin_.dispatch(effEditClose);
    editorOpen_ = false;
}

void EditorWindow::idle()
{
    plugin_.dispatch(effEditIdle);
    Display* d = impl_->display;
    // The events are read only to empty the queue, which would otherwise grow with each change to
    // the window.
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
    }
}

void EditorWindow::destroyWindow()
{
    if (impl_->window)
        XDestroyWindow(impl_->display, impl_->window);
    // Zero keeps Impl's destructor from destroying the same window twice.
    impl_->window = 0;
    XSync(impl_->display, False);
}

unsigned long EditorWindow::window() const { return impl_->window; }

int EditorWindow::childCount() const
{
    if (!impl_->window)
        return 0;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(impl_->display, impl_->window, &root, &parent, &children, &count))
        return 0;
    if (children)
        XFree(children);
    return static_cast<int>(count);
}

bool EditorWindow::screenshot(const std::string& path) const
{
    if (!impl_->window)
        return false;
    Display* d = impl_->display;
    XSync(d, False);
    XImage* image = XGetImage(d, impl_->window, 0, 0, static_cast<unsigned>(width_),
                              static_cast<unsigned>(height_), AllPlanes, ZPixmap);
    if (!image)
        return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Scales one colour field to 0..255 whatever its width: mask 0xF800 gives shift 11 and max 31,
    // so a field of 16 becomes 16 * 255 / 31 = 131. An empty mask has to return first, as the loop
    // looks for a set bit.
    auto channel = [](unsigned long pixel, unsigned long mask) -> uint32_t {
        if (!mask)
            return 0;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        const unsigned long max = mask >> shift;
        return static_cast<uint32_t>(((pixel & mask) >> shift) * 255 / max);
    };
    for (int y = 0; y < height_; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < width_; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // Cairo's RGB24 keeps each pixel in a 32-bit word, with red in bits 16 to 23, green in
            // 8 to 15 and blue in 0 to 7.
            row[x] = (channel(p, image->red_mask) << 16) | (channel(p, image->green_mask) << 8) |
                     channel(p, image->blue_mask);
        }
    }
    XDestroyImage(image);
    // Cairo has to be told that the pixels were written behind its back before it reads the
    // surface again.
    cairo_surface_mark_dirty(surface);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

}  // namespace vsthost
