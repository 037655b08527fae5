// Mixes up to eight impact sounds into 16-bit PCM for one output stream. The
// sum of the voices passes a soft saturation, so a pile of loud impacts bends
// towards full scale instead of wrapping around. Portable: no platform headers;
// Mix allocates nothing, so it may run wherever the stream is fed.
#pragma once

#include <array>
#include <cstdint>

#include "renderer/sound/impact_voice.h"

namespace kivo::sound {

struct MixFormat {
    int sampleRate = 44100;
    int channels = 2;  // 1 (mono) or 2 (interleaved left, right)
};

// Identity for |x| <= kSaturationKnee; above it a smooth curve (slope 1 at the
// knee) that approaches 1 and never reaches it. Odd and monotonic.
constexpr float kSaturationKnee = 0.5f;
float Saturate(float x);

class Mixer {
public:
    static constexpr int kMaxVoices = 8;

    explicit Mixer(MixFormat format = {});
    const MixFormat& format() const { return format_; }

    // Starts an impact sound drawn from seed (see MakeImpactRecipe). gain scales
    // it (1 = as drawn); pan -1 is left, 0 centre, 1 right (ignored for mono).
    // With every voice busy, the voice that started first gives way.
    void Play(uint64_t seed, float strength, float gain = 1.0f, float pan = 0.0f);
    void Play(const ImpactRecipe& recipe, float gain = 1.0f, float pan = 0.0f);

    // Voices still sounding.
    int activeVoices() const;
    // Silences every voice.
    void Clear();

    // Writes `frames` frames (frames * channels samples) of the voices' sum;
    // silence when none plays.
    void Mix(int16_t* out, int frames);

private:
    struct Slot {
        ImpactVoice voice;
        float left = 0, right = 0;  // gains; mono uses left
        uint64_t started = 0;       // order of Play calls, to find the oldest
    };

    MixFormat format_;
    std::array<Slot, kMaxVoices> slots_;
    uint64_t playCount_ = 0;
};

}  // namespace kivo::sound
