/*
 * Puts a UIDescription template on screen as a VST 3 plug-in view and ties its controls to the
 * edit controller's parameters. The template is parsed in the constructor so getSize can answer
 * early. open() turns it into a CFrame, and attached() gives that frame a native window. close()
 * undoes all of this and is reached from removed(), from failures and from the destructor. Each
 * tagged control or view switch gets a Binding as its view is verified; the binding's
 * ParameterObserver carries parameter changes to updateViews, while valueChanged and the begin/end
 * edit hooks carry user edits back to the controller.
 */
#include "VST3Editor.h"

#include "CFrame.h"
#include "COptionMenu.h"
#include "PixelExtent.h"
#include "CTextEdit.h"
#include "CVuMeter.h"
#include "UIDescription.h"
#include "UIViewSwitchContainer.h"
#include "Utf16Text.h"
#include "VST3EditorWindowPlatform.h"

#include "MainThreadTimer.h"

#include "base/source/updatehandler.h"
#include "keycodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace VSTGUI {

using namespace Steinberg;
using Steinberg::Vst::ParamID;

namespace {

#ifdef _WIN32
constexpr const char* kWindowPlatformType = "HWND";
#else
constexpr const char* kWindowPlatformType = "X11EmbedWindowID";
#endif

// The entry a list parameter's normalized value stands for, as the
// parameter's own conversion counts it: floor(v * (steps + 1)), at most steps.
int32 entryIndex(double normalized, int32 steps)
{
    // Written as !(v > 0) so that NaN and negative values both give entry 0.
    if (!(normalized > 0))
        return 0;
    if (normalized >= 1)
        return steps;
    // Example with steps = 3, which gives four entries: 0.5 gives floor(2.0) = 2 and 0.74 gives
    // floor(2.96) = 2; the min keeps the result at most steps.
    return std::min(steps, static_cast<int32>(std::floor(normalized * (steps + 1.0))));
}

// Parameters announce their changes through the SDK's update handler, which
// exists only once someone makes it: one for the module, made with the first editor.
void ensureUpdateHandler()
{
    // A function-local static: it is made on the first call, shared by every later editor, and
    // lives until static destruction.
    static UpdateHandler handler;
    (void)handler;
}

} // namespace

// Hears a parameter's changes through the SDK's update handler and passes
// them to the editor.
class VST3Editor::ParameterObserver : public FObject {
public:
    // Registers as a dependent of the parameter at once; detach() undoes this, so an observer must
    // be detached or destroyed before its editor goes away.
    ParameterObserver(VST3Editor* e, Vst::Parameter* p, ParamID i) : editor(e), parameter(p), id(i)
    {
        parameter->addDependent(this);
    }
    ~ParameterObserver() override { detach(); }
    // Safe to call twice; clearing editor turns any change that still arrives into a no-op.
    void detach()
    {
        if (parameter) {
            parameter->removeDependent(this);
            parameter = nullptr;
        }
        editor = nullptr;
    }
    void PLUGIN_API update(FUnknown* /*changedUnknown*/, int32 message) override
    {
        // Runs inside the host's call that changed the parameter: nothing may escape.
        try {
            if (editor && message == IDependent::kChanged)
                editor->updateViews(id);
        } catch (...) {
        }
    }

private:
    VST3Editor* editor;
    IPtr<Vst::Parameter> parameter;
    ParamID id;
};

VST3Editor::VST3Editor(Vst::EditController* controller, UTF8StringPtr templ, UTF8StringPtr xmlFile)
    : EditorView(controller), templateName(templ ? templ : ""), fileName(xmlFile ? xmlFile : "")
{
    // Null when the controller does not implement VST3EditorDelegate; every delegate call below
    // checks for this.
    delegate = dynamic_cast<VST3EditorDelegate*>(controller);
    ensureUpdateHandler();
    // Hosts ask for the size before they attach: read it from the template now.
    try {
        // A parse failure leaves description empty and rect at its default, and open() then parses
        // again.
        auto desc = std::make_unique<UIDescription>(fileName);
        if (desc->parse()) {
            double w = 0, h = 0;
            const UIViewNode* node = desc->data().templateNode(templateName);
            // Only a positive "size" pair on the named template replaces rect; for example, size
            // 400, 300 gives a 400 x 300 rect.
            if (node && node->attributes.getPairAttribute("size", w, h) && w > 0 && h > 0)
                rect = ViewRect(0, 0, static_cast<int32>(w), static_cast<int32>(h));
            description = std::move(desc);
        }
    } catch (...) {
        description.reset();
    }
}

