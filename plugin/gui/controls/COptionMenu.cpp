/*
 * A menu control holding a list of string entries, whose value is the chosen index. popup()
 * measures the entries, fits rows and a font to the editor's height, places a COptionMenuPopup as
 * the frame's modal view, and keeps it in popupView. The popup draws the rows and tracks a hover
 * row. A click or a key there goes back to chooseEntry() or closePopup() on the menu.
 * chooseEntry() and the wheel handler set the index as one edit with a report. Whichever side is
 * removed first clears popupView, so the menu never points at a list that is gone.
 */
#include "COptionMenu.h"

#include "CDrawContext.h"
#include "CFrame.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

namespace {

// Row heights: the normal size, and the least that shrinking may reach.
constexpr CCoord kRowHeight = 16;
constexpr CCoord kMinRowHeight = 9;
constexpr CCoord kSeparatorHeight = 7;
constexpr CCoord kMinSeparatorHeight = 3;
constexpr CCoord kPadding = 3;
constexpr CCoord kCheckColumn = 16;
constexpr CCoord kRightMargin = 10;
// The list keeps this clear of the editor's edges, in whole pixels at every
// scale: a host's window may hide the editor's outermost pixel row, and at a
// scale such as 1.5 the last row of the editor is only part of a pixel.
constexpr CCoord kEdgeMargin = 2;
// Fixed list colours, independent of the menu's own colours.
const CColor kListBack(40, 40, 40);
const CColor kListFrame(110, 110, 110);
const CColor kListText(220, 220, 220);
const CColor kListHover(70, 110, 170);
const CColor kListSeparator(100, 100, 100);

} // namespace

// The open list: a view of the frame, in frame coordinates. It keeps its menu
// alive until it closes.
class COptionMenuPopup : public CView {
public:
    // top and bottom are offsets from the list's top edge. index is the entry's index in the menu,
    // and popup() builds one row per entry.
    struct Row {
        CCoord top;
        CCoord bottom;
        int32_t index;
        bool separator;
    };

    COptionMenuPopup(COptionMenu* owner, const CRect& r, std::vector<Row> layout, SharedPointer<CFontDesc> f)
        : CView(r), menu(owner), rows(std::move(layout)), font(std::move(f))
    {
        setWantsFocus(true);
    }

    // Returns the row's position in rows, or -1 outside the list or in the padding.
    int32_t rowAt(const CPoint& where) const
    {
        if (!size.pointInside(where))
            return -1;
        const CCoord y = where.y - size.top;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (y >= rows[i].top && y < rows[i].bottom)
                return static_cast<int32_t>(i);
        return -1;
    }

    // Returns the entry's row in frame coordinates, or an empty rect when no row has that index.
    CRect entryRect(int32_t index) const
    {
        for (const Row& row : rows)
            if (row.index == index)
                return CRect(size.left, size.top + row.top, size.right, size.top + row.bottom);
        return CRect();
    }

