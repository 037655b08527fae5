/*
 * Builds fire as a scalar heat value per canvas sample, then turns it into colour on a canvas. A
 * HeatField takes its sample grid from the canvas it is constructed with. add_comet, add_flame and
 * add_spark sum smooth falloff shapes into it through the private each, so their calls simply
 * accumulate. composite_fire darkens the samples under hot areas and adds fire_color light plus a
 * blurred bloom, while composite_fire_alone blends the flames in as ordinary coverage. scorch_mark
 * paints straight onto the canvas.
 */
#include "tools/picgen/fire.h"

#include <algorithm>
#include <cmath>

#include "tools/picgen/noise.h"

namespace picgen {

HeatField::HeatField(const Canvas& canvas)
    : sw_(canvas.samples_x()),
      sh_(canvas.samples_y()),
      ss_(canvas.ss()),
      heat_(static_cast<size_t>(sw_) * sh_, 0.0f) {}

template <class F>
void HeatField::each(float x0, float y0, float x1, float y1, F&& f) {
    // Floor and ceil take every sample the box touches, a little more than Canvas::sample_range
    // would; f gets each sample's centre, and its result is added to the stored heat.
    int sx0 = std::clamp(static_cast<int>(std::floor(x0 * ss_)), 0, sw_);
    int sx1 = std::clamp(static_cast<int>(std::ceil(x1 * ss_)), 0, sw_);
    int sy0 = std::clamp(static_cast<int>(std::floor(y0 * ss_)), 0, sh_);
    int sy1 = std::clamp(static_cast<int>(std::ceil(y1 * ss_)), 0, sh_);
    for (int sy = sy0; sy < sy1; ++sy) {
        for (int sx = sx0; sx < sx1; ++sx) {
            float x = (sx + 0.5f) / ss_, y = (sy + 0.5f) / ss_;
            heat_[static_cast<size_t>(sy) * sw_ + sx] += f(x, y);
        }
    }
}

void HeatField::add_spark(float x, float y, float radius, float heat) {
    // The Gaussian is cut off at three radii, where exp(−9) is about 0.0001 of the peak.
    float reach = radius * 3;
    each(x - reach, y - reach, x + reach, y + reach, [&](float px, float py) {
        float d2 = ((px - x) * (px - x) + (py - y) * (py - y)) / (radius * radius);
        return heat * std::exp(-d2);
    });
}

void HeatField::add_comet(const Comet& c) {
    float norm = std::hypot(c.dir_x, c.dir_y);
    float dx = c.dir_x / norm, dy = c.dir_y / norm;
    float tail_x = c.head_x - dx * c.length, tail_y = c.head_y - dy * c.length;
    float core = c.width * c.core;  // white-hot head
    float halo = c.width * 3.2f;    // its glow
    float reach = std::max(halo * 2.2f, c.width * 4);
    // seed, seed + 1 and seed + 2 feed the wobble noise, the streak noise and the spark generator.
    const uint64_t seed = c.seed * 1000003;

    each(std::min(c.head_x, tail_x) - reach, std::min(c.head_y, tail_y) - reach,
         std::max(c.head_x, tail_x) + reach, std::max(c.head_y, tail_y) + reach,
         [&](float x, float y) {
             float vx = x - c.head_x, vy = y - c.head_y;
             // behind is the distance back along the flight path (positive in the tail), and side
             // is the signed offset across it.
             float behind = -(vx * dx + vy * dy);
             float side = vx * -dy + vy * dx;
             float r2 = vx * vx + vy * vy;
             // A white-hot core peaking at 2.6, plus a wider halo scaled by c.halo, surrounds the
             // head in every direction.
             float h = 2.6f * std::exp(-r2 / (core * core)) +
                       c.halo * 0.3f * std::exp(-r2 / (halo * halo));
             // The tail band runs from one core radius ahead of the head to length behind it.
             if (behind > -core && behind < c.length) {
                 float u = std::max(behind, 0.0f) / c.length;
                 // The flames flicker sideways more the further they trail.
                 float wobble = fbm(behind * 0.07f, 0.5f, seed, 3) - 0.5f;
                 float s = side + wobble * c.width * 2.5f * u;
                 // Width grows with flare but is pinched to zero at the tail by (1 − u)^0.6; with
                 // flare 1 at u = 0.5 that is 1.5 × 0.66 ≈ 0.99 widths. The 0.05 keeps w positive
                 // for the divisions below.
                 float w = c.width * (1.0f + c.flare * u) * std::pow(1 - u, 0.6f) + 0.05f;
                 // Streaks along the flight: smooth near the head, torn into tongues behind.
                 float streak = fbm(behind / (c.width * 4.0f), s / (w * 0.45f), seed + 1, 4);
                 float torn = smoothstep(0.0f, 0.5f, u);
                 // Past u = 0.5 only the squared term is left, which raises the contrast between
                 // streaks so they separate into tongues.
                 float texture =
                     (1 - torn) * (0.6f + 0.8f * streak) + torn * 2.4f * streak * streak;
                 float fade = std::pow(1 - u, c.fade);
                 // start ramps the tail in across the core so it does not begin at a hard line.
                 float start = smoothstep(-core, core * 0.8f, behind);
                 h += start * fade * 1.7f * std::exp(-(s * s) / (w * w)) * texture;
             }
             return c.heat * h;
         });

    Rng rng(seed + 2);
    for (int i = 0; i < c.sparks; ++i) {
        // Raising to 1.4 pulls u toward zero for values under 1, and the 1.15 factor lets u exceed
        // 1, placing a spark beyond the tail end.
        float u = std::pow(rng.uniform(), 1.4f) * 1.15f;
        float spread = c.width * (0.6f + 2.4f * u) * (rng.uniform() * 2 - 1);
        float behind = u * c.length;
        float x = c.head_x - dx * behind - dy * spread;
        float y = c.head_y - dy * behind + dx * spread;
        float r = rng.range(0.35f, 0.7f) * std::max(0.6f, c.width * 0.35f);
        // Spark heat is weighted from 1.2 at the head down to 0.6 at and past the tail end.
        add_spark(x, y, r, c.heat * rng.range(0.9f, 2.2f) * (1.2f - 0.6f * std::min(u, 1.0f)));
    }
}

void HeatField::add_flame(const Flame& f) {
    // A few tongues of different heights that sway apart as they rise, over a glowing bed.
    struct Tongue {
        float offset, height, half_width;
        uint64_t seed;
    };
    Rng rng(f.seed * 7777 + 3);
    Tongue tongues[4];
    for (int i = 0; i < 4; ++i) {
        // spread is −1, −1/3, 1/3 and 1 for the four tongues, placing them symmetrically about the
        // centre.
        float spread = (static_cast<float>(i) - 1.5f) / 1.5f;
        tongues[i] = {spread * f.width * 0.3f + rng.range(-0.1f, 0.1f) * f.width,
                      f.height * (1.0f - 0.35f * std::abs(spread)) * rng.range(0.75f, 1.05f),
                      f.width * rng.range(0.14f, 0.19f), rng.next()};
    }
    each(f.base_x - f.width, f.base_y - f.height * 1.2f, f.base_x + f.width,
         f.base_y + f.width * 0.4f, [&](float x, float y) {
             float h = 0;
             for (const Tongue& t : tongues) {
                 float v = (f.base_y - y) / t.height;  // 0 at the foot, 1 at the tip
                 if (v < -0.3f || v > 1.0f) continue;
                 // Multiplying by v keeps the foot in place while the upper part sways.
                 float sway = (fbm(v * 1.8f, 0.3f, t.seed, 3) - 0.5f) * f.width * 0.9f * v;
                 float dx = x - f.base_x - t.offset - sway;
                 float vv = std::max(v, 0.0f);
                 float half = t.half_width * std::pow(1 - vv, 0.7f) *
                                  (0.75f + 0.25f * smoothstep(0.0f, 0.3f, vv)) +
                              0.05f;
                 float body = v < 0 ? std::exp(-v * v * 60) : std::pow(1 - v, 1.2f);
                 h += body * std::exp(-(dx * dx) / (half * half));
             }
             float lick = fbm(x / (f.width * 0.25f), (y - f.base_y) / (f.height * 0.2f), f.seed, 3);
             float bed_y = (y - f.base_y) / (f.width * 0.18f),
                   bed_x = (x - f.base_x) / (f.width * 0.6f);
             float bed = std::exp(-(bed_x * bed_x + bed_y * bed_y));
             return f.heat * (1.3f * h * (0.35f + 1.1f * lick) + 0.5f * bed);
         });
}

Color fire_color(float heat) {
    struct Stop {
        float heat;
        uint32_t rgb;
    };
    static const Stop stops[] = {
        {0.0f, 0x000000}, {0.12f, 0x2A0400}, {0.3f, 0x7A1200}, {0.5f, 0xC23400}, {0.75f, 0xF06A00},
        {1.0f, 0xFF9A10}, {1.4f, 0xFFC83A},  {2.0f, 0xFFEC90}, {2.8f, 0xFFFBE8}, {3.5f, 0xFFFFFF}};
    const int n = sizeof(stops) / sizeof(stops[0]);
    // Heat at or below zero is black. Between stops the colours mix in linear light; for example,
    // heat 0.4 lies halfway between the 0.3 and 0.5 stops. Above the last stop the result equals
    // the last stop's colour.
    if (heat <= 0) return {};
    for (int i = 1; i < n; ++i) {
        if (heat <= stops[i].heat) {
            float t = (heat - stops[i - 1].heat) / (stops[i].heat - stops[i - 1].heat);
            return mix(srgb(stops[i - 1].rgb), srgb(stops[i].rgb), t);
        }
    }
    return srgb(0xFFFFFF);
}

namespace {

// Separable Gaussian blur of a sample grid.
std::vector<float> blur(const std::vector<float>& in, int w, int h, float sigma) {
    // Kernel radius is 3σ rounded up; normalising the weights to sum 1 leaves uniform heat
    // unchanged.
    int r = static_cast<int>(std::ceil(sigma * 3));
    std::vector<float> k(2 * r + 1);
    float sum = 0;
    for (int i = -r; i <= r; ++i) sum += k[i + r] = std::exp(-(i * i) / (2 * sigma * sigma));
    for (float& v : k) v /= sum;
    std::vector<float> tmp(in.size()), out(in.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int i = -r; i <= r; ++i) {
                acc += k[i + r] * in[static_cast<size_t>(y) * w + std::clamp(x + i, 0, w - 1)];
            }
            tmp[static_cast<size_t>(y) * w + x] = acc;
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int i = -r; i <= r; ++i) {
                acc += k[i + r] * tmp[static_cast<size_t>(std::clamp(y + i, 0, h - 1)) * w + x];
            }
            out[static_cast<size_t>(y) * w + x] = acc;
        }
    }
    return out;
}

}  // namespace

