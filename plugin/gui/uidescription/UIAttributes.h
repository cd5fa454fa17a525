#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VSTGUI {

// The attributes of one view or resource in a UI description: ordered (name, value) string
// pairs, kept in file order so that a description written back out keeps its layout.
class UIAttributes
{
public:
    using Entry = std::pair<std::string, std::string>;
    using Container = std::vector<Entry>;
    using const_iterator = Container::const_iterator;

    bool hasAttribute (std::string_view name) const;
    // nullptr when absent; the pointer stays valid until the next setAttribute().
    const std::string* getAttributeValue (std::string_view name) const;
    // Replaces the value of an existing attribute in place, otherwise appends.
    void setAttribute (std::string_view name, std::string value);

    // The numeric getters parse independently of the C locale and reject anything but the
    // number itself (no surrounding text); out is left untouched on failure.
    bool getIntegerAttribute (std::string_view name, int32_t& out) const;
    bool getDoubleAttribute (std::string_view name, double& out) const;
    // "true" or "false", exactly.
    bool getBooleanAttribute (std::string_view name, bool& out) const;
    // "x, y": two numbers separated by one comma, blanks around each tolerated.
    bool getPairAttribute (std::string_view name, double& a, double& b) const;

    // Splits a list such as "copyToB,copyToA"; items are trimmed of blanks, empty ones dropped.
    static std::vector<std::string> splitList (std::string_view text, char separator = ',');

    // Locale-independent whole-text number parsing, shared with the description reader.
    static bool parseInteger (std::string_view text, int32_t& out);
    static bool parseDouble (std::string_view text, double& out);

    std::size_t size () const { return entries.size (); }
    bool empty () const { return entries.empty (); }
    const_iterator begin () const { return entries.begin (); }
    const_iterator end () const { return entries.end (); }

private:
    Container entries;
};

} // namespace VSTGUI
