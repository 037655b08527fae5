// The impact sounds' way to the speakers: one waveOut stream of short 16-bit
// PCM buffers, refilled from the mixer whenever the device hands one back
// (its callback event wakes the frame loop). No sound device, or no winmm.dll in
// the system folder, is not an error: the show simply stays silent.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "renderer/sound/mixer.h"
#include "renderer/win32/winmm_win32.h"
#include "win32/handles_win32.h"

namespace kivo::renderer {

class SoundOut {
public:
    static constexpr int kBufferCount = 4;
    static constexpr int kBufferMs = 20;

    SoundOut() = default;
    ~SoundOut();
    SoundOut(const SoundOut&) = delete;
    SoundOut& operator=(const SoundOut&) = delete;

    // Opens the first output format the device takes (44.1 kHz stereo, then
    // 22.05 kHz stereo, then 22.05 kHz mono) and starts the stream with
    // silence. False when winmm cannot be loaded, there is no device or none
    // of the formats opens; why() tells which.
    bool Open();
    bool opened() const { return device_ != nullptr; }
    const std::string& why() const { return why_; }
    const sound::MixFormat& format() const { return mixer_->format(); }

    // Signalled by the device when it has finished a buffer; nullptr when closed.
    HANDLE event() const { return event_.get(); }

    // Starts an impact sound (see sound::Mixer::Play).
    void Play(uint64_t seed, float strength, float pan);
    // Mixes into every buffer the device has finished and queues it again.
    void Pump();
    // Holds and resumes the stream (the display is off).
    void Pause(bool paused);

private:
    void Close();

    const Winmm* mm_ = nullptr;  // set while a device is open
    HWAVEOUT device_ = nullptr;
    win32::UniqueHandle event_;
    std::optional<sound::Mixer> mixer_;
    std::array<WAVEHDR, kBufferCount> headers_{};
    std::array<std::vector<int16_t>, kBufferCount> buffers_;
    bool paused_ = false;
    std::string why_;
};

}  // namespace kivo::renderer