void composite_fire(Canvas& canvas, const HeatField& field, const FireLook& look) {
    const int w = canvas.samples_x(), h = canvas.samples_y();
    std::vector<float> heat(static_cast<size_t>(w) * h);
    for (int sy = 0; sy < h; ++sy) {
        for (int sx = 0; sx < w; ++sx) heat[static_cast<size_t>(sy) * w + sx] = field.at(sx, sy);
    }
    // bloom_px is in output pixels; multiplying by ss converts it to samples.
    const std::vector<float> glow = blur(heat, w, h, look.bloom_px * canvas.ss());
    const Color bloom = srgb(look.bloom_color);
    for (int sy = 0; sy < h; ++sy) {
        for (int sx = 0; sx < w; ++sx) {
            size_t i = static_cast<size_t>(sy) * w + sx;
            float t = heat[i], g = glow[i] * look.bloom;
            if (t <= 0.002f && g <= 0.002f) continue;
            Pixel& p = canvas.sample(sx, sy);
            // Flames hide part of what lies behind them, so they keep their colour even in
            // front of a white window.
            float k = 1 - look.opacity * smoothstep(0.05f, 1.0f, t);
            p.r *= k;
            p.g *= k;
            p.b *= k;
            // add_light scales by the sample's coverage, so fire shows only where something was
            // already drawn.
            add_light(p, fire_color(t) + bloom * g);
        }
    }
}

