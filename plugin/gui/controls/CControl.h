#pragma once
// A view with a value: a range, a default, a tag and a listener that hears of
// edits. Editing gestures nest: only the outermost begin and end reach the
// listener.
#include "CView.h"

namespace VSTGUI {

class CControl;

class IControlListener {
public:
    virtual ~IControlListener() = default;
    virtual void valueChanged(CControl* control) = 0;
    virtual void controlBeginEdit(CControl* /*control*/) {}
    virtual void controlEndEdit(CControl* /*control*/) {}
};

class CControl : public CView {
public:
    CControl(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
             CBitmap* background = nullptr);
    ~CControl() override;

    // The value is kept within min..max.
    virtual void setValue(float val);
    float getValue() const { return value; }
    virtual void setValueNormalized(float val);
    float getValueNormalized() const;
    virtual void setMin(float val) { vmin = val; }
    float getMin() const { return vmin; }
    virtual void setMax(float val) { vmax = val; }
    float getMax() const { return vmax; }
    float getRange() const { return vmax - vmin; }
    void setDefaultValue(float val) { defaultValue = val; }
    float getDefaultValue() const { return defaultValue; }
    void setOldValue(float val) { oldValue = val; }
    float getOldValue() const { return oldValue; }
    void setWheelInc(float val) { wheelInc = val; }
    float getWheelInc() const { return wheelInc; }

    virtual void setTag(int32_t val) { tag = val; }
    int32_t getTag() const { return tag; }
    void setListener(IControlListener* l) { listener = l; }
    IControlListener* getListener() const { return listener; }

    // Reports the current value to the listener.
    virtual void valueChanged();
    virtual void beginEdit();
    virtual void endEdit();
    bool isEditing() const { return editing > 0; }

    // Sets the default value when the default modifier is held and
    // reports it; true when it did.
    virtual bool checkDefaultValue(Modifiers modifiers);

    // Arrow keys step the value by one wheel increment (a tenth with the
    // zoom modifier) as one edit: up and right raise it. Consumes the key
    // when it was one of them.
    void stepValueByArrowKey(KeyboardEvent& event);
    // Redraws and reports when the value moved since the last draw.
    void invalidAndReportIfDirty();
    // Asks for a redraw of what a new value changes: the whole view, unless a
    // control knows that less will do (a slider's handle). Like invalid(), it
    // marks the value as shown.
    virtual void invalidValueChange() { invalid(); }

    // Dirty also when the value moved since the last draw or invalidation.
    bool isDirty() const override;
    void setDirty(bool state = true) override;
    void invalid() override;

    // A bitmap-strip control's frame count and frame height; 0 = whole bitmap.
    void setHeightOfOneImage(CCoord h) { heightOfOneImage = h; }
    CCoord getHeightOfOneImage() const { return heightOfOneImage; }
    void setNumSubPixmaps(int32_t n) { subPixmaps = n; }
    int32_t getNumSubPixmaps() const { return subPixmaps; }

    void removed(CViewContainer* parent) override;

protected:
    // A mouse drag as one edit: opened at the press, closed at the release;
    // a cancelled drag puts back the value from before the press. False when
    // no drag was open.
    void beginDragEdit();
    bool endDragEdit(bool cancelled);
    bool isDragging() const { return dragging; }

    IControlListener* listener;
    int32_t tag;
    float value = 0.f;
    float oldValue = 1.f;
    float defaultValue = 0.5f;
    float vmin = 0.f;
    float vmax = 1.f;
    float wheelInc = 0.1f;
    CCoord heightOfOneImage = 0;
    int32_t subPixmaps = 0;

private:
    int32_t editing = 0;
    bool dragging = false;
    float valueAtPress = 0.f;
};

} // namespace VSTGUI