    void draw(CDrawContext* context) override
    {
        context->saveGlobalState();
        context->setFillColor(kListBack);
        context->setFrameColor(kListFrame);
        context->setLineWidth(1);
        context->drawRect(size, kDrawFilledAndStroked);
        context->setFont(font);
        const bool check = (menu->getStyle() & CParamDisplay::kCheckStyle) != 0;
        const int32_t current = menu->getCurrentIndex();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            const CRect rr(size.left + 1, size.top + row.top, size.right - 1, size.top + row.bottom);
            if (row.separator) {
                // Putting the line on a half pixel lets a 1-wide stroke cover exactly one pixel
                // row.
                const CCoord y = std::floor((rr.top + rr.bottom) / 2) + 0.5;
                context->setFrameColor(kListSeparator);
                context->setLineWidth(1);
                context->drawLine(CPoint(rr.left + 4, y), CPoint(rr.right - 4, y));
                continue;
            }
            if (static_cast<int32_t>(i) == hover) {
                context->setFillColor(kListHover);
                context->drawRect(rr, kDrawFilled);
            }
            // The tick is drawn only with the check style and only on the entry the value selects.
            if (check && row.index == current) {
                // A tick drawn as two strokes: no glyph the font might lack.
                const CCoord cy = (rr.top + rr.bottom) / 2;
                const CCoord x = rr.left + 3;
                context->setFrameColor(kListText);
                context->setLineWidth(2);
                context->drawLine(CPoint(x, cy), CPoint(x + 3, cy + 3));
                context->drawLine(CPoint(x + 3, cy + 3), CPoint(x + 9, cy - 4));
            }
            context->setFontColor(kListText);
            // The text starts after the check column, whether or not a tick is drawn.
            context->drawString(menu->getEntry(row.index), CRect(rr.left + kCheckColumn, rr.top, rr.right - 4, rr.bottom),
                                kLeftText, true);
        }
        context->restoreGlobalState();
        setDirty(false);
    }

    void onMouseDownEvent(MouseDownEvent& event) override
    {
        // Every press is taken by the list, inside or out, and the rest of the gesture is dropped.
        event.consumed = true;
        event.ignoreFollowUpMoveAndUpEvents = true;
        if (!size.pointInside(event.mousePosition)) {
            menu->closePopup();
            return;
        }
        const int32_t r = rowAt(event.mousePosition);
        // A press on a separator, in the padding or with another button leaves the list open.
        if (r >= 0 && !rows[static_cast<std::size_t>(r)].separator && event.buttonState.isLeft())
            menu->chooseEntry(rows[static_cast<std::size_t>(r)].index);
    }

    void onMouseMoveEvent(MouseMoveEvent& event) override
    {
        int32_t r = rowAt(event.mousePosition);
        // Separators never get a highlight.
        if (r >= 0 && rows[static_cast<std::size_t>(r)].separator)
            r = -1;
        setHover(r);
    }

    // Wheel events are taken here so they do not move anything behind the open list.
    void onMouseWheelEvent(MouseWheelEvent& event) override { event.consumed = true; }

    void onKeyboardEvent(KeyboardEvent& event) override
    {
        if (event.type != EventType::KeyDown)
            return;
        switch (event.virt) {
        case VirtualKey::Escape:
            menu->closePopup();
            break;
        case VirtualKey::Return:
        case VirtualKey::Enter:
            // Return picks the highlighted entry; with none highlighted it only closes the list.
            if (hover >= 0)
                menu->chooseEntry(rows[static_cast<std::size_t>(hover)].index);
            else
                menu->closePopup();
            break;
        case VirtualKey::Up:
        case VirtualKey::Down: {
            const int32_t step = event.virt == VirtualKey::Up ? -1 : 1;
            const int32_t n = static_cast<int32_t>(rows.size());
            int32_t r = hover;
            if (r < 0) {
                // Step from the current entry's row.
                for (int32_t i = 0; i < n; ++i)
                    if (rows[static_cast<std::size_t>(i)].index == menu->getCurrentIndex())
                        r = i;
                // With no current entry, stepping starts just past the end it moves away from:
                // before the first row going down, after the last going up.
                if (r < 0)
                    r = step > 0 ? -1 : n;
            }
            // Separators are skipped. Moving past either end leaves the highlight where it was.
            do
                r += step;
            while (r >= 0 && r < n && rows[static_cast<std::size_t>(r)].separator);
            if (r >= 0 && r < n)
                setHover(r);
            break;
        }
        default:
            return;
        }
        event.consumed = true;
    }

    void removed(CViewContainer* parent) override
    {
        // This covers the list being removed by something other than closePopup(), so the menu
        // does not point at a view that is gone.
        if (menu->popupView == this)
            menu->popupView = nullptr;
        CView::removed(parent);
    }

private:
    void setHover(int32_t r)
    {
        if (r == hover)
            return;
        hover = r;
        invalid();
    }

    // Holding the menu here keeps it alive while the list is open.
    SharedPointer<COptionMenu> menu;
    std::vector<Row> rows;
    SharedPointer<CFontDesc> font;
    int32_t hover = -1;
};

COptionMenu::COptionMenu(const CRect& r, IControlListener* l, int32_t t, CBitmap* bitmap, int32_t st)
    : CParamDisplay(r, bitmap, st)
{
    // CParamDisplay's constructor takes no listener or tag, so both are set here.
    setListener(l);
    setTag(t);
    setWantsFocus(true);
}

COptionMenu::~COptionMenu() = default;

