/*
 * Stores one view's attributes as an ordered list of name/value strings and converts a value into
 * an integer, double, boolean or pair only when asked. Every getter starts from getAttributeValue,
 * a linear scan that returns the first entry with that name; setAttribute overwrites that entry or
 * appends a new one. Number parsing goes through std::from_chars, which ignores the C locale and
 * must consume the whole text. The pair reader and splitList trim blanks around each piece before
 * parsing or keeping it.
 */
#include "UIAttributes.h"

#include <charconv>
#include <cmath>

namespace VSTGUI {

namespace {

// An empty or all-blank input gives an empty view; "  1.5\t" gives "1.5".
std::string_view trimBlanks (std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of (blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of (blanks);
    return text.substr (first, last - first + 1);
}

} // namespace

bool UIAttributes::parseInteger (std::string_view text, int32_t& out)
{
    if (text.empty ())
        return false;
    int32_t value = 0;
    const char* end = text.data () + text.size ();
    // Base 10 only. A leading '+' or blank fails, an out-of-range value such as "3000000000" sets
    // ec, and trailing text such as "12px" leaves ptr short of end.
    const auto result = std::from_chars (text.data (), end, value, 10);
    if (result.ec != std::errc () || result.ptr != end)
        return false;
    out = value;
    return true;
}

bool UIAttributes::parseDouble (std::string_view text, double& out)
{
    if (text.empty ())
        return false;
    double value = 0.;
    const char* end = text.data () + text.size ();
    // The general format accepts both "0.5" and "1e3" (1000).
    const auto result = std::from_chars (text.data (), end, value, std::chars_format::general);
    // "inf" and "nan" parse, but no size, offset or value in a description can use them.
    if (result.ec != std::errc () || result.ptr != end || !std::isfinite (value))
        return false;
    out = value;
    return true;
}

bool UIAttributes::hasAttribute (std::string_view name) const
{
    return getAttributeValue (name) != nullptr;
}

const std::string* UIAttributes::getAttributeValue (std::string_view name) const
{
    // Returns the first match; names are only unique if every entry was added through
    // setAttribute.
    for (const auto& entry : entries)
    {
        if (entry.first == name)
            return &entry.second;
    }
    return nullptr;
}

void UIAttributes::setAttribute (std::string_view name, std::string value)
{
    for (auto& entry : entries)
    {
        if (entry.first == name)
        {
            entry.second = std::move (value);
            return;
        }
    }
    // Appending keeps attributes in the order they were first set.
    entries.emplace_back (std::string (name), std::move (value));
}

bool UIAttributes::getIntegerAttribute (std::string_view name, int32_t& out) const
{
    const auto* value = getAttributeValue (name);
    return value && parseInteger (*value, out);
}

bool UIAttributes::getDoubleAttribute (std::string_view name, double& out) const
{
    const auto* value = getAttributeValue (name);
    return value && parseDouble (*value, out);
}

bool UIAttributes::getBooleanAttribute (std::string_view name, bool& out) const
{
    const auto* value = getAttributeValue (name);
    if (!value)
        return false;
    // The comparison is exact and case-sensitive, so "True" or "1" returns false and leaves out
    // unchanged.
    if (*value == "true")
        out = true;
    else if (*value == "false")
        out = false;
    else
        return false;
    return true;
}

bool UIAttributes::getPairAttribute (std::string_view name, double& a, double& b) const
{
    const auto* value = getAttributeValue (name);
    if (!value)
        return false;
    const std::string_view text (*value);
    // The text is split at the first comma. "1, 2" gives 1 and 2, but in "1,2,3" the second part
    // "2,3" fails to parse, so the whole read fails. a and b are written only when both parts
    // parse.
    const auto comma = text.find (',');
    if (comma == std::string_view::npos)
        return false;
    double first = 0.;
    double second = 0.;
    if (!parseDouble (trimBlanks (text.substr (0, comma)), first) ||
        !parseDouble (trimBlanks (text.substr (comma + 1)), second))
        return false;
    a = first;
    b = second;
    return true;
}

// For example, " a, ,b," gives {"a","b"}, and an empty text gives an empty vector.
std::vector<std::string> UIAttributes::splitList (std::string_view text, char separator)
{
    std::vector<std::string> items;
    while (true)
    {
        const auto next = text.find (separator);
        const auto item = trimBlanks (text.substr (0, next));
        if (!item.empty ())
            items.emplace_back (item);
        if (next == std::string_view::npos)
            break;
        // Skips past the separator; when no separator remains, the last piece was taken above and
        // the loop has already ended.
        text.remove_prefix (next + 1);
    }
    return items;
}

} // namespace VSTGUI
