// Rasterizer primitives. The AVX2, SSE2 and scalar paths compute exactly
// (k * c) >> 8 per channel, saturate to 255 and add with saturation, so the
// frames do not depend on which path ran.
#include "renderer/show/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
// Selects the SIMD paths below; without it each public function forwards to its scalar loop.
#define KIVO_SHOW_SSE2 1
// Eight pixels at a time where the processor can (asked at start-up).
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
// The AVX2 functions are compiled for that target by attribute; kAvx2 decides at run time whether
// they run.
#define KIVO_SHOW_AVX2 1
#endif
#endif

namespace kivo::show {
namespace {

// Adds byte by byte, alpha included, capping each at 255: 200 + 100 gives 255.
inline uint32_t AddPixelSaturate(uint32_t d, uint32_t s) {
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        const uint32_t v = ((d >> sh) & 0xFF) + ((s >> sh) & 0xFF);
        out |= (v > 255 ? 255u : v) << sh;
    }
    return out;
}

// k * 256 * c >> 16 equals (k * c) >> 8, the value SIMD code gets from mulhi of (k << 8) by c;
// with k at most 255 and c at most 65535 the product stays below 2^32. k = 128, c = 300 gives 150;
// k = 255, c = 1000 gives 996, capped to 255.
inline uint32_t ScaleChannel(uint32_t k, uint32_t c) {
    const uint32_t v = (k * 256u * c) >> 16;
    return v > 255 ? 255 : v;
}

// The colour scaled by kernel value k in every channel, alpha included, as one packed pixel.
inline uint32_t SplatPixel(uint32_t k, Color16 c) {
    return ScaleChannel(k, c.b) | (ScaleChannel(k, c.g) << 8) | (ScaleChannel(k, c.r) << 16) |
           (ScaleChannel(k, c.a) << 24);
}

// The kernel rows [FirstRow, EndRow) that fall on the target, for a kernel whose
// top row lands on row y0: a target that is a band of a frame cuts most away.
inline int FirstRow(int y0) { return std::max(0, -y0); }
// When y0 is at or below the target's height the result is at most FirstRow, so the caller's loop
// runs no row.
inline int EndRow(const image::PixelBuffer& dst, const Kernel& k, int y0) {
    return std::min(k.size, dst.height - y0);
}

// Clips one kernel row against the target; returns false when nothing is left.
inline bool ClipRow(const image::PixelBuffer& dst, const Kernel& k, int x0, int y, int ky,
                    int& begin, int& end) {
    // begin and end are kernel columns; -x0 and width - x0 clip them to the target's columns 0 and
    // width.
    if (y < 0 || y >= dst.height) return false;
    begin = std::max<int>(k.spanBegin[ky], -x0);
    end = std::min<int>(k.spanEnd[ky], dst.width - x0);
    return begin < end;
}

// The picture dimmed by f/256 per colour channel (alpha kept).
inline uint32_t ScalePixel(uint32_t d, uint32_t f) {
    // f runs 0..256; 256 returns the picture as it was.
    return (((d & 0xFF) * f) >> 8) | (((((d >> 8) & 0xFF) * f) >> 8) << 8) |
           (((((d >> 16) & 0xFF) * f) >> 8) << 16) | (d & 0xFF000000u);
}

// Dims by k * cover / 256 out of 256, then adds the splat: k = 200 with cover 128 dims by 100,
// leaving 156/256 of each channel; k = 255 with cover 256 leaves 1/256. Alpha is only added to.
inline uint32_t OverPixel(uint32_t d, uint32_t k, Color16 c, uint32_t cover) {
    return AddPixelSaturate(ScalePixel(d, 256 - ((k * cover) >> 8)), SplatPixel(k, c));
}

// keep 0 leaves 1/256 of each colour channel, so 255 becomes 0; the picture's alpha is kept, then
// c is added with saturation, its alpha byte included.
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

// Each channel times gain, rounded half up and held to 0..65535; NaN and negatives give 0, and 200
// at gain 2.5 gives 500. Only r, g and b are set.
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

// A square of size = 2 * radius + 1 rows, each stride = size + 3 bytes; the 3 zero bytes after a
// row let the four- and eight-pixel loops read whole groups past spanEnd without leaving the row.
// A soft kernel of radius 3 reaches 3.5: k.radius 3, size 7, stride 10.
Kernel MakeKernel(KernelShape shape, float radius) {
    radius = std::clamp(radius, 0.5f, kMaxKernelRadius);
    Kernel k;
    // The soft shape reaches zero at radius; keep half a pixel more so a small
    // splat still lights its neighbours.
    const float reach = shape == KernelShape::Soft ? radius + 0.5f : radius;
    // Truncated, so a glow of radius 3.7 spans 3 pixels on each side of the centre.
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
            // At and past reach the value is 0, so a glow of whole-number radius 3 leaves its
            // pixel at (3, 0), where d2 = 1, empty.
            if (d2 < 1.0f) {
                if (shape == KernelShape::Soft) {
                    const float t = 1.0f - d2;
                    v = t * t;
                } else {
                    // (1 - d)^2 falloff shaped by a Lorentzian for the hot centre.
                    const float d = d2 > 0.0f ? std::sqrt(d2) : 0.0f;
                    const float t = 1.0f - d;
                    // At the centre v = 1; at half the reach v = 0.25 * (0.15 + 0.85 / 4), about
                    // 0.091, stored as 23.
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

// Rounds the radius to quarter pixels: 3.1 gives q = 12 and the kernel for 3.0. Each shape has a
// table indexed by q and grown on demand; entries are unique_ptrs, so a resize moves pointers and
// references returned earlier stay valid.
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

// Adds the kernel-scaled colour to every pixel under the kernel centred on (cx, cy), clipped to
// dst.
void AddSplatScalar(const image::PixelBuffer& dst, const Kernel& k, int cx, int cy, Color16 c) {
    const int x0 = cx - k.radius, y0 = cy - k.radius;
    for (int ky = FirstRow(y0), rows = EndRow(dst, k, y0); ky < rows; ++ky) {
        int begin, end;
        if (!ClipRow(dst, k, x0, y0 + ky, ky, begin, end)) continue;
        const uint8_t* kv = &k.values[static_cast<size_t>(ky) * k.stride];
        uint32_t* d = dst.row(y0 + ky) + x0;
        for (int x = begin; x < end; ++x) d[x] = AddPixelSaturate(d[x], SplatPixel(kv[x], c));
    }
}

void AddSplatOverScalar(const image::PixelBuffer& dst, const Kernel& k, int cx, int cy, Color16 c,
                        int cover) {
    // cover 0 leaves the picture undimmed, so the splat is only added.
    const uint32_t cv = static_cast<uint32_t>(std::clamp(cover, 0, 256));
    const int x0 = cx - k.radius, y0 = cy - k.radius;
    for (int ky = FirstRow(y0), rows = EndRow(dst, k, y0); ky < rows; ++ky) {
        int begin, end;
        if (!ClipRow(dst, k, x0, y0 + ky, ky, begin, end)) continue;
        const uint8_t* kv = &k.values[static_cast<size_t>(ky) * k.stride];
        uint32_t* d = dst.row(y0 + ky) + x0;
        for (int x = begin; x < end; ++x) d[x] = OverPixel(d[x], kv[x], c, cv);
    }
}

#if KIVO_SHOW_SSE2
namespace {

// Four pixels of each primitive with SSE2. The AVX2 paths do eight at a time
// with the same arithmetic and use these for what is left of a row.

inline __m128i Color16x2(Color16 c) {
    // _mm_set_epi16 lists the highest lane first, so lanes run b, g, r, a for each of two pixels,
    // the byte order of a little-endian 0xAARRGGBB pixel.
    return _mm_set_epi16(static_cast<short>(c.a), static_cast<short>(c.r), static_cast<short>(c.g),
                         static_cast<short>(c.b), static_cast<short>(c.a), static_cast<short>(c.r),
                         static_cast<short>(c.g), static_cast<short>(c.b));
}

// The colour cover for AddSplatOver, per channel; the alpha lane is never dimmed.
inline __m128i Cover16x2(uint32_t cover) {
    const short cs = static_cast<short>(cover);
    return _mm_set_epi16(0, cs, cs, cs, 0, cs, cs, cs);
}

// Four kernel bytes as (k << 8) in the 16-bit lanes of pixels 0, 1 (lo) and 2, 3 (hi).
inline void KernelFour(const uint8_t* kv, __m128i& k8lo, __m128i& k8hi) {
    // Doubling the bytes and then the pairs gives each kernel byte four times; interleaving under
    // zero bytes puts each in the high byte of a 16-bit lane.
    int32_t four;
    std::memcpy(&four, kv, 4);
    __m128i kk = _mm_cvtsi32_si128(four);
    kk = _mm_unpacklo_epi8(kk, kk);
    kk = _mm_unpacklo_epi16(kk, kk);  // each kernel byte in all 4 channels
    k8lo = _mm_unpacklo_epi8(_mm_setzero_si128(), kk);
    k8hi = _mm_unpackhi_epi8(_mm_setzero_si128(), kk);
}

inline void SplatFour(uint32_t* d, const uint8_t* kv, __m128i col) {
    __m128i k8lo, k8hi;
    KernelFour(kv, k8lo, k8hi);
    // mulhi of (k << 8) by c gives (k * c) >> 8.
    const __m128i add = _mm_packus_epi16(_mm_mulhi_epu16(k8lo, col), _mm_mulhi_epu16(k8hi, col));
    __m128i* p = reinterpret_cast<__m128i*>(d);
    // adds_epu8 caps each byte at 255, as AddPixelSaturate does.
    _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), add));
}

inline void SplatOverFour(uint32_t* d, const uint8_t* kv, __m128i col, __m128i coverV) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(256);
    __m128i k8lo, k8hi;
    KernelFour(kv, k8lo, k8hi);
    const __m128i addLo = _mm_mulhi_epu16(k8lo, col);
    const __m128i addHi = _mm_mulhi_epu16(k8hi, col);
    // mulhi of (k << 8) by cover is (k * cover) >> 8, so each factor matches OverPixel; the alpha
    // lane's cover is 0, so its factor stays 256.
    const __m128i fLo = _mm_sub_epi16(full, _mm_mulhi_epu16(k8lo, coverV));
    const __m128i fHi = _mm_sub_epi16(full, _mm_mulhi_epu16(k8hi, coverV));
    __m128i* p = reinterpret_cast<__m128i*>(d);
    const __m128i px = _mm_loadu_si128(p);
    // channel * factor is at most 255 * 256, inside 16 unsigned bits, and the shift is logical.
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(px, zero), fLo), 8);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(px, zero), fHi), 8);
    _mm_storeu_si128(p, _mm_adds_epu8(_mm_packus_epi16(lo, hi), _mm_packus_epi16(addLo, addHi)));
}

