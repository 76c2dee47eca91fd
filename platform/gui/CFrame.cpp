/*
 * Paints child views into one cairo image and passes input to them, either for an X11 child window
 * or purely in memory. Each idle() takes in window events, repaints into the image what is marked
 * dirty, then copies the touched area to the window. Painting and copying are joined by
 * pendingBlit, which gathers changed rectangles in window pixels until doIdleStuff() sends them
 * out. A handled press picks the view that gets the later moves and the release, and also the
 * first one offered keys.
 */
#include "CFrame.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "AEffGUIEditor.h"
#include "CBitmap.h"
#include "CColor.h"
#include "CDrawContext.h"
#include "CKnob.h"
#include "X11FrameWindow.h"

CFrame::CFrame(const CRect& rect, void* parentWindow, AEffGUIEditor* owner)
    : CView(CRect(0, 0, rect.width(), rect.height())), editor(owner), scale(owner ? owner->getScale() : 1.0)
{
    // Rounded outwards and kept to at least 1 by 1, so an empty rect still gives a usable image.
    // At scale 1.5 a width of 101 becomes 152.
    const CRect device = deviceRect(size);
    const int w = static_cast<int>(std::max<CCoord>(device.width(), 1));
    const int h = static_cast<int>(std::max<CCoord>(device.height(), 1));
    if (parentWindow) {
        window = X11FrameWindow::open(parentWindow, w, h, scale);
        // Returning with surface still null is how failure shows: isOpen() is then false, and
        // idle(), drawRect() and getPixel() return early.
        if (!window)
            return;
    }
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    setDirty();
}

CFrame::~CFrame()
{
    mouseDownView = nullptr;
    focusView = nullptr;
    // removed() has to come before forget(), which gives up the reference taken over in addView()
    // and may be the view's last.
    for (CView* view : views) {
        view->removed();
        view->forget();
    }
    views.clear();
    window.reset();
    if (surface)
        cairo_surface_destroy(surface);
}

unsigned long CFrame::getWindowId() const { return window ? window->windowId() : 0; }

bool CFrame::addView(CView* view)
{
    // A null or already added view is turned down and its reference stays with the caller. A view
    // listed twice would be released twice by the destructor.
    if (!view || isChild(view))
        return false;
    views.push_back(view);
    view->attached(this);
    view->setDirty();
    return true;
}

bool CFrame::removeView(CView* view)
{
    auto it = std::find(views.begin(), views.end(), view);
    if (it == views.end())
        return false;
    // Taken off the list before the repaint, so that drawRect() fills its place with the
    // background and the remaining views. The view's size is read before forget(), after which the
    // view may be gone. The image changes here, but the window only at the next doIdleStuff().
    views.erase(it);
    if (mouseDownView == view)
        mouseDownView = nullptr;
    if (focusView == view)
        focusView = nullptr;
    drawRect(view->getViewSize());
    view->removed();
    view->forget();
    return true;
}

bool CFrame::isChild(const CView* view) const
{
    return std::find(views.begin(), views.end(), view) != views.end();
}

CView* CFrame::getView(int index) const
{
    return index >= 0 && index < getNbViews() ? views[static_cast<std::size_t>(index)] : nullptr;
}

void CFrame::idle()
{
    // A view handling an event may end up calling idle() again; the flag keeps events from being
    // dispatched inside events. doIdleStuff() has no such guard, which lets a modal loop started
    // from an event handler keep the picture up to date.
    if (inIdle || !surface)
        return;
    inIdle = true;
    if (window)
        pendingBlit.unite(window->dispatchEvents(*this));
    doIdleStuff();
    inIdle = false;
}

void CFrame::doIdleStuff()
{
    if (!surface)
        return;
    redrawDirty();
    // pendingBlit is in window pixels and is converted only here. It is emptied afterwards
    // off-screen too, where there is nothing to copy to.
    if (window && !pendingBlit.isEmpty())
        window->blit(surface, deviceRect(pendingBlit));
    pendingBlit = CRect();
    // Moves on one state per call and stops at the script's size, which the getters below take as
    // the end of the script.
    if (!window && pointerStep < pointerScript.size())
        ++pointerStep;
}

void CFrame::redrawDirty()
{
    if (dirty) {
        // The whole area covers every view inside the frame, so the loop over single views is not
        // needed after it.
        drawRect(size);
        dirty = false;
        return;
    }
    for (CView* view : views)
        if (view->isDirty())
            drawRect(view->getViewSize());
}

