// Rasterizer primitives. The SSE2 paths and the scalar ones compute exactly
// (k * c) >> 8 per channel, saturate to 255 and add with saturation, so the
// frames do not depend on which path ran.
#include "renderer/show/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KIVO_SHOW_SSE2 1
#endif

namespace kivo::show {
namespace {

inline uint32_t AddPixelSaturate(uint32_t d, uint32_t s) {
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        const uint32_t v = ((d >> sh) & 0xFF) + ((s >> sh) & 0xFF);
        out |= (v > 255 ? 255u : v) << sh;
    }
    return out;
}

inline uint32_t ScaleChannel(uint32_t k, uint32_t c) {
    const uint32_t v = (k * 256u * c) >> 16;
    return v > 255 ? 255 : v;
}

inline uint32_t SplatPixel(uint32_t k, Color16 c) {
    return ScaleChannel(k, c.b) | (ScaleChannel(k, c.g) << 8) | (ScaleChannel(k, c.r) << 16) |
           (ScaleChannel(k, c.a) << 24);
}

// Clips one kernel row against the target; returns false when nothing is left.
inline bool ClipRow(const image::PixelBuffer& dst, const Kernel& k, int x0, int y, int ky,
                    int& begin, int& end) {
    if (y < 0 || y >= dst.height) return false;
    begin = std::max<int>(k.spanBegin[ky], -x0);
    end = std::min<int>(k.spanEnd[ky], dst.width - x0);
    return begin < end;
}

// The picture dimmed by f/256 per colour channel (alpha kept).
inline uint32_t ScalePixel(uint32_t d, uint32_t f) {
    return (((d & 0xFF) * f) >> 8) | (((((d >> 8) & 0xFF) * f) >> 8) << 8) |
           (((((d >> 16) & 0xFF) * f) >> 8) << 16) | (d & 0xFF000000u);
}

inline uint32_t OverPixel(uint32_t d, uint32_t k, Color16 c, uint32_t cover) {
    return AddPixelSaturate(ScalePixel(d, 256 - ((k * cover) >> 8)), SplatPixel(k, c));
}

inline uint32_t BlendPixel(uint32_t d, uint32_t c, uint32_t keep) {
    const uint32_t k = keep + 1;  // 1..256, so keep 255 leaves the picture as it was
    const uint32_t scaled = (((d & 0xFF) * k) >> 8) | (((((d >> 8) & 0xFF) * k) >> 8) << 8) |
                            (((((d >> 16) & 0xFF) * k) >> 8) << 16) | (d & 0xFF000000u);
    return AddPixelSaturate(scaled, c);
}

}  // namespace

void BlendRowOverScalar(uint32_t* dst, const uint32_t* color, const uint8_t* keep, int count) {
    for (int i = 0; i < count; ++i) dst[i] = BlendPixel(dst[i], color[i], keep[i]);
}

Color16 MakeColor16(uint32_t rgb, float gain) {
    auto ch = [gain](uint32_t v) -> uint16_t {
        const float f = static_cast<float>(v) * gain + 0.5f;
        if (!(f > 0.0f)) return 0;
        if (f >= 65535.0f) return 65535;
        return static_cast<uint16_t>(f);
    };
    Color16 c;
    c.r = ch((rgb >> 16) & 0xFF);
    c.g = ch((rgb >> 8) & 0xFF);
    c.b = ch(rgb & 0xFF);
    return c;
}

