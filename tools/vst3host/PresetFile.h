#pragma once
// The VST 3 preset file: a header naming the processor's class ID, the chunks
// of the processor's state ("Comp") and the controller's state ("Cont"), and a
// chunk list at the end. All numbers are little-endian.
#include <cstdint>
#include <string>
#include <vector>

namespace hv::host {

struct PresetData {
    std::string classId; // 32 hexadecimal digits, as FUID::toString writes them
    std::vector<std::uint8_t> component;
    std::vector<std::uint8_t> controller;
    bool hasController = false;
};

std::vector<std::uint8_t> encodePreset(const PresetData& preset);
// False with a reason for anything that is not a well-formed preset holding a
// processor state; every offset and size is checked against the file's length.
bool decodePreset(const std::vector<std::uint8_t>& bytes, PresetData& preset, std::string& error);

bool writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);
bool readFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

} // namespace hv::host