// The factor per pixel is keep + 1, as in BlendPixel; the alpha lanes are forced to 256 so the
// picture's alpha passes through before the colour is added with saturation.
inline void BlendFour(uint32_t* d, const uint32_t* color, const uint8_t* keep) {
    const __m128i zero = _mm_setzero_si128();
    // The alpha lane keeps all of the picture.
    const __m128i alphaKeep = _mm_set_epi16(256, 0, 0, 0, 256, 0, 0, 0);
    const __m128i alphaMask = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    int32_t four;
    std::memcpy(&four, keep, 4);
    __m128i k = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero);  // 4 x u16
    k = _mm_add_epi16(k, _mm_set1_epi16(1));
    k = _mm_unpacklo_epi16(k, k);
    __m128i klo = _mm_unpacklo_epi32(k, k);
    __m128i khi = _mm_unpackhi_epi32(k, k);
    klo = _mm_or_si128(_mm_andnot_si128(alphaMask, klo), alphaKeep);
    khi = _mm_or_si128(_mm_andnot_si128(alphaMask, khi), alphaKeep);
    __m128i* p = reinterpret_cast<__m128i*>(d);
    const __m128i px = _mm_loadu_si128(p);
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(px, zero), klo), 8);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(px, zero), khi), 8);
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(color));
    _mm_storeu_si128(p, _mm_adds_epu8(_mm_packus_epi16(lo, hi), c));
}

