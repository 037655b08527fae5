// Fire heat fields. Integer arithmetic and the fire's own xorshift noise, so
// the flames are the same on every platform.
#include "renderer/show/fire.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "renderer/show/fmath.h"
#include "renderer/show/raster.h"
#include "renderer/show/rng.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KIVO_FIRE_SSE2 1
#endif

namespace kivo::show {
namespace {

constexpr int kNoiseTable = 1024;

// Cooling noise, 0..7: kNoiseTable entries plus room for the widest row.
const uint8_t* CoolingNoise() {
    static const auto table = [] {
        std::array<uint8_t, kNoiseTable + 1100> t{};
        uint32_t s = 0x9E3779B9u;
        for (auto& v : t) v = static_cast<uint8_t>(XorShift32(s) & 7);
        return t;
    }();
    return table.data();
}

}  // namespace

Fire MakeFire(float x, float y, float widthPx, float scale, int lifeTicks, uint32_t seed) {
    Fire f;
    f.x = x;
    f.y = y;
    f.cell = std::clamp(static_cast<int>(scale * 2.0f + 0.5f), 1, 4);
    widthPx = std::clamp(widthPx, 6.0f, 1024.0f);
    f.cols = std::max(6, RoundToInt(widthPx / static_cast<float>(f.cell)));
    f.rows = std::max(8, f.cols * 3 / 2);
    f.stride = f.cols + 4;
    f.life = std::max(1, lifeTicks);
    f.noise = seed | 1u;
    f.heat.assign(static_cast<size_t>(f.rows) * f.stride + Fire::kFieldSlack, 0);
    f.fuel.resize(f.cols);
    for (auto& v : f.fuel) v = static_cast<uint8_t>(128 + (XorShift32(f.noise) & 127));
    f.firstHotRow = f.rows;
    f.rowMax.assign(f.rows, 0);
    // The outer columns cool faster, which keeps the flames narrowing upward
    // instead of filling their box.
    f.sideCool.assign(static_cast<size_t>(f.cols) + Fire::kFieldSlack, 0);
    const int half = std::max(1, f.cols / 2);
    for (int x = 0; x < f.cols; ++x) {
        const int d = std::abs(x - f.cols / 2) * 256 / half;  // 0 centre .. 256 edge
        f.sideCool[x] = static_cast<uint8_t>(std::max(0, d - 96) * 24 / 160);
    }
    return f;
}

float FireEnvelope(const Fire& f) {
    const float t = static_cast<float>(f.age) / static_cast<float>(f.life);
    // Ramp up over the first 0.25 s (or 20% of a short life).
    const float rampTicks = std::min(30.0f, 0.2f * static_cast<float>(f.life));
    float e = std::min(1.0f, static_cast<float>(f.age) / std::max(1.0f, rampTicks));
    if (t > 0.55f) e *= std::max(0.0f, 1.0f - (t - 0.55f) / 0.3f);
    if (f.quench >= 0) {
        e *= std::max(0.0f, 1.0f - static_cast<float>(f.age - f.quench) /
                                       static_cast<float>(Fire::kQuenchTicks / 2));
    }
    return e;
}

void UpdateFireField(Fire& f) {
    const int cols = f.cols, rows = f.rows, stride = f.stride;
    uint8_t* h = f.heat.data() + 2;  // column 0; two cold cells lie either side of each row
    const float env = FireEnvelope(f);
    f.fuelLevel = env;

    // The base flickers: each column burns this step with a chance given by
    // its wandering fuel, at full heat under a bump-shaped profile that keeps
    // the fire hottest in the middle. The random on/off base is what breaks
    // the averaged field above into tongues.
    for (int x = 0; x < cols; ++x) {
        const int v = f.fuel[x] + static_cast<int>(XorShift32(f.noise) % 61) - 30;
        f.fuel[x] = static_cast<uint8_t>(std::clamp(v, 110, 255));
    }
    const int envQ = static_cast<int>(env * 256.0f);
    const int half = cols / 2;
    uint8_t* base1 = h + (rows - 1) * stride;
    uint8_t* base2 = h + (rows - 2) * stride;
    for (int x = 0; x < cols; ++x) {
        const uint32_t r = XorShift32(f.noise);
        const int dx = x - half;
        const int profile = std::max(0, 256 - (dx * dx * 256) / std::max(1, half * half));
        const int on = static_cast<int>(r & 255) < f.fuel[x] ? 255 : 0;
        base2[x] = base1[x];
        base1[x] = static_cast<uint8_t>((on * profile >> 8) * envQ >> 8);
    }

    // Each cell takes the mean of the three cells below it and the one below
    // those, less a cooling that lets the flames reach about 90% of the rows.
    // Now and then the whole field leans a column with a gust. The noise
    // comes from a fixed table: a generator call per cell would make this
    // loop one long serial dependency.
    const int cool = std::max(1, (255 * 10) / (rows * 9) - 4);
    const uint8_t* noise = CoolingNoise();
    const uint8_t* side = f.sideCool.data();
    const uint32_t gust = XorShift32(f.noise) % 8;
    const int drift = gust == 0 ? -1 : gust == 1 ? 1 : 0;
    // Rows above firstHotRow are cold; heat climbs at most two rows a step.
    const int startRow = std::max(0, f.firstHotRow - 2);
    int firstHot = rows;
    for (int y = startRow; y < rows - 2; ++y) {
        uint8_t* row = h + y * stride;
        const uint32_t r = XorShift32(f.noise);
        const uint8_t* b1 = row + stride + drift;
        const uint8_t* b2 = b1 + stride;
        const uint8_t* n = noise + ((r >> 8) & (kNoiseTable - 1));
        int rowMax = 0;
        int x = 0;
#if KIVO_FIRE_SSE2
        // Sixteen cells at a time in 16-bit lanes (the field's slack keeps the
        // loads inside it); a saturating subtraction is the clamp at zero.
        const __m128i zero = _mm_setzero_si128();
        const __m128i coolV = _mm_set1_epi16(static_cast<short>(cool));
        __m128i most = zero;
        auto load = [](const uint8_t* p) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        };
        for (; x < cols; x += 16) {
            const __m128i l = load(b1 + x - 1), m = load(b1 + x), r1 = load(b1 + x + 1);
            const __m128i below = load(b2 + x), nv = load(n + x), sv = load(side + x);
            auto half = [&](auto unpack) {
                const __m128i sum =
                    _mm_add_epi16(_mm_add_epi16(unpack(l, zero), unpack(m, zero)),
                                  _mm_add_epi16(unpack(r1, zero), unpack(below, zero)));
                const __m128i less =
                    _mm_add_epi16(coolV, _mm_add_epi16(unpack(nv, zero), unpack(sv, zero)));
                return _mm_subs_epu16(_mm_srli_epi16(sum, 2), less);
            };
            const __m128i v = _mm_packus_epi16(
                half([](__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); }),
                half([](__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); }));
            if (x + 16 <= cols) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), v);
                most = _mm_max_epu8(most, v);
            } else {
                // The row's last cells: the lanes past its end are not stored.
                alignas(16) uint8_t cells[16];
                _mm_store_si128(reinterpret_cast<__m128i*>(cells), v);
                for (int i = 0; i < cols - x; ++i) {
                    row[x + i] = cells[i];
                    rowMax = std::max<int>(rowMax, cells[i]);
                }
            }
        }
        alignas(16) uint8_t lanes[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), most);
        for (uint8_t v : lanes) rowMax = std::max<int>(rowMax, v);
