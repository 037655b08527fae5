// Any bytes: the reader never crashes, and whatever it accepts survives a save
// and a load unchanged, apart from the colours' top byte, which is not stored.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/settings_file.h"

using kivo::settings::LoadStatus;
using kivo::settings::ReadSettings;
using kivo::settings::SettingsRecord;
using kivo::settings::WriteSettings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto first = ReadSettings(std::string_view(reinterpret_cast<const char*>(data), size));
    if (first.status != LoadStatus::Ok) {
        if (first.why.empty() || first.appliedSteps == kivo::settings::kApplyStepCount) abort();
        return 0;
    }
    SettingsRecord stored = first.record;
    stored.TrailColor &= 0x00FFFFFF;
    stored.DozodColor &= 0x00FFFFFF;

    const std::string line = WriteSettings(first.record);
    const auto second = ReadSettings(line);
    if (second.status != LoadStatus::Ok || !(second.record == stored)) abort();
    if (WriteSettings(second.record) != line) abort();
    return 0;
}
