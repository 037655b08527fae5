/*
 * Deterministic pseudo-random values built from one 64-bit bit mixer. Noise hashes each integer
 * lattice point with the seed, then smoothly interpolates between the four surrounding points. fbm
 * layers several such noises at rising frequency.
 */
#include "tools/picgen/noise.h"

#include <cmath>

namespace picgen {

uint64_t mix64(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

namespace {

float lattice(int64_t x, int64_t y, uint64_t seed) {
    uint64_t h = mix64(seed ^ mix64(static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
                                    static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full));
    // The top 24 bits as a float are exact, giving a value in [0, 1) in steps of 2^-24.
    return static_cast<float>(h >> 40) / static_cast<float>(1 << 24);
}

// Zero slope at 0 and 1, so the noise has no visible creases along lattice lines.
float fade(float t) { return t * t * (3 - 2 * t); }

}  // namespace

float value_noise(float x, float y, uint64_t seed) {
    // floor keeps negative positions correct: x = -0.25 uses lattice points -1 and 0, with t =
    // 0.75.
    float fx = std::floor(x), fy = std::floor(y);
    auto ix = static_cast<int64_t>(fx), iy = static_cast<int64_t>(fy);
    float tx = fade(x - fx), ty = fade(y - fy);
    float a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
    float c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
    float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

float fbm(float x, float y, uint64_t seed, int octaves) {
    float sum = 0, amp = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        // Each octave gets its own seed and half the previous weight. Scaling by 2.03 with an
        // offset keeps the octaves' lattices from lining up; dividing by norm (1.75 for three
        // octaves) restores the [0, 1] range.
        sum += amp * value_noise(x, y, seed + static_cast<uint64_t>(i) * 7919);
        norm += amp;
        amp *= 0.5f;
        x = x * 2.03f + 17.1f;
        y = y * 2.03f - 9.7f;
    }
    return sum / norm;
}

}  // namespace picgen