// The columns of kernel row ky to draw, or false if none. Whole fours reach
// past the span into the row's zero padding where the target has room:
// adding zero (or dimming by nothing) leaves those pixels as they are.
inline bool PaddedRow(const image::PixelBuffer& dst, const Kernel& k, int x0, int y, int ky,
                      int& begin, int& end) {
    if (!ClipRow(dst, k, x0, y, ky, begin, end)) return false;
    const int padded = begin + ((end - begin + 3) & ~3);
    if (padded <= dst.width - x0) end = padded;
    return true;
}

// Four pixels per step, then single pixels where PaddedRow could not round up.
void AddSplatSse2(const image::PixelBuffer& dst, const Kernel& k, int cx, int cy, Color16 c) {
    const int x0 = cx - k.radius, y0 = cy - k.radius;
    const __m128i col = Color16x2(c);
    for (int ky = FirstRow(y0), rows = EndRow(dst, k, y0); ky < rows; ++ky) {
        int begin, end;
        if (!PaddedRow(dst, k, x0, y0 + ky, ky, begin, end)) continue;
        const uint8_t* kv = &k.values[static_cast<size_t>(ky) * k.stride];
        uint32_t* d = dst.row(y0 + ky) + x0;
        int x = begin;
        for (; x + 4 <= end; x += 4) SplatFour(d + x, kv + x, col);
        for (; x < end; ++x) d[x] = AddPixelSaturate(d[x], SplatPixel(kv[x], c));
    }
}

