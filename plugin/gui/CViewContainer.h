#pragma once
// A view that holds children in drawing order (first drawn first, last on
// top). Children's sizes are relative to the container's top-left; events
// and invalidations are translated on the way through.
#include "CColor.h"
#include "CView.h"

#include <vector>

namespace VSTGUI {

enum class CDrawStyleBackground { Filled, Stroked, FilledAndStroked };

class CViewContainer : public CView {
public:
    explicit CViewContainer(const CRect& size);
    ~CViewContainer() override;

    // Takes over the caller's reference.
    virtual bool addView(CView* view);
    virtual bool addView(CView* view, CView* before);
    virtual bool removeView(CView* view, bool forget = true);
    virtual void removeAll(bool forget = true);
    std::size_t getNbViews() const { return children.size(); }
    CView* getView(std::size_t index) const { return index < children.size() ? children[index] : nullptr; }
    const std::vector<CView*>& getChildren() const { return children; }
    // The topmost visible child under where (container coordinates), descending into containers when deep.
    CView* getViewAt(const CPoint& where, bool deep = false, bool mustBeMouseEnabled = false) const;

    void setBackgroundColor(const CColor& c) { backgroundColor = c; }
    const CColor& getBackgroundColor() const { return backgroundColor; }
    void setBackgroundColorDrawStyle(CDrawStyleBackground s) { backgroundStyle = s; }

    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    // Paints the background colour and bitmap; the children come after.
    virtual void drawBackgroundRect(CDrawContext* context, const CRect& updateRect);

    void onMouseDownEvent(MouseDownEvent& event) override;
    void onMouseMoveEvent(MouseMoveEvent& event) override;
    void onMouseUpEvent(MouseUpEvent& event) override;
    void onMouseCancelEvent(MouseCancelEvent& event) override;
    void onMouseWheelEvent(MouseWheelEvent& event) override;

    void invalid() override;
    // Takes the container's own coordinates.
    void invalidRect(const CRect& rect) override;
    void attached(CViewContainer* parent) override;
    void removed(CViewContainer* parent) override;
    CViewContainer* asViewContainer() override { return this; }

    // The child that took the last press and gets its moves and release.
    CView* getMouseDownView() const { return mouseDownView; }
    // Drops the press target (the view is going away).
    void clearMouseDownView(CView* view);

protected:
    std::vector<CView*> children;

private:
    CView* mouseDownView = nullptr;
    CColor backgroundColor = kTransparentCColor;
    CDrawStyleBackground backgroundStyle = CDrawStyleBackground::Filled;
};

} // namespace VSTGUI