void CFrame::drawRect(const CRect& area)
{
    CRect rect = area;
    rect.bound(size);
    if (rect.isEmpty() || !surface)
        return;
    // Views draw in window pixels; the scale set on the cairo_t turns them into device pixels.
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    {
        // The inner scope ends the context's life before cairo_destroy() drops the cairo_t it
        // draws on.
        CDrawContext context(this, cr);
        context.saveClip(rect);
        context.setFillColor(kBlackCColor);
        context.fillRect(rect);
        if (background)
            background->draw(&context, rect, CPoint(rect.left, rect.top));
        // Painted in list order, so a later view covers an earlier one. Hit testing walks the list
        // backwards to match.
        for (CView* view : views) {
            if (view->getViewSize().intersects(rect)) {
                view->draw(&context);
                view->setDirty(false);
            }
        }
        context.restoreClip();
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    pendingBlit.unite(rect);
}

CRect CFrame::deviceRect(const CRect& r) const
{
    // Floor on the near edges and ceil on the far ones, so no partly covered pixel is missed: at
    // scale 1.5, (1, 1, 3, 3) becomes (1, 1, 5, 5).
    return CRect(static_cast<CCoord>(std::floor(static_cast<double>(r.left) * scale)),
                 static_cast<CCoord>(std::floor(static_cast<double>(r.top) * scale)),
                 static_cast<CCoord>(std::ceil(static_cast<double>(r.right) * scale)),
                 static_cast<CCoord>(std::ceil(static_cast<double>(r.bottom) * scale)));
}

void CFrame::draw(CDrawContext*) { setDirty(); }

void CFrame::beginEdit(long tag)
{
    if (editor)
        editor->beginEdit(tag);
}

void CFrame::endEdit(long tag)
{
    if (editor)
        editor->endEdit(tag);
}

long CFrame::getKnobMode() const { return editor ? editor->getKnobMode() : kCircularMode; }

CView* CFrame::viewAt(const CPoint& where) const
{
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if ((*it)->getMouseEnabled() && (*it)->getViewSize().pointInside(where))
            return *it;
    return nullptr;
}

CMouseEventResult CFrame::onMouseDown(CPoint& where, const long& buttons)
{
    lastPointer = where;
    mouseDownView = nullptr;
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        CView* view = *it;
        if (!view->getMouseEnabled() || !view->getViewSize().pointInside(where))
            continue;
        // A view that answers kMouseEventNotHandled lets the press fall through to the one beneath
        // it. Any other answer gives the view the keys, but only kMouseEventHandled makes it the
        // target of moves and the release.
        const CMouseEventResult result = view->onMouseDown(where, buttons);
        if (result == kMouseEventNotHandled)
            continue;
        focusView = view;
        if (result == kMouseEventHandled)
            mouseDownView = view;
        return result;
    }
    return kMouseEventNotHandled;
}

CMouseEventResult CFrame::onMouseMoved(CPoint& where, const long& buttons)
{
    lastPointer = where;
    return mouseDownView ? mouseDownView->onMouseMoved(where, buttons) : kMouseEventNotHandled;
}

CMouseEventResult CFrame::onMouseUp(CPoint& where, const long& buttons)
{
    lastPointer = where;
    CView* view = mouseDownView;
    // Cleared before the call, so the capture is over whatever the view does in its handler. The
    // view gets its release even when the pointer has left it.
    mouseDownView = nullptr;
    return view ? view->onMouseUp(where, buttons) : kMouseEventNotHandled;
}

bool CFrame::onWheel(const CPoint& where, const float& distance, const long& buttons)
{
    lastPointer = where;
    CView* view = viewAt(where);
    return view && view->onWheel(where, distance, buttons);
}

long CFrame::onKeyDown(VstKeyCode& key)
{
    // A result of -1 means the key was not used. The view under the last known pointer position is
    // tried next, unless it is the one that has just declined.
    if (focusView && focusView->onKeyDown(key) != -1)
        return 1;
    CView* view = viewAt(lastPointer);
    return view && view != focusView ? view->onKeyDown(key) : -1;
}

long CFrame::getCurrentMouseButtons() const
{
    if (window)
        return window->pointerButtons();
    return pointerStep < pointerScript.size() ? pointerScript[pointerStep].buttons : 0;
}

void CFrame::getCurrentMouseLocation(CPoint& where) const
{
    if (window)
        where = window->pointerLocation();
    else if (pointerStep < pointerScript.size())
        where = pointerScript[pointerStep].where;
    else if (!pointerScript.empty())
        where = pointerScript.back().where;
}

void CFrame::setPointerScript(std::vector<CPointerState> states)
{
    pointerScript = std::move(states);
    pointerStep = 0;
}

CColor CFrame::getPixel(CCoord x, CCoord y) const
{
    if (!surface || !size.pointInside(CPoint(x, y)))
        return CColor{0, 0, 0, 0};
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const CRect device = deviceRect(CRect(x, y, x + 1, y + 1));
    uint32_t pixel = 0;
    // RGB24 keeps each pixel as a 32-bit word in native byte order with red in bits 16 to 23.
    // Copying the bytes into a uint32_t makes the shifts below hold on either byte order.
    std::copy_n(data + device.top * stride + device.left * 4, 4, reinterpret_cast<unsigned char*>(&pixel));
    return CColor{static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
                  static_cast<uint8_t>(pixel), 255};
}

bool CFrame::writePng(const char* path) const
{
    return surface && cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
}
