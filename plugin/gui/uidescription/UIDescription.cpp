/*
 * Serves a parsed UI description to views. parse loads the text through loadResourceBytes into
 * UIDescriptionData, and the getters then answer bitmap, colour, font and tag lookups from it.
 * createView builds a template's view tree through UIViewFactory with currentController set for
 * that one build, so every tag lookup, listener lookup and verifyView call made during the build
 * goes to that controller. A node that refers to another template nests a further build, and
 * buildStack records the chain so that a cycle yields nullptr instead of endless recursion.
 * Bitmaps are loaded on first request and cached.
 */
#include "UIDescription.h"

#include "CBitmap.h"
#include "CView.h"
#include "CViewContainer.h"
#include "EmbeddedResources.h"
#include "UIAttributes.h"
#include "UIColorParser.h"
#include "UIViewFactory.h"

#include <algorithm>
#include <exception>

namespace VSTGUI {

namespace {

// Restores a value when a build ends, also when it ends early.
template <class T>
class ScopedValue {
public:
    // Saves the current value and sets the new one; the destructor puts the saved value back. A
    // createView called from inside a build therefore restores the outer controller when it
    // returns.
    ScopedValue(T& target, T value) : ref(target), saved(target) { ref = value; }
    ~ScopedValue() { ref = saved; }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& ref;
    T saved;
};

} // namespace

UIDescription::UIDescription(std::string name) : fileName(std::move(name)) {}

UIDescription::~UIDescription() = default;

bool UIDescription::parse()
{
    try {
        // Without this, bitmaps cached from an earlier parse would be served for names in the new
        // one.
        bitmapCache.clear();
        std::vector<unsigned char> bytes;
        if (!loadResourceBytes(fileName, bytes))
            return false;
        // The view borrows bytes without copying, and bytes lives until parseText has returned.
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return descData.parseText(text);
    } catch (const std::exception&) {
        return false;
    }
}

CBitmap* UIDescription::getBitmap(std::string_view name) const
{
    if (auto it = bitmapCache.find(name); it != bitmapCache.end())
        return it->second.get();
    const UIBitmapEntry* entry = descData.bitmap(name);
    if (!entry)
        return nullptr;
    SharedPointer<CBitmap> bitmap = CBitmap::loadFromResource(entry->path);
    if (bitmap) {
        // VSTGUI's rule: "name#2x" (or "name_2x") adds its image to "name".
        for (const UIBitmapEntry& other : descData.bitmaps()) {
            // For name "knob", entries "knob#2x" and "knob_2x" have the base name "knob", so their
            // images are added. The entry itself is skipped by address, and a name that is not a
            // scaled variant has an empty base name.
            if (&other == entry || baseNameOfScaledEntry(other.name) != name)
                continue;
            if (SharedPointer<CBitmap> variant = CBitmap::loadFromResource(other.path))
                bitmap->addRepresentationsOf(*variant);
        }
    }
    // A missing image is remembered too, so that it is looked for once.
    return bitmapCache.emplace(std::string(name), bitmap).first->second.get();
}

CFontRef UIDescription::getFont(std::string_view name) const { return stockFont(name); }

// Colours named in the description come first, and the first match in file order wins. Only after
// that is the name read as a literal such as "#ff000080" or a stock name.
bool UIDescription::getColor(std::string_view name, CColor& color) const
{
    for (const auto& [colorName, value] : descData.colors()) {
        if (colorName == name) {
            color = CColor(value.r, value.g, value.b, value.a);
            return true;
        }
    }
    UIColorValue value;
    if (!parseColorValue(name, value))
        return false;
    color = CColor(value.r, value.g, value.b, value.a);
    return true;
}

int32_t UIDescription::getTagForName(std::string_view name) const
{
    // The value is -1 when the description lacks the tag. The controller receives this value as
    // its default and may return another.
    int32_t tag = -1;
    if (!descData.controlTag(name, tag))
        tag = -1;
    // As in VSTGUI, the controller may map a name the description lacks.
    return currentController ? currentController->getTagForName(name, tag) : tag;
}

IControlListener* UIDescription::getControlListener(std::string_view tagName) const
{
    return currentController ? currentController->getControlListener(tagName) : nullptr;
}

CView* UIDescription::createView(std::string_view templateName, IController* controller) const
{
    // Within this scope the build runs with controller as the current one. The previous controller
    // comes back on every return path.
    ScopedValue<IController*> scope(currentController, controller);
    return buildTemplate(templateName, true);
}

CView* UIDescription::buildTemplate(std::string_view templateName, bool verifyRoot) const
{
    const UIViewNode* node = descData.templateNode(templateName);
    // A template already on buildStack yields nullptr. Suppose A refers to B and B refers to A:
    // building A pushes A, then builds B, and B's reference to A stops here.
    if (!node || std::find(buildStack.begin(), buildStack.end(), templateName) != buildStack.end())
        return nullptr;
    buildStack.emplace_back(templateName);
    // Pops the name on every return below, including the early null returns, so buildStack always
    // matches the current nesting.
    struct Pop {
        std::vector<std::string>& stack;
        ~Pop() { stack.pop_back(); }
    } pop{buildStack};

    CView* view = UIViewFactory().createView(node->attributes, this);
    if (!view)
        return nullptr;
    addChildren(view, *node);
    // buildNode passes false when it builds a referenced template, because it verifies the result
    // itself with the merged attributes. If both verified, the controller would be handed one view
    // twice.
    return verifyRoot ? verify(view, node->attributes) : view;
}

CView* UIDescription::buildNode(const UIViewNode& node) const
{
    const std::string* templateName = node.attributes.getAttributeValue("template");
    if (!templateName) {
        CView* view = UIViewFactory().createView(node.attributes, this);
        if (!view)
            return nullptr;
        addChildren(view, node);
        return verify(view, node.attributes);
    }

    // A reference to another template: that template's tree, placed and
    // adjusted by this node's attributes, keeping the template's class.
    const UIViewNode* templateNode = descData.templateNode(*templateName);
    if (!templateNode)
        return nullptr;
    CView* view = buildTemplate(*templateName, false);
    if (!view)
        return nullptr;
    const std::string* templateClass = templateNode->className();
    // The template's attributes are overridden by this node's, except "class". For example,
    // template T {class: C, size: 100,50} referenced by {template: T, origin: 10,10} is verified
    // with class C, size 100,50 and origin 10,10.
    UIAttributes merged = templateNode->attributes;
    for (const auto& [name, value] : node.attributes)
        if (name != "class")
            merged.setAttribute(name, value);
    if (templateClass)
        UIViewFactory().applyAttributes(view, *templateClass, node.attributes, this);
    // The node's children are appended after the template's own children.
    addChildren(view, node);
    return verify(view, merged);
}

void UIDescription::addChildren(CView* view, const UIViewNode& node) const
{
    // A view that is not a container gets no children. A child that fails to build is skipped, and
    // its siblings are still added.
    CViewContainer* container = view->asViewContainer();
    if (!container)
        return;
    for (const UIViewNode& child : node.children)
        if (CView* childView = buildNode(child))
            container->addView(childView);
}

CView* UIDescription::verify(CView* view, const UIAttributes& attributes) const
{
    if (!currentController)
        return view;
    CView* result = currentController->verifyView(view, attributes, this);
    // When the controller returns a different view, the original is released with forget, and the
    // replacement is what the parent adds.
    if (result != view)
        view->forget();
    return result;
}

} // namespace VSTGUI
