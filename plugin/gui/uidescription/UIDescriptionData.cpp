/*
 * Reads a JSON UI description into plain tables: control tags, bitmaps, literal colours, fonts
 * kept as compact JSON, and the view trees of the templates. parseText first bounds the nesting
 * depth with a cheap text scan. It then parses with rapidjson, checks the root object and the type
 * of each known section, and copies the usable entries in file order while skipping malformed
 * ones. fail clears every table and records one reason, so a failed parse leaves no partial data
 * behind. The lookups are linear scans that return the first entry with a given name. The
 * scaled-name helpers read a factor such as 2 out of names like "name#2x" or "name_2x.png".
 */
#include "UIDescriptionData.h"

#include <fstream>
#include <iterator>
#include <new>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace VSTGUI {

namespace {

using JsonValue = rapidjson::Value;

std::string toString (const JsonValue& value)
{
    // The exact length is copied, so a string that holds a NUL byte is kept whole.
    return std::string (value.GetString (), value.GetStringLength ());
}

std::string_view toView (const JsonValue& value)
{
    return std::string_view (value.GetString (), value.GetStringLength ());
}

// The first member called name, or nullptr.
const JsonValue* findMember (const JsonValue& object, std::string_view name)
{
    // The scan returns the first match, so when an object repeats a key, only its first value is
    // seen here.
    for (auto it = object.MemberBegin (); it != object.MemberEnd (); ++it)
    {
        if (it->name.IsString () && toView (it->name) == name)
            return &it->value;
    }
    return nullptr;
}

// The deepest nesting of arrays and objects, counted outside string literals; stops counting
// once limit is passed.
int nestingDepth (std::string_view text, int limit)
{
    // For {"a":[1,{"b":"]"}]} the result is 3. The ']' inside the string literal is ignored, and a
    // backslash skips the character after it, so \" does not end a string.
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text)
    {
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
        {
            if (++depth > deepest)
            {
                deepest = depth;
                // Counting stops once the limit is passed, so a huge text is not scanned to its
                // end; the caller only needs to know that deepest exceeds limit.
                if (deepest > limit)
                    break;
            }
        }
        else if ((c == '}' || c == ']') && depth > 0)
            --depth;
    }
    return deepest;
}

// A view object: {"attributes": {name: string, ...}, "children": {className: view, ...}}.
void readView (const JsonValue& object, UIViewNode& node)
{
    if (const auto* attributes = findMember (object, "attributes"); attributes && attributes->IsObject ())
    {
        for (auto it = attributes->MemberBegin (); it != attributes->MemberEnd (); ++it)
        {
            if (it->name.IsString () && it->value.IsString ())
                node.attributes.setAttribute (toView (it->name), toString (it->value));
        }
    }
    // Children are keyed by class name. A key becomes the child's "class" unless its attributes
    // name one. rapidjson keeps repeated keys, so two children of one class both appear here.
    if (const auto* children = findMember (object, "children"); children && children->IsObject ())
    {
        for (auto it = children->MemberBegin (); it != children->MemberEnd (); ++it)
        {
            if (!it->name.IsString () || !it->value.IsObject ())
                continue;
            UIViewNode child;
            // The recursion follows the JSON nesting, whose depth parseText has already limited to
            // maxNestingDepth.
            readView (it->value, child);
            if (!child.attributes.hasAttribute ("class"))
                child.attributes.setAttribute ("class", toString (it->name));
            node.children.push_back (std::move (child));
        }
    }
}