Kernel MakeKernel(KernelShape shape, float radius) {
    radius = std::clamp(radius, 0.5f, kMaxKernelRadius);
    Kernel k;
    // The soft shape reaches zero at radius; keep half a pixel more so a small
    // splat still lights its neighbours.
    const float reach = shape == KernelShape::Soft ? radius + 0.5f : radius;
    k.radius = static_cast<int>(reach);
    k.size = 2 * k.radius + 1;
    k.stride = k.size + 3;
    k.values.assign(static_cast<size_t>(k.stride) * k.size, 0);
    k.spanBegin.assign(k.size, 0);
    k.spanEnd.assign(k.size, 0);
    const float inv = 1.0f / (reach * reach);
    for (int y = 0; y < k.size; ++y) {
        int first = k.size, last = -1;
        for (int x = 0; x < k.size; ++x) {
            const float dx = static_cast<float>(x - k.radius);
            const float dy = static_cast<float>(y - k.radius);
            const float d2 = (dx * dx + dy * dy) * inv;  // (d / reach)^2
            float v = 0.0f;
            if (d2 < 1.0f) {
                if (shape == KernelShape::Soft) {
                    const float t = 1.0f - d2;
                    v = t * t;
                } else {
                    // (1 - d)^2 falloff shaped by a Lorentzian for the hot centre.
                    const float d = d2 > 0.0f ? std::sqrt(d2) : 0.0f;
                    const float t = 1.0f - d;
                    v = t * t * (0.15f + 0.85f / (1.0f + 12.0f * d2));
                }
            }
            const int q = static_cast<int>(v * 255.0f + 0.5f);
            k.values[static_cast<size_t>(y) * k.stride + x] = static_cast<uint8_t>(q);
            if (q > 0) {
                first = std::min(first, x);
                last = x;
            }
        }
        if (last >= 0) {
            k.spanBegin[y] = static_cast<int16_t>(first);
            k.spanEnd[y] = static_cast<int16_t>(last + 1);
        }
    }
    return k;
}

const Kernel& KernelCache::get(KernelShape shape, float radius) {
    radius = std::clamp(radius, 0.5f, kMaxKernelRadius);
    const size_t q = static_cast<size_t>(radius * 4.0f + 0.5f);
    auto& table = shape == KernelShape::Soft ? soft_ : glow_;
    if (table.size() <= q) table.resize(q + 1);
    if (!table[q]) {
        table[q] = std::make_unique<Kernel>(MakeKernel(shape, static_cast<float>(q) * 0.25f));
    }
    return *table[q];
}

void AddSplatScalar(const image::PixelBuffer& dst, const Kernel& k, int cx, int cy, Color16 c) {
    const int x0 = cx - k.radius, y0 = cy - k.radius;
    for (int ky = 0; ky < k.size; ++ky) {
        int begin, end;
        if (!ClipRow(dst, k, x0, y0 + ky, ky, begin, end)) continue;
        const uint8_t* kv = &k.values[static_cast<size_t>(ky) * k.stride];
        uint32_t* d = dst.row(y0 + ky) + x0;
        for (int x = begin; x < end; ++x) d[x] = AddPixelSaturate(d[x], SplatPixel(kv[x], c));
    }
}

void AddSplatOverScalar(const image::PixelBuffer& dst, const Kernel& k, int cx, int cy, Color16 c,
                        int cover) {
    const uint32_t cv = static_cast<uint32_t>(std::clamp(cover, 0, 256));
    const int x0 = cx - k.radius, y0 = cy - k.radius;
    for (int ky = 0; ky < k.size; ++ky) {
        int begin, end;
        if (!ClipRow(dst, k, x0, y0 + ky, ky, begin, end)) continue;
        const uint8_t* kv = &k.values[static_cast<size_t>(ky) * k.stride];
        uint32_t* d = dst.row(y0 + ky) + x0;
        for (int x = begin; x < end; ++x) d[x] = OverPixel(d[x], kv[x], c, cv);
    }
}

