#pragma once
// A text field: a click starts editing (with the keyboard focus), Return or
// a loss of focus commits the text through the string-to-value conversion,
// Escape cancels. Outside editing it shows the text of its value.
#include "CTextLabel.h"

#include <functional>
#include <string>
#include <string_view>

namespace VSTGUI {

class CTextEdit : public CTextLabel {
public:
    // Converts the committed text; false rejects it (nothing is reported).
    using StringToValueFunction = std::function<bool(std::string_view text, float& value, CTextEdit* edit)>;

    CTextEdit(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1, std::string text = {},
              CBitmap* background = nullptr, int32_t style = 0);
    ~CTextEdit() override;

    void setStringToValueFunction(StringToValueFunction f) { stringToValue = std::move(f); }

    // Also shows the value's text (while not editing).
    void setValue(float val) override;

    void setImmediateTextChange(bool state) { immediateTextChange = state; }
    bool getImmediateTextChange() const { return immediateTextChange; }
    void setSecureStyle(bool state) { secureStyle = state; invalid(); }
    bool getSecureStyle() const { return secureStyle; }
    void setPlaceholderString(std::string s) { placeholder = std::move(s); invalid(); }
    const std::string& getPlaceholderString() const { return placeholder; }

    bool isEditingText() const { return editingText; }
    // The text being edited (UTF-8), the caret and the selection in characters.
    std::string getEditText() const;
    std::size_t getCaret() const { return caret; }
    std::size_t getSelectionStart() const { return std::min(anchor, caret); }
    std::size_t getSelectionEnd() const { return std::max(anchor, caret); }

    void onMouseDownEvent(MouseDownEvent& event) override;
    void onKeyboardEvent(KeyboardEvent& event) override;
    void takeFocus() override;
    void looseFocus() override;
    void removed(CViewContainer* parent) override;
    void draw(CDrawContext* context) override;

protected:
    std::string getDisplayText() const override;
    void onValueTextChanged() override;

private:
    void startEditing();
    // Ends editing; commits the text when commit is true, else restores it.
    void endEditing(bool commit);
    void releaseFocus();
    void replaceSelection(std::u32string_view with);
    bool convert(const std::string& text, float& out);
    void reportValue(float val);
    std::string shownText(const std::u32string& s) const;

    StringToValueFunction stringToValue;
    std::u32string editBuffer;
    std::size_t caret = 0;
    std::size_t anchor = 0;
    std::string placeholder;
    bool editingText = false;
    bool immediateTextChange = false;
    bool secureStyle = false;
};

} // namespace VSTGUI
