/*
 * Implements the base view. Its size lies in the parent's coordinates, and its invalidations
 * bubble up through the parents to the frame. Visibility and alpha changes repaint the view's
 * area. When the view is removed, the frame and the parent are told before the link to the parent
 * is cut.
 */
#include "CView.h"

#include "CDrawContext.h"
#include "CFrame.h"
#include "CViewContainer.h"

namespace VSTGUI {

CView::CView(const CRect& r) : size(r) {}

CView::~CView() = default;

void CView::draw(CDrawContext* context)
{
    if (background)
        background->draw(context, size);
    setDirty(false);
}

void CView::drawRect(CDrawContext* context, const CRect& /*updateRect*/) { draw(context); }

void CView::onMouseDownEvent(MouseDownEvent&) {}
void CView::onMouseMoveEvent(MouseMoveEvent&) {}
void CView::onMouseUpEvent(MouseUpEvent&) {}
void CView::onMouseCancelEvent(MouseCancelEvent&) {}
void CView::onMouseWheelEvent(MouseWheelEvent&) {}
void CView::onKeyboardEvent(KeyboardEvent&) {}

void CView::setViewSize(const CRect& rect, bool invalidate)
{
    if (rect == size)
        return;
    // Both the old and the new area are repainted, so the vacated area is cleared.
    if (invalidate)
        invalid();
    size = rect;
    if (invalidate)
        invalid();
}

CRect CView::translateToFrame(const CRect& rect) const
{
    CRect r = rect;
    // Each ancestor's top-left is added, turning parent coordinates into frame coordinates.
    for (const CViewContainer* p = parentView; p; p = p->getParentView())
        r.offset(p->getViewSize().getTopLeft());
    return r;
}

CPoint CView::translateToFrame(const CPoint& p) const
{
    const CRect r = translateToFrame(CRect(p.x, p.y, p.x, p.y));
    return r.getTopLeft();
}

void CView::setVisible(bool state)
{
    if (visible == state)
        return;
    // invalidRect ignores hidden views, so hiding must invalidate while the view is still visible
    // and showing must invalidate after it.
    if (!state)
        invalid();
    visible = state;
    if (state)
        invalid();
}

void CView::setAlphaValue(float alpha)
{
    if (alpha == alphaValue)
        return;
    alphaValue = alpha;
    invalid();
}

void CView::setBackground(CBitmap* bitmap)
{
    background = bitmap;
    invalid();
}

void CView::invalid()
{
    setDirty(false);
    invalidRect(size);
}

void CView::invalidRect(const CRect& rect)
{
    if (parentView && visible)
        parentView->invalidRect(rect);
}

void CView::attached(CViewContainer* parent) { parentView = parent; }

void CView::removed(CViewContainer* parent)
{
    // This runs before parentView is cleared, because getFrame walks up the parents.
    if (CFrame* frame = getFrame())
        frame->onViewRemoved(this);
    if (parent)
        parent->clearMouseDownView(this);
    parentView = nullptr;
}

CFrame* CView::getFrame() const
{
    const CView* v = this;
    while (v->parentView)
        v = v->parentView;
    // The result is null when the root of the tree is not a frame.
    return dynamic_cast<CFrame*>(const_cast<CView*>(v));
}

} // namespace VSTGUI
