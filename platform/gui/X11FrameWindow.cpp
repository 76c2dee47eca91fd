/*
 * Opens a child window on a connection of its own, turns its events into calls on a CFrame and
 * copies cairo images into it. Opening, copying, pointer queries and teardown run their requests
 * through guarded, which waits for the server and reports failure. A failed copy or a
 * DestroyNotify sets gone, after which blit and queryPointer leave the window alone. Event
 * positions are divided by the scale on their way in, whereas blit works in device pixels
 * throughout.
 */
#include "X11FrameWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <atomic>
#include <cmath>
#include <cstdint>

#include "CFrame.h"
#include "CView.h"

namespace {

// Xlib's error handler is one per process, and the default one ends the
// process: a host that destroys its window before closing the editor would
// take ours with it. So every request of ours runs under a handler of ours
// that notes errors on our connection and passes all others on.
thread_local Display* guardedDisplay = nullptr;
// Set by noteError and cleared by guarded just before its requests run.
thread_local bool requestFailed = false;
// Atomic because noteError, once installed, serves the whole process and can be called on another
// thread for another connection.
std::atomic<XErrorHandler> previousHandler{nullptr};

int noteError(Display* display, XErrorEvent* error)
{
    if (display == guardedDisplay) {
        requestFailed = true;
        return 0;
    }
    XErrorHandler previous = previousHandler.load();
    return previous ? previous(display, error) : 0;
}

// Our handler in place for the lifetime of the guard (nested guards keep
// the outer one's).
class ErrorGuard {
public:
    // An inner guard on the same connection must do nothing. It would otherwise store noteError as
    // its own predecessor, which would then call itself without end on a foreign error, and its
    // destructor would end the outer guard's protection early.
    explicit ErrorGuard(Display* display) : outer(guardedDisplay == display)
    {
        if (outer)
            return;
        guardedDisplay = display;
        previousHandler.store(XSetErrorHandler(noteError));
    }
    ~ErrorGuard()
    {
        if (outer)
            return;
        XSetErrorHandler(previousHandler.load());
        guardedDisplay = nullptr;
    }
    ErrorGuard(const ErrorGuard&) = delete;
    ErrorGuard& operator=(const ErrorGuard&) = delete;

private:
    bool outer;
};

// Runs requests on display and waits for the server's answer; false if any
// of them failed.
template <class Requests>
bool guarded(Display* display, Requests requests)
{
    ErrorGuard guard(display);
    requestFailed = false;
    requests();
    // Requests are buffered and their errors come back later, so without this wait a failure could
    // arrive after the result was read and the guard had gone. False keeps the events that are
    // already queued.
    XSync(display, False);
    return !requestFailed;
}

// Mod1 and Mod4 are read as Alt and Super, their usual places on X desktops.
long modifiersOf(unsigned int state)
{
    long flags = 0;
    if (state & ShiftMask)
        flags |= kShift;
    if (state & ControlMask)
        flags |= kControl;
    if (state & Mod1Mask)
        flags |= kAlt;
    if (state & Mod4Mask)
        flags |= kApple;
    return flags;
}

long buttonsOf(unsigned int state)
{
    long flags = modifiersOf(state);
    if (state & Button1Mask)
        flags |= kLButton;
    if (state & Button2Mask)
        flags |= kMButton;
    if (state & Button3Mask)
        flags |= kRButton;
    return flags;
}

// 0 for a button without a flag, which makes dispatchEvents ignore it.
long buttonFlag(unsigned int button)
{
    switch (button) {
    case Button1: return kLButton;
    case Button2: return kMButton;
    case Button3: return kRButton;
    default: return 0;
    }
}

// Keypad arrows count as arrows. 0 tells dispatchEvents to look for a character instead.
unsigned char virtualKey(KeySym sym)
{
    switch (sym) {
    case XK_Left: case XK_KP_Left: return VKEY_LEFT;
    case XK_Up: case XK_KP_Up: return VKEY_UP;
    case XK_Right: case XK_KP_Right: return VKEY_RIGHT;
    case XK_Down: case XK_KP_Down: return VKEY_DOWN;
    default: return 0;
    }
}

unsigned char keyModifiers(unsigned int state)
{
    unsigned char m = 0;
    if (state & ShiftMask)
        m |= MODIFIER_SHIFT;
    if (state & Mod1Mask)
        m |= MODIFIER_ALTERNATE;
    if (state & ControlMask)
        m |= MODIFIER_CONTROL;
    return m;
}

}  // namespace

