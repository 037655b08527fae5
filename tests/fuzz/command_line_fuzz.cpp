// Any command line selects a mode, and gives a handle or a clean error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::wstring line;
    // Each pair of input bytes makes one UTF-16 unit, low byte first, so 0x41 0x00 gives L"A"; an
    // odd last byte is dropped because the loop needs i + 1 < size.
    for (size_t i = 0; i + 1 < size; i += 2)
        line.push_back(static_cast<wchar_t>(data[i] | data[i + 1] << 8));
    using namespace kivo::app;
    const std::wstring args(ArgumentPart(line));
    const std::wstring normalised = NormaliseCommandLine(args);
    const RunMode mode = SelectRunMode(normalised);
    // Every input must select one of these three modes; any other value aborts.
    if (mode != RunMode::Configure && mode != RunMode::ScreenSaver && mode != RunMode::Preview)
        abort();
    const ParentHandle h = ParentHandleFromCommandLine(normalised);
    // A handle parsed without error must never be negative.
    if (h.error == ParentHandle::Error::None && h.value < 0) abort();
    // A type mismatch must come with its digits empty.
    if (h.error == ParentHandle::Error::TypeMismatch && !h.digits.empty()) abort();
    return 0;
}
