// Scorch marks: sprite generation, strength steps and baking.
#include "renderer/show/marks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "renderer/show/fmath.h"
#include "renderer/show/rng.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
// Selects the SSE2 DarkenWithMark below; otherwise DarkenWithMark forwards to the scalar loop, and
// both give the same pixels.
#define KIVO_MARKS_SSE2 1
#endif

namespace kivo::show {
namespace {

struct Dir {
    float x, y;
};

// Each try takes two draws and the number of tries varies, so every later draw from rng depends on
// this call; sprites stay reproducible only while the calls keep their order.
Dir RandomDir(Rng& rng) {
    // Rejection sampling in the unit disc: no trigonometry, same on every platform.
    for (;;) {
        const float x = rng.range(-1.0f, 1.0f), y = rng.range(-1.0f, 1.0f);
        const float d2 = x * x + y * y;
        // Points outside the disc are rejected so the direction is uniform; points within 0.1 of
        // the centre are rejected too, which keeps inv finite and below 10.
        if (d2 > 0.01f && d2 <= 1.0f) {
            const float inv = 1.0f / std::sqrt(d2);
            return {x * inv, y * inv};
        }
    }
}

Rect Intersect(const Rect& a, const Rect& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

Rect MarkRect(const Mark& m) {
    return {m.x0(), m.y0(), m.x0() + m.sprite->size, m.y0() + m.sprite->size};
}

// Per channel factors out of 256 for darkness k (0..255): blue k, green and
// red a little less.
constexpr uint32_t kTintB = 256, kTintG = 240, kTintR = 216;

// Each colour channel is multiplied by 256 - k * tint / 256, out of 256, and the alpha byte is
// kept. For k = 255 the factors are 1, 17 and 41, so a channel of 200 becomes 0 in blue, 13 in
// green and 32 in red; k = 0 leaves the pixel as it was.
inline uint32_t DarkenPixel(uint32_t p, uint32_t k) {
    const uint32_t fb = 256 - (k * kTintB >> 8);
    const uint32_t fg = 256 - (k * kTintG >> 8);
    const uint32_t fr = 256 - (k * kTintR >> 8);
    const uint32_t b = (p & 0xFF) * fb >> 8;
    const uint32_t g = ((p >> 8) & 0xFF) * fg >> 8;
    const uint32_t r = ((p >> 16) & 0xFF) * fr >> 8;
    return (p & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

// The columns of row `y` of `r` that the mark covers, as [begin, end) in sprite columns.
inline bool SpriteSpan(const Mark& m, const Rect& r, int y, int& begin, int& end) {
    // Callers pass a row of the mark's square and an r inside that square, so sy indexes a real
    // sprite row; a row with no dark pixel has begin and end both 0 and gives false.
    const MarkSprite& s = *m.sprite;
    const int sy = y - m.y0();
    begin = std::max<int>(s.spanBegin[sy], r.x0 - m.x0());
    end = std::min<int>(s.spanEnd[sy], r.x1 - m.x0());
    return begin < end;
}

}  // namespace

// Computes ceil(kMarkLevels * left / life) in 64-bit integers, scaled further by quench /
// kQuenchTicks during an early fade-out. Life 600 and left 100 give ceil(1600 / 600) = 3; with
// quench 45 too, ceil(72000 / 54000) = 2. A left above life is capped at kMarkLevels.
int MarkLevel(const Mark& m) {
    // A quench of -1 means no fade-out and skips the scaling below.
    if (m.left <= 0 || m.quench == 0) return 0;
    int64_t num = int64_t{m.left} * kMarkLevels;
    int64_t den = m.life;
    if (m.quench > 0) {
        num *= m.quench;
        den *= Mark::kQuenchTicks;
    }
    return static_cast<int>(std::min<int64_t>(kMarkLevels, (num + den - 1) / den));
}

// All randomness comes from one generator seeded by variant and the radius in half pixels
// (truncated), drawn in a fixed order: lobes, splashes, specks, then one grain draw per pixel in
// row order. reach is 1.6 radii plus one pixel, so the farthest speck edge, 1.45 + 0.1 radii,
// fits; radius 10 gives reach 17 and size 35.
MarkSprite MakeMarkSprite(float radius, uint32_t variant) {
    radius = std::clamp(radius, 2.0f, 400.0f);
    Rng rng(0x6D61726Bull * 1000003u + variant * 7919u + static_cast<uint32_t>(radius * 2.0f));
    MarkSprite m;
    m.reach = static_cast<int>(radius * 1.6f) + 1;
    m.size = 2 * m.reach + 1;
    m.alpha.assign(static_cast<size_t>(m.size) * m.size, 0);

    // Lobes bend the edge of the burnt core; splashes are thrown outward;
    // specks are drops that landed apart.
    struct Lobe {
        Dir d;
        float amp;
    };
    struct Splash {
        Dir d;
        float length, width;
    };
    struct Speck {
        float x, y, r;
    };
    Lobe lobes[5];
    for (auto& l : lobes) l = {RandomDir(rng), rng.range(0.3f, 1.0f)};
    Splash splashes[5];
    const int splashCount = 2 + static_cast<int>(rng.below(4));
    for (int i = 0; i < splashCount; ++i) {
        splashes[i] = {RandomDir(rng), rng.range(1.0f, 1.5f), rng.range(0.12f, 0.22f)};
    }
    Speck specks[7];
    for (auto& s : specks) {
        const Dir d = RandomDir(rng);
        const float dist = rng.range(0.9f, 1.45f);
        s = {d.x * dist, d.y * dist, rng.range(0.05f, 0.1f)};
    }

    // Offsets are measured in radii from here on, so the shape does not depend on the radius.
    const float invR = 1.0f / radius;
    for (int py = 0; py < m.size; ++py) {
        for (int px = 0; px < m.size; ++px) {
            const float fx = static_cast<float>(px - m.reach) * invR;
            const float fy = static_cast<float>(py - m.reach) * invR;
            const float d = std::sqrt(fx * fx + fy * fy);
            float lobe = 0.0f;
            if (d > 0.0f) {
                const float ux = fx / d, uy = fy / d;
                for (const auto& l : lobes) {
                    const float c = std::max(0.0f, ux * l.d.x + uy * l.d.y);
                    const float c2 = c * c;
                    // cos^4 of the angle to each lobe, zero on its far side, so a lobe pushes the
                    // edge out only around its own direction; the edge then lies between 0.75 and
                    // 1.11 radii.
                    lobe += l.amp * c2 * c2;
                }
            }
            // A black centre, a brown singe around it fading out raggedly.
            const float edge = 0.75f + 0.3f * std::min(lobe, 1.2f);
            const float core = 1.0f - SmoothStep(0.15f * edge, 0.65f * edge, d);
            const float singe = 1.0f - SmoothStep(0.4f * edge, edge, d);
            float a = 0.55f * singe + 0.45f * core;
            for (int i = 0; i < splashCount; ++i) {
                const Splash& s = splashes[i];
                const float along = fx * s.d.x + fy * s.d.y;
                if (along < 0.4f || along >= s.length) continue;
                const float perp = std::fabs(fx * s.d.y - fy * s.d.x);
                const float taper = 1.0f - along / s.length;
                const float w = s.width * taper;
                // The streak narrows linearly to nothing at its tip and is darkest on its axis;
                // max keeps whichever of streak and burn is darker.
                if (perp < w) a = std::max(a, 0.5f * (1.0f - perp / w) * taper);
            }
            for (const auto& s : specks) {
                const float sx = fx - s.x, sy = fy - s.y;
                const float s2 = (sx * sx + sy * sy) / (s.r * s.r);
                if (s2 < 1.0f) a = std::max(a, 0.45f * (1.0f - s2));
            }
            // Grain, so the burn is not a smooth airbrushed blot.
            a *= 0.8f + 0.2f * rng.uniform();
            // Singe plus core at the centre gives a = 1 before the grain, which is 240 here.
            m.alpha[static_cast<size_t>(py) * m.size + px] =
                static_cast<uint8_t>(std::clamp(RoundToInt(a * 240.0f), 0, 255));
        }
    }
    // Variants also differ by mirroring, which costs nothing.
    if (variant & 1) {
        // Odd variants mirror each row; this comes before the spans so they describe the mirrored
        // rows.
        for (int py = 0; py < m.size; ++py) {
            std::reverse(m.alpha.begin() + py * m.size, m.alpha.begin() + (py + 1) * m.size);
        }
    }
    m.spanBegin.assign(m.size, 0);
    m.spanEnd.assign(m.size, 0);
    // Per row, the first and one past the last nonzero column; a row of zeros keeps the empty span
    // 0, 0. The largest size, 2 * 641 + 1 = 1283, fits int16_t.
    for (int py = 0; py < m.size; ++py) {
        const uint8_t* row = &m.alpha[static_cast<size_t>(py) * m.size];
        int first = m.size, last = -1;
        for (int px = 0; px < m.size; ++px) {
            if (row[px] != 0) {
                first = std::min(first, px);
                last = px;
            }
        }
        if (last >= 0) {
            m.spanBegin[py] = static_cast<int16_t>(first);
            m.spanEnd[py] = static_cast<int16_t>(last + 1);
        }
    }
    return m;
}

// Rounds the clamped radius to half pixels and keeps one shared sprite per step and variant %
// kMarkVariants, built on first request. Radius 7.3 gives q = 15, key 15 * 16 + variant, and a
// sprite made for 7.5, whose seed in MakeMarkSprite uses the same 15.
std::shared_ptr<const MarkSprite> MarkSprites::get(float radius, uint32_t variant) {
    radius = std::clamp(radius, 2.0f, 400.0f);
    const uint32_t q = static_cast<uint32_t>(radius * 2.0f + 0.5f);
    const uint32_t key = q * kMarkVariants + variant % kMarkVariants;
    auto& slot = sprites_[key];
    if (!slot) {
        slot = std::make_shared<const MarkSprite>(
            MakeMarkSprite(static_cast<float>(q) * 0.5f, variant % kMarkVariants));
    }
    return slot;
}

// r must lie inside both the layer and the mark's square, as the parts bake passes do. Each sprite
// byte is scaled by the step: alpha 240 at level 8 gives k = 120.
void DarkenWithMarkScalar(image::Image& layer, const Mark& m, const Rect& r) {
    if (m.level <= 0) return;
    const uint32_t level = static_cast<uint32_t>(m.level);
    const MarkSprite& s = *m.sprite;
    for (int y = r.y0; y < r.y1; ++y) {
        int begin, end;
        if (!SpriteSpan(m, r, y, begin, end)) continue;
        uint32_t* d = layer.data() + static_cast<size_t>(y) * layer.width() + m.x0();
        const uint8_t* a = s.alpha.data() + static_cast<size_t>(y - m.y0()) * s.size;
        for (int x = begin; x < end; ++x) {
            const uint32_t k = a[x] * level / kMarkLevels;
            if (k != 0) d[x] = DarkenPixel(d[x], k);
        }
    }
}

#if KIVO_MARKS_SSE2
// Four pixels per step with the integer steps of DarkenPixel: every product fits 16 unsigned bits
// (alpha * level at most 4080, k * 256 and channel * 256 at most 65280) and the shifts are
// logical.
void DarkenWithMark(image::Image& layer, const Mark& m, const Rect& r) {
    if (m.level <= 0) return;
    const uint32_t level = static_cast<uint32_t>(m.level);
    const MarkSprite& s = *m.sprite;
    const __m128i zero = _mm_setzero_si128();
    const __m128i levelV = _mm_set1_epi16(static_cast<short>(level));
    const __m128i full = _mm_set1_epi16(256);
    const __m128i tint = _mm_set_epi16(0, kTintR, kTintG, kTintB, 0, kTintR, kTintG, kTintB);
    static_assert(kMarkLevels == 16, "the shift below divides by kMarkLevels");
    for (int y = r.y0; y < r.y1; ++y) {
        int begin, end;
        if (!SpriteSpan(m, r, y, begin, end)) continue;
        uint32_t* d = layer.data() + static_cast<size_t>(y) * layer.width() + m.x0();
        const uint8_t* a = s.alpha.data() + static_cast<size_t>(y - m.y0()) * s.size;
        int x = begin;
        for (; x + 4 <= end; x += 4) {
            int32_t four;
            std::memcpy(&four, a + x, 4);
            // Four zero bytes darken nothing, as k = 0 does in the scalar loop.
            if (four == 0) continue;
            const __m128i a16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero);
            const __m128i k16 = _mm_srli_epi16(_mm_mullo_epi16(a16, levelV), 4);
            const __m128i kk = _mm_unpacklo_epi16(k16, k16);
            const __m128i klo = _mm_unpacklo_epi32(kk, kk);  // pixels 0, 1 in all lanes
            const __m128i khi = _mm_unpackhi_epi32(kk, kk);  // pixels 2, 3
            // The alpha lane's tint is 0, so its factor is 256 and alpha comes back unchanged.
            const __m128i flo = _mm_sub_epi16(full, _mm_srli_epi16(_mm_mullo_epi16(klo, tint), 8));
            const __m128i fhi = _mm_sub_epi16(full, _mm_srli_epi16(_mm_mullo_epi16(khi, tint), 8));
            __m128i* p = reinterpret_cast<__m128i*>(d + x);
            const __m128i px = _mm_loadu_si128(p);
            const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(px, zero), flo), 8);
            const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(px, zero), fhi), 8);
            _mm_storeu_si128(p, _mm_packus_epi16(lo, hi));
        }
        for (; x < end; ++x) {
            const uint32_t k = a[x] * level / kMarkLevels;
            if (k != 0) d[x] = DarkenPixel(d[x], k);
        }
    }
}
#else
void DarkenWithMark(image::Image& layer, const Mark& m, const Rect& r) {
    DarkenWithMarkScalar(layer, m, r);
}
#endif