#endif
        for (; x < cols; ++x) {
            int v = ((b1[x - 1] + b1[x] + b1[x + 1] + b2[x]) >> 2) - cool - n[x] - side[x];
            v = v < 0 ? 0 : v;
            row[x] = static_cast<uint8_t>(v);
            rowMax = std::max(rowMax, v);
        }
        f.rowMax[y] = static_cast<uint8_t>(rowMax);
        if (rowMax != 0 && firstHot == rows) firstHot = y;
    }
    f.firstHotRow = std::min(firstHot, rows - 2);

    // The glow around the fire follows the feed, with a flicker.
    const float flicker = 0.8f + 0.2f * static_cast<float>(XorShift32(f.noise) & 255) / 255.0f;
    f.light = env * flicker;
}

FirePalette MakeFirePalette() {
    // Control points: heat -> (r, g, b).
    struct Stop {
        int heat, r, g, b;
    };
    static constexpr Stop stops[] = {
        {0, 0, 0, 0},        {40, 0, 0, 0},        {70, 170, 25, 0},     {110, 250, 100, 5},
        {160, 255, 190, 50}, {215, 255, 245, 170}, {255, 255, 255, 230},
    };
    FirePalette p{};
    for (int i = 0; i < 256; ++i) {
        int s = 0;
        while (stops[s + 1].heat < i) ++s;
        const Stop& a = stops[s];
        const Stop& b = stops[s + 1];
        const int span = b.heat - a.heat;
        const int t = i - a.heat;
        const uint32_t r = static_cast<uint32_t>(a.r + (b.r - a.r) * t / span);
        const uint32_t g = static_cast<uint32_t>(a.g + (b.g - a.g) * t / span);
        const uint32_t bl = static_cast<uint32_t>(a.b + (b.b - a.b) * t / span);
        p.color[i] = (r << 16) | (g << 8) | bl;
        // Thin flames let the picture through; a hot core covers it.
        p.keep[i] = static_cast<uint8_t>(255 - std::clamp((i - 40) * 3, 0, 255));
    }
    return p;
}

