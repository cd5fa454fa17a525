#pragma once
// A menu control: its value is the index of the chosen entry. A left press
// opens a pop-up list on top of the editor; a click on an entry chooses it.
// The wheel steps to the previous or next entry. A title "-" is a separator.
#include "CParamDisplay.h"

#include <string>
#include <vector>

namespace VSTGUI {

class COptionMenu : public CParamDisplay {
public:
    explicit COptionMenu(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
                         CBitmap* background = nullptr, int32_t style = 0);
    ~COptionMenu() override;

    // Returns the new entry's index.
    int32_t addEntry(std::string title);
    bool removeAllEntry();
    int32_t getNbEntries() const { return static_cast<int32_t>(entries.size()); }
    // Empty for an index out of range.
    std::string getEntry(int32_t index) const;
    static bool isSeparator(const std::string& title) { return title == "-"; }
    bool isSeparatorEntry(int32_t index) const;
    // The entry the value points at, or -1 when it points at none.
    int32_t getCurrentIndex() const;

    bool isPopupOpen() const { return popupView != nullptr; }
    // Opens the list as the frame's modal view; false without a frame or entries.
    bool popup();
    // The open list (a view of the frame), or null.
    CView* getPopupView() const { return popupView; }
    // Where an entry's row lies in the open list (frame coordinates); empty
    // when the list is closed or has no such entry.
    CRect getPopupEntryRect(int32_t index) const;
    // Closes the list without choosing.
    void closePopup();
    // Chooses an entry as a click in the list does: reports it unless it is a separator.
    bool chooseEntry(int32_t index);

    void onMouseDownEvent(MouseDownEvent& event) override;
    void onMouseWheelEvent(MouseWheelEvent& event) override;
    void removed(CViewContainer* parent) override;

    // A menu drawn over a box image leaves the right end of the box to the
    // drop-down arrow such images carry, and a small margin at the left.
    static constexpr CCoord kArrowSlotWidth = 16;
    static constexpr CCoord kBoxTextMargin = 3;

protected:
    std::string getDisplayText() const override;
    CRect getTextRect() const override;

private:
    friend class COptionMenuPopup;

    std::vector<std::string> entries;
    CView* popupView = nullptr; // owned by the frame while open
};

} // namespace VSTGUI
