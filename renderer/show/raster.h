// Software rasterizer primitives for the show: saturating additive splats,
// shifted full-frame copies and row adds. Every write is clipped to the
// target buffer. SSE2 where it pays (AVX2 where the processor has it), with
// a scalar twin that gives the same bytes (the tests compare them).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/pixel_buffer.h"
#include "image/rect.h"

namespace kivo::show {

// A colour for additive drawing: 8.8 fixed point per channel, so 256 is full
// intensity and larger values overdrive towards white. Alpha stays 0 so that
// adding never touches the pixel's alpha byte.
struct Color16 {
    uint16_t b = 0, g = 0, r = 0, a = 0;
};

// 0x00RRGGBB times gain (1.0 = the colour itself), clamped to the 16-bit range.
Color16 MakeColor16(uint32_t rgb, float gain);

// A square of 8-bit intensities centred on its middle pixel.
struct Kernel {
    int radius = 0;  // covers (2 * radius + 1)^2 pixels
    int size = 1;
    int stride = 4;  // values per row: size + 3, zero beyond size so rows can be read in fours
    std::vector<uint8_t> values;  // stride * size, row by row
    // Per row, the columns [begin, end) that are not zero; begin == end if none.
    std::vector<int16_t> spanBegin, spanEnd;
};

enum class KernelShape {
    Soft,  // (1 - d^2/R^2)^2: trails, sparks, cores
    Glow,  // a bright centre with a long soft halo: heads, flashes, fire light
};

// Builds a kernel for a radius in pixels (clamped to 0.5..kMaxKernelRadius).
Kernel MakeKernel(KernelShape shape, float radius);
constexpr float kMaxKernelRadius = 160.0f;

// Kernels by shape and radius, built on first use at quarter-pixel steps.
class KernelCache {
public:
    const Kernel& get(KernelShape shape, float radius);

private:
    std::vector<std::unique_ptr<Kernel>> soft_, glow_;
};

// dst += kernel * colour, per channel, saturating at 255, with the kernel's
// centre at (cx, cy). Pixels outside dst are skipped.
void AddSplat(const image::PixelBuffer& dst, const Kernel& k, int cx, int cy, Color16 c);
// The same without SIMD: the reference the fast path must match.
void AddSplatScalar(const image::PixelBuffer& dst, const Kernel& k, int cx, int cy, Color16 c);

// Like AddSplat, but the picture under the splat is first dimmed by
// kernel * cover / 256 (cover 0..256), so the splat's colour still shows on a
// light picture: a comet over a white window is tinted, not lost in white.
void AddSplatOver(const image::PixelBuffer& dst, const Kernel& k, int cx, int cy, Color16 c,
                  int cover);
void AddSplatOverScalar(const image::PixelBuffer& dst, const Kernel& k, int cx, int cy, Color16 c,
                        int cover);

// Each way the primitives above can run here (scalar first, then SSE2 and
// AVX2 where the build and the processor have them), for the tests that
// hold them to the same bytes.
struct RasterPath {
    const char* name;
    void (*addSplat)(const image::PixelBuffer&, const Kernel&, int, int, Color16);
    void (*addSplatOver)(const image::PixelBuffer&, const Kernel&, int, int, Color16, int);
    void (*blendRowOver)(uint32_t*, const uint32_t*, const uint8_t*, int);
};
std::vector<RasterPath> RasterPaths();

// dst[i] += src[i] per channel, saturating.
void AddRowSaturate(uint32_t* dst, const uint32_t* src, int count);

// dst[i] = dst[i] * keep[i] / 256 + color[i] per channel, saturating: colour
// laid over the picture, which shows through by keep (255: all but nothing
// covered; 0: replaced). The alpha byte of dst is kept.
void BlendRowOver(uint32_t* dst, const uint32_t* color, const uint8_t* keep, int count);
void BlendRowOverScalar(uint32_t* dst, const uint32_t* color, const uint8_t* keep, int count);

// Fills all of dst with src moved by (dx, dy); what src does not cover gets
// `fill`. With dx = dy = 0 and equal sizes this is one plain copy per row.
void CopyShifted(const image::PixelBuffer& dst, image::ConstPixelBuffer src, int dx, int dy,
                 uint32_t fill);
// The part `r` of dst (clipped to dst) as CopyShifted with no shift leaves it:
// src's pixels at the same places, `fill` where src does not reach.
void CopyRect(const image::PixelBuffer& dst, image::ConstPixelBuffer src, const image::Rect& r,
              uint32_t fill);

}  // namespace kivo::show