void AddSplatOverSse2(const image::PixelBuffer& dst, const Kernel& k, int cx, int cy, Color16 c,
                      int cover) {
    const uint32_t cv = static_cast<uint32_t>(std::clamp(cover, 0, 256));
    const int x0 = cx - k.radius, y0 = cy - k.radius;
    const __m128i col = Color16x2(c), coverV = Cover16x2(cv);
    for (int ky = FirstRow(y0), rows = EndRow(dst, k, y0); ky < rows; ++ky) {
        int begin, end;
        if (!PaddedRow(dst, k, x0, y0 + ky, ky, begin, end)) continue;
        const uint8_t* kv = &k.values[static_cast<size_t>(ky) * k.stride];
        uint32_t* d = dst.row(y0 + ky) + x0;
        int x = begin;
        for (; x + 4 <= end; x += 4) SplatOverFour(d + x, kv + x, col, coverV);
        for (; x < end; ++x) d[x] = OverPixel(d[x], kv[x], c, cv);
    }
}

// No padding to rely on here, so the last count % 4 pixels go one by one.
void BlendRowOverSse2(uint32_t* dst, const uint32_t* color, const uint8_t* keep, int count) {
    int i = 0;
    for (; i + 4 <= count; i += 4) BlendFour(dst + i, color + i, keep + i);
    for (; i < count; ++i) dst[i] = BlendPixel(dst[i], color[i], keep[i]);
}

#if KIVO_SHOW_AVX2
// Eight pixels at a time. A 256-bit register works as two 128-bit halves:
// the low half holds pixels 0-3 and the high half pixels 4-7, so each half
// goes through the very steps of the SSE2 code.
#define KIVO_AVX2 __attribute__((target("avx2")))

