// Synthesis of the impact sound. Envelopes and sweeps advance by one multiply
// per sample, so a voice costs a sine, a few multiplies and a random number.
#include "renderer/sound/impact_voice.h"

#include <algorithm>
#include <cmath>

namespace kivo::sound {
namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

uint64_t SplitMix64(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Uniform in [lo, hi) from 24 random bits, exact in single precision.
float Draw(uint64_t& state, float lo, float hi) {
    const float u = static_cast<float>(SplitMix64(state) >> 40) * (1.0f / 16777216.0f);
    return lo + (hi - lo) * u;
}

uint32_t XorShift32(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// White noise in [-1, 1).
float Noise(uint32_t& s) {
    return static_cast<float>(static_cast<int32_t>(XorShift32(s))) * (1.0f / 2147483648.0f);
}

// Per-sample factor that shrinks a value by e in `seconds`.
float DecayFactor(float seconds, int sampleRate) {
    return std::exp(-1.0f / (std::max(seconds, 1e-4f) * static_cast<float>(sampleRate)));
}

// One-pole low-pass coefficient for a cutoff, kept stable below Nyquist.
float LowPassCoef(float hz, int sampleRate) {
    const float c = 1.0f - std::exp(-kTwoPi * hz / static_cast<float>(sampleRate));
    return std::clamp(c, 1e-5f, 1.0f);
}

}  // namespace

ImpactRecipe MakeImpactRecipe(uint64_t seed, float strength) {
    const float s = std::isfinite(strength) ? std::clamp(strength, 0.0f, 1.0f) : 0.5f;
    uint64_t state = seed;
    ImpactRecipe r;
    r.boomEndHz = Draw(state, 38.0f, 62.0f) * (1.15f - 0.3f * s);
    r.boomStartHz = r.boomEndHz * Draw(state, 1.8f, 3.2f);
    r.boomSweepSeconds = Draw(state, 0.04f, 0.12f);
    r.boomDecaySeconds = Draw(state, 0.18f, 0.32f) * (0.7f + 0.6f * s);
    r.boomLevel = Draw(state, 0.40f, 0.55f) * (0.45f + 0.55f * s);
    r.noiseCutoffStartHz = Draw(state, 1500.0f, 4500.0f);
    r.noiseCutoffEndHz = Draw(state, 180.0f, 500.0f);
    r.noiseDecaySeconds = Draw(state, 0.06f, 0.16f) * (0.8f + 0.4f * s);
    r.noiseLevel = Draw(state, 0.30f, 0.45f) * (0.5f + 0.5f * s);
    r.crackleRate = Draw(state, 10.0f, 60.0f);
    r.attackSeconds = Draw(state, 0.001f, 0.006f);
    r.noiseSeed = static_cast<uint32_t>(SplitMix64(state)) | 1u;
    return r;
}

int ImpactLengthFrames(const ImpactRecipe& r, int sampleRate) {
    // e^-6.9 is -60 dB.
    const float seconds =
        std::min(6.9f * std::max(r.boomDecaySeconds, r.noiseDecaySeconds) + r.attackSeconds,
                 kMaxImpactSeconds);
    return std::max(1, static_cast<int>(seconds * static_cast<float>(sampleRate)));
}

ImpactVoice::ImpactVoice(const ImpactRecipe& r, int sampleRate) {
    if (sampleRate <= 0) return;
    const float rate = static_cast<float>(sampleRate);
    remaining_ = ImpactLengthFrames(r, sampleRate);
    attackLeft_ = std::max(1, static_cast<int>(r.attackSeconds * rate));
    attackStep_ = 1.0f / static_cast<float>(attackLeft_);
    attack_ = 0.0f;

    const float nyquist = 0.45f * rate;
    const float endHz = std::clamp(r.boomEndHz, 10.0f, nyquist);
    const float startHz = std::clamp(r.boomStartHz, 10.0f, nyquist);
    boomEndStep_ = kTwoPi * endHz / rate;
    boomSweepStep_ = kTwoPi * (startHz - endHz) / rate;
    sweepK_ = DecayFactor(r.boomSweepSeconds, sampleRate);
    boomEnv_ = r.boomLevel;
    boomK_ = DecayFactor(r.boomDecaySeconds, sampleRate);

    noise_ = r.noiseSeed ? r.noiseSeed : 1u;
    noiseEnv_ = r.noiseLevel;
    noiseK_ = DecayFactor(r.noiseDecaySeconds, sampleRate);
    lpCoef_ = LowPassCoef(std::clamp(r.noiseCutoffStartHz, 20.0f, nyquist), sampleRate);
    lpCoefEnd_ = LowPassCoef(std::clamp(r.noiseCutoffEndHz, 20.0f, nyquist), sampleRate);
    lpCoefEnd_ = std::min(lpCoefEnd_, lpCoef_);
    // The cutoff closes over about the burst's own decay time.
    lpCoefK_ = std::pow(lpCoefEnd_ / lpCoef_, 1.0f / (r.noiseDecaySeconds * 3.0f * rate));
    const double chance = std::clamp(static_cast<double>(r.crackleRate) / rate, 0.0, 0.5);
    crackleThreshold_ = static_cast<uint32_t>(chance * 4294967295.0);
    crackleLevel_ = 6.0f;  // crackles stand out of the noise they ride on
}

int ImpactVoice::Render(float* out, int count) {
    const int n = std::clamp(count, 0, remaining_);
    for (int i = 0; i < n; ++i) {
        if (attackLeft_ > 0) {
            attack_ += attackStep_;
            --attackLeft_;
        } else {
            attack_ = 1.0f;
        }

        const float boom = std::sin(phase_) * boomEnv_;
        phase_ += boomEndStep_ + boomSweepStep_ * sweep_;
        if (phase_ >= kTwoPi) phase_ -= kTwoPi;
        sweep_ *= sweepK_;
        boomEnv_ *= boomK_;

        float input = Noise(noise_);
        if (XorShift32(noise_) < crackleThreshold_) input *= crackleLevel_;
        lp1_ += lpCoef_ * (input * noiseEnv_ - lp1_);
        lp2_ += lpCoef_ * (lp1_ - lp2_);
        if (lpCoef_ > lpCoefEnd_) lpCoef_ *= lpCoefK_;
        noiseEnv_ *= noiseK_;
        // The low-pass takes energy out of white noise; give some of it back.
        const float burst = lp2_ * 2.0f;

        out[i] = (boom + burst) * attack_;
    }
    remaining_ -= n;
    return n;
}

}  // namespace kivo::sound
