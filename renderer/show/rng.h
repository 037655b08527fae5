// Seeded pseudo-random numbers for the show: xoshiro128** seeded through
// splitmix64. Integer arithmetic only, so every platform draws the same
// sequence; floats are built from 24 bits, which single precision holds exactly.
#pragma once

#include <cstdint>

namespace kivo::show {

inline uint64_t SplitMix64(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

class Rng {
public:
    explicit Rng(uint64_t seed = 0) {
        uint64_t sm = seed;
        const uint64_t a = SplitMix64(sm), b = SplitMix64(sm);
        s_[0] = static_cast<uint32_t>(a);
        s_[1] = static_cast<uint32_t>(a >> 32);
        s_[2] = static_cast<uint32_t>(b);
        s_[3] = static_cast<uint32_t>(b >> 32);
        if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;  // the all-zero state is stuck
    }

    uint32_t next() {
        const uint32_t result = Rotl(s_[1] * 5, 7) * 9;
        const uint32_t t = s_[1] << 9;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = Rotl(s_[3], 11);
        return result;
    }

    // Uniform in [0, 1).
    float uniform() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
    // Uniform in [lo, hi).
    float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }
    // Uniform in 0..n-1 (n >= 1).
    uint32_t below(uint32_t n) { return static_cast<uint32_t>((uint64_t{next()} * n) >> 32); }
    // A fresh seed for a sub-generator.
    uint64_t fork() { return (uint64_t{next()} << 32) | next(); }

private:
    static uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
    uint32_t s_[4];
};

// A tiny generator for per-cell noise (fires): one xorshift32 step.
inline uint32_t XorShift32(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

}  // namespace kivo::show