// From eight kernel bytes in each half, (k << 8) in the 16-bit lanes of
// pixels 0, 1 | 4, 5 (lo) and 2, 3 | 6, 7 (hi): zero, then the byte.
KIVO_AVX2 inline void KernelEight(const uint8_t* kv, __m256i& k8lo, __m256i& k8hi) {
    // The 8 kernel bytes are copied to both halves; shuffles index within a half, so the upper
    // half picks bytes 4 to 7 by their own indices.
    const __m256i bytes =
        _mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kv)));
    constexpr char z = -128;  // a zero byte
    k8lo = _mm256_shuffle_epi8(bytes,
                               _mm256_setr_epi8(z, 0, z, 0, z, 0, z, 0, z, 1, z, 1, z, 1, z, 1,  //
                                                z, 4, z, 4, z, 4, z, 4, z, 5, z, 5, z, 5, z, 5));
    k8hi = _mm256_shuffle_epi8(bytes,
                               _mm256_setr_epi8(z, 2, z, 2, z, 2, z, 2, z, 3, z, 3, z, 3, z, 3,  //
                                                z, 6, z, 6, z, 6, z, 6, z, 7, z, 7, z, 7, z, 7));
}

KIVO_AVX2 void AddSplatAvx2(const image::PixelBuffer& dst, const Kernel& k, int cx, int cy,
                            Color16 c) {
    const int x0 = cx - k.radius, y0 = cy - k.radius;
    const __m128i col = Color16x2(c);
    // Both halves carry the same two-pixel colour, so all eight pixels get c.
    const __m256i col2 = _mm256_broadcastsi128_si256(col);
    for (int ky = FirstRow(y0), rows = EndRow(dst, k, y0); ky < rows; ++ky) {
        int begin, end;
        if (!PaddedRow(dst, k, x0, y0 + ky, ky, begin, end)) continue;
        const uint8_t* kv = &k.values[static_cast<size_t>(ky) * k.stride];
        uint32_t* d = dst.row(y0 + ky) + x0;
        int x = begin;
        // Eight pixels per step, then fours and single pixels for the rest of the span.
        for (; x + 8 <= end; x += 8) {
            __m256i k8lo, k8hi;
            KernelEight(kv + x, k8lo, k8hi);
            const __m256i add =
                _mm256_packus_epi16(_mm256_mulhi_epu16(k8lo, col2), _mm256_mulhi_epu16(k8hi, col2));
            __m256i* p = reinterpret_cast<__m256i*>(d + x);
            _mm256_storeu_si256(p, _mm256_adds_epu8(_mm256_loadu_si256(p), add));
        }
        for (; x + 4 <= end; x += 4) SplatFour(d + x, kv + x, col);
        for (; x < end; ++x) d[x] = AddPixelSaturate(d[x], SplatPixel(kv[x], c));
    }
}

KIVO_AVX2 void AddSplatOverAvx2(const image::PixelBuffer& dst, const Kernel& k, int cx, int cy,
                                Color16 c, int cover) {
    const uint32_t cv = static_cast<uint32_t>(std::clamp(cover, 0, 256));
    const int x0 = cx - k.radius, y0 = cy - k.radius;
    const __m128i col = Color16x2(c), coverV = Cover16x2(cv);
    const __m256i col2 = _mm256_broadcastsi128_si256(col);
    const __m256i cover2 = _mm256_broadcastsi128_si256(coverV);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(256);
    for (int ky = FirstRow(y0), rows = EndRow(dst, k, y0); ky < rows; ++ky) {
        int begin, end;
        if (!PaddedRow(dst, k, x0, y0 + ky, ky, begin, end)) continue;
        const uint8_t* kv = &k.values[static_cast<size_t>(ky) * k.stride];
        uint32_t* d = dst.row(y0 + ky) + x0;
        int x = begin;
        for (; x + 8 <= end; x += 8) {
            __m256i k8lo, k8hi;
            KernelEight(kv + x, k8lo, k8hi);
            const __m256i addLo = _mm256_mulhi_epu16(k8lo, col2);
            const __m256i addHi = _mm256_mulhi_epu16(k8hi, col2);
            // Same factors as SplatOverFour, 256 - (k * cover) >> 8, alpha lane left at 256.
            const __m256i fLo = _mm256_sub_epi16(full, _mm256_mulhi_epu16(k8lo, cover2));
            const __m256i fHi = _mm256_sub_epi16(full, _mm256_mulhi_epu16(k8hi, cover2));
            __m256i* p = reinterpret_cast<__m256i*>(d + x);
            const __m256i px = _mm256_loadu_si256(p);
            // Unpacking within each half gives pixels 0, 1 | 4, 5 and 2, 3 | 6, 7, the lanes
            // KernelEight filled; packus restores pixel order.
            const __m256i lo =
                _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(px, zero), fLo), 8);
            const __m256i hi =
                _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(px, zero), fHi), 8);
            _mm256_storeu_si256(p, _mm256_adds_epu8(_mm256_packus_epi16(lo, hi),
                                                    _mm256_packus_epi16(addLo, addHi)));
        }
        for (; x + 4 <= end; x += 4) SplatOverFour(d + x, kv + x, col, coverV);
        for (; x < end; ++x) d[x] = OverPixel(d[x], kv[x], c, cv);
    }
}

