#pragma once
// The null-terminated array of C strings that exec and its kin take. It points into `strings`,
// which must outlive it unchanged.
#include <string>
#include <vector>

namespace installer {

inline std::vector<char*> pointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace installer