#if KIVO_SHOW_SSE2
void AddSplatOver(const image::PixelBuffer& dst, const Kernel& k, int cx, int cy, Color16 c,
                  int cover) {
    const uint32_t cv = static_cast<uint32_t>(std::clamp(cover, 0, 256));
    const int x0 = cx - k.radius, y0 = cy - k.radius;
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(256);
    const __m128i col =
        _mm_set_epi16(static_cast<short>(c.a), static_cast<short>(c.r), static_cast<short>(c.g),
                      static_cast<short>(c.b), static_cast<short>(c.a), static_cast<short>(c.r),
                      static_cast<short>(c.g), static_cast<short>(c.b));
    // The alpha lane is never dimmed.
    const short cs = static_cast<short>(cv);
    const __m128i coverV = _mm_set_epi16(0, cs, cs, cs, 0, cs, cs, cs);
    for (int ky = 0; ky < k.size; ++ky) {
        int begin, end;
        if (!ClipRow(dst, k, x0, y0 + ky, ky, begin, end)) continue;
        const uint8_t* kv = &k.values[static_cast<size_t>(ky) * k.stride];
        uint32_t* d = dst.row(y0 + ky) + x0;
        const int room = dst.width - x0;
        const int padded = begin + ((end - begin + 3) & ~3);
        if (padded <= room) end = padded;
        int x = begin;
        for (; x + 4 <= end; x += 4) {
            int32_t four;
            std::memcpy(&four, kv + x, 4);
            __m128i kk = _mm_cvtsi32_si128(four);
            kk = _mm_unpacklo_epi8(kk, kk);
            kk = _mm_unpacklo_epi16(kk, kk);
            const __m128i k8lo = _mm_unpacklo_epi8(zero, kk);  // k << 8 per lane
            const __m128i k8hi = _mm_unpackhi_epi8(zero, kk);
            const __m128i addLo = _mm_mulhi_epu16(k8lo, col);
            const __m128i addHi = _mm_mulhi_epu16(k8hi, col);
            const __m128i fLo = _mm_sub_epi16(full, _mm_mulhi_epu16(k8lo, coverV));
            const __m128i fHi = _mm_sub_epi16(full, _mm_mulhi_epu16(k8hi, coverV));
            __m128i* p = reinterpret_cast<__m128i*>(d + x);
            const __m128i px = _mm_loadu_si128(p);
            const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(px, zero), fLo), 8);
            const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(px, zero), fHi), 8);
            _mm_storeu_si128(
                p, _mm_adds_epu8(_mm_packus_epi16(lo, hi), _mm_packus_epi16(addLo, addHi)));
        }
        for (; x < end; ++x) d[x] = OverPixel(d[x], kv[x], c, cv);
    }
}

void AddSplat(const image::PixelBuffer& dst, const Kernel& k, int cx, int cy, Color16 c) {
    const int x0 = cx - k.radius, y0 = cy - k.radius;
    const __m128i zero = _mm_setzero_si128();
    const __m128i col =
        _mm_set_epi16(static_cast<short>(c.a), static_cast<short>(c.r), static_cast<short>(c.g),
                      static_cast<short>(c.b), static_cast<short>(c.a), static_cast<short>(c.r),
                      static_cast<short>(c.g), static_cast<short>(c.b));
    for (int ky = 0; ky < k.size; ++ky) {
        int begin, end;
        if (!ClipRow(dst, k, x0, y0 + ky, ky, begin, end)) continue;
        const uint8_t* kv = &k.values[static_cast<size_t>(ky) * k.stride];
        uint32_t* d = dst.row(y0 + ky) + x0;
        // Whole fours reach past the span into the row's zero padding where
        // the target has room: adding zero leaves those pixels as they are.
        const int room = dst.width - x0;
        const int padded = begin + ((end - begin + 3) & ~3);
        if (padded <= room) end = padded;
        int x = begin;
        for (; x + 4 <= end; x += 4) {
            int32_t four;
            std::memcpy(&four, kv + x, 4);
            __m128i kk = _mm_cvtsi32_si128(four);
            kk = _mm_unpacklo_epi8(kk, kk);
            kk = _mm_unpacklo_epi16(kk, kk);  // each kernel byte in all 4 channels
            // (k << 8) in 16-bit lanes; mulhi by c gives (k * c) >> 8.
            const __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, kk), col);
            const __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, kk), col);
            const __m128i add = _mm_packus_epi16(lo, hi);
            __m128i* p = reinterpret_cast<__m128i*>(d + x);
            _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), add));
        }
        for (; x < end; ++x) d[x] = AddPixelSaturate(d[x], SplatPixel(kv[x], c));
    }
}

