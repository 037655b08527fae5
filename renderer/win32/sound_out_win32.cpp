// waveOut with CALLBACK_EVENT: the device signals the event when a buffer is
// done (WHDR_DONE set); Pump refills those. Four 20 ms buffers keep about
// 80 ms queued, enough to ride out a late frame.
#include "renderer/win32/sound_out_win32.h"

namespace kivo::renderer {
namespace {

// Narrows character by character, turning anything outside ASCII into '?'; falls back to the
// numeric code when the text lookup fails or comes back empty.
std::string WaveOutErrorText(const Winmm& mm, MMRESULT r) {
    wchar_t text[MAXERRORLENGTH] = {};
    if (mm.waveOutGetErrorTextW(r, text, MAXERRORLENGTH) == MMSYSERR_NOERROR && text[0]) {
        std::string narrow;
        for (const wchar_t* p = text; *p; ++p) narrow += *p < 128 ? static_cast<char>(*p) : '?';
        return narrow;
    }
    return "waveOut error " + std::to_string(r);
}

}  // namespace

SoundOut::~SoundOut() { Close(); }

bool SoundOut::Open() {
    // Calling it again while open keeps the current stream untouched.
    if (device_) return true;
    const Winmm* mm = SystemWinmm();
    if (!mm) {
        why_ = "no winmm.dll in the system folder";
        return false;
    }
    if (mm->waveOutGetNumDevs() == 0) {
        why_ = "no sound device";
        return false;
    }
    // Auto-reset and initially unsignalled: the device sets it when a buffer finishes, and one
    // wait consumes it.
    event_.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!event_) {
        why_ = "CreateEvent failed";
        return false;
    }
    // Tried in order; the mixer is created only with the format that opened, so its output matches
    // the device.
    const sound::MixFormat formats[] = {{44100, 2}, {22050, 2}, {22050, 1}};
    MMRESULT r = MMSYSERR_ERROR;
    for (const sound::MixFormat& f : formats) {
        WAVEFORMATEX wf{};
        wf.wFormatTag = WAVE_FORMAT_PCM;
        wf.nChannels = static_cast<WORD>(f.channels);
        wf.nSamplesPerSec = static_cast<DWORD>(f.sampleRate);
        wf.wBitsPerSample = 16;
        // 16-bit samples take 2 bytes, so a stereo frame is 4 bytes; at 44100 Hz that is 176400
        // bytes per second.
        wf.nBlockAlign = static_cast<WORD>(f.channels * 2);
        wf.nAvgBytesPerSec = wf.nSamplesPerSec * wf.nBlockAlign;
        r = mm->waveOutOpen(&device_, WAVE_MAPPER, &wf, reinterpret_cast<DWORD_PTR>(event_.get()),
                            0, CALLBACK_EVENT);
        if (r == MMSYSERR_NOERROR) {
            mixer_.emplace(f);
            break;
        }
        // Cleared after each failure so that the test below means no format opened, while r keeps
        // the last error for why_.
        device_ = nullptr;
    }
    if (!device_) {
        why_ = "waveOutOpen: " + WaveOutErrorText(*mm, r);
        event_.reset();
        return false;
    }

    mm_ = mm;
    // Frames per buffer: 44100 * 20 / 1000 = 882, which is 1764 int16 values in stereo.
    const int frames = format().sampleRate * kBufferMs / 1000;
    for (int i = 0; i < kBufferCount; ++i) {
        buffers_[i].assign(static_cast<size_t>(frames) * format().channels, 0);
        WAVEHDR& h = headers_[i];
        h = WAVEHDR{};
        h.lpData = reinterpret_cast<LPSTR>(buffers_[i].data());
        h.dwBufferLength = static_cast<DWORD>(buffers_[i].size() * sizeof(int16_t));
        r = mm_->waveOutPrepareHeader(device_, &h, sizeof(h));
        if (r != MMSYSERR_NOERROR) {
            why_ = "waveOutPrepareHeader: " + WaveOutErrorText(*mm_, r);
            // Headers later in the array are still zeroed, so Close's WHDR_PREPARED test skips
            // them.
            Close();
            return false;
        }
        // Marked done so that the first Pump fills and queues it.
        h.dwFlags |= WHDR_DONE;
    }
    // Every buffer is marked done, so this first Pump mixes all four and queues them.
    Pump();
    return true;
}

void SoundOut::Close() {
    if (!device_) return;
    // Reset hands every queued buffer back, so they can be unprepared.
    mm_->waveOutReset(device_);
    for (WAVEHDR& h : headers_) {
        if (h.dwFlags & WHDR_PREPARED) mm_->waveOutUnprepareHeader(device_, &h, sizeof(h));
    }
    mm_->waveOutClose(device_);  // a failure here leaves nothing for us to undo
    device_ = nullptr;
    mm_ = nullptr;
    // mixer_ is kept, so format() still answers after the device closes.
    event_.reset();
}

void SoundOut::Play(uint64_t seed, float strength, float pan) {
    if (!device_) return;
    mixer_->Play(seed, strength, 0.8f, pan);
}

void SoundOut::Pump() {
    if (!device_) return;
    // Same count as in Open, so each buffer is refilled across its whole length.
    const int frames = format().sampleRate * kBufferMs / 1000;
    for (int i = 0; i < kBufferCount; ++i) {
        WAVEHDR& h = headers_[i];
        // Buffers the device still holds are skipped; only those it handed back get mixed again.
        if (!(h.dwFlags & WHDR_DONE)) continue;
        mixer_->Mix(buffers_[i].data(), frames);
        // Cleared before writing, so this buffer is not refilled until the device marks it done
        // again.
        h.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
        if (mm_->waveOutWrite(device_, &h, sizeof(h)) != MMSYSERR_NOERROR) {
            // The device is gone (unplugged): go on silently.
            Close();
            why_ = "the sound device stopped";
            return;
        }
    }
}

void SoundOut::Pause(bool paused) {
    // A repeated request for the current state sends nothing to the device.
    if (!device_ || paused == paused_) return;
    paused_ = paused;
    if (paused) {
        mm_->waveOutPause(device_);
    } else {
        mm_->waveOutRestart(device_);
    }
}

}  // namespace kivo::renderer
