// The cost of one frame of the show (step + draw, no presenting) in a steady
// state over a desktop picture, redrawn in part (only what changed) and drawn
// whole, beside the floor of a whole frame: one plain copy of a frame-sized
// buffer. Shows:
//   typical  the settings line 20,255,160,40,60,10,0,0,5,0,3,0,255,220,120,1,0,-1
//            (20 comets, marks 60 s, fires 10 s, speed 5, size 3, random colours)
//   largest  every count and size at its top: 50 comets, speed 10, size 5,
//            fires 30 s and marks 360 s (both at their caps), random colours
//   shaking  largest with screen shake: whole frames while it shakes
//   busy     50 largest comets at speed 2, fires 1 s, marks 6 s, shake
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "image/image.h"
#include "renderer/show/show.h"
#include "settings/settings_file.h"

namespace {

using kivo::image::Image;
using kivo::show::Show;

kivo::settings::SettingsRecord Settings(const std::string& name) {
    kivo::settings::SettingsRecord r;
    if (name == "typical") {
        return kivo::settings::ReadSettings("20,255,160,40,60,10,0,0,5,0,3,0,255,220,120,1,0,-1")
            .record;
    }
    if (name == "busy") {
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
    r.DozodCount = 50;
    r.DovuvOize = 5;
    r.DovuvOpeed = 10;
    r.FireSeconds = 30;
    r.MarksSeconds = 360;
    r.RandomColors = 1;
    r.ScreenShake = name == "shaking" ? 1 : 0;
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

// One warmed-up show per settings and size, shared by the repetitions and
// by both ways of drawing (a whole frame leaves what a partial one needs).
Scene& SceneFor(const std::string& settings, int w, int h) {
    static std::map<std::tuple<std::string, int, int>, Scene> scenes;
    Scene& s = scenes[{settings, w, h}];
    if (!s.show) {
        s.show =
            std::make_unique<Show>(kivo::show::OptionsFromSettings(Settings(settings)), w, h, 42);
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

void FrameCost(benchmark::State& state, const std::string& settings, bool whole) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    Scene& s = SceneFor(settings, w, h);
    s.show->setFullRedraw(whole);
    double comets = 0, fires = 0, marks = 0, area = 0, rects = 0;
    for (auto _ : state) {
        s.show->step(1.0 / 60.0);
        s.show->draw(s.frame.view());
        benchmark::DoNotOptimize(s.frame.data());
        benchmark::ClobberMemory();
        s.show->takeEvents();
        comets += s.show->cometsInFlight();
        fires += static_cast<double>(s.show->fires().size());
        marks += static_cast<double>(s.show->marks().size());
        for (const kivo::image::Rect& r : s.show->damage()) area += double(r.w) * r.h;
        rects += static_cast<double>(s.show->damage().size());
    }
    s.show->setFullRedraw(false);
    const double n = static_cast<double>(state.iterations());
    state.counters["comets"] = comets / n;
    state.counters["fires"] = fires / n;
    state.counters["marks"] = marks / n;
    state.counters["damage%"] = 100.0 * area / n / (double(w) * h);
    state.counters["rects"] = rects / n;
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

// BM_Frame/<settings>/<way>/<width>/<height>
const bool kRegistered = [] {
    for (const char* settings : {"typical", "largest", "shaking"}) {
        for (bool whole : {false, true}) {
            const std::string name =
                std::string("BM_Frame/") + settings + (whole ? "/whole" : "/partial");
            benchmark::RegisterBenchmark(name.c_str(), FrameCost, std::string(settings), whole)
                ->Args({1920, 1080})
                ->Args({3840, 2160})
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark("BM_Frame/busy/partial", FrameCost, std::string("busy"), false)
        ->Args({1920, 1080})
        ->Args({1024, 768})
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

BENCHMARK(BM_CopyFloor)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Args({1024, 768})
    ->Unit(benchmark::kMillisecond);
