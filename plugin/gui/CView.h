#pragma once
// The base of every view: a rectangle in its parent's coordinates, an
// optional background bitmap, mouse and keyboard hooks, and invalidation that
// climbs to the frame.
#include "CBaseObject.h"
#include "CBitmap.h"
#include "CGeometry.h"
#include "Events.h"

#include <string>

namespace VSTGUI {

class CDrawContext;
class CFrame;
class CViewContainer;

class CView : public CBaseObject {
public:
    explicit CView(const CRect& size);
    ~CView() override;

    // Drawing. draw() paints the background bitmap; drawRect() is what a
    // parent calls, with the part that needs painting (parent coordinates).
    virtual void draw(CDrawContext* context);
    virtual void drawRect(CDrawContext* context, const CRect& updateRect);

    // Input. Positions are in the parent's coordinates.
    virtual void onMouseDownEvent(MouseDownEvent& event);
    virtual void onMouseMoveEvent(MouseMoveEvent& event);
    virtual void onMouseUpEvent(MouseUpEvent& event);
    virtual void onMouseCancelEvent(MouseCancelEvent& event);
    virtual void onMouseWheelEvent(MouseWheelEvent& event);
    virtual void onKeyboardEvent(KeyboardEvent& event);
    virtual bool hitTest(const CPoint& where) const { return size.pointInside(where); }

    // Keyboard focus, given by the frame.
    virtual void takeFocus() {}
    virtual void looseFocus() {}
    void setWantsFocus(bool state) { wantsFocus = state; }
    bool getWantsFocus() const { return wantsFocus; }

    const CRect& getViewSize() const { return size; }
    virtual void setViewSize(const CRect& rect, bool invalidate = true);
    CCoord getWidth() const { return size.getWidth(); }
    CCoord getHeight() const { return size.getHeight(); }
    // The rectangle in the frame's coordinates.
    CRect translateToFrame(const CRect& rect) const;
    CPoint translateToFrame(const CPoint& p) const;

    void setMouseEnabled(bool state) { mouseEnabled = state; }
    bool getMouseEnabled() const { return mouseEnabled; }
    void setVisible(bool state);
    bool isVisible() const { return visible; }
    void setTransparency(bool state) { transparent = state; }
    bool getTransparency() const { return transparent; }
    void setAlphaValue(float alpha);
    float getAlphaValue() const { return alphaValue; }

    virtual void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background; }

    void setTooltipText(std::string text) { tooltip = std::move(text); }
    const std::string& getTooltipText() const { return tooltip; }

    // Redraw requests. invalidRect takes parent coordinates.
    virtual void invalid();
    virtual void invalidRect(const CRect& rect);
    virtual void setDirty(bool state = true) { dirty = state; }
    virtual bool isDirty() const { return dirty; }

    // Tree membership, set by the container.
    virtual void attached(CViewContainer* parent);
    virtual void removed(CViewContainer* parent);
    bool isAttached() const { return parentView != nullptr; }
    CViewContainer* getParentView() const { return parentView; }
    CFrame* getFrame() const;

    // The container that holds children, or null (cheaper than dynamic_cast).
    virtual CViewContainer* asViewContainer() { return nullptr; }

protected:
    CRect size;
    SharedPointer<CBitmap> background;

private:
    CViewContainer* parentView = nullptr;
    std::string tooltip;
    float alphaValue = 1.f;
    bool mouseEnabled = true;
    bool visible = true;
    bool transparent = false;
    bool wantsFocus = false;
    bool dirty = false;
};

} // namespace VSTGUI
