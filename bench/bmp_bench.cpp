// BMP encoding of a 1920 x 1080 snapshot (goal: at most twice a plain copy of
// the same pixels) and reading it back.
#include <benchmark/benchmark.h>

#include <vector>

#include "image/bmp.h"
#include "image/image.h"

namespace {

using kivo::image::Image;

// Builds an opaque picture whose XOR pattern makes the pixels vary across the frame.
Image Picture(int w, int h) {
    Image img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Alpha is forced to 0xFF, and the unsigned multiply wraps modulo 2^32, which is well
            // defined.
            img.at(x, y) = 0xFF000000u | static_cast<uint32_t>((x * 7) ^ (y * 13)) * 0x010203u;
        }
    }
    return img;
}

void BM_EncodeBmp(benchmark::State& state) {
    const Image img = Picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<uint8_t> out;
    for (auto _ : state) {
        if (!kivo::image::EncodeBmp24(img.view(), out)) state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Counts 4 bytes per source pixel, the size of the 32-bit input, not the size of the 24-bit
    // file.
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * state.range(0) * state.range(1) * 4));
}

void BM_ReadBmp(benchmark::State& state) {
    const Image img = Picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<uint8_t> file;
    // The file is encoded once, before the timed loop, so only ReadBmp is measured.
    if (!kivo::image::EncodeBmp24(img.view(), file)) state.SkipWithError("encode failed");
    for (auto _ : state) {
        auto r = kivo::image::ReadBmp(file.data(), file.size());
        benchmark::DoNotOptimize(r.image.data());
    }
}

}  // namespace

// The /1920/1080 arguments yield the names that bench_main looks up for its ratio lines.
BENCHMARK(BM_EncodeBmp)->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBmp)->Args({1920, 1080})->Unit(benchmark::kMillisecond);
