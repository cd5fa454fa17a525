#pragma once

#include "UIAttributes.h"
#include "UIColorParser.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VSTGUI {

// One view of a template: its attributes and its subviews in drawing order. Several children
// may share a class name; all are kept, in file order.
struct UIViewNode
{
    UIAttributes attributes;
    std::vector<UIViewNode> children;

    // The "class" attribute, nullptr when absent.
    const std::string* className () const;
};

struct UIBitmapEntry
{
    std::string name;
    std::string path;
    // Taken from the file name (scaleFactorFromPath), as a stored "scale-factor" is not
    // trusted for file images.
    double scaleFactor = 1.0;
};

// The data of a JSON UI description (".uidesc"), with no views: resources, control tags and
// the view trees of the templates. Entries that cannot be used (a tag that is not a decimal
// integer, a colour that does not parse, a bitmap without a path, a non-string attribute
// value, a child that is not an object) are skipped; the rest of the file is still read.
class UIDescriptionData
{
public:
    // Each call replaces what an earlier one read. false, with a short reason in error() and
    // nothing read, for an unreadable file, a JSON syntax error, nesting deeper than
    // maxNestingDepth, or a missing or ill-typed top-level member. Never throws.
    bool parseFile (const std::string& path);
    bool parseText (std::string_view json);
    const std::string& error () const { return errorText; }

    const std::vector<std::pair<std::string, int32_t>>& controlTags () const { return tags; }
    bool controlTag (std::string_view name, int32_t& id) const;

    const std::vector<UIBitmapEntry>& bitmaps () const { return bitmapEntries; }
    const UIBitmapEntry* bitmap (std::string_view name) const;

    const std::vector<std::pair<std::string, UIColorValue>>& colors () const { return colorEntries; }
    // Font name -> the font's JSON object, as compact text.
    const std::vector<std::pair<std::string, std::string>>& fonts () const { return fontEntries; }

    const std::vector<std::string>& templateNames () const { return names; }
    const UIViewNode* templateNode (std::string_view name) const;

    // Arrays and objects nested deeper than this are refused before parsing, so that hostile
    // input cannot exhaust the stack of the recursive parser or of the tree reader.
    static constexpr int maxNestingDepth = 512;

private:
    void clear ();
    bool fail (std::string reason);

    std::string errorText;
    std::vector<std::pair<std::string, int32_t>> tags;
    std::vector<UIBitmapEntry> bitmapEntries;
    std::vector<std::pair<std::string, UIColorValue>> colorEntries;
    std::vector<std::pair<std::string, std::string>> fontEntries;
    std::vector<std::string> names;
    std::vector<UIViewNode> templates; // parallel to names
};

// The scale factor an image file's name declares: the number between the last '#' (or, when
// there is none, the last '_') and the 'x' that ends the name before its extension, or ends
// the name when it has no extension. "background_2x.png" -> 2, "box95#2x" -> 2; 1 when the
// name declares none ("knob3.png", "wf_sn_12.png") or the number is not positive.
double scaleFactorFromPath (std::string_view path);

// For a bitmap entry named as a scaled variant ("background#2x", "knob_2x"), the name of the
// entry it belongs to ("background", "knob"); empty when the name is not such a variant.
std::string baseNameOfScaledEntry (std::string_view name);

} // namespace VSTGUI