// Eight pixels per step with the steps of BlendFour: keep bytes zero-extended, raised by 1, alpha
// lanes forced to 256.
KIVO_AVX2 void BlendRowOverAvx2(uint32_t* dst, const uint32_t* color, const uint8_t* keep,
                                int count) {
    constexpr char z = -128;
    // keep bytes zero-extended into the 16-bit lanes of pixels 0, 1 | 4, 5 and 2, 3 | 6, 7.
    const __m256i spreadLo = _mm256_setr_epi8(0, z, 0, z, 0, z, 0, z, 1, z, 1, z, 1, z, 1, z,  //
                                              4, z, 4, z, 4, z, 4, z, 5, z, 5, z, 5, z, 5, z);
    const __m256i spreadHi = _mm256_setr_epi8(2, z, 2, z, 2, z, 2, z, 3, z, 3, z, 3, z, 3, z,  //
                                              6, z, 6, z, 6, z, 6, z, 7, z, 7, z, 7, z, 7, z);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi16(1);
    // The alpha lane keeps all of the picture.
    const __m256i alphaKeep =
        _mm256_set_epi16(256, 0, 0, 0, 256, 0, 0, 0, 256, 0, 0, 0, 256, 0, 0, 0);
    const __m256i alphaMask = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i bytes =
            _mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(keep + i)));
        // Adding 1 turns keep 255 into 256, leaving the picture whole.
        __m256i klo = _mm256_add_epi16(_mm256_shuffle_epi8(bytes, spreadLo), one);
        __m256i khi = _mm256_add_epi16(_mm256_shuffle_epi8(bytes, spreadHi), one);
        klo = _mm256_or_si256(_mm256_andnot_si256(alphaMask, klo), alphaKeep);
        khi = _mm256_or_si256(_mm256_andnot_si256(alphaMask, khi), alphaKeep);
        __m256i* p = reinterpret_cast<__m256i*>(dst + i);
        const __m256i d = _mm256_loadu_si256(p);
        const __m256i lo =
            _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), klo), 8);
        const __m256i hi =
            _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), khi), 8);
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(color + i));
        _mm256_storeu_si256(p, _mm256_adds_epu8(_mm256_packus_epi16(lo, hi), c));
    }
    // Fours, then single pixels, for the last count % 8.
    for (; i + 4 <= count; i += 4) BlendFour(dst + i, color + i, keep + i);
    for (; i < count; ++i) dst[i] = BlendPixel(dst[i], color[i], keep[i]);
}

// Asked once, when the program starts.
const bool kAvx2 = [] {
    // Initialises the CPU data the check reads; this runs during static initialisation, possibly
    // before the runtime would do so.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#else
// Without an AVX2 build the dispatchers below always take the SSE2 paths.
constexpr bool kAvx2 = false;
#endif

}  // namespace

