// A supersampled drawing surface in linear light. Pictures are drawn at ss x ss samples per
// output pixel and averaged down, which gives anti-aliased edges without edge maths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace picgen {

// A colour in linear light, 0..1 per channel (values above 1 are allowed while drawing).
struct Color {
    float r = 0, g = 0, b = 0;
};

Color operator+(Color a, Color b);
Color operator*(Color a, float k);
Color mix(Color a, Color b, float t);

// 0xRRGGBB in sRGB to linear light.
Color srgb(uint32_t rgb);

// Premultiplied linear RGBA.
struct Pixel {
    float r = 0, g = 0, b = 0, a = 0;
};

// Porter-Duff "over" with a straight colour and its coverage.
void blend(Pixel& p, Color c, float alpha);
// Light added on top (glows, fire); does not change coverage.
void add_light(Pixel& p, Color c);

class Canvas {
public:
    Canvas(int width, int height, int ss);

    int width() const { return width_; }
    int height() const { return height_; }
    int ss() const { return ss_; }
    int samples_x() const { return width_ * ss_; }
    int samples_y() const { return height_ * ss_; }

    Pixel& sample(int sx, int sy) { return data_[static_cast<size_t>(sy) * samples_x() + sx]; }
    const Pixel& sample(int sx, int sy) const {
        return data_[static_cast<size_t>(sy) * samples_x() + sx];
    }
    // Centre of a sample, in output-pixel units.
    float x_of(int sx) const { return (sx + 0.5f) / ss_; }
    float y_of(int sy) const { return (sy + 0.5f) / ss_; }

    // Calls f(pixel, x, y) for every sample whose centre lies in [x0, x1) x [y0, y1), clipped
    // to the canvas; coordinates in output pixels.
    template <class F>
    void each(float x0, float y0, float x1, float y1, F&& f) {
        int sx0, sy0, sx1, sy1;
        sample_range(x0, y0, x1, y1, sx0, sy0, sx1, sy1);
        for (int sy = sy0; sy < sy1; ++sy) {
            for (int sx = sx0; sx < sx1; ++sx) f(sample(sx, sy), x_of(sx), y_of(sy));
        }
    }
    template <class F>
    void each(F&& f) {
        each(0.0f, 0.0f, static_cast<float>(width_), static_cast<float>(height_), f);
    }

    // Averages the samples of each pixel (in linear light) and encodes straight-alpha sRGB,
    // 4 bytes per pixel (R, G, B, A), rows top-down.
    std::vector<uint8_t> resolve_rgba8() const;

private:
    void sample_range(float x0, float y0, float x1, float y1, int& sx0, int& sy0, int& sx1,
                      int& sy1) const;

    int width_, height_, ss_;
    std::vector<Pixel> data_;
};

float clamp01(float v);
float smoothstep(float e0, float e1, float x);

}  // namespace picgen