// Takes the new background by value and forgets every saved tile. Tiles are 32 pixels square,
// rounded up, so 1920 x 1080 gives 60 x 34 tiles; whole_ and bakeWhole_ make the next update bake
// everything and return true.
void MarkLayer::reset(image::Image background) {
    baked_ = std::move(background);
    cols_ = (baked_.width() + kSavedTile - 1) >> kSavedShift;
    rows_ = (baked_.height() + kSavedTile - 1) >> kSavedShift;
    saved_.clear();
    saved_.resize(static_cast<size_t>(cols_) * rows_);
    savedTiles_ = 0;
    touched_.assign(saved_.size(), 0);
    bakeCount_ = 0;
    dirty_.clear();
    dirtyArea_ = 0;
    whole_ = true;
    bakeWhole_ = true;
}

// While whole_ is set the next update bakes everything anyway, so no areas are kept. Past
// kMaxDirty areas the list is dropped and the layer goes whole, which also makes update return
// true.
void MarkLayer::markDirty(const Mark& m) {
    if (whole_) return;
    const Rect r = Intersect(MarkRect(m), {0, 0, baked_.width(), baked_.height()});
    if (r.empty()) return;
    if (dirty_.size() >= kMaxDirty) {
        whole_ = bakeWhole_ = true;
        dirty_.clear();
        return;
    }
    dirty_.push_back(r);
    dirtyArea_ += int64_t{r.x1 - r.x0} * (r.y1 - r.y0);
    // Past a screen's worth of areas, one whole re-bake is cheaper.
    if (dirtyArea_ > int64_t{baked_.width()} * baked_.height()) bakeWhole_ = true;
}

