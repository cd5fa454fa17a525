/*
 * Implements the text field's editing on a UTF-32 buffer. startEditing takes the frame's focus and
 * decodes the label text into editBuffer. Keys then edit the buffer around the selection between
 * anchor and caret. endEditing encodes the buffer back to UTF-8, converts it, reports the value
 * between beginEdit and endEdit, and shows the value's text again. Focus and editing are tied both
 * ways: taking focus starts editing and losing focus commits.
 */
#include "CTextEdit.h"

#include "CFrame.h"

#include <cmath>

namespace VSTGUI {

namespace {

// Decodes UTF-8 into code points. A bad lead byte, a truncated sequence or a bad continuation byte
// yields one U+FFFD and skips only that byte, so decoding resumes at the next one. For example, C3
// A9 has 6 in its top three bits, giving a length of 2; then cp is 0x03, and after the
// continuation byte it is (0x03 << 6) | 0x29, which is 0xE9.
std::u32string decodeUtf8(std::string_view s)
{
    std::u32string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The length comes from the lead byte's high bits: 0xxxxxxx gives 1, 110xxxxx gives 2,
        // 1110xxxx gives 3 and 11110xxx gives 4. Anything else, such as a stray continuation byte,
        // gives 0.
        int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            ok = (cc >> 6) == 0x2;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

// Encodes one code point in 1 to 4 bytes chosen by its range. For example, U+20AC lies between
// 0x800 and 0x10000, so it becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string encodeUtf8(std::u32string_view s)
{
    std::string out;
    for (char32_t c : s)
        appendUtf8(out, c);
    return out;
}

// Only printable code points pass: C0 controls, DEL, C1 controls, surrogates and anything past
// U+10FFFF are refused.
bool isInsertable(char32_t c)
{
    return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) && !(c >= 0xD800 && c <= 0xDFFF) && c <= 0x10FFFF;
}

constexpr char32_t kSecureBullet = U'\u2022';
const CColor kSelectionColor(60, 100, 170, 255);

} // namespace

// CTextLabel's constructor takes no listener or tag, so they are set here.
CTextEdit::CTextEdit(const CRect& r, IControlListener* l, int32_t t, std::string txt, CBitmap* bitmap, int32_t st)
    : CTextLabel(r, std::move(txt), bitmap, st)
{
    setListener(l);
    setTag(t);
    setWantsFocus(true);
}

CTextEdit::~CTextEdit() = default;

// While editing, a value set from outside is stored but the typed text is left alone; endEditing
// shows the value's text afterwards.
void CTextEdit::setValue(float val)
{
    CTextLabel::setValue(val);
    if (!editingText)
        CTextLabel::setText(getValueText());
}

void CTextEdit::onValueTextChanged()
{
    if (!editingText)
        CTextLabel::setText(getValueText());
}

std::string CTextEdit::getEditText() const { return encodeUtf8(editBuffer); }

std::string CTextEdit::shownText(const std::u32string& s) const
{
    return secureStyle ? encodeUtf8(std::u32string(s.size(), kSecureBullet)) : encodeUtf8(s);
}

// In secure style the label's own text is also drawn as bullets, one per decoded character.
std::string CTextEdit::getDisplayText() const { return secureStyle ? shownText(decodeUtf8(text)) : text; }

void CTextEdit::onMouseDownEvent(MouseDownEvent& event)
{
    if (!event.buttonState.isLeft())
        return;
    if (!editingText) {
        // With kDoubleClickStyle, a single press returns unconsumed and only the second press of a
        // double click starts editing.
        if ((style & kDoubleClickStyle) && event.clickCount < 2)
            return;
        startEditing();
    }
    // A press while already editing is consumed but does not move the caret.
    event.consumed = true;
    event.ignoreFollowUpMoveAndUpEvents = true;
}

void CTextEdit::takeFocus() { startEditing(); }

// Losing the focus commits the typed text.
void CTextEdit::looseFocus() { endEditing(true); }

void CTextEdit::removed(CViewContainer* parent)
{
    // Leaving the tree mid-edit drops the typed text; nothing is reported.
    endEditing(false);
    CTextLabel::removed(parent);
}

void CTextEdit::startEditing()
{
    if (editingText)
        return;
    if (CFrame* frame = getFrame(); frame && frame->getFocusView() != this) {
        // The frame calls takeFocus, which comes back here.
        frame->setFocusView(this);
        // Stop if the recursive call has already started editing, or if the frame did not give
        // this view the focus.
        if (editingText || frame->getFocusView() != this)
            return;
    }
    editingText = true;
    editBuffer = decodeUtf8(text);
    // The whole text starts selected, so the first typed character replaces it.
    anchor = 0;
    caret = editBuffer.size();
    invalid();
}

void CTextEdit::releaseFocus()
{
    if (CFrame* frame = getFrame(); frame && frame->getFocusView() == this)
        frame->setFocusView(nullptr);
}

bool CTextEdit::convert(const std::string& s, float& out)
{
    // A custom converter takes precedence; otherwise the text is parsed as a number.
    if (stringToValue)
        return stringToValue(s, out, this);
    return TextViewText::parseNumber(s, out);
}

void CTextEdit::reportValue(float val)
{
    // The listener sees the set value as one complete edit.
    beginEdit();
    setValue(val);
    valueChanged();
    endEdit();
}

void CTextEdit::endEditing(bool commit)
{
    if (!editingText)
        return;
    // This flag is cleared before reporting, so setValue and the setText below show the value's
    // text, and a re-entrant call returns early.
    editingText = false;
    const std::string typed = encodeUtf8(editBuffer);
    editBuffer.clear();
    caret = anchor = 0;
    remember(); // a listener may remove this view
    float val = 0;
    if (commit && convert(typed, val))
        reportValue(val);
    // This runs whether the text was accepted, rejected or cancelled, so a failed edit reverts to
    // the value's text.
    CTextLabel::setText(getValueText());
    invalid();
    // If the frame calls looseFocus from here, endEditing returns at once because editingText is
    // already false.
    releaseFocus();
    // Balances remember() above; the view may be released here.
    forget();
}

// Replaces the selected characters and leaves an empty selection after the inserted text; an empty
// selection inserts at the caret. For example, "abcd" with anchor 1 and caret 3, given "X",
// becomes "aXd" with caret and anchor at 2.
void CTextEdit::replaceSelection(std::u32string_view with)
{
    const std::size_t from = getSelectionStart();
    editBuffer.replace(from, getSelectionEnd() - from, with);
    caret = anchor = from + with.size();
}

void CTextEdit::onKeyboardEvent(KeyboardEvent& event)
{
    if (!editingText || event.type != EventType::KeyDown)
        return;
    const bool shift = event.modifiers.has(ModifierKey::Shift);
    const bool hasSelection = anchor != caret;
    bool changed = false;
    // With Shift the selection grows from the fixed anchor; without Shift it collapses onto the
    // new caret.
    auto moveTo = [&](std::size_t pos) {
        caret = pos;
        if (!shift)
            anchor = caret;
    };
    switch (event.virt) {
    case VirtualKey::Return:
    case VirtualKey::Enter:
        event.consumed = true;
        endEditing(true);
        return;
    case VirtualKey::Escape:
        event.consumed = true;
        endEditing(false);
        return;
    case VirtualKey::Back:
        // Backspace removes the selection if there is one, otherwise the character before the
        // caret.
        if (hasSelection)
            replaceSelection({});
        else if (caret > 0) {
            editBuffer.erase(caret - 1, 1);
            anchor = --caret;
        }
        changed = true;
        break;
    case VirtualKey::Delete:
        if (hasSelection)
            replaceSelection({});
        else if (caret < editBuffer.size())
            editBuffer.erase(caret, 1);
        changed = true;
        break;
    case VirtualKey::Left:
        // Without Shift, an arrow key with a selection collapses it to its start or end and moves
        // no further.
        if (hasSelection && !shift)
            moveTo(getSelectionStart());
        else
            moveTo(caret > 0 ? caret - 1 : 0);
        break;
    case VirtualKey::Right:
        if (hasSelection && !shift)
            moveTo(getSelectionEnd());
        else
            moveTo(std::min(caret + 1, editBuffer.size()));
        break;
    case VirtualKey::Home:
        moveTo(0);
        break;
    case VirtualKey::End:
        moveTo(editBuffer.size());
        break;
    case VirtualKey::Space:
    // VirtualKey::None brings a typed character in event.character.
    case VirtualKey::None: {
        // Shortcuts with Control or Super are the host's, not text.
        if (event.modifiers.has(ModifierKey::Control) || event.modifiers.has(ModifierKey::Super))
            return;
        const char32_t c = event.virt == VirtualKey::Space ? U' ' : event.character;
        if (!isInsertable(c))
            return;
        const char32_t one[1] = {c};
        replaceSelection(std::u32string_view(one, 1));
        changed = true;
        break;
    }
    default:
        // Keys not handled above are left unconsumed and cause no redraw.
        return;
    }
    event.consumed = true;
    invalid();
    // Each edit that converts is reported at once, while the typed text stays as it is because
    // setValue leaves it alone during editing.
    if (changed && immediateTextChange) {
        float val = 0;
        if (convert(encodeUtf8(editBuffer), val))
            reportValue(val);
    }
}

void CTextEdit::draw(CDrawContext* context)
{
    if (!editingText) {
        // The placeholder is drawn at half the font colour's alpha, only while the text is empty
        // and not being edited.
        if (text.empty() && !placeholder.empty() && !(style & kNoDrawStyle)) {
            context->saveGlobalState();
            drawBack(context);
            context->setFont(font);
            CColor dim = fontColor;
            dim.alpha = static_cast<uint8_t>(dim.alpha / 2);
            context->setFontColor(dim);
            context->drawString(placeholder, getTextRect(), horiAlign, antialias);
            context->restoreGlobalState();
            setDirty(false);
            return;
        }
        CTextLabel::draw(context);
        return;
    }
    context->saveGlobalState();
    drawBack(context);
    const CRect r = getTextRect();
    context->clipRect(r);
    context->setFont(font);
    const std::string shown = shownText(editBuffer);
    const CCoord full = context->getStringWidth(shown);
    CCoord x0 = r.left;
    // The string's start is computed from the alignment so that the selection and caret positions
    // line up with what drawString places. For example, a 40-wide string centred in a 100-wide
    // rect at left 10 starts at 10 + (100 - 40) / 2 = 40.
    if (horiAlign == kCenterText)
        x0 = r.left + (r.getWidth() - full) / 2;
    else if (horiAlign == kRightText)
        x0 = r.right - full;
    x0 = std::round(x0);
    // Measures the prefix up to a character index in its shown form, so in secure style the
    // bullets are what gets measured.
    auto xAt = [&](std::size_t chars) {
        return x0 + context->getStringWidth(shownText(editBuffer.substr(0, chars)));
    };
    if (anchor != caret) {
        context->setFillColor(kSelectionColor);
        context->drawRect(CRect(xAt(getSelectionStart()), r.top + 1, xAt(getSelectionEnd()), r.bottom - 1),
                          kDrawFilled);
    }
    context->setFontColor(fontColor);
    context->drawString(shown, r, horiAlign, antialias);
    // Adding 0.5 centres the one-pixel line on a pixel column.
    const CCoord cx = std::round(xAt(caret)) + 0.5;
    context->setLineWidth(1);
    context->setFrameColor(fontColor);
    context->drawLine(CPoint(cx, r.top + 2), CPoint(cx, r.bottom - 2));
    context->restoreGlobalState();
    setDirty(false);
}

} // namespace VSTGUI
