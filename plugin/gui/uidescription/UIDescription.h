#pragma once
// A UI description read from a resource: its bitmaps, colours, fonts and
// control tags, and the view trees of its templates built through the view
// factory. Views that keep a pointer to it (the view switch containers)
// must not outlive it.
#include "IUIDescription.h"
#include "UIDescriptionData.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace VSTGUI {

class CBitmap;
struct UIViewNode;

class UIDescription : public IUIDescription {
public:
    explicit UIDescription(std::string fileName);
    ~UIDescription() override;

    // Reads the file through loadResourceBytes (the resources folder first,
    // then the module's embedded copy). False when it is missing or does not
    // parse. Never throws.
    bool parse();
    const UIDescriptionData& data() const { return descData; }
    const std::string& getFileName() const { return fileName; }

    // Cached per name; a base entry carries the representations of its
    // scaled variants ("name#2x").
    CBitmap* getBitmap(std::string_view name) const override;
    CFontRef getFont(std::string_view name) const override;
    bool getColor(std::string_view name, CColor& color) const override;
    int32_t getTagForName(std::string_view name) const override;
    IControlListener* getControlListener(std::string_view tagName) const override;
    IController* getController() const override { return currentController; }
    CView* createView(std::string_view templateName, IController* controller) const override;

private:
    CView* buildTemplate(std::string_view templateName, bool verifyRoot) const;
    CView* buildNode(const UIViewNode& node) const;
    void addChildren(CView* parent, const UIViewNode& node) const;
    CView* verify(CView* view, const UIAttributes& attributes) const;

    std::string fileName;
    UIDescriptionData descData;
    mutable std::map<std::string, SharedPointer<CBitmap>, std::less<>> bitmapCache;
    mutable IController* currentController = nullptr;
    // Templates being built, outermost first: a template that refers to
    // itself, directly or through others, is not built again.
    mutable std::vector<std::string> buildStack;
};

} // namespace VSTGUI