// Bakes the whole screen or each dirty area in list order, overlaps simply baked again; whole_ is
// read before being cleared so it can be returned.
bool MarkLayer::update(const std::vector<Mark>& marks, std::vector<Rect>* changed) {
    const bool whole = whole_;
    if (bakeWhole_) {
        bake({0, 0, baked_.width(), baked_.height()}, marks);
    } else {
        for (const Rect& r : dirty_) bake(r, marks);
    }
    // Outside the dirty areas a whole re-bake gives the pixels they had.
    if (!whole && changed) changed->insert(changed->end(), dirty_.begin(), dirty_.end());
    dirty_.clear();
    dirtyArea_ = 0;
    whole_ = bakeWhole_ = false;
    return whole;
}

// Stamps each tile r touches with the current bake and copies the background of any tile not yet
// saved. r must be non-empty and on screen; the last tile comes from r.x1 - 1, so an edge on a
// tile boundary adds no tile.
void MarkLayer::save(const Rect& r) {
    const int w = baked_.width(), h = baked_.height();
    for (int ty = r.y0 >> kSavedShift; ty <= (r.y1 - 1) >> kSavedShift; ++ty) {
        for (int tx = r.x0 >> kSavedShift; tx <= (r.x1 - 1) >> kSavedShift; ++tx) {
            const size_t t = static_cast<size_t>(ty) * cols_ + tx;
            touched_[t] = bakeCount_;
            if (saved_[t]) continue;
            // Not saved yet, so no mark has darkened it: baked_ holds the background.
            saved_[t] = std::make_unique<uint32_t[]>(kSavedTile * kSavedTile);
            ++savedTiles_;
            const int x0 = tx << kSavedShift, y0 = ty << kSavedShift;
            // Tiles on the right and bottom are partial: at height 1080 the last tile row starts
            // at 1056 and copies 24 rows; the rest keeps the zeros make_unique gives an array.
            const int cw = std::min(kSavedTile, w - x0), ch = std::min(kSavedTile, h - y0);
            for (int y = 0; y < ch; ++y) {
                std::memcpy(&saved_[t][static_cast<size_t>(y) * kSavedTile],
                            baked_.data() + static_cast<size_t>(y0 + y) * w + x0,
                            static_cast<size_t>(cw) * 4);
            }
        }
    }
}