namespace {

// One row of cells as pixels: colours and how much of the picture shows
// through, each cell repeated CS times. Widens [first, last] to the cells
// that show at all.
template <int CS>
void CellsToPixels(const uint8_t* h, int cols, int fade, const FirePalette& palette,
                   uint32_t* color, uint8_t* keep, int& first, int& last) {
    constexpr int kFull = 4;
    for (int cx = 0; cx < cols; ++cx) {
        const int heat = fade == kFull ? h[cx] : h[cx] * fade / kFull;
        const uint32_t v = palette.color[heat];
        const uint8_t kv = palette.keep[heat];
        if (kv != 255) {
            if (first > cx) first = cx;
            last = cx;
        }
        for (int i = 0; i < CS; ++i) {
            color[cx * CS + i] = v;
            keep[cx * CS + i] = kv;
        }
    }
}

// Where a fire's cells land: the last drawn row ends a little below the
// impact point. The two feeding rows at the bottom are not drawn.
struct FirePlace {
    int left, top, widthPx, lastRow;
};

FirePlace PlaceFire(const Fire& f, int offsetX, int offsetY) {
    const int widthPx = f.cols * f.cell;
    return {FloorToInt(f.x) - widthPx / 2 + offsetX,
            FloorToInt(f.y) - (f.rows - 4) * f.cell + offsetY, widthPx, f.rows - 2};
}

constexpr int kLine = 4 * 1024 + 16;  // the widest fire drawn, in pixels

}  // namespace

image::Rect FireBounds(const Fire& f, int offsetX, int offsetY) {
    const FirePlace p = PlaceFire(f, offsetX, offsetY);
    if (p.widthPx > kLine || f.firstHotRow >= p.lastRow) return {};
    return {p.left, p.top + f.firstHotRow * f.cell, p.widthPx,
            (p.lastRow - f.firstHotRow) * f.cell};
}

void DrawFire(const image::PixelBuffer& dst, const Fire& f, const FirePalette& palette, int offsetX,
              int offsetY) {
    const int cs = f.cell;
    const FirePlace place = PlaceFire(f, offsetX, offsetY);
    const int widthPx = place.widthPx, left = place.left, top = place.top;
    const int x0 = std::max(0, left), x1 = std::min(dst.width, left + widthPx);
    if (x0 >= x1) return;
    uint32_t color[kLine];
    uint8_t keep[kLine];
    if (widthPx > kLine) return;
    // The rows just above the feeding rows fade in, so the fire has no hard
    // straight base.
    const int lastRow = place.lastRow;
    constexpr int kFadeRows = 4;
    // Up to this heat a cell leaves the picture as it is (see MakeFirePalette).
    constexpr int kInvisibleHeat = 40;
    // Only the rows that can reach the target (a band of a frame, often).
    const int fromRow = std::max(f.firstHotRow, -top / cs - 1);
    const int toRow = std::min(lastRow, (dst.height - top) / cs + 1);
    for (int cy = fromRow; cy < toRow; ++cy) {
        const int py = top + cy * cs;
        if (py + cs <= 0 || py >= dst.height || f.rowMax[cy] <= kInvisibleHeat) continue;
        const uint8_t* h = &f.heat[static_cast<size_t>(cy) * f.stride + 2];
        const int fade = std::min(kFadeRows, lastRow - cy);  // 1..kFadeRows
        int first = f.cols, last = -1;
        switch (cs) {
            case 1:
                CellsToPixels<1>(h, f.cols, fade, palette, color, keep, first, last);
                break;
            case 2:
                CellsToPixels<2>(h, f.cols, fade, palette, color, keep, first, last);
                break;
            case 3:
                CellsToPixels<3>(h, f.cols, fade, palette, color, keep, first, last);
                break;
            default:
                CellsToPixels<4>(h, f.cols, fade, palette, color, keep, first, last);
                break;
        }
        const int from = std::max(x0, left + first * cs);
        const int to = std::min(x1, left + (last + 1) * cs);
        if (from >= to) continue;
        for (int i = 0; i < cs; ++i) {
            const int y = py + i;
            if (y < 0 || y >= dst.height) continue;
            BlendRowOver(dst.row(y) + from, color + (from - left), keep + (from - left), to - from);
        }
    }
}

}  // namespace kivo::show
