// The impact sound: a low-passed noise burst with a few crackles over a falling
// sine "boom", synthesized sample by sample (no sound files). Each impact draws
// its own recipe from a seed, so the same seed always gives the same samples.
// Portable: no platform headers.
#pragma once

#include <cstdint>

namespace kivo::sound {

// The drawn parameters of one impact sound. Frequencies in Hz, times in seconds,
// levels as linear amplitude (1.0 = full scale for that part alone).
struct ImpactRecipe {
    float boomStartHz = 120.0f;  // the boom's pitch falls from here...
    float boomEndHz = 45.0f;     // ...towards here
    float boomSweepSeconds = 0.08f;
    float boomDecaySeconds = 0.35f;  // time constant of the exponential decay
    float boomLevel = 0.5f;
    float noiseCutoffStartHz = 2500.0f;  // the burst's low-pass closes from here...
    float noiseCutoffEndHz = 300.0f;     // ...towards here
    float noiseDecaySeconds = 0.12f;
    float noiseLevel = 0.4f;
    float crackleRate = 30.0f;  // crackles per second at the start, fading with the burst
    float attackSeconds = 0.003f;
    uint32_t noiseSeed = 1;  // never 0
};

// Draws a recipe. strength 0..1 (clamped): stronger impacts are louder, deeper
// and longer.
ImpactRecipe MakeImpactRecipe(uint64_t seed, float strength);

// How long a recipe sounds: until both parts have decayed by 60 dB, at most
// kMaxImpactSeconds.
constexpr float kMaxImpactSeconds = 2.0f;
int ImpactLengthFrames(const ImpactRecipe& recipe, int sampleRate);

// One playing impact sound, rendered on demand in mono.
class ImpactVoice {
public:
    ImpactVoice() = default;  // silent and finished
    ImpactVoice(const ImpactRecipe& recipe, int sampleRate);

    // Writes the next samples (roughly -1..1) to out; returns how many, fewer
    // than count once the sound has ended.
    int Render(float* out, int count);
    bool finished() const { return remaining_ <= 0; }
    int remainingFrames() const { return remaining_; }

private:
    int remaining_ = 0;
    int attackLeft_ = 0;
    float attackStep_ = 0, attack_ = 1;
    // Boom: sine with an exponentially falling pitch.
    float phase_ = 0, boomEndStep_ = 0, boomSweepStep_ = 0, sweep_ = 1, sweepK_ = 1;
    float boomEnv_ = 0, boomK_ = 1;
    // Burst: white noise and crackles through two one-pole low-passes whose
    // coefficient falls geometrically.
    uint32_t noise_ = 1;
    float noiseEnv_ = 0, noiseK_ = 1;
    float lp1_ = 0, lp2_ = 0, lpCoef_ = 0, lpCoefEnd_ = 0, lpCoefK_ = 1;
    uint32_t crackleThreshold_ = 0;  // per-sample chance of a crackle, scaled to 2^32
    float crackleLevel_ = 0;
};

}  // namespace kivo::sound
