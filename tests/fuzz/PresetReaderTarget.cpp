// Our host's preset reader (tools/vst3host) with any file contents. It either
// refuses with a reason or gives chunks that lie inside the file; what it
// reads, written again and read back, is the same preset.
#include "FuzzCheck.h"
#include "FuzzTargets.h"
#include "PresetFile.h"

namespace hv::fuzz {

int presetReader(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    hv::host::PresetData preset;
    std::string error;
    if (!hv::host::decodePreset(bytes, preset, error)) {
        HV_FUZZ_CHECK(!error.empty(), "a refused preset without a reason");
        return 0;
    }
    HV_FUZZ_CHECK(preset.classId.size() == 32, "a class ID of " << preset.classId.size() << " characters");
    HV_FUZZ_CHECK(preset.component.size() <= size && preset.controller.size() <= size, "a chunk larger than the file");

    hv::host::PresetData again;
    HV_FUZZ_CHECK(hv::host::decodePreset(hv::host::encodePreset(preset), again, error),
                  "a preset written from a read one is refused: " << error);
    HV_FUZZ_CHECK(again.classId == preset.classId, "the class ID changed");
    HV_FUZZ_CHECK(again.component == preset.component, "the processor's chunk changed");
    HV_FUZZ_CHECK(again.hasController == preset.hasController && again.controller == preset.controller,
                  "the controller's chunk changed");
    return 0;
}

} // namespace hv::fuzz