void composite_fire_alone(Canvas& canvas, const HeatField& field) {
    for (int sy = 0; sy < canvas.samples_y(); ++sy) {
        for (int sx = 0; sx < canvas.samples_x(); ++sx) {
            float h = field.at(sx, sy);
            if (h <= 0.002f) continue;
            // Cool edges stay visible as a dark-red rim rather than fading to nothing, which
            // outlines the shape on light backgrounds.
            float a = smoothstep(0.12f, 0.3f, h);
            Color c = fire_color(std::max(h, 0.28f));
            blend(canvas.sample(sx, sy), c, a);
        }
    }
}

void scorch_mark(Canvas& canvas, float cx, float cy, float rx, float ry, uint64_t seed) {
    const Color soot = srgb(0x0C0806), singe = srgb(0x4A2812);
    canvas.each(cx - rx * 1.5f, cy - ry * 1.5f, cx + rx * 1.5f, cy + ry * 1.5f,
                [&](Pixel& p, float x, float y) {
                    float nx = (x - cx) / rx, ny = (y - cy) / ry;
                    float r = std::sqrt(nx * nx + ny * ny);
                    // Noise shifts the effective radius to make the outline ragged.
                    float edge = r + 0.55f * (fbm(nx * 2.2f, ny * 2.2f, seed, 4) - 0.5f);
                    float a = 1 - smoothstep(0.55f, 1.05f, edge);
                    if (a <= 0) return;
                    // The reversed smoothstep gives soot where edge ≤ 0.35 and the singe colour
                    // from 0.85 outward; opacity never exceeds 0.92.
                    blend(p, mix(singe, soot, smoothstep(0.85f, 0.35f, edge)), a * 0.92f);
                });
}

}  // namespace picgen