struct X11FrameWindow::Impl {
    Display* display = nullptr;
    Window window = 0;
    cairo_surface_t* surface = nullptr;
    // Also set when a blit fails; nothing sets it back.
    bool gone = false;  // destroyed with the host's window
    double scale = 1.0;

    // A device position in window pixels.
    CPoint toWindow(int x, int y) const
    {
        // floor, because a drag can leave the window and give negative positions: -1 at scale 2 is
        // window pixel -1, where plain truncation would give 0.
        return CPoint(static_cast<CCoord>(std::floor(x / scale)), static_cast<CCoord>(std::floor(y / scale)));
    }

    ~Impl()
    {
        if (!display)
            return;
        // Order matters: the surface draws to the window and both need the connection, so they go
        // in that order and the connection last. The guard is needed because the host may have
        // destroyed the window without our having read the event yet.
        guarded(display, [this] {
            if (surface) {
                // cairo keeps a device for the connection. Finishing it makes cairo let go of the
                // connection while it is still open, and the extra reference keeps the device
                // valid once the surface is destroyed.
                cairo_device_t* device = cairo_device_reference(cairo_surface_get_device(surface));
                cairo_surface_destroy(surface);
                cairo_device_finish(device);
                cairo_device_destroy(device);
            }
            // X destroys child windows along with their parent, so once gone is set the id no
            // longer names a window of ours.
            if (window && !gone)
                XDestroyWindow(display, window);
        });
        XCloseDisplay(display);
    }
};

X11FrameWindow::X11FrameWindow(std::unique_ptr<Impl> i) : impl(std::move(i)) {}
// Defined here, where Impl is complete, as unique_ptr needs for deleting it.
X11FrameWindow::~X11FrameWindow() = default;

std::unique_ptr<X11FrameWindow> X11FrameWindow::open(void* parentPointer, int width, int height, double scale)
{
    auto impl = std::make_unique<Impl>();
    // toWindow divides by the scale, so zero, negative values and NaN become 1.
    impl->scale = scale > 0.0 ? scale : 1.0;
    impl->display = XOpenDisplay(nullptr);
    if (!impl->display)
        return nullptr;
    Display* display = impl->display;
    // The host passes the window id itself in the pointer's value; it is not an address to read
    // from.
    const auto parent = static_cast<Window>(reinterpret_cast<uintptr_t>(parentPointer));

    XWindowAttributes parentAttributes{};
    const bool ok = guarded(display, [&] {
        if (!XGetWindowAttributes(display, parent, &parentAttributes))
            return;
        XSetWindowAttributes attributes{};
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                KeyPressMask | StructureNotifyMask;
        // Colormap, depth and visual all come from the parent, because the server refuses a window
        // whose colormap does not fit its visual.
        attributes.colormap = parentAttributes.colormap;
        attributes.border_pixel = 0;
        // Without a background the server does not paint exposed areas itself, which would flicker
        // before the next blit.
        attributes.background_pixmap = None;
        impl->window = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), 0, parentAttributes.depth,
                                     InputOutput, parentAttributes.visual,
                                     CWEventMask | CWColormap | CWBorderPixel | CWBackPixmap, &attributes);
        XStoreName(display, impl->window, "editor");
        XMapWindow(display, impl->window);
    });
    // XCreateWindow returns an id before the server has judged the request, so a nonzero id alone
    // does not prove that the window exists; ok does.
    if (!ok || !impl->window) {
        impl->window = 0;  // nothing of ours to destroy
        return nullptr;
    }
    impl->surface = cairo_xlib_surface_create(display, impl->window, parentAttributes.visual, width, height);
    XFlush(display);
    return std::unique_ptr<X11FrameWindow>(new X11FrameWindow(std::move(impl)));
}

unsigned long X11FrameWindow::windowId() const { return impl->window; }

