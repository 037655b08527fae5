// Small float helpers with the same results on every platform: only
// operations that IEEE 754 rounds exactly (+, -, *, /, sqrt, conversions).
#pragma once

#include <algorithm>
#include <cmath>

namespace kivo::show {

// Floor to int; values beyond +-1e9 (and NaN) are clamped first.
inline int FloorToInt(float v) {
    if (!(v > -1.0e9f)) v = -1.0e9f;
    if (v > 1.0e9f) v = 1.0e9f;
    const int i = static_cast<int>(v);
    return i - (static_cast<float>(i) > v ? 1 : 0);
}

inline int RoundToInt(float v) { return FloorToInt(v + 0.5f); }

inline float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }

inline float SmoothStep(float e0, float e1, float v) {
    const float t = Clamp01((v - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// Per-channel blend of two 0x00RRGGBB colours.
inline uint32_t MixRgb(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    for (int sh = 0; sh < 24; sh += 8) {
        const float ca = static_cast<float>((a >> sh) & 0xFF);
        const float cb = static_cast<float>((b >> sh) & 0xFF);
        const int v = RoundToInt(Lerp(ca, cb, t));
        out |= static_cast<uint32_t>(std::clamp(v, 0, 255)) << sh;
    }
    return out;
}

}  // namespace kivo::show
