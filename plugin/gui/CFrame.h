#pragma once
// The root of a view tree. It owns the link to the platform (an X11 window,
// or nothing when it renders offscreen), routes input to the views (the
// pressed view, the focus view, a modal view on top), runs the idle tick that
// fires timers, and shows a view's tooltip after a short hover.
#include "CViewContainer.h"

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>

namespace VSTGUI {

class IPlatformFrame {
public:
    virtual ~IPlatformFrame() = default;
    // Asks for a repaint of a rectangle in frame coordinates.
    virtual void invalidRect(const CRect& rect) = 0;
};

class CFrame : public CViewContainer {
public:
    static constexpr double kTooltipDelayMs = 700;

    explicit CFrame(const CRect& size);
    ~CFrame() override;

    void setPlatformFrame(std::unique_ptr<IPlatformFrame> platform);
    IPlatformFrame* getPlatformFrame() const { return platformFrame.get(); }
    void setScaleFactor(double scale) { scaleFactor = scale > 0 ? scale : 1; }
    double getScaleFactor() const { return scaleFactor; }

    // Entry points for the platform. Positions are frame coordinates.
    void platformDraw(cairo_t* cr, const CRect& updateRect);
    void platformOnMouseDown(MouseDownEvent& event);
    void platformOnMouseMove(MouseMoveEvent& event);
    void platformOnMouseUp(MouseUpEvent& event);
    void platformOnMouseWheel(MouseWheelEvent& event);
    void platformOnMouseExit();
    bool platformOnKeyboardEvent(KeyboardEvent& event);
    // Fires due timers and shows a pending tooltip.
    void platformOnIdle();
    // True while platformOnIdle has work for later ticks: a running timer or a tooltip to show.
    bool platformWantsIdle() const;

    // Draws the whole editor into a new image surface of size x scale pixels.
    // The caller destroys it. Null when cairo cannot make one.
    cairo_surface_t* renderToImage(double scale);
    bool renderToPng(const std::string& path, double scale);

    void setFocusView(CView* view);
    CView* getFocusView() const { return focusView; }

    // A view on top of all others that receives every mouse event while it
    // is there (a pop-up menu, a splash screen). The frame takes over the
    // caller's reference; null removes the current one.
    void setModalView(CView* view);
    CView* getModalView() const { return modalView; }

    // The tooltip on screen, empty when none.
    const std::string& visibleTooltip() const { return tooltipText; }

    // Called while any view of the tree is removed, its subtree still intact.
    void onViewRemoved(CView* view);
    // Lets an owner forget views that leave the tree (the editor's bindings).
    void setViewRemovedCallback(std::function<void(CView*)> callback) { viewRemoved = std::move(callback); }

    void invalidRect(const CRect& rect) override;
    // The rectangles invalidated since the last paint (offscreen use and tests).
    const CRect& pendingInvalidRect() const { return pending; }

private:
    void updateHover(const CPoint& where);
    void hideTooltip();
    CRect tooltipRect(CDrawContext& context) const;
    void drawTooltip(CDrawContext& context);
    static bool isWithin(const CView* view, const CView* ancestor);

    std::unique_ptr<IPlatformFrame> platformFrame;
    std::function<void(CView*)> viewRemoved;
    double scaleFactor = 1;
    CView* focusView = nullptr;
    CView* modalView = nullptr;
    CView* hoverView = nullptr;
    CView* modalMouseTarget = nullptr;
    CPoint hoverPoint;
    double hoverStart = 0;
    std::string tooltipText;
    CPoint tooltipAt;
    CRect pending;
};

} // namespace VSTGUI
