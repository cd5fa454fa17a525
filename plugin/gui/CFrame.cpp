/*
 * Forms the root of the view tree. Invalidated rectangles are clipped to the frame, collected in
 * pending and forwarded to the platform, and platformDraw paints the tree and then a tooltip on
 * top. Input from the platform goes first to a modal view, then to the pressed or focus view, and
 * otherwise to the tree. The frame holds plain pointers to the focus, modal, hovered and
 * modal-pressed views, so onViewRemoved clears any of them that lies in a subtree leaving the
 * tree. The idle tick fires due timers and shows the hovered view's tooltip once the pointer has
 * rested for kTooltipDelayMs.
 */
#include "CFrame.h"

#include "CDrawContext.h"
#include "CVSTGUITimer.h"
#include "PixelExtent.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

namespace VSTGUI {

CFrame::CFrame(const CRect& r) : CViewContainer(r) { setMouseEnabled(true); }

CFrame::~CFrame()
{
    // The callback and pointers are cleared before removeAll, so tearing down the tree neither
    // calls the owner nor hides a tooltip.
    viewRemoved = nullptr;
    focusView = nullptr;
    modalView = nullptr;
    hoverView = nullptr;
    removeAll(true);
    platformFrame.reset();
}

void CFrame::setPlatformFrame(std::unique_ptr<IPlatformFrame> platform) { platformFrame = std::move(platform); }

bool CFrame::isWithin(const CView* view, const CView* ancestor)
{
    // A view counts as within itself, so removing the focus view itself clears it too.
    for (const CView* v = view; v; v = v->getParentView())
        if (v == ancestor)
            return true;
    return false;
}

void CFrame::onViewRemoved(CView* view)
{
    if (viewRemoved)
        viewRemoved(view);
    if (focusView && isWithin(focusView, view))
        focusView = nullptr;
    if (hoverView && isWithin(hoverView, view)) {
        hoverView = nullptr;
        hideTooltip();
    }
    if (modalMouseTarget && isWithin(modalMouseTarget, view))
        modalMouseTarget = nullptr;
    if (modalView && isWithin(modalView, view))
        modalView = nullptr;
}

void CFrame::invalidRect(const CRect& rect)
{
    CRect r = rect;
    // Clipping uses the frame's own origin: (-5,-5,10,10) in a 100 by 100 frame becomes
    // (0,0,10,10).
    r.bound(CRect(0, 0, getWidth(), getHeight()));
    if (r.isEmpty())
        return;
    pending.unite(r);
    if (platformFrame)
        platformFrame->invalidRect(r);
}

void CFrame::platformDraw(cairo_t* cr, const CRect& updateRect)
{
    CDrawContext context(cr, scaleFactor);
    CRect r = updateRect;
    r.bound(getViewSize());
    drawRect(&context, r);
    // The tooltip is painted last so it covers the views.
    if (!tooltipText.empty())
        drawTooltip(context);
    pending = CRect();
}

cairo_surface_t* CFrame::renderToImage(double scale)
{
    // The negated test also rejects a NaN scale.
    if (!(scale > 0))
        return nullptr;
    const int w = static_cast<int>(pixelExtent(getWidth(), scale));
    const int h = static_cast<int>(pixelExtent(getHeight(), scale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    const double previous = scaleFactor;
    // The scale is swapped in for the render so the draw context reports the image's scale, and
    // then the previous scale is put back.
    scaleFactor = scale;
    platformDraw(cr, getViewSize());
    scaleFactor = previous;
    cairo_destroy(cr);
    // Flushing finishes pending drawing before the caller reads the pixels.
    cairo_surface_flush(surface);
    return surface;
}

bool CFrame::renderToPng(const std::string& path, double scale)
{
    cairo_surface_t* surface = renderToImage(scale);
    if (!surface)
        return false;
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

void CFrame::setFocusView(CView* view)
{
    if (view == focusView)
        return;
    CView* old = focusView;
    focusView = view;
    if (old)
        old->looseFocus();
    // looseFocus may move the focus itself, so takeFocus only runs when the focus still rests on
    // view.
    if (focusView && focusView == view)
        focusView->takeFocus();
}

void CFrame::setModalView(CView* view)
{
    if (modalView) {
        CView* old = modalView;
        // The fields are cleared before removal so that onViewRemoved finds nothing left to reset.
        modalView = nullptr;
        modalMouseTarget = nullptr;
        removeView(old, true);
    }
    // modalView is set only when addView accepts the view.
    if (view && addView(view))
        modalView = view;
}

void CFrame::platformOnMouseDown(MouseDownEvent& event)
{
    hideTooltip();
    hoverView = nullptr;
    if (modalView) {
        CView* target = modalView;
        // The extra reference keeps the target alive if its handler replaces or removes the modal
        // view.
        target->remember();
        target->onMouseDownEvent(event);
        // Later move and up events go straight to the modal view only if it is still the modal
        // view, took the press, and asked for follow-up events.
        modalMouseTarget = (modalView == target && event.consumed && !event.ignoreFollowUpMoveAndUpEvents) ? target
                                                                                                         : nullptr;
        target->forget();
        event.consumed = true; // nothing under a modal view sees the press
        return;
    }
    // A press outside the focus view takes the focus away (a text field commits).
    if (focusView) {
        const CRect focusRect = focusView->translateToFrame(focusView->getViewSize());
        if (!focusRect.pointInside(event.mousePosition))
            setFocusView(nullptr);
    }
    onMouseDownEvent(event);
}

void CFrame::platformOnMouseMove(MouseMoveEvent& event)
{
    if (modalView) {
        if (modalMouseTarget)
            modalMouseTarget->onMouseMoveEvent(event);
        else
            modalView->onMouseMoveEvent(event);
        return;
    }
    // While a view holds the press, moves go to it as a drag and hover is not tracked.
    if (getMouseDownView()) {
        onMouseMoveEvent(event);
        return;
    }
    updateHover(event.mousePosition);
}

void CFrame::platformOnMouseUp(MouseUpEvent& event)
{
    if (modalView) {
        // The target is cleared before its handler runs, so a handler that opens or closes a modal
        // view starts from a clean state.
        if (CView* target = std::exchange(modalMouseTarget, nullptr)) {
            target->remember();
            target->onMouseUpEvent(event);
            target->forget();
        }
        return;
    }
    onMouseUpEvent(event);
}

void CFrame::platformOnMouseWheel(MouseWheelEvent& event)
{
    hideTooltip();
    if (modalView) {
        modalView->onMouseWheelEvent(event);
        return;
    }
    onMouseWheelEvent(event);
}

void CFrame::platformOnMouseExit()
{
    hoverView = nullptr;
    hideTooltip();
}

bool CFrame::platformOnKeyboardEvent(KeyboardEvent& event)
{
    // A modal view takes the keys ahead of the focus view.
    CView* target = modalView ? modalView : focusView;
    if (!target)
        return false;
    target->remember();
    target->onKeyboardEvent(event);
    target->forget();
    return event.consumed;
}

void CFrame::platformOnIdle()
{
    Timers::fireDue();
    if (hoverView && tooltipText.empty() && Timers::now() - hoverStart >= kTooltipDelayMs) {
        tooltipText = hoverView->getTooltipText();
        tooltipAt = hoverPoint;
        // The tip sits near the pointer and may lie over any view, so the whole frame is
        // repainted.
        invalidRect(getViewSize()); // the tip may overlap anything
    }
}

bool CFrame::platformWantsIdle() const
{
    // While a hovered view waits for its tooltip, idle must keep ticking even when no timer runs.
    return Timers::runningCount() > 0 || (hoverView && tooltipText.empty());
}

void CFrame::updateHover(const CPoint& where)
{
    CView* view = getViewAt(where, true, false);
    // The tip belongs to the nearest view up the tree that has one.
    while (view && view != this && view->getTooltipText().empty())
        view = view->getParentView();
    // Reaching the frame means no view on the path has a tip.
    if (view == this)
        view = nullptr;
    if (view != hoverView) {
        hideTooltip();
        hoverView = view;
        // A change of hovered view hides the old tip and restarts the delay.
        hoverStart = Timers::now();
    }
    // Once a tip shows, hoverPoint stops following the pointer, so the tip stays put.
    if (tooltipText.empty())
        hoverPoint = where;
}

void CFrame::hideTooltip()
{
    if (tooltipText.empty())
        return;
    tooltipText.clear();
    invalidRect(getViewSize());
}

namespace {

std::vector<std::string_view> splitLines(std::string_view text)
{
    // A trailing newline yields a final empty line: "a\nb\n" gives "a", "b" and "". Empty text
    // gives one empty line.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return lines;
}

constexpr double kTipLineHeight = 14;
constexpr double kTipPadding = 5;

} // namespace

CRect CFrame::tooltipRect(CDrawContext& context) const
{
    double width = 0;
    const auto lines = splitLines(tooltipText);
    for (std::string_view line : lines)
        width = std::max(width, context.getStringWidth(line));
    // Two lines with a widest of 80.3 give w = 81 + 10 = 91 and h = 2 × 14 + 10 = 38.
    const double w = std::ceil(width) + 2 * kTipPadding;
    const double h = lines.size() * kTipLineHeight + 2 * kTipPadding;
    double x = tooltipAt.x + 12;
    double y = tooltipAt.y + 18;
    // Kept inside the editor; above the pointer when there is no room below.
    x = std::max(0.0, std::min(x, getWidth() - w));
    if (y + h > getHeight())
        y = std::max(0.0, tooltipAt.y - h - 4);
    return CRect(x, y, x + w, y + h);
}

void CFrame::drawTooltip(CDrawContext& context)
{
    context.saveGlobalState();
    // The font is set before tooltipRect, because the measured widths depend on it.
    context.setFont(stockFont("~ NormalFontSmall"));
    const CRect r = tooltipRect(context);
    context.setFillColor(CColor(250, 246, 220));
    context.setFrameColor(CColor(60, 60, 60));
    context.setLineWidth(1);
    context.drawRect(r, kDrawFilledAndStroked);
    context.setFontColor(kBlackCColor);
    double y = r.top + kTipPadding;
    for (std::string_view line : splitLines(tooltipText)) {
        context.drawString(line, CRect(r.left + kTipPadding, y, r.right - kTipPadding, y + kTipLineHeight),
                           kLeftText);
        y += kTipLineHeight;
    }
    // Restoring keeps the tooltip's colours and font out of any later drawing on this context.
    context.restoreGlobalState();
}

} // namespace VSTGUI
