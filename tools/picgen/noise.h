// Seeded randomness of our own: the standard distributions differ between library versions,
// and the pictures must come out byte-identical on every run.
#pragma once

#include <cstdint>

namespace picgen {

uint64_t mix64(uint64_t z);

class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() { return mix64(state_ += 0x9E3779B97F4A7C15ull); }
    // Uniform in [0, 1).
    float uniform() { return static_cast<float>(next() >> 40) / static_cast<float>(1 << 24); }
    float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

private:
    uint64_t state_;
};

// Smooth value noise in [0, 1], one lattice point per unit.
float value_noise(float x, float y, uint64_t seed);
// Sum of octaves of value noise, normalised to [0, 1].
float fbm(float x, float y, uint64_t seed, int octaves);

}  // namespace picgen