VST3Editor::~VST3Editor() { close(); }

tresult PLUGIN_API VST3Editor::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, IPlugViewContentScaleSupport::iid, IPlugViewContentScaleSupport)
    return EditorView::queryInterface(iid, obj);
}

tresult PLUGIN_API VST3Editor::isPlatformTypeSupported(FIDString type)
{
    return (type && std::strcmp(type, kWindowPlatformType) == 0) ? kResultTrue : kResultFalse;
}

bool VST3Editor::open()
{
    // Calling this twice keeps the existing frame, which lets renderToPng call it before
    // attached() does.
    if (frame)
        return true;
    try {
        if (!description) {
            auto desc = std::make_unique<UIDescription>(fileName);
            if (!desc->parse())
                return false;
            description = std::move(desc);
        }
        CView* view = description->createView(templateName, this);
        if (!view)
            return false;
        const CRect size = view->getViewSize();
        // The frame takes the view's size with its origin moved to 0,0, and rect follows it, so
        // getSize reports the size that was built.
        CRect frameRect(0, 0, size.getWidth(), size.getHeight());
        frame = new CFrame(frameRect);
        frame->setScaleFactor(scaleFactor);
        // Keeps bindings free of views the frame drops later, for example when a switch container
        // replaces its children.
        frame->setViewRemovedCallback([this](CView* removedView) { unbindTree(removedView); });
        view->setViewSize(frameRect, false);
        frame->addView(view);
        rect = ViewRect(0, 0, static_cast<int32>(frameRect.getWidth()), static_cast<int32>(frameRect.getHeight()));
        if (delegate)
            delegate->didOpen(this);
        return true;
    } catch (...) {
        close();
        return false;
    }
}

void VST3Editor::close()
{
    // The delegate is told while the frame and its views still exist.
    if (frame && delegate)
        delegate->willClose(this);
    if (platform) {
        platform->close();
        platform = nullptr;
    }
    // Observers are detached before the map is cleared, so a parameter change that arrives during
    // teardown reaches no editor.
    for (auto& [id, binding] : bindings)
        if (binding.observer)
            binding.observer->detach();
    bindings.clear();
    animated.clear();
    if (frame) {
        CFrame* f = frame;
        // frame is nulled and the callback removed before forget(), so views removed while the
        // frame dies neither call unbindTree nor reach this editor through frame.
        frame = nullptr;
        f->setViewRemovedCallback(nullptr);
        f->forget(); // also destroys the platform object it owns
    }
#ifndef _WIN32
    // Last: a timer left without any run loop ticks once more in here, and
    // what it delivers must find no view of ours any more.
    MainThreadTimer::withdrawRunLoop(this);
#endif
}

tresult PLUGIN_API VST3Editor::attached(void* parent, FIDString type)
{
    try {
        // A second attach while a window is up is refused rather than replacing the first window.
        if (!parent || isPlatformTypeSupported(type) != kResultTrue || platform)
            return kResultFalse;
        if (!open())
            return kResultFalse;
        auto window = std::make_unique<WindowPlatform>(this, frame);
        if (!window->open(parent, plugFrame, scaleFactor)) {
            close();
            return kResultFalse;
        }
        // Kept as a raw pointer because the frame owns the window from the next line on; close()
        // clears it before forgetting the frame.
        platform = window.get();
        frame->setPlatformFrame(std::move(window));
        frame->invalid();
#ifndef _WIN32
        // Some hosts offer a run loop only here: the module's main-thread
        // timers may tick on it while this editor is attached. The frame is
        // lent, not its run loop: a host's run loop object need not answer a
        // query for its own interface (Ardour's does not).
        MainThreadTimer::lendRunLoop(this, plugFrame);
#endif
        return EditorView::attached(parent, type);
    } catch (...) {
        close();
        return kResultFalse;
    }
}

tresult PLUGIN_API VST3Editor::removed()
{
    try {
        close();
        return EditorView::removed();
    } catch (...) {
        return kResultFalse;
    }
}

ViewRect VST3Editor::pixelSize() const
{
    return ViewRect(0, 0, static_cast<int32>(pixelExtent(rect.getWidth(), scaleFactor)),
                    static_cast<int32>(pixelExtent(rect.getHeight(), scaleFactor)));
}

tresult PLUGIN_API VST3Editor::getSize(ViewRect* size)
{
    // In pixels, as Linux and Windows hosts count them: the design size times the content scale.
    if (!size)
        return kInvalidArgument;
    *size = pixelSize();
    return kResultTrue;
}

