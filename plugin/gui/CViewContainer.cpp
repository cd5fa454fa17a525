/*
 * Holds child views in a vector and routes drawing, mouse input and invalidation through it,
 * translating by the container's top-left at each step. Drawing walks the children first to last,
 * so later ones land on top. Presses and wheel steps walk last to first, so the topmost child
 * answers first. A consumed press makes its child the mouseDownView, and only that child gets the
 * moves, the release and a cancel until one of the last two clears it.
 */
#include "CViewContainer.h"

#include "CDrawContext.h"

#include <algorithm>

namespace VSTGUI {

CViewContainer::CViewContainer(const CRect& r) : CView(r) {}

CViewContainer::~CViewContainer() { removeAll(true); }

bool CViewContainer::addView(CView* view) { return addView(view, nullptr); }

bool CViewContainer::addView(CView* view, CView* before)
{
    // A null view, or one already held by some container, is refused, so a view never has two
    // parents.
    if (!view || view->isAttached())
        return false;
    // When before is null or not a child, find yields end and the view is appended, which puts it
    // on top.
    auto pos = std::find(children.begin(), children.end(), before);
    children.insert(pos, view);
    view->attached(this);
    view->invalid();
    return true;
}

bool CViewContainer::removeView(CView* view, bool forget)
{
    auto it = std::find(children.begin(), children.end(), view);
    if (it == children.end())
        return false;
    view->invalid();
    children.erase(it);
    view->removed(this);
    if (forget)
        view->forget();
    return true;
}

void CViewContainer::removeAll(bool forget)
{
    while (!children.empty())
        removeView(children.back(), forget);
}

void CViewContainer::clearMouseDownView(CView* view)
{
    if (mouseDownView == view)
        mouseDownView = nullptr;
}

CView* CViewContainer::getViewAt(const CPoint& where, bool deep, bool mustBeMouseEnabled) const
{
    // Reverse order visits the topmost child first; where is in this container's space, which is
    // the space hitTest expects.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CView* child = *it;
        if (!child->isVisible() || !child->hitTest(where))
            continue;
        if (mustBeMouseEnabled && !child->getMouseEnabled())
            continue;
        if (deep)
            if (CViewContainer* c = child->asViewContainer()) {
                CPoint local = where;
                local.offsetInverse(c->getViewSize().getTopLeft());
                if (CView* inner = c->getViewAt(local, true, mustBeMouseEnabled))
                    return inner;
                // When mouse-enabled views are required, a container with none under the point is
                // passed over so a lower sibling can answer; otherwise the container itself is
                // returned.
                if (mustBeMouseEnabled)
                    continue;
            }
        return child;
    }
    return nullptr;
}

void CViewContainer::draw(CDrawContext* context) { drawRect(context, getViewSize()); }

void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& /*updateRect*/)
{
    const CRect local(0, 0, getWidth(), getHeight());
    if (backgroundColor.alpha != 0) {
        context->setFillColor(backgroundColor);
        context->setFrameColor(backgroundColor);
        context->setLineWidth(1);
        context->drawRect(local, backgroundStyle == CDrawStyleBackground::Filled    ? kDrawFilled
                                 : backgroundStyle == CDrawStyleBackground::Stroked ? kDrawStroked
                                                                                    : kDrawFilledAndStroked);
    }
    if (CBitmap* bitmap = getBackground())
        bitmap->draw(context, local);
}

void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect)
{
    if (!isVisible())
        return;
    CRect clip = updateRect;
    // Example: an update rect 0,0,500,500 against a view at 100,100,300,200 leaves
    // 100,100,300,200, which after the translation becomes 0,0,200,100 in local space.
    clip.bound(getViewSize());
    if (clip.isEmpty())
        return;
    context->saveGlobalState();
    context->clipRect(clip);
    context->translate(getViewSize().getTopLeft());
    clip.offsetInverse(getViewSize().getTopLeft());
    drawBackgroundRect(context, clip);
    for (CView* child : children) {
        if (!child->isVisible() || child->getAlphaValue() <= 0 || !child->getViewSize().rectOverlap(clip))
            continue;
        context->saveGlobalState();
        // Alpha multiplies down the tree, so a 0.5 child inside a 0.5 container draws at 0.25;
        // children with alpha zero or outside the clip are skipped.
        context->setGlobalAlpha(context->getGlobalAlpha() * child->getAlphaValue());
        child->drawRect(context, clip);
        context->restoreGlobalState();
    }
    context->restoreGlobalState();
    setDirty(false);
}

