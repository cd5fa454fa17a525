#pragma once
// View creators by class name, as in VSTGUI: a creator makes a view of its
// class and applies the attributes it knows; attributes of base classes are
// applied by the creators of those classes, base first.
#include <list>
#include <string>
#include <string_view>

namespace VSTGUI {

class CView;
class IUIDescription;
class UIAttributes;

using IdStringPtr = const char*;
using UTF8StringPtr = const char*;

class IViewCreator {
public:
    virtual ~IViewCreator() noexcept = default;
    virtual IdStringPtr getViewName() const = 0;
    virtual IdStringPtr getBaseViewName() const = 0;
    virtual UTF8StringPtr getDisplayName() const = 0;
    virtual CView* create(const UIAttributes& attributes, const IUIDescription* description) const = 0;
    virtual bool apply(CView* view, const UIAttributes& attributes, const IUIDescription* description) const = 0;
    virtual bool getAttributeNames(std::list<std::string>& attributeNames) const = 0;
};

// Neutral defaults: no attributes of its own, nothing applied, display name = view name.
class ViewCreatorAdapter : public IViewCreator {
public:
    UTF8StringPtr getDisplayName() const override { return getViewName(); }
    CView* create(const UIAttributes&, const IUIDescription*) const override { return nullptr; }
    bool apply(CView*, const UIAttributes&, const IUIDescription*) const override { return true; }
    bool getAttributeNames(std::list<std::string>&) const override { return false; }
};

class UIViewFactory {
public:
    // The creator must outlive every use; a second creator of the same name replaces the first.
    static void registerViewCreator(const IViewCreator& creator);
    static void unregisterViewCreator(const IViewCreator& creator);
    static const IViewCreator* findCreator(std::string_view viewName);

    // A view of the class that the "class" attribute names, with all
    // attributes applied; null for an unknown class or a creator that makes none.
    CView* createView(const UIAttributes& attributes, const IUIDescription* description) const;
    // Applies the attributes through the creator chain of viewName, base first.
    bool applyAttributes(CView* view, std::string_view viewName, const UIAttributes& attributes,
                         const IUIDescription* description) const;
};

// Registers the creators of the stock view classes; the factory calls it on first use.
void registerStockViewCreators();

} // namespace VSTGUI