int32_t COptionMenu::addEntry(std::string title)
{
    entries.push_back(std::move(title));
    invalid();
    // The new entry's index is returned.
    return static_cast<int32_t>(entries.size()) - 1;
}

bool COptionMenu::removeAllEntry()
{
    entries.clear();
    invalid();
    return true;
}

std::string COptionMenu::getEntry(int32_t index) const
{
    return index >= 0 && index < getNbEntries() ? entries[static_cast<std::size_t>(index)] : std::string();
}

bool COptionMenu::isSeparatorEntry(int32_t index) const
{
    return index >= 0 && index < getNbEntries() && isSeparator(entries[static_cast<std::size_t>(index)]);
}

int32_t COptionMenu::getCurrentIndex() const
{
    // The value is rounded to the nearest index. Negative or NaN values, or values past the last
    // entry, give -1. For example, 3 with three entries gives -1.
    const float i = std::round(value);
    if (!(i >= 0) || i >= static_cast<float>(entries.size()))
        return -1;
    return static_cast<int32_t>(i);
}

std::string COptionMenu::getDisplayText() const
{
    std::string text;
    // A valueToString callback has first say over the shown text.
    if (valueToString && valueToString(value, text, const_cast<COptionMenu*>(this)))
        return text;
    const int32_t i = getCurrentIndex();
    // Nothing is shown for a separator or for no selection.
    return i >= 0 && !isSeparatorEntry(i) ? entries[static_cast<std::size_t>(i)] : std::string();
}

CRect COptionMenu::getTextRect() const
{
    CRect r = CParamDisplay::getTextRect();
    if (!background)
        return r;
    // With a background, the text is moved off the box edge and the arrow slot is kept clear.
    // right is computed from the new left, so the rect never turns inside out.
    r.left = std::min(r.left + kBoxTextMargin, r.right);
    r.right = std::max(r.left, r.right - kArrowSlotWidth);
    return r;
}

bool COptionMenu::popup()
{
    // A second call while the list is open only reports it as open.
    if (popupView)
        return true;
    CFrame* frame = getFrame();
    if (!frame || entries.empty())
        return false;

    std::size_t items = 0, separators = 0;
    for (const std::string& e : entries)
        (isSeparator(e) ? separators : items)++;
    // Rows shrink when the whole list would not fit the editor's height.
    CCoord rowH = kRowHeight, sepH = kSeparatorHeight;
    const CCoord avail = frame->getHeight() - 2 * kEdgeMargin - 2 * kPadding;
    // For example, with a frame 200 high, avail is 200 - 4 - 6 = 190. With 12 entries and 2
    // separators, 206 does not fit, so separators drop to 3 and rows to floor((190 - 6) / 12) =
    // 15.
    if (items * rowH + separators * sepH > avail) {
        sepH = kMinSeparatorHeight;
        if (items > 0)
            rowH = std::max(kMinRowHeight, std::floor((avail - separators * sepH) / items));
    }
    const CFontDesc* base = font ? font.get() : stockFont("~ NormalFontSmall");
    // The font is kept 4 below the row height, so text fits a shrunken row.
    auto listFont = makeOwned<CFontDesc>(base->getName(), std::min(base->getSize(), rowH - 4), base->getStyle());

    std::vector<COptionMenuPopup::Row> rows;
    CCoord y = kPadding;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const bool sep = isSeparator(entries[i]);
        const CCoord h = sep ? sepH : rowH;
        rows.push_back({y, y + h, static_cast<int32_t>(i), sep});
        y += h;
    }
    // Padding is added above the first row and below the last.
    const CCoord height = y + kPadding;

    // Text widths need a cairo context; a one-pixel surface serves.
    CCoord textWidth = 0;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    {
        CDrawContext measure(cr, 1);
        measure.setFont(listFont);
        for (const std::string& e : entries)
            if (!isSeparator(e))
                textWidth = std::max(textWidth, measure.getStringWidth(e));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // The list is at least as wide as the menu, wide enough for the widest entry plus the check
    // column and margins, and no wider than the editor minus its edge margins.
    const CCoord width = std::min(frame->getWidth() - 2 * kEdgeMargin,
                                  std::max(getWidth(), std::ceil(textWidth) + kCheckColumn + kRightMargin + 2));

    // Below the menu; where that does not fit, above it; where neither fits,
    // as low as the editor lets it, and never past its edges.
    const CRect own = translateToFrame(size);
    const CCoord lowest = std::floor(frame->getHeight()) - kEdgeMargin;
    CCoord top = std::round(own.bottom);
    if (style & kPopupStyle) {
        // The current entry opens over the menu itself.
        const int32_t cur = getCurrentIndex();
        // Lifting the list by the current row's offset puts that row over the menu. For example,
        // entry 2 with 16-high rows has top 3 + 32 = 35, so the list starts 35 above the menu's
        // top.
        top = std::round(own.top) - (cur >= 0 ? rows[static_cast<std::size_t>(cur)].top : kPadding);
    } else if (top + height > lowest && std::round(own.top) - height >= kEdgeMargin) {
        top = std::round(own.top) - height;
    }
    if (top + height > lowest)
        top = lowest - height;
    // Applied after the bottom clamp, so a list taller than the editor is pinned to the top edge.
    top = std::max(kEdgeMargin, top);
    const CCoord rightmost = std::floor(frame->getWidth()) - kEdgeMargin;
    CCoord left = std::round(own.left);
    if (left + width > rightmost)
        left = rightmost - width;
    left = std::max(kEdgeMargin, left);

    auto* list = new COptionMenuPopup(this, CRect(left, top, left + width, top + height), std::move(rows), listFont);
    popupView = list;
    frame->setModalView(list);
    // If the frame did not take the list as its modal view, the menu is not marked as open.
    if (frame->getModalView() != list) {
        popupView = nullptr;
        return false;
    }
    return true;
}

