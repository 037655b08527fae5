// Cost of one 20 ms block of the impact-sound mix, the unit the renderer hands
// to the sound device. Goal: at most 0.2 ms with all eight voices busy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "renderer/sound/mixer.h"

namespace {

void BM_MixBlock(benchmark::State& state) {
    const kivo::sound::MixFormat format{static_cast<int>(state.range(0)),
                                        static_cast<int>(state.range(1))};
    const int voices = static_cast<int>(state.range(2));
    const int frames = format.sampleRate / 50;  // 20 ms
    kivo::sound::Mixer mixer(format);
    std::vector<int16_t> block(static_cast<size_t>(frames) * format.channels);
    uint64_t seed = 1;
    for (auto _ : state) {
        // Keep the voice count up: impacts end and new ones start.
        while (mixer.activeVoices() < voices) {
            mixer.Play(seed, 0.3f + 0.1f * static_cast<float>(seed % 7), 1.0f,
                       static_cast<float>(seed % 5) * 0.5f - 1.0f);
            ++seed;
        }
        mixer.Mix(block.data(), frames);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames"] = frames;
}

BENCHMARK(BM_MixBlock)
    ->ArgNames({"rate", "channels", "voices"})
    ->Args({44100, 2, 8})
    ->Args({44100, 2, 1})
    ->Args({22050, 1, 8})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
