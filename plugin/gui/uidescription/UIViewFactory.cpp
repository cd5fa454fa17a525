/*
 * Keeps a process-wide list of view creators keyed by view name and builds views from attribute
 * sets. createView finds the creator named by the "class" attribute and lets it make the view.
 * applyAttributes then walks the chain of base names upward and applies the attributes from the
 * most basic class down to the view's own. The stock creators are registered by the first call
 * that reaches the registry, before that call does its own work.
 */
#include "UIViewFactory.h"

#include "CView.h"
#include "UIAttributes.h"

#include <algorithm>
#include <vector>

namespace VSTGUI {

namespace {

struct CreatorRegistry {
    std::vector<const IViewCreator*> creators;
    bool stockRegistered = false;
};

CreatorRegistry& rawRegistry()
{
    static CreatorRegistry r;
    return r;
}

// Stock creators go in before the first lookup or registration, so a
// module's own creators (registered at load) can still replace them.
CreatorRegistry& registry()
{
    CreatorRegistry& r = rawRegistry();
    // The flag is set before registering, so a call back into registry() from inside
    // registerStockViewCreators does not register a second time.
    if (!r.stockRegistered) {
        r.stockRegistered = true;
        registerStockViewCreators();
    }
    return r;
}

} // namespace

void UIViewFactory::registerViewCreator(const IViewCreator& creator)
{
    auto& v = registry().creators;
    const std::string_view name = creator.getViewName() ? creator.getViewName() : "";
    // Any creator with the same name is removed before appending, so findCreator returns the
    // newest registration of a name.
    v.erase(std::remove_if(v.begin(), v.end(),
                           [&](const IViewCreator* c) { return c->getViewName() && name == c->getViewName(); }),
            v.end());
    v.push_back(&creator);
}

void UIViewFactory::unregisterViewCreator(const IViewCreator& creator)
{
    auto& v = registry().creators;
    v.erase(std::remove(v.begin(), v.end(), &creator), v.end());
}

const IViewCreator* UIViewFactory::findCreator(std::string_view viewName)
{
    for (const IViewCreator* c : registry().creators)
        if (c->getViewName() && viewName == c->getViewName())
            return c;
    return nullptr;
}

bool UIViewFactory::applyAttributes(CView* view, std::string_view viewName, const UIAttributes& attributes,
                                    const IUIDescription* description) const
{
    if (!view)
        return false;
    std::vector<const IViewCreator*> chain;
    // For a class A whose base is B, whose base is C, chain is {A, B, C}; a base name with no
    // registered creator ends the chain there.
    for (const IViewCreator* c = findCreator(viewName); c; c = c->getBaseViewName() ? findCreator(c->getBaseViewName()) : nullptr) {
        if (std::find(chain.begin(), chain.end(), c) != chain.end())
            break; // a base cycle would never end
        chain.push_back(c);
    }
    if (chain.empty())
        return false;
    bool ok = true;
    // The creators run in reverse, so C applies first and A last. ok comes after the call, so
    // every creator still runs after one fails, and the result is false if any failed.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        ok = (*it)->apply(view, attributes, description) && ok;
    return ok;
}

CView* UIViewFactory::createView(const UIAttributes& attributes, const IUIDescription* description) const
{
    const std::string* className = attributes.getAttributeValue("class");
    if (!className)
        return nullptr;
    const IViewCreator* creator = findCreator(*className);
    if (!creator)
        return nullptr;
    CView* view = creator->create(attributes, description);
    // The result of applyAttributes is not checked, so a view is returned even when some attribute
    // did not apply.
    if (view)
        applyAttributes(view, *className, attributes, description);
    return view;
}

} // namespace VSTGUI
