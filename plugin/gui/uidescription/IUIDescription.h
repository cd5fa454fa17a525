#pragma once
// What view creators may ask of the description they build from, and the
// controller that may verify or replace each view and that listens to the
// controls.
#include "CColor.h"
#include "CControl.h"
#include "CFontDesc.h"

#include <string_view>

namespace VSTGUI {

class CBitmap;
class CView;
class UIAttributes;
class IController;

class IUIDescription {
public:
    virtual ~IUIDescription() = default;
    // Null when the name is unknown or the image cannot be loaded.
    virtual CBitmap* getBitmap(std::string_view name) const = 0;
    virtual CFontRef getFont(std::string_view name) const = 0;
    // A colour name of the description, a built-in name or "#rrggbb[aa]".
    virtual bool getColor(std::string_view name, CColor& color) const = 0;
    // The ID of a control tag name; -1 when unknown.
    virtual int32_t getTagForName(std::string_view name) const = 0;
    virtual IControlListener* getControlListener(std::string_view tagName) const = 0;
    // The controller of the views being built right now, or null.
    virtual IController* getController() const = 0;
    // A new view tree of a template, owned by the caller; null when unknown.
    virtual CView* createView(std::string_view templateName, IController* controller) const = 0;
};

class IController : public IControlListener {
public:
    virtual int32_t getTagForName(std::string_view /*name*/, int32_t registeredTag) const { return registeredTag; }
    virtual IControlListener* getControlListener(std::string_view /*name*/) { return this; }
    // Every view built from the description passes through here; the view returned is used.
    virtual CView* verifyView(CView* view, const UIAttributes& /*attributes*/, const IUIDescription* /*description*/)
    {
        return view;
    }
};

} // namespace VSTGUI
