#pragma once
// The editor's delegate: the hooks through which a VST3Editor asks its owner
// for custom views, sub-controllers, a context menu and the parameter under
// the mouse. Every operation has a neutral default, so an owner overrides
// only what it needs. The view types are only named here; the editor layer
// defines them.
#include "pluginterfaces/vst/vsttypes.h"

namespace VSTGUI {

using UTF8StringPtr = const char*;

class CView;
class COptionMenu;
class IController;
class IUIDescription;
class UIAttributes;
class VST3Editor;
struct CPoint;

class VST3EditorDelegate {
public:
    virtual ~VST3EditorDelegate() = default;

    // A view the description names by a custom view name; null lets the editor build its own.
    virtual CView* createCustomView(UTF8StringPtr /*name*/, const UIAttributes& /*attributes*/,
                                    const IUIDescription* /*description*/, VST3Editor* /*editor*/)
    {
        return nullptr;
    }
    // Called for every view the editor created; the view returned is the one used.
    virtual CView* verifyView(CView* view, const UIAttributes& /*attributes*/, const IUIDescription* /*description*/,
                              VST3Editor* /*editor*/)
    {
        return view;
    }
    // The parameter under a point of the editor, for the host's parameter finder.
    virtual bool findParameter(const CPoint& /*pos*/, Steinberg::Vst::ParamID& /*paramID*/, VST3Editor* /*editor*/)
    {
        return false;
    }
    // A private parameter is not offered to the host (context menus, finder).
    virtual bool isPrivateParameter(const Steinberg::Vst::ParamID /*paramID*/) { return false; }
    virtual void didOpen(VST3Editor* /*editor*/) {}
    virtual void willClose(VST3Editor* /*editor*/) {}
    // Entries the editor adds to the host's context menu; null adds none.
    virtual COptionMenu* createContextMenu(const CPoint& /*pos*/, VST3Editor* /*editor*/) { return nullptr; }
    // A sub-controller the description names; null makes none.
    virtual IController* createSubController(UTF8StringPtr /*name*/, const IUIDescription* /*description*/,
                                             VST3Editor* /*editor*/)
    {
        return nullptr;
    }
    virtual void onZoomChanged(VST3Editor* /*editor*/, double /*newZoom*/) {}
};

} // namespace VSTGUI