// Puts the background back under r, darkens it with each mark of non-zero level in order, then
// frees saved tiles no longer needed. A tile without a saved copy already holds the background.
void MarkLayer::bake(const Rect& r, const std::vector<Mark>& marks) {
    if (r.empty()) return;
    ++bakeCount_;
    const int w = baked_.width(), h = baked_.height();
    // The background back under r, from the tiles kept aside.
    const int tx0 = r.x0 >> kSavedShift, tx1 = (r.x1 - 1) >> kSavedShift;
    const int ty0 = r.y0 >> kSavedShift, ty1 = (r.y1 - 1) >> kSavedShift;
    for (int ty = ty0; ty <= ty1; ++ty) {
        for (int tx = tx0; tx <= tx1; ++tx) {
            const uint32_t* tile = saved_[static_cast<size_t>(ty) * cols_ + tx].get();
            if (!tile) continue;
            const int x0 = std::max(r.x0, tx << kSavedShift);
            const int x1 = std::min(r.x1, (tx + 1) << kSavedShift);
            const int y0 = std::max(r.y0, ty << kSavedShift);
            const int y1 = std::min(r.y1, (ty + 1) << kSavedShift);
            for (int y = y0; y < y1; ++y) {
                std::memcpy(baked_.data() + static_cast<size_t>(y) * w + x0,
                            tile + static_cast<size_t>(y - (ty << kSavedShift)) * kSavedTile +
                                (x0 - (tx << kSavedShift)),
                            static_cast<size_t>(x1 - x0) * 4);
            }
        }
    }
    for (const Mark& m : marks) {
        const Rect part = Intersect(r, MarkRect(m));
        if (part.empty() || m.level <= 0) continue;
        // save must run before darkening: it copies baked_ as it stands, which is still the
        // background for any tile not yet saved.
        save(part);
        DarkenWithMark(baked_, m, part);
    }
    // A tile wholly inside r that no mark needed now holds the background
    // again: its saved copy can go.
    for (int ty = ty0; ty <= ty1; ++ty) {
        for (int tx = tx0; tx <= tx1; ++tx) {
            const size_t t = static_cast<size_t>(ty) * cols_ + tx;
            if (!saved_[t] || touched_[t] == bakeCount_) continue;
            // A tile partly outside r keeps its copy, since its pixels outside r may still be
            // darkened; the min with w and h lets edge tiles count as inside when r reaches the
            // screen's edge.
            const bool inside = (tx << kSavedShift) >= r.x0 && (ty << kSavedShift) >= r.y0 &&
                                std::min((tx + 1) << kSavedShift, w) <= r.x1 &&
                                std::min((ty + 1) << kSavedShift, h) <= r.y1;
            if (inside) {
                saved_[t].reset();
                --savedTiles_;
            }
        }
    }
}

}  // namespace kivo::show
