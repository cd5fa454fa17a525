#pragma once
// The plug-in editor built from a UI description: an IPlugView whose views are
// bound to the controller's parameters by their control tags. A user's edit
// reaches the host as beginEdit / performEdit / endEdit; a parameter change
// (from the host, the processor's echo or the meter receiver) updates every
// view bound to it. It lives in a child window of the host's: X11 on Linux,
// Win32 on Windows.
#include "IUIDescription.h"
#include "VST3EditorDelegate.h"

#include "base/source/fobject.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace VSTGUI {

class CFrame;
class UIDescription;
class UIViewSwitchContainer;

class VST3Editor : public Steinberg::Vst::EditorView,
                   public IController,
                   public Steinberg::IPlugViewContentScaleSupport {
public:
    using tresult = Steinberg::tresult;

    VST3Editor(Steinberg::Vst::EditController* controller, UTF8StringPtr templateName, UTF8StringPtr xmlFile);
    ~VST3Editor() override;

    //---IPlugView---
    tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    tresult PLUGIN_API removed() override;
    tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
    tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    tresult PLUGIN_API canResize() override { return Steinberg::kResultFalse; }
    tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;
    tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode, Steinberg::int16 modifiers) override;
    //---IPlugViewContentScaleSupport---
    tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

    // Builds the view tree without any window (done by attached as well).
    // False when the description or its template cannot be read.
    bool open();
    bool isOpen() const { return frame != nullptr; }
    CFrame* getFrame() const { return frame; }
    double getContentScaleFactor() const { return scaleFactor; }
    // Renders the editor as it stands into a PNG file at a scale factor.
    bool renderToPng(const std::string& path, double scale);
    // Brings views whose look still changes without a new value (decaying
    // meters) up to date; the window's idle tick calls it.
    void idle();
    // A meter still falling: idle() has work for later ticks.
    bool animating() const;

    //---IControlListener / IController---
    void valueChanged(CControl* control) override;
    void controlBeginEdit(CControl* control) override;
    void controlEndEdit(CControl* control) override;
    IControlListener* getControlListener(std::string_view name) override;
    CView* verifyView(CView* view, const UIAttributes& attributes, const IUIDescription* description) override;

    //---FUnknown---
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return EditorView::addRef(); }
    Steinberg::uint32 PLUGIN_API release() override { return EditorView::release(); }

private:
    class ParameterObserver;
    class WindowPlatform;
    struct Binding {
        Steinberg::IPtr<ParameterObserver> observer;
        std::vector<CControl*> controls;
        std::vector<UIViewSwitchContainer*> switches;
    };

    void bindControl(CControl* control);
    void bindSwitch(UIViewSwitchContainer* container);
    Binding* bindingFor(Steinberg::Vst::ParamID id);
    void updateViews(Steinberg::Vst::ParamID id);
    // Drops the bindings of a view and its descendants as they leave the tree.
    void unbindTree(CView* view);
    void setControlFromParameter(CControl* control, Steinberg::Vst::ParamID id, double normalized);
    double normalizedOf(CControl* control) const;
    void close();
    Steinberg::ViewRect pixelSize() const;
    tresult keyDown(Steinberg::char16 key, Steinberg::int16 keyCode, Steinberg::int16 modifiers);

    std::string templateName;
    std::string fileName;
    std::unique_ptr<UIDescription> description;
    CFrame* frame = nullptr;
    std::map<Steinberg::Vst::ParamID, Binding> bindings;
    // The bound controls whose look changes without a new value (level meters
    // falling step by step): all that idle() has to look at. Bound after their
    // attributes are applied, so a meter's decrease step is known.
    std::vector<CControl*> animated;
    VST3EditorDelegate* delegate = nullptr;
    WindowPlatform* platform = nullptr; // owned by the frame
    double scaleFactor = 1;
};

} // namespace VSTGUI