// Splits "<base><sep><number>x" at its last '#' (or last '_' when there is no '#').
bool splitScaledName (std::string_view name, std::string_view& base, double& factor)
{
    // Trace for "knob#1.5x": the 'x' is dropped to give "knob#1.5", the last '#' is at index 4,
    // "1.5" parses to 1.5, and the base is "knob". "wf_sn_12" fails at once because it does not
    // end in 'x'.
    if (name.empty () || name.back () != 'x')
        return false;
    name.remove_suffix (1);
    auto separator = name.rfind ('#');
    if (separator == std::string_view::npos)
        separator = name.rfind ('_');
    if (separator == std::string_view::npos)
        return false;
    double value = 0.;
    // The test !(value > 0.) rejects zero and negative values, and NaN as well.
    if (!UIAttributes::parseDouble (name.substr (separator + 1), value) || !(value > 0.))
        return false;
    base = name.substr (0, separator);
    factor = value;
    return true;
}

} // namespace

const std::string* UIViewNode::className () const
{
    return attributes.getAttributeValue ("class");
}

double scaleFactorFromPath (std::string_view path)
{
    // Only the file name counts, so for "img_2x/knob.png" the folder's "_2x" gives nothing and the
    // result is 1.
    const auto slash = path.find_last_of ("/\\");
    if (slash != std::string_view::npos)
        path.remove_prefix (slash + 1);
    std::string_view base;
    double factor = 1.;
    // The usual "name_2x.png" first, then a name without extension ("box95#2x"), which may
    // itself contain dots ("knob#1.5x").
    const auto dot = path.rfind ('.');
    // For "background_2x.png" the part before the last dot, "background_2x", gives 2. For
    // "knob#1.5x" that part is "knob#1" and fails, so the whole name is tried next and gives 1.5.
    if (dot != std::string_view::npos && splitScaledName (path.substr (0, dot), base, factor))
        return factor;
    if (splitScaledName (path, base, factor))
        return factor;
    return 1.;
}

std::string baseNameOfScaledEntry (std::string_view name)
{
    std::string_view base;
    double factor = 1.;
    if (!splitScaledName (name, base, factor))
        return {};
    return std::string (base);
}

void UIDescriptionData::clear ()
{
    errorText.clear ();
    tags.clear ();
    bitmapEntries.clear ();
    colorEntries.clear ();
    fontEntries.clear ();
    names.clear ();
    templates.clear ();
}

bool UIDescriptionData::fail (std::string reason)
{
    // Clearing also empties errorText, which is why the reason is stored afterwards. The return
    // value is always false, so callers can write return fail(...).
    clear ();
    errorText = std::move (reason);
    return false;
}

bool UIDescriptionData::parseFile (const std::string& path)
{
    std::string text;
    try
    {
        std::ifstream file (path, std::ios::binary);
        if (!file)
            return fail ("cannot open " + path);
        // Reads the whole file as raw bytes; binary mode keeps line endings unchanged.
        text.assign (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char> ());
        if (file.bad ())
            return fail ("cannot read " + path);
    }
    catch (const std::exception&)
    {
        return fail ("cannot read " + path);
    }
    return parseText (text);
}