// Runs until nothing is pending. Input goes to the frame at once, while exposures are only
// gathered into one rectangle, so the caller can repaint once for the lot.
CRect X11FrameWindow::dispatchEvents(CFrame& frame)
{
    Display* display = impl->display;
    CRect exposed;
    // Errors of earlier requests arrive with the events: under our handler.
    ErrorGuard guard(display);
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
        case Expose: {
            const XExposeEvent& e = event.xexpose;
            const CPoint from = impl->toWindow(e.x, e.y);
            // Rounding down could cut off a window pixel that is partly exposed, so a scale's
            // worth of device pixels is added first. At scale 1.5, x 1 and width 3 end at 4, which
            // alone would give 2 and miss device pixel 3; with 2 added it gives 4.
            const CPoint to = impl->toWindow(e.x + e.width + static_cast<int>(std::ceil(impl->scale)),
                                             e.y + e.height + static_cast<int>(std::ceil(impl->scale)));
            exposed.unite(CRect(from.x, from.y, to.x, to.y));
            break;
        }
        case ButtonPress:
        case ButtonRelease: {
            // A left press arrives without Button1 in its state and the release still has it.
            // Adding or removing the flag below gives the frame the buttons as they are after the
            // event.
            const XButtonEvent& e = event.xbutton;
            CPoint where = impl->toWindow(e.x, e.y);
            // X reports a wheel step as a press and a release of button 4 or 5. Only the press
            // counts, or each step would be taken twice.
            if (e.button == Button4 || e.button == Button5) {
                if (event.type == ButtonPress)
                    frame.onWheel(where, e.button == Button4 ? 1.0f : -1.0f, modifiersOf(e.state));
            } else if (long flag = buttonFlag(e.button)) {
                // The state is that of just before the event.
                if (event.type == ButtonPress)
                    frame.onMouseDown(where, buttonsOf(e.state) | flag);
                else
                    frame.onMouseUp(where, buttonsOf(e.state) & ~flag);
            }
            break;
        }
        case MotionNotify: {
            // Only the latest of a run of moves matters.
            while (XEventsQueued(display, QueuedAlready) > 0) {
                XEvent next;
                // Peeking leaves an event of another kind in the queue for the outer loop, so
                // moves are merged only up to the next press or release and the order of input is
                // kept.
                XPeekEvent(display, &next);
                if (next.type != MotionNotify)
                    break;
                XNextEvent(display, &event);
            }
            CPoint where = impl->toWindow(event.xmotion.x, event.xmotion.y);
            frame.onMouseMoved(where, buttonsOf(event.xmotion.state));
            break;
        }
        case DestroyNotify:
            if (event.xdestroywindow.window == impl->window)
                impl->gone = true;
            break;
        case KeyPress: {
            VstKeyCode key;
            XKeyEvent& e = event.xkey;
            // Index 0 is the key's unshifted symbol, so an arrow is recognised with Shift held
            // too.
            const KeySym sym = XLookupKeysym(&e, 0);
            key.virt = virtualKey(sym);
            key.modifier = keyModifiers(e.state);
            if (!key.virt) {
                char text[8] = {};
                // Only a single character is taken; with none or several, character stays 0. The
                // cast keeps Latin-1 codes above 127 positive: 0xE9 becomes 233, not -23.
                if (XLookupString(&e, text, sizeof text - 1, nullptr, nullptr) == 1)
                    key.character = static_cast<unsigned char>(text[0]);
            }
            frame.onKeyDown(key);
            break;
        }
        default: break;
        }
    }
    return exposed;
}

void X11FrameWindow::blit(cairo_surface_t* image, const CRect& rect)
{
    if (impl->gone)
        return;
    // A failed request is taken to mean that the window is gone, which ends all later copying.
    impl->gone = !guarded(impl->display, [&] {
        cairo_t* cr = cairo_create(impl->surface);
        cairo_rectangle(cr, static_cast<double>(rect.left), static_cast<double>(rect.top),
                        static_cast<double>(rect.width()), static_cast<double>(rect.height()));
        cairo_clip(cr);
        cairo_set_source_surface(cr, image, 0, 0);
        // SOURCE replaces the window's pixels instead of blending, so transparent parts of the
        // image do not let the old content through.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        // Hands cairo's pending drawing to Xlib, so that the XSync in guarded waits for it as
        // well.
        cairo_surface_flush(impl->surface);
    });
}

bool X11FrameWindow::queryPointer(int& x, int& y, unsigned int& mask) const
{
    if (impl->gone)
        return false;
    Bool onScreen = False;
    const bool ok = guarded(impl->display, [&] {
        Window root, child;
        int rootX, rootY;
        onScreen = XQueryPointer(impl->display, impl->window, &root, &child, &rootX, &rootY, &x, &y, &mask);
    });
    // XQueryPointer also answers False when the pointer is on another screen, where a position
    // relative to this window has no meaning.
    return ok && onScreen;
}

long X11FrameWindow::pointerButtons() const
{
    int x = 0, y = 0;
    unsigned int mask = 0;
    return queryPointer(x, y, mask) ? buttonsOf(mask) : 0;
}

CPoint X11FrameWindow::pointerLocation() const
{
    int x = 0, y = 0;
    unsigned int mask = 0;
    // The result can be ignored: if the window is gone, x and y keep their zeros and the location
    // is the window's origin.
    queryPointer(x, y, mask);
    return impl->toWindow(x, y);
}
