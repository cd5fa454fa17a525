/*
 * Implements the splash control and its view. A left press on the control creates a
 * CSplashScreenView over the display area and hands it to the frame as the modal view. A left
 * click or Escape on that view calls the owner's closeSplash. The control holds the view by a
 * shared pointer and the view holds a raw back pointer, so each side detaches the other before
 * letting go. Opening sets the value to vmax and reports it; closing sets vmin and reports it
 * unless asked not to.
 */
#include "CSplashScreen.h"

#include "CFrame.h"

namespace VSTGUI {

CSplashScreenView::CSplashScreenView(const CRect& r, CBitmap* bitmap, CSplashScreen* o) : CView(r), owner(o)
{
    if (bitmap)
        background = bitmap;
}

void CSplashScreenView::requestClose()
{
    if (owner)
        owner->closeSplash();
}

void CSplashScreenView::onMouseDownEvent(MouseDownEvent& event)
{
    event.consumed = true;
    // The press closes the splash, so the view asks for no move or up events after it.
    event.ignoreFollowUpMoveAndUpEvents = true;
    if (event.buttonState.isLeft())
        requestClose();
}

void CSplashScreenView::onKeyboardEvent(KeyboardEvent& event)
{
    if (event.type == EventType::KeyDown && event.virt == VirtualKey::Escape) {
        event.consumed = true;
        requestClose();
    }
}

CSplashScreen::CSplashScreen(const CRect& r, IControlListener* l, int32_t t, CBitmap* bg, const CRect& toDisplay,
                             CBitmap* splash)
    : CControl(r, l, t, bg), splashBitmap(splash), displayArea(toDisplay)
{
    setWantsFocus(false);
}

CSplashScreen::~CSplashScreen()
{
    // The frame may still hold the view after the control is gone; detaching keeps its clicks from
    // calling a destroyed owner.
    if (splashView)
        splashView->detachOwner();
}

void CSplashScreen::setSplashBitmap(CBitmap* bitmap) { splashBitmap = bitmap; }

CView* CSplashScreen::getSplashView() const { return splashView.get(); }

bool CSplashScreen::showSplashView()
{
    if (splashView)
        return true;
    CFrame* frame = getFrame();
    if (!frame)
        return false;
    auto* view = new CSplashScreenView(displayArea, splashBitmap, this);
    splashView = view;
    frame->setModalView(view); // the frame takes over the new view's first reference
    // The frame did not take the view, so undo the setup. The view is released here only if it was
    // never attached, because then the frame took no reference.
    if (frame->getModalView() != view) {
        view->detachOwner();
        if (!view->isAttached())
            view->forget();
        splashView = nullptr;
        return false;
    }
    // The value is raised and reported only once the view is really up.
    setValue(vmax);
    invalid();
    valueChanged();
    return true;
}

void CSplashScreen::hideSplashView(bool report)
{
    if (!splashView)
        return;
    // Kept alive through the removal: the view may be the one handling the click.
    SharedPointer<CSplashScreenView> view = splashView;
    splashView = nullptr;
    view->detachOwner();
    if (CFrame* frame = getFrame(); frame && frame->getModalView() == view.get())
        frame->setModalView(nullptr);
    // The value is set back even if the frame had already dropped the view.
    setValue(vmin);
    invalid();
    if (report)
        valueChanged();
}

void CSplashScreen::openSplash() { showSplashView(); }

void CSplashScreen::closeSplash() { hideSplashView(); }

void CSplashScreen::onMouseDownEvent(MouseDownEvent& event)
{
    if (!event.buttonState.isLeft())
        return;
    event.consumed = true;
    event.ignoreFollowUpMoveAndUpEvents = true;
    if (!isSplashOpen())
        openSplash();
}

void CSplashScreen::removed(CViewContainer* parent)
{
    // Without its control the splash could never be closed again. No report:
    // the editor may be closing and its controller going away.
    hideSplashView(false);
    CControl::removed(parent);
}

} // namespace VSTGUI