bool UIDescriptionData::parseText (std::string_view json)
{
    // Starting from empty tables means a successful call replaces earlier data instead of adding
    // to it.
    clear ();
    if (json.empty ())
        return fail ("empty text");
    try
    {
        // This check runs before rapidjson, which recurses once per level. A text that opens 600
        // nested arrays is refused here without being parsed.
        if (nestingDepth (json, maxNestingDepth) > maxNestingDepth)
            return fail ("nested too deeply");

        rapidjson::Document document;
        // The length is passed, so the text needs no terminating NUL.
        document.Parse<rapidjson::kParseDefaultFlags> (json.data (), json.size ());
        if (document.HasParseError ())
            return fail ("JSON syntax error at offset " + std::to_string (document.GetErrorOffset ()));
        if (!document.IsObject ())
            return fail ("the document is not an object");

        const auto* root = findMember (document, "vstgui-ui-description");
        if (!root)
            return fail ("no \"vstgui-ui-description\" member");
        if (!root->IsObject ())
            return fail ("\"vstgui-ui-description\" is not an object");

        if (const auto* version = findMember (*root, "version"); version && !version->IsString ())
            return fail ("\"version\" is not a string");
        // Every section is optional, but one that is there must be an object.
        for (const char* section :
             {"bitmaps", "fonts", "colors", "gradients", "control-tags", "custom", "templates"})
        {
            if (const auto* value = findMember (*root, section); value && !value->IsObject ())
                return fail (std::string ("\"") + section + "\" is not an object");
        }

        if (const auto* section = findMember (*root, "bitmaps"))
        {
            for (auto it = section->MemberBegin (); it != section->MemberEnd (); ++it)
            {
                if (!it->name.IsString () || !it->value.IsObject ())
                    continue;
                const auto* path = findMember (it->value, "path");
                // A bitmap without a string "path" is skipped. Otherwise its scale factor comes
                // from the path, so "knob_2x.png" gives 2.
                if (!path || !path->IsString ())
                    continue;
                UIBitmapEntry entry;
                entry.name = toString (it->name);
                entry.path = toString (*path);
                entry.scaleFactor = scaleFactorFromPath (entry.path);
                bitmapEntries.push_back (std::move (entry));
            }
        }

        if (const auto* section = findMember (*root, "fonts"))
        {
            for (auto it = section->MemberBegin (); it != section->MemberEnd (); ++it)
            {
                if (!it->name.IsString () || !it->value.IsObject ())
                    continue;
                // The font object is re-serialised as compact text rather than interpreted here.
                rapidjson::StringBuffer buffer;
                rapidjson::Writer<rapidjson::StringBuffer> writer (buffer);
                it->value.Accept (writer);
                fontEntries.emplace_back (toString (it->name),
                                          std::string (buffer.GetString (), buffer.GetSize ()));
            }
        }

        if (const auto* section = findMember (*root, "colors"))
        {
            for (auto it = section->MemberBegin (); it != section->MemberEnd (); ++it)
            {
                UIColorValue color;
                // Only literal values are accepted, so a colour whose value names another colour
                // entry does not parse and is dropped.
                if (it->name.IsString () && it->value.IsString () &&
                    parseColorValue (toView (it->value), color))
                    colorEntries.emplace_back (toString (it->name), color);
            }
        }

        if (const auto* section = findMember (*root, "control-tags"))
        {
            for (auto it = section->MemberBegin (); it != section->MemberEnd (); ++it)
            {
                int32_t id = 0;
                // A tag whose value does not parse as an integer is dropped, and the other tags
                // are still read.
                if (it->name.IsString () && it->value.IsString () &&
                    UIAttributes::parseInteger (toView (it->value), id))
                    tags.emplace_back (toString (it->name), id);
            }
        }

        if (const auto* section = findMember (*root, "templates"))
        {
            for (auto it = section->MemberBegin (); it != section->MemberEnd (); ++it)
            {
                if (!it->name.IsString () || !it->value.IsObject ())
                    continue;
                UIViewNode node;
                readView (it->value, node);
                // names and templates grow together, so index i of one always matches index i of
                // the other; templateNode relies on this.
                names.push_back (toString (it->name));
                templates.push_back (std::move (node));
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        return fail ("out of memory");
    }
    catch (const std::exception&)
    {
        return fail ("cannot read the description");
    }
    return true;
}

bool UIDescriptionData::controlTag (std::string_view name, int32_t& id) const
{
    // When a name is repeated, the first tag with that name in the file wins.
    for (const auto& tag : tags)
    {
        if (tag.first == name)
        {
            id = tag.second;
            return true;
        }
    }
    return false;
}

const UIBitmapEntry* UIDescriptionData::bitmap (std::string_view name) const
{
    for (const auto& entry : bitmapEntries)
    {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

const UIViewNode* UIDescriptionData::templateNode (std::string_view name) const
{
    // Finds the index in names and returns the template at the same index; a repeated template
    // name resolves to its first occurrence.
    for (std::size_t i = 0; i < names.size (); ++i)
    {
        if (names[i] == name)
            return &templates[i];
    }
    return nullptr;
}

} // namespace VSTGUI