void AddRowSaturate(uint32_t* dst, const uint32_t* src, int count) {
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i* p = reinterpret_cast<__m128i*>(dst + i);
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), s));
    }
    for (; i < count; ++i) dst[i] = AddPixelSaturate(dst[i], src[i]);
}
void BlendRowOver(uint32_t* dst, const uint32_t* color, const uint8_t* keep, int count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    // The alpha lane keeps all of the picture.
    const __m128i alphaKeep = _mm_set_epi16(256, 0, 0, 0, 256, 0, 0, 0);
    const __m128i alphaMask = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        int32_t four;
        std::memcpy(&four, keep + i, 4);
        __m128i k = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero);  // 4 x u16
        k = _mm_add_epi16(k, one);
        k = _mm_unpacklo_epi16(k, k);
        __m128i klo = _mm_unpacklo_epi32(k, k);
        __m128i khi = _mm_unpackhi_epi32(k, k);
        klo = _mm_or_si128(_mm_andnot_si128(alphaMask, klo), alphaKeep);
        khi = _mm_or_si128(_mm_andnot_si128(alphaMask, khi), alphaKeep);
        __m128i* p = reinterpret_cast<__m128i*>(dst + i);
        const __m128i d = _mm_loadu_si128(p);
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), klo), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), khi), 8);
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(color + i));
        _mm_storeu_si128(p, _mm_adds_epu8(_mm_packus_epi16(lo, hi), c));
    }
    for (; i < count; ++i) dst[i] = BlendPixel(dst[i], color[i], keep[i]);
}
#else
void AddSplatOver(const image::PixelBuffer& dst, const Kernel& k, int cx, int cy, Color16 c,
                  int cover) {
    AddSplatOverScalar(dst, k, cx, cy, c, cover);
}

void BlendRowOver(uint32_t* dst, const uint32_t* color, const uint8_t* keep, int count) {
    BlendRowOverScalar(dst, color, keep, count);
}

void AddSplat(const image::PixelBuffer& dst, const Kernel& k, int cx, int cy, Color16 c) {
    AddSplatScalar(dst, k, cx, cy, c);
}

void AddRowSaturate(uint32_t* dst, const uint32_t* src, int count) {
    for (int i = 0; i < count; ++i) dst[i] = AddPixelSaturate(dst[i], src[i]);
}
#endif

void CopyShifted(const image::PixelBuffer& dst, image::ConstPixelBuffer src, int dx, int dy,
                 uint32_t fill) {
    if (dst.width <= 0 || dst.height <= 0) return;
    // Source columns [sx0, sx0 + n) land at destination columns [x0, x0 + n).
    const int x0 = std::clamp(dx, 0, dst.width);
    const int x1 = std::clamp(src.width + dx, x0, dst.width);
    const int n = x1 - x0;
    for (int y = 0; y < dst.height; ++y) {
        uint32_t* d = dst.row(y);
        const int sy = y - dy;
        if (sy < 0 || sy >= src.height || n <= 0) {
            std::fill(d, d + dst.width, fill);
            continue;
        }
        std::fill(d, d + x0, fill);
        std::memcpy(d + x0, src.row(sy) + (x0 - dx), static_cast<size_t>(n) * 4);
        std::fill(d + x1, d + dst.width, fill);
    }
}

void CopyRect(const image::PixelBuffer& dst, image::ConstPixelBuffer src, const image::Rect& r,
              uint32_t fill) {
    const int x0 = std::max(r.x, 0), x1 = std::min(r.x + r.w, dst.width);
    const int y0 = std::max(r.y, 0), y1 = std::min(r.y + r.h, dst.height);
    if (x0 >= x1 || y0 >= y1) return;
    // Columns [x0, sx1) come from src, the rest of the row is fill.
    const int sx1 = std::clamp(src.width, x0, x1);
    for (int y = y0; y < y1; ++y) {
        uint32_t* d = dst.row(y);
        if (y >= src.height) {
            std::fill(d + x0, d + x1, fill);
            continue;
        }
        std::memcpy(d + x0, src.row(y) + x0, static_cast<size_t>(sx1 - x0) * 4);
        std::fill(d + sx1, d + x1, fill);
    }
}

}  // namespace kivo::show
