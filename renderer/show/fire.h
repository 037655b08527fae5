// Fires that burn at impact points: a small 8-bit heat field per fire, fed at
// its base and rising with cooling, coloured through a palette when drawn.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/pixel_buffer.h"
#include "image/rect.h"

namespace kivo::show {

struct Fire {
    float x = 0, y = 0;         // impact point: the middle of the fire's base, screen pixels
    int cols = 0, rows = 0;     // heat cells
    int cell = 1;               // pixels per cell side
    int age = 0;                // ticks burnt
    int life = 0;               // ticks from start to removal (FireSeconds)
    int quench = -1;            // tick at which an early put-out began, -1 if none
    float fuelLevel = 0;        // 0..1: how strongly the base is fed now
    float light = 0;            // 0..1: flickering brightness of the glow around it
    uint32_t noise = 1;         // xorshift state
    int stride = 0;             // heat cells per row: cols plus two cold cells each side
    std::vector<uint8_t> heat;  // rows * stride, top row first, then kFieldSlack cold cells
    std::vector<uint8_t> fuel;  // per column, a slowly wandering source strength
    std::vector<uint8_t>
        sideCool;         // per column, extra cooling towards the sides; then kFieldSlack 0s
    int firstHotRow = 0;  // rows above this are cold (skipped when drawing)
    std::vector<uint8_t> rowMax;  // per row, its hottest cell after the last step

    // Ticks an early put-out takes before the fire is removed.
    static constexpr int kQuenchTicks = 60;
    // Room past the last row, so that rows are read sixteen cells at a time.
    static constexpr int kFieldSlack = 16;
};

// A fire of about widthPx across (its flames rise about twice that), burning
// for lifeTicks.
Fire MakeFire(float x, float y, float widthPx, float scale, int lifeTicks, uint32_t seed);

// Advances a fire's flames by one step of the heat field (called at 60 Hz).
void UpdateFireField(Fire& f);

// How strongly a fire is fed at its age: a quick start, a long burn, and a
// dying down well before the end so the flames are gone when it is removed.
float FireEnvelope(const Fire& f);

// How a heat value is drawn: its colour (black through deep red, orange and
// yellow to near white, alpha 0) goes over the picture, which shows through by
// keep/256, so flames hold their colour on a light desktop too.
struct FirePalette {
    std::array<uint32_t, 256> color;
    std::array<uint8_t, 256> keep;
};
FirePalette MakeFirePalette();

// Adds the fire's flames to dst, moved by (offsetX, offsetY).
void DrawFire(const image::PixelBuffer& dst, const Fire& f, const FirePalette& palette, int offsetX,
              int offsetY);
// The pixels DrawFire may change with the same offsets (before clipping to the
// target); empty when it draws nothing.
image::Rect FireBounds(const Fire& f, int offsetX, int offsetY);

}  // namespace kivo::show