CRect COptionMenu::getPopupEntryRect(int32_t index) const
{
    // Only popup() sets popupView, and always to a COptionMenuPopup.
    const auto* list = static_cast<const COptionMenuPopup*>(popupView);
    return list ? list->entryRect(index) : CRect();
}

void COptionMenu::closePopup()
{
    // The pointer is cleared before the modal view is dropped. Any call that reaches the menu
    // while the list goes away then finds nothing open.
    CView* list = std::exchange(popupView, nullptr);
    if (!list)
        return;
    if (CFrame* frame = getFrame(); frame && frame->getModalView() == list)
        frame->setModalView(nullptr);
    invalid();
}

bool COptionMenu::chooseEntry(int32_t index)
{
    // Out-of-range indexes and separators are refused, and the list stays as it was.
    if (index < 0 || index >= getNbEntries() || isSeparatorEntry(index))
        return false;
    remember(); // the list and a listener may drop the last references
    // The list closes before the edit, so the listener sees the menu with its list closed.
    closePopup();
    beginEdit();
    setValue(static_cast<float>(index));
    valueChanged();
    endEdit();
    invalid();
    forget();
    return true;
}

void COptionMenu::onMouseDownEvent(MouseDownEvent& event)
{
    if (!event.buttonState.isLeft())
        return;
    if (popup()) {
        event.consumed = true;
        event.ignoreFollowUpMoveAndUpEvents = true;
    }
}

void COptionMenu::onMouseWheelEvent(MouseWheelEvent& event)
{
    if (event.deltaY == 0 || entries.empty())
        return;
    event.consumed = true;
    const int32_t n = getNbEntries();
    // Wheeling up moves to the previous entry, and wheeling down to the next.
    const int32_t step = event.deltaY > 0 ? -1 : 1;
    int32_t i = getCurrentIndex();
    // With no current entry, the first step lands on the first entry going down or on the last
    // going up.
    if (i < 0)
        i = step > 0 ? -1 : n;
    // Separators are skipped. For example, with entry 2 a separator and entry 1 current, a
    // downward step lands on 3.
    do
        i += step;
    while (i >= 0 && i < n && isSeparatorEntry(i));
    if (i < 0 || i >= n)
        return; // at the end of the list: stays
    beginEdit();
    setValue(static_cast<float>(i));
    valueChanged();
    endEdit();
    invalid();
}

void COptionMenu::removed(CViewContainer* parent)
{
    // An open list is closed so it does not stay over the editor once the menu has left.
    closePopup();
    CParamDisplay::removed(parent);
}

} // namespace VSTGUI
