#pragma once
// A control that opens a splash view on a press: the view shows the splash
// bitmap at a rectangle in frame coordinates, on top of everything and taking
// all input, until a click on it closes it. The control's value is its
// maximum while the splash is open and its minimum otherwise.
#include "CControl.h"

namespace VSTGUI {

class CSplashScreenView;

class CSplashScreen : public CControl {
public:
    // toDisplay is in frame coordinates.
    CSplashScreen(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background,
                  const CRect& toDisplay, CBitmap* splashBitmap = nullptr);
    ~CSplashScreen() override;

    void setSplashBitmap(CBitmap* bitmap);
    CBitmap* getSplashBitmap() const { return splashBitmap; }
    void setDisplayArea(const CRect& rect) { displayArea = rect; }
    const CRect& getDisplayArea() const { return displayArea; }

    bool isSplashOpen() const { return splashView.get() != nullptr; }
    // The open splash view, or null.
    CView* getSplashView() const;

    // Open and close the splash; here at once, subclasses may animate.
    virtual void openSplash();
    virtual void closeSplash();

    void onMouseDownEvent(MouseDownEvent& event) override;
    void removed(CViewContainer* parent) override;

protected:
    // Installs the splash view as the frame's modal view; false without a frame.
    bool showSplashView();
    // Takes it down again, if it is still the modal view; report tells the
    // listener of the value's return to the minimum.
    void hideSplashView(bool report = true);

private:
    friend class CSplashScreenView;

    SharedPointer<CBitmap> splashBitmap;
    CRect displayArea;
    SharedPointer<CSplashScreenView> splashView;
};

// The view a splash screen opens; it tells its owner of a click on it.
class CSplashScreenView : public CView {
public:
    CSplashScreenView(const CRect& size, CBitmap* bitmap, CSplashScreen* owner);

    void onMouseDownEvent(MouseDownEvent& event) override;
    // Escape closes it too.
    void onKeyboardEvent(KeyboardEvent& event) override;
    // The owner is going away; clicks do nothing from then on.
    void detachOwner() { owner = nullptr; }

private:
    void requestClose();

    CSplashScreen* owner;
};

} // namespace VSTGUI
