// Any bytes: a show with the settings, screen and target size, seed and frame
// timing they make, run twice side by side (drawn whole every frame, and
// redrawn only where it changed) gives the same bytes after every frame, and
// its damage rectangles lie in the target, do not overlap and hold every
// pixel that changed.
//
// Input: a 12-byte header, then a settings file as the renderer reads it (the
// record as loaded, like the renderer, even when the reader stops early).
//   0-1  screen width, 2-3 screen height (little-endian, 0 counts as 1; the
//        area is capped at kMaxArea by lowering the height, so the fuzzer
//        stays within its memory limit while 16384 x 4 can still be tried)
//   4-7  seed
//   8    frames to draw, 1..32
//   9    fortieths of a second stepped before the first frame, 0..6.375
//   10   frames a second, 24..279
//   11   flags: bit 0 the target is wider and taller than the screen by
//        bits 4-5 * 5 pixels, bit 1 narrower and shorter; bit 2 a desktop
//        picture; bit 3 a new picture halfway through
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "image/image.h"
#include "settings/settings_file.h"
#include "tests/native/show_damage_check.h"

namespace {

constexpr int64_t kMaxArea = 96 * 96;

kivo::image::Image Picture(int w, int h, uint32_t seed) {
    kivo::image::Image img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            img.at(x, y) = kivo::image::Rgb((x * 7 + seed) & 0xFF, (y * 5) & 0xFF,
                                            ((x ^ y) + (seed >> 8)) & 0xFF);
        }
    }
    return img;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kHeader = 12;
    if (size < kHeader) return 0;
    auto u16 = [data](size_t i) { return data[i] | (data[i + 1] << 8); };
    const int w = std::clamp(u16(0), 1, kivo::show::Show::kMaxScreenSide);
    int h = std::clamp(u16(2), 1, kivo::show::Show::kMaxScreenSide);
    if (int64_t{w} * h > kMaxArea) h = static_cast<int>(std::max<int64_t>(1, kMaxArea / w));
    const uint32_t seed = data[4] | (data[5] << 8) | (data[6] << 16) | (uint32_t{data[7]} << 24);
    const int frames = 1 + data[8] % 32;
    const double warmUp = data[9] / 40.0;
    const double fps = 24.0 + data[10];
    const uint8_t flags = data[11];
    const int delta = 5 * ((flags >> 4) & 3);
    int tw = w, th = h;
    if (flags & 1) {
        tw += delta;
        th += delta;
    } else if (flags & 2) {
        tw = std::max(1, w - delta);
        th = std::max(1, h - delta);
    }

    const auto loaded = kivo::settings::ReadSettings(
        std::string_view(reinterpret_cast<const char*>(data + kHeader), size - kHeader));
    kivo::show::test_util::SideBySide run(loaded.record, w, h, seed, tw, th);
    if (flags & 4) run.setBackground(Picture(w, h, seed));
    if (warmUp > 0) run.step(warmUp);
    for (int i = 0; i < frames; ++i) {
        if ((flags & 8) && i == frames / 2) run.setBackground(Picture(w + 3, h + 1, ~seed));
        run.step(1.0 / fps);
        const std::string why = run.drawAndCompare();
        if (!why.empty()) {
            std::fprintf(stderr, "%dx%d target %dx%d seed %u: %s\n", w, h, tw, th, seed,
                         why.c_str());
            abort();
        }
    }
    return 0;
}
