// The mixer: voices are rendered in short chunks into fixed scratch arrays and
// summed per channel, then saturated and rounded to 16 bits.
#include "renderer/sound/mixer.h"

#include <algorithm>
#include <cmath>

namespace kivo::sound {
namespace {

constexpr int kChunk = 256;

int16_t ToPcm16(float x) {
    // Saturate keeps |x| < 1, so the product stays inside the 16-bit range.
    return static_cast<int16_t>(std::lrint(Saturate(x) * 32767.0f));
}

}  // namespace

float Saturate(float x) {
    if (!(x == x)) return 0.0f;  // NaN: silence rather than noise
    const float a = std::fabs(x);
    if (a <= kSaturationKnee) return x;
    // Rational curve t / (1 + t), written so that infinity gives 1: slope 1 at
    // the knee, approaches 1 from below.
    const float t = (a - kSaturationKnee) / (1.0f - kSaturationKnee);
    const float y = kSaturationKnee + (1.0f - kSaturationKnee) * (1.0f - 1.0f / (1.0f + t));
    return std::copysign(std::min(y, 0.99999f), x);
}

Mixer::Mixer(MixFormat format) : format_(format) {
    format_.sampleRate = std::max(format_.sampleRate, 1000);
    format_.channels = format_.channels == 1 ? 1 : 2;
}

void Mixer::Play(uint64_t seed, float strength, float gain, float pan) {
    Play(MakeImpactRecipe(seed, strength), gain, pan);
}

void Mixer::Play(const ImpactRecipe& recipe, float gain, float pan) {
    Slot* slot = &slots_[0];
    for (Slot& s : slots_) {
        if (s.voice.finished()) {
            slot = &s;
            break;
        }
        if (s.started < slot->started) slot = &s;
    }
    if (!std::isfinite(gain)) gain = 0.0f;
    if (!std::isfinite(pan)) pan = 0.0f;
    pan = std::clamp(pan, -1.0f, 1.0f);
    slot->voice = ImpactVoice(recipe, format_.sampleRate);
    if (format_.channels == 1) {
        slot->left = gain;
        slot->right = 0.0f;
    } else {
        // Constant power: the centre gets cos(pi/4) on each side.
        const float angle = (pan + 1.0f) * 0.25f * 3.14159265f;
        slot->left = gain * std::cos(angle);
        slot->right = gain * std::sin(angle);
    }
    slot->started = ++playCount_;
}

int Mixer::activeVoices() const {
    return static_cast<int>(std::count_if(slots_.begin(), slots_.end(),
                                          [](const Slot& s) { return !s.voice.finished(); }));
}

void Mixer::Clear() {
    for (Slot& s : slots_) s.voice = ImpactVoice();
}

void Mixer::Mix(int16_t* out, int frames) {
    const bool stereo = format_.channels == 2;
    float left[kChunk], right[kChunk], voice[kChunk];
    for (int done = 0; done < frames;) {
        const int n = std::min(kChunk, frames - done);
        std::fill_n(left, n, 0.0f);
        if (stereo) std::fill_n(right, n, 0.0f);
        for (Slot& s : slots_) {
            if (s.voice.finished()) continue;
            const int got = s.voice.Render(voice, n);
            for (int i = 0; i < got; ++i) left[i] += voice[i] * s.left;
            if (stereo) {
                for (int i = 0; i < got; ++i) right[i] += voice[i] * s.right;
            }
        }
        if (stereo) {
            int16_t* o = out + 2 * done;
            for (int i = 0; i < n; ++i) {
                o[2 * i] = ToPcm16(left[i]);
                o[2 * i + 1] = ToPcm16(right[i]);
            }
        } else {
            for (int i = 0; i < n; ++i) out[done + i] = ToPcm16(left[i]);
        }
        done += n;
    }
}

}  // namespace kivo::sound