tresult PLUGIN_API VST3Editor::onSize(ViewRect* newSize)
{
    // A fixed size: the host may ask, but the editor stays as designed.
    if (!newSize)
        return kInvalidArgument;
    const ViewRect fixed = pixelSize();
    // Accepts only the exact current pixel size; any other request is refused and nothing changes.
    return (newSize->getWidth() == fixed.getWidth() && newSize->getHeight() == fixed.getHeight()) ? kResultTrue
                                                                                                : kResultFalse;
}

tresult PLUGIN_API VST3Editor::checkSizeConstraint(ViewRect* r)
{
    if (!r)
        return kInvalidArgument;
    const ViewRect fixed = pixelSize();
    // Keeps the host's origin and forces width and height to the fixed pixel size, so every
    // proposal is answered with the one size allowed.
    r->right = r->left + fixed.getWidth();
    r->bottom = r->top + fixed.getHeight();
    return kResultTrue;
}

tresult PLUGIN_API VST3Editor::onKeyDown(char16 key, int16 keyCode, int16 modifiers)
{
    try {
        return keyDown(key, keyCode, modifiers);
    } catch (...) {
        return kResultFalse;
    }
}

tresult VST3Editor::keyDown(char16 key, int16 keyCode, int16 modifiers)
{
    if (!frame)
        return kResultFalse;
    KeyboardEvent e(EventType::KeyDown);
    e.character = static_cast<char32_t>(key);
    switch (keyCode) {
    case KEY_BACK: e.virt = VirtualKey::Back; break;
    case KEY_TAB: e.virt = VirtualKey::Tab; break;
    case KEY_RETURN: e.virt = VirtualKey::Return; break;
    case KEY_ENTER: e.virt = VirtualKey::Enter; break;
    case KEY_ESCAPE: e.virt = VirtualKey::Escape; break;
    case KEY_END: e.virt = VirtualKey::End; break;
    case KEY_HOME: e.virt = VirtualKey::Home; break;
    case KEY_LEFT: e.virt = VirtualKey::Left; break;
    case KEY_UP: e.virt = VirtualKey::Up; break;
    case KEY_RIGHT: e.virt = VirtualKey::Right; break;
    case KEY_DOWN: e.virt = VirtualKey::Down; break;
    case KEY_DELETE: e.virt = VirtualKey::Delete; break;
    default: break;
    }
    // A virtual key carries no character, so Return, for example, is not also typed as text.
    if (e.virt != VirtualKey::None)
        e.character = 0;
    if (modifiers & kShiftKey) e.modifiers.add(ModifierKey::Shift);
    if (modifiers & kAlternateKey) e.modifiers.add(ModifierKey::Alt);
    // The host's command modifier is passed on as Control.
    if (modifiers & kCommandKey) e.modifiers.add(ModifierKey::Control);
    return frame->platformOnKeyboardEvent(e) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VST3Editor::setContentScaleFactor(ScaleFactor factor)
{
    // Accepts values in (0, 8]; NaN fails the first test.
    if (!(factor > 0) || factor > 8)
        return kInvalidArgument;
    if (factor == scaleFactor)
        return kResultTrue;
    scaleFactor = factor;
    if (frame)
        frame->setScaleFactor(factor);
    if (platform) {
        // On screen: a new window at the new pixel size, and the host's frame follows.
        try {
            // The window is rebuilt at the new scale; if that fails, the whole editor is closed
            // and the host must attach it again.
            if (!platform->reopen(scaleFactor)) {
                close();
                return kResultFalse;
            }
            frame->invalid();
            ViewRect size = pixelSize();
            // Tells the host the new pixel size so that its frame matches the reopened window.
            if (plugFrame)
                plugFrame->resizeView(this, &size);
        } catch (...) {
            close();
            return kResultFalse;
        }
    }
    return kResultTrue;
}

bool VST3Editor::renderToPng(const std::string& path, double scale)
{
    if (!open())
        return false;
    // Lets animated meters mark themselves invalid before the frame is drawn to the file.
    idle();
    return frame->renderToPng(path, scale);
}

bool VST3Editor::animating() const
{
    // True while any animated meter is still dirty and so still has a value left to show.
    return std::any_of(animated.begin(), animated.end(), [](CControl* c) { return c->isDirty(); });
}

void VST3Editor::idle()
{
    for (CControl* c : animated)
        if (c->isDirty())
            c->invalid();
}

IControlListener* VST3Editor::getControlListener(std::string_view) { return this; }

// Returns the existing binding or makes one on first use; returns null when the controller has no
// such parameter, which leaves the view unbound.
VST3Editor::Binding* VST3Editor::bindingFor(ParamID id)
{
    auto it = bindings.find(id);
    if (it != bindings.end())
        return &it->second;
    Vst::Parameter* parameter = getController() ? getController()->getParameterObject(id) : nullptr;
    if (!parameter)
        return nullptr;
    // One observer per parameter, however many controls and switches share it.
    Binding& b = bindings[id];
    b.observer = owned(new ParameterObserver(this, parameter, id));
    return &b;
}

CView* VST3Editor::verifyView(CView* view, const UIAttributes& attributes, const IUIDescription* desc)
{
    if (delegate)
        view = delegate->verifyView(view, attributes, desc, this);
    // A view is bound either as a switch container or as a control, never both, and the one bound
    // is the view the delegate returned.
    if (auto* container = dynamic_cast<UIViewSwitchContainer*>(view))
        bindSwitch(container);
    else if (auto* control = dynamic_cast<CControl*>(view))
        bindControl(control);
    return view;
}

void VST3Editor::bindSwitch(UIViewSwitchContainer* container)
{
    const int32_t tag = container->getTemplateSwitchControl();
    // A negative tag means the switch follows no parameter.
    if (tag < 0)
        return;
    Binding* b = bindingFor(static_cast<ParamID>(tag));
    if (!b)
        return;
    b->switches.push_back(container);
    // Shows the template that matches the parameter's current value straight away.
    container->switchToValue(static_cast<float>(getController()->getParamNormalized(static_cast<ParamID>(tag))));
}

void VST3Editor::bindControl(CControl* control)
{
    if (control->getTag() < 0)
        return;
    const auto id = static_cast<ParamID>(control->getTag());
    Binding* b = bindingFor(id);
    if (!b)
        return;
    Vst::EditController* ctrl = getController();
    const Vst::ParameterInfo& info = ctrl->getParameterObject(id)->getInfo();
    // Read-only parameters still show their value but ignore the mouse.
    if (info.flags & Vst::ParameterInfo::kIsReadOnly)
        control->setMouseEnabled(false);

    if (auto* menu = dynamic_cast<COptionMenu*>(control)) {
        // A list parameter replaces the menu's entries with one per step, each titled by the
        // controller's text for i / stepCount, so the menu's value becomes an entry index from 0
        // to stepCount. A menu whose parameter has no steps keeps the entries it was designed
        // with.
        if (info.stepCount > 0) {
            menu->removeAllEntry();
            for (int32 i = 0; i <= info.stepCount; ++i) {
                Vst::String128 text{};
                ctrl->getParamStringByValue(id, static_cast<double>(i) / info.stepCount, text);
                menu->addEntry(utf16ToUtf8(reinterpret_cast<const char16_t*>(text), 128));
            }
            menu->setMin(0.f);
            menu->setMax(static_cast<float>(info.stepCount));
            // The default is stored as an index as well: a default of 0.5 with 3 steps gives entry
            // 2.
            menu->setDefaultValue(static_cast<float>(entryIndex(info.defaultNormalizedValue, info.stepCount)));
        }
    } else {
        // Other controls work in normalized values, so the parameter's default is used as it is.
        control->setDefaultValue(static_cast<float>(info.defaultNormalizedValue));
        if (auto* display = dynamic_cast<CParamDisplay*>(control)) {
            // The text comes from the controller; the function returns false when the controller
            // is gone or cannot format the value.
            display->setValueToStringFunction([this, id](float value, std::string& out, CParamDisplay*) {
                Vst::String128 text{};
                if (!getController() || getController()->getParamStringByValue(id, value, text) != kResultTrue)
                    return false;
                out = utf16ToUtf8(reinterpret_cast<const char16_t*>(text), 128);
                return true;
            });
        }
        if (auto* edit = dynamic_cast<CTextEdit*>(control)) {
            edit->setStringToValueFunction([this, id](std::string_view text, float& value, CTextEdit*) {
                Vst::String128 wide{};
                utf8ToUtf16(text, reinterpret_cast<char16_t*>(wide), 128);
                Vst::ParamValue normalized = 0;
                // A string the controller cannot parse, or one that parses to NaN or infinity, is
                // rejected with false.
                if (!getController() || getController()->getParamValueByString(id, wide, normalized) != kResultTrue ||
                    !std::isfinite(normalized))
                    return false;
                value = static_cast<float>(normalized);
                return true;
            });
        }
    }
    b->controls.push_back(control);
    // A meter whose step is the whole range shows each value at once (the scope's columns).
    if (auto* meter = dynamic_cast<CVuMeter*>(control); meter && meter->getDecreaseStepValue() < 1.f)
        animated.push_back(control);
    // Shows the parameter's current value as soon as the control is bound.
    setControlFromParameter(control, id, ctrl->getParamNormalized(id));
}

void VST3Editor::setControlFromParameter(CControl* control, ParamID id, double normalized)
{
    // Menus with entries are set by index: with max 3, a normalized 0.7 maps to floor(2.8) = 2.
    if (auto* menu = dynamic_cast<COptionMenu*>(control); menu && menu->getMax() > 0) {
        menu->setValue(static_cast<float>(entryIndex(normalized, static_cast<int32>(menu->getMax()))));
    } else {
        (void)id;
        control->setValueNormalized(static_cast<float>(normalized));
    }
    if (control->isDirty())
        control->invalidValueChange();
}

double VST3Editor::normalizedOf(CControl* control) const
{
    if (auto* menu = dynamic_cast<COptionMenu*>(control); menu && menu->getMax() > 0)
        return std::clamp(static_cast<double>(menu->getValue()) / menu->getMax(), 0.0, 1.0);
    return control->getValueNormalized();
}

void VST3Editor::unbindTree(CView* view)
{
    // A removed view is dropped from every binding and from animated, and then its children are
    // dropped in turn, so no pointer to a destroyed view stays behind.
    for (auto& [id, binding] : bindings) {
        auto& c = binding.controls;
        c.erase(std::remove(c.begin(), c.end(), view), c.end());
        auto& s = binding.switches;
        s.erase(std::remove(s.begin(), s.end(), view), s.end());
    }
    animated.erase(std::remove(animated.begin(), animated.end(), view), animated.end());
    if (CViewContainer* container = view->asViewContainer())
        for (CView* child : container->getChildren())
            unbindTree(child);
}

void VST3Editor::updateViews(ParamID id)
{
    auto it = bindings.find(id);
    if (it == bindings.end() || !getController())
        return;
    const double normalized = getController()->getParamNormalized(id);
    // Copies: a switch may replace views, whose controls leave the list meanwhile.
    const std::vector<CControl*> controls = it->second.controls;
    for (CControl* c : controls) {
        const auto& live = it->second.controls;
        // A control that left the live list after the copy was taken is skipped rather than
        // touched.
        if (std::find(live.begin(), live.end(), c) != live.end())
            setControlFromParameter(c, id, normalized);
    }
    const std::vector<UIViewSwitchContainer*> switches = it->second.switches;
    for (UIViewSwitchContainer* s : switches) {
        const auto& live = it->second.switches;
        if (std::find(live.begin(), live.end(), s) != live.end())
            s->switchToValue(static_cast<float>(normalized));
    }
}

void VST3Editor::valueChanged(CControl* control)
{
    if (!control || control->getTag() < 0 || !getController())
        return;
    const auto id = static_cast<ParamID>(control->getTag());
    // Only parameters bound through this editor are edited; a tagged control without a binding
    // changes nothing.
    if (bindings.find(id) == bindings.end())
        return;
    const double normalized = normalizedOf(control);
    // An edit outside a gesture (a menu pick, a typed value) gets its own.
    const bool ownGesture = !control->isEditing();
    if (ownGesture)
        getController()->beginEdit(id);
    // The controller's own value is set before performEdit passes the change to the host.
    getController()->setParamNormalized(id, normalized);
    getController()->performEdit(id, normalized);
    if (ownGesture)
        getController()->endEdit(id);
}

void VST3Editor::controlBeginEdit(CControl* control)
{
    // Uses the same filter as valueChanged, so gestures are reported only for bound parameters.
    if (control && control->getTag() >= 0 && getController() &&
        bindings.count(static_cast<ParamID>(control->getTag())))
        getController()->beginEdit(static_cast<ParamID>(control->getTag()));
}

void VST3Editor::controlEndEdit(CControl* control)
{
    if (control && control->getTag() >= 0 && getController() &&
        bindings.count(static_cast<ParamID>(control->getTag())))
        getController()->endEdit(static_cast<ParamID>(control->getTag()));
}

} // namespace VSTGUI
