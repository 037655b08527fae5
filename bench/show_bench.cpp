// The cost of one frame of the show (step + draw, no presenting) in a busy
// steady state: 50 comets of the largest size, about 30 fires and 200 marks,
// screen shake on, over a desktop picture. Beside it, the floor: one plain
// copy of a frame-sized buffer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "image/image.h"
#include "renderer/show/show.h"

namespace {

using kivo::image::Image;
using kivo::show::Show;

kivo::settings::SettingsRecord BusySettings() {
    kivo::settings::SettingsRecord r;
    r.DozodCount = 50;
    r.DovuvOize = 5;
    r.SameSize = 1;
    r.DovuvOpeed = 2;
    r.FireSeconds = 1;   // about 30 impacts a second: ~30 fires burning
    r.MarksSeconds = 6;  // and ~200 marks fading
    r.ScreenShake = 1;
    r.DozodColor = 0x00C8FFFF;
    r.TrailColor = 0x000080FF;
    return r;
}

// A desktop-like picture: a gradient wallpaper with a few light windows.
Image Desktop(int w, int h) {
    Image img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            img.at(x, y) =
                kivo::image::Rgb(30 + 40 * x / w, 90 + 60 * (h - y) / h, 150 + 80 * (h - y) / h);
        }
    }
    for (int i = 0; i < 3; ++i) {
        const int x0 = w * (1 + 3 * i) / 12, y0 = h * (1 + 2 * i) / 10;
        for (int y = y0; y < y0 + h / 2 && y < h; ++y) {
            for (int x = x0; x < x0 + w / 3 && x < w; ++x) img.at(x, y) = 0xFFF0F0F0u;
        }
    }
    return img;
}

struct Scene {
    std::unique_ptr<Show> show;
    Image frame;
};

// One warmed-up show per size, shared by the repetitions.
Scene& SceneFor(int w, int h) {
    static std::map<std::pair<int, int>, Scene> scenes;
    Scene& s = scenes[{w, h}];
    if (!s.show) {
        s.show = std::make_unique<Show>(BusySettings(), w, h, 42);
        s.show->setBackground(Desktop(w, h));
        s.frame = Image(w, h);
        for (int i = 0; i < 600; ++i) {  // ten seconds: the sky fills and marks pile up
            s.show->step(1.0 / 60.0);
            s.show->draw(s.frame.view());
            s.show->takeEvents();
        }
    }
    return s;
}

void BM_Frame(benchmark::State& state) {
    Scene& s = SceneFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    double comets = 0, fires = 0, marks = 0;
    for (auto _ : state) {
        s.show->step(1.0 / 60.0);
        s.show->draw(s.frame.view());
        benchmark::DoNotOptimize(s.frame.data());
        benchmark::ClobberMemory();
        s.show->takeEvents();
        comets += s.show->cometsInFlight();
        fires += static_cast<double>(s.show->fires().size());
        marks += static_cast<double>(s.show->marks().size());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["comets"] = comets / n;
    state.counters["fires"] = fires / n;
    state.counters["marks"] = marks / n;
}

void BM_CopyFloor(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0) * state.range(1));
    Image src(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 0xFF102030u);
    Image dst(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), n * 4);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n * 4));
}

}  // namespace

BENCHMARK(BM_Frame)->Args({1920, 1080})->Args({1024, 768})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFloor)->Args({1920, 1080})->Args({1024, 768})->Unit(benchmark::kMillisecond);
