#pragma once
// Resources compiled into the module: the Linux counterpart of the resources a
// Windows module carries, looked up by name as VSTGUI looks up its images.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace VSTGUI {

struct EmbeddedResource
{
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

// A module hands its table over once at load (static initialisation); the
// table must outlive every lookup. Registering the same table again does
// nothing. Up to eight tables are kept; further ones are ignored.
void registerEmbeddedResources(const EmbeddedResource* table, std::size_t count);
// By name, ASCII case-insensitive; the first registered table that has it
// wins. Null when no table has it.
const EmbeddedResource* findEmbeddedResource(std::string_view name);

// The folder that VSTGUI calls the platform resource path (the bundle's
// Contents/Resources); empty = none.
void setResourcesFolder(std::string path);
const std::string& resourcesFolder();

// Reads a resource the VSTGUI way: the file <resourcesFolder>/<name> when it
// is there and readable, otherwise the embedded resource of that name. False
// (and out empty) when neither exists or the name is not a bare file name
// (empty, ".", "..", or holding a path separator). Never throws.
bool loadResourceBytes(std::string_view name, std::vector<unsigned char>& out);

} // namespace VSTGUI
