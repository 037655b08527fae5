// Burning comets and flames. Everything that burns adds "heat" to one field; a black-body
// style palette turns heat into colour at the end, so overlapping flames brighten towards
// yellow and white the way real fire does instead of just piling up orange.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/picgen/canvas.h"

namespace picgen {

struct Comet {
    float head_x, head_y;  // output pixels
    float dir_x, dir_y;    // direction of flight (need not be normalised)
    float length;          // trail length behind the head
    float width;           // half-width of the trail just behind the head
    float heat = 1;        // overall brightness
    int sparks = 12;
    uint64_t seed = 1;
    float halo = 1;      // soft glow around the head
    float flare = 0.6f;  // how much the trail widens before it tapers
    float fade = 1.5f;   // how fast the trail cools along its length
    float core = 0.9f;   // radius of the white-hot head, relative to the width
};

struct Flame {
    float base_x, base_y;  // centre of the flame's foot
    float width, height;
    float heat = 1;
    uint64_t seed = 1;
};

class HeatField {
public:
    explicit HeatField(const Canvas& canvas);

    void add_comet(const Comet& comet);
    void add_flame(const Flame& flame);
    // A small glowing dot: a spark or an ember.
    void add_spark(float x, float y, float radius, float heat);

    float at(int sx, int sy) const { return heat_[static_cast<size_t>(sy) * sw_ + sx]; }

private:
    template <class F>
    void each(float x0, float y0, float x1, float y1, F&& f);

    int sw_, sh_, ss_;
    std::vector<float> heat_;
};

// Black body: dark red, orange, yellow, white as heat rises from 0 to about 3.
Color fire_color(float heat);

struct FireLook {
    float opacity = 0.8f;   // how much hot flames hide the scene behind them
    float bloom = 0.35f;    // strength of the soft light around the fire
    float bloom_px = 3.0f;  // its spread
    uint32_t bloom_color = 0xFF7A1A;
};

// Puts the fire into an opaque scene: flames cover part of the background and add their
// light, and a blurred copy of the heat adds an orange bloom around them.
void composite_fire(Canvas& canvas, const HeatField& field, const FireLook& look = {});

// For pictures with a transparent background (the icon): the fire itself becomes the
// picture, with coverage rising with heat.
void composite_fire_alone(Canvas& canvas, const HeatField& field);

// A burnt patch: an irregular dark blot with a singed brown rim.
void scorch_mark(Canvas& canvas, float cx, float cy, float rx, float ry, uint64_t seed);

}  // namespace picgen
