/*
 * Gives views their default behaviour: draw the background if there is one, and leave input
 * unhandled. The view holds one reference to its background, taken in setBackground and given back
 * there or in the destructor. Setting a new background marks the view dirty, and draw clears the
 * mark.
 */
#include "CView.h"

#include "CBitmap.h"
#include "CDrawContext.h"

CView::CView(const CRect& rect) : size(rect) {}

CView::~CView()
{
    if (background)
        background->forget();
}

void CView::draw(CDrawContext* context)
{
    if (background)
        background->draw(context, size);
    setDirty(false);
}

CMouseEventResult CView::onMouseDown(CPoint&, const long&) { return kMouseEventNotHandled; }
CMouseEventResult CView::onMouseMoved(CPoint&, const long&) { return kMouseEventNotHandled; }
CMouseEventResult CView::onMouseUp(CPoint&, const long&) { return kMouseEventNotHandled; }
bool CView::onWheel(const CPoint&, const float&, const long&) { return false; }
long CView::onKeyDown(VstKeyCode&) { return -1; }
void CView::mouse(CDrawContext*, CPoint&, long) {}

void CView::setBackground(CBitmap* bitmap)
{
    // Setting the same image again changes neither its reference count nor the dirty mark.
    if (bitmap == background)
        return;
    if (bitmap)
        bitmap->remember();
    if (background)
        background->forget();
    background = bitmap;
    setDirty();
}