// AVX2 when the processor has it, else SSE2; here the scalar loop is reached only through
// RasterPaths.
void AddSplat(const image::PixelBuffer& dst, const Kernel& k, int cx, int cy, Color16 c) {
#if KIVO_SHOW_AVX2
    if (kAvx2) return AddSplatAvx2(dst, k, cx, cy, c);
#endif
    AddSplatSse2(dst, k, cx, cy, c);
}

void AddSplatOver(const image::PixelBuffer& dst, const Kernel& k, int cx, int cy, Color16 c,
                  int cover) {
#if KIVO_SHOW_AVX2
    if (kAvx2) return AddSplatOverAvx2(dst, k, cx, cy, c, cover);
#endif
    AddSplatOverSse2(dst, k, cx, cy, c, cover);
}

void BlendRowOver(uint32_t* dst, const uint32_t* color, const uint8_t* keep, int count) {
#if KIVO_SHOW_AVX2
    if (kAvx2) return BlendRowOverAvx2(dst, color, keep, count);
#endif
    BlendRowOverSse2(dst, color, keep, count);
}

// SSE2 four at a time, single pixels for the rest; there is no AVX2 variant.
void AddRowSaturate(uint32_t* dst, const uint32_t* src, int count) {
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i* p = reinterpret_cast<__m128i*>(dst + i);
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), s));
    }
    for (; i < count; ++i) dst[i] = AddPixelSaturate(dst[i], src[i]);
}

// Every path that can run here, by name, for running them side by side: scalar and SSE2 always,
// AVX2 only on a processor that has it.
std::vector<RasterPath> RasterPaths() {
    std::vector<RasterPath> paths = {
        {"scalar", AddSplatScalar, AddSplatOverScalar, BlendRowOverScalar},
        {"sse2", AddSplatSse2, AddSplatOverSse2, BlendRowOverSse2}};
#if KIVO_SHOW_AVX2
    if (kAvx2) paths.push_back({"avx2", AddSplatAvx2, AddSplatOverAvx2, BlendRowOverAvx2});
#endif
    return paths;
}
#else
// Without SSE2 each public function is its scalar loop.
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

std::vector<RasterPath> RasterPaths() {
    return {{"scalar", AddSplatScalar, AddSplatOverScalar, BlendRowOverScalar}};
}
#endif

// Copies src moved by (dx, dy) into dst and fills what it does not cover. Both 100 wide with dx =
// 10: columns 10..99 take source 0..89 and 0..9 are fill; with dx = -10, columns 0..89 take source
// 10..99 and 90..99 are fill.
void CopyShifted(const image::PixelBuffer& dst, image::ConstPixelBuffer src, int dx, int dy,
                 uint32_t fill) {
    if (dst.width <= 0 || dst.height <= 0) return;
    // Source columns [sx0, sx0 + n) land at destination columns [x0, x0 + n).
    const int x0 = std::clamp(dx, 0, dst.width);
    // Clamping to x0 keeps n at 0 or more when src lands wholly left or right of dst.
    const int x1 = std::clamp(src.width + dx, x0, dst.width);
    const int n = x1 - x0;
    for (int y = 0; y < dst.height; ++y) {
        uint32_t* d = dst.row(y);
        const int sy = y - dy;
        // Rows with no source row, or with no overlapping columns, are all fill.
        if (sy < 0 || sy >= src.height || n <= 0) {
            std::fill(d, d + dst.width, fill);
            continue;
        }
        std::fill(d, d + x0, fill);
        std::memcpy(d + x0, src.row(sy) + (x0 - dx), static_cast<size_t>(n) * 4);
        std::fill(d + x1, d + dst.width, fill);
    }
}

// Copies r from src at the same position, clipped to dst; parts beyond src's width or height are
// fill. r 100 wide from column 0 over a src 60 wide copies columns 0..59 and fills 60..99.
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