namespace {

// Runs a handler with the event's position moved into the container's space.
template <class E, class F>
void inLocalSpace(E& event, const CPoint& origin, F&& handler)
{
    const CPoint saved = event.mousePosition;
    event.mousePosition.offsetInverse(origin);
    handler();
    event.mousePosition = saved;
}

} // namespace

void CViewContainer::onMouseDownEvent(MouseDownEvent& event)
{
    inLocalSpace(event, getViewSize().getTopLeft(), [&] {
        // Looping over a copy lets a handler add or remove children, and a child no longer listed
        // is skipped.
        const std::vector<CView*> snapshot = children; // a handler may change the tree
        for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
            CView* child = *it;
            if (std::find(children.begin(), children.end(), child) == children.end())
                continue;
            if (!child->isVisible() || !child->getMouseEnabled() || !child->hitTest(event.mousePosition))
                continue;
            // The extra reference keeps the child alive if its own handler removes it from this
            // container.
            child->remember();
            child->onMouseDownEvent(event);
            const bool stillHere = std::find(children.begin(), children.end(), child) != children.end();
            if (event.consumed) {
                // The child becomes the press target only if it is still in the tree and did not
                // ask to skip the move and release; the search stops at the first consumer.
                mouseDownView = (stillHere && !event.ignoreFollowUpMoveAndUpEvents) ? child : nullptr;
                child->forget();
                return;
            }
            child->forget();
        }
    });
}

void CViewContainer::onMouseMoveEvent(MouseMoveEvent& event)
{
    if (!mouseDownView)
        return;
    inLocalSpace(event, getViewSize().getTopLeft(), [&] { mouseDownView->onMouseMoveEvent(event); });
}

void CViewContainer::onMouseUpEvent(MouseUpEvent& event)
{
    CView* target = mouseDownView;
    if (!target)
        return;
    target->remember();
    inLocalSpace(event, getViewSize().getTopLeft(), [&] { target->onMouseUpEvent(event); });
    if (mouseDownView == target)
        mouseDownView = nullptr;
    target->forget();
}

void CViewContainer::onMouseCancelEvent(MouseCancelEvent& event)
{
    // The target is cleared before the call, and since a cancel carries no position nothing is
    // translated.
    if (CView* target = std::exchange(mouseDownView, nullptr))
        target->onMouseCancelEvent(event);
}

void CViewContainer::onMouseWheelEvent(MouseWheelEvent& event)
{
    inLocalSpace(event, getViewSize().getTopLeft(), [&] {
        const std::vector<CView*> snapshot = children;
        for (auto it = snapshot.rbegin(); it != snapshot.rend() && !event.consumed; ++it) {
            CView* child = *it;
            if (std::find(children.begin(), children.end(), child) == children.end())
                continue;
            if (child->isVisible() && child->getMouseEnabled() && child->hitTest(event.mousePosition))
                child->onMouseWheelEvent(event);
        }
    });
}

void CViewContainer::invalid()
{
    setDirty(false);
    invalidRect(CRect(0, 0, getWidth(), getHeight()));
}

void CViewContainer::invalidRect(const CRect& rect)
{
    if (!isVisible())
        return;
    CRect r = rect;
    // Local to parent: a rect 10,10,50,50 in a container at 100,100 becomes 110,110,150,150 and is
    // then cut to the container's bounds. A hidden container or an empty result requests nothing.
    r.offset(getViewSize().getTopLeft());
    r.bound(getViewSize());
    if (!r.isEmpty())
        CView::invalidRect(r);
}

void CViewContainer::attached(CViewContainer* parent) { CView::attached(parent); }

void CViewContainer::removed(CViewContainer* parent)
{
    // A detached container forgets its press target, so a later release cannot reach a stale
    // child.
    mouseDownView = nullptr;
    CView::removed(parent);
}

} // namespace VSTGUI
