/*
 * Holds the colour maths and the supersampled Canvas. Drawing code writes premultiplied linear
 * samples through blend or add_light, usually reached via Canvas::each. resolve_rgba8 then
 * averages each ss×ss block into 8-bit straight-alpha sRGB. Samples live row-major in one vector
 * of (width·ss)×(height·ss) pixels, all starting transparent black.
 */
#include "tools/picgen/canvas.h"

#include <algorithm>
#include <cmath>

namespace picgen {

Color operator+(Color a, Color b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Color operator*(Color a, float k) { return {a.r * k, a.g * k, a.b * k}; }
Color mix(Color a, Color b, float t) { return a * (1 - t) + b * t; }

namespace {

float to_linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float to_srgb(float c) {
    c = clamp01(c);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
}

uint8_t to_byte(float v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0f)); }

}  // namespace

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

float smoothstep(float e0, float e1, float x) {
    // With e0 greater than e1 the curve falls instead of rising, so smoothstep(0.85, 0.35, 0.35)
    // gives 1.
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

Color srgb(uint32_t rgb) {
    return {to_linear(((rgb >> 16) & 0xFF) / 255.0f), to_linear(((rgb >> 8) & 0xFF) / 255.0f),
            to_linear((rgb & 0xFF) / 255.0f)};
}

void blend(Pixel& p, Color c, float alpha) {
    alpha = clamp01(alpha);
    float keep = 1 - alpha;
    // Premultiplied over: the old pixel keeps 1 − alpha of both colour and coverage, so alpha 1
    // replaces it outright, and coverage 0.5 under alpha 0.5 becomes 0.75.
    p.r = c.r * alpha + p.r * keep;
    p.g = c.g * alpha + p.g * keep;
    p.b = c.b * alpha + p.b * keep;
    p.a = alpha + p.a * keep;
}

void add_light(Pixel& p, Color c) {
    // Scaling by coverage keeps the pixel premultiplied, so light adds nothing where nothing was
    // drawn; channels may exceed coverage, which resolve_rgba8 clips.
    p.r += c.r * p.a;
    p.g += c.g * p.a;
    p.b += c.b * p.a;
}

Canvas::Canvas(int width, int height, int ss)
    : width_(width),
      height_(height),
      ss_(ss),
      data_(static_cast<size_t>(width) * ss * height * ss) {}

void Canvas::sample_range(float x0, float y0, float x1, float y1, int& sx0, int& sy0, int& sx1,
                          int& sy1) const {
    // Sample sx has its centre at (sx + 0.5) / ss; keep those with x0 <= centre < x1.
    auto first = [this](float v, int limit) {
        // For ss 4, x0 = 1.2 gives ceil(4.3) = 5: sample 4 (centre 1.125) is left out, and sample
        // 5 (centre 1.375) is the first in. Clamping to 0..limit makes ranges beyond the canvas
        // empty.
        float s = std::ceil(v * ss_ - 0.5f);
        return static_cast<int>(std::clamp(s, 0.0f, static_cast<float>(limit)));
    };
    sx0 = first(x0, samples_x());
    sx1 = first(x1, samples_x());
    sy0 = first(y0, samples_y());
    sy1 = first(y1, samples_y());
}

std::vector<uint8_t> Canvas::resolve_rgba8() const {
    std::vector<uint8_t> out(static_cast<size_t>(width_) * height_ * 4);
    const float n = static_cast<float>(ss_ * ss_);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            Pixel sum;
            for (int j = 0; j < ss_; ++j) {
                for (int i = 0; i < ss_; ++i) {
                    const Pixel& s = sample(x * ss_ + i, y * ss_ + j);
                    // Clip each sample first, so one blown-out sample cannot brighten its
                    // neighbours' share of the pixel.
                    float a = clamp01(s.a);
                    sum.r += std::min(s.r, a);
                    sum.g += std::min(s.g, a);
                    sum.b += std::min(s.b, a);
                    sum.a += a;
                }
            }
            uint8_t* o = &out[(static_cast<size_t>(y) * width_ + x) * 4];
            float a = sum.a / n;
            // Fully uncovered pixels are written as zeros, which also avoids dividing by a zero
            // sum.a below.
            if (a <= 0) {
                o[0] = o[1] = o[2] = o[3] = 0;
                continue;
            }
            // Dividing the premultiplied sums by the summed coverage, not by n, yields straight
            // colour; alpha stays linear.
            o[0] = to_byte(to_srgb(sum.r / sum.a));
            o[1] = to_byte(to_srgb(sum.g / sum.a));
            o[2] = to_byte(to_srgb(sum.b / sum.a));
            o[3] = to_byte(a);
        }
    }
    return out;
}

}  // namespace picgen
