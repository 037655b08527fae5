// Helpers shared by the show tests: settings records and stepping a show.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "image/image.h"
#include "renderer/show/show.h"
#include "settings/settings_file.h"

namespace kivo::show::test_util {

// A busy show: many large, fast comets, fires, marks and shake.
inline settings::SettingsRecord Busy() {
    settings::SettingsRecord r;
    r.DozodCount = 20;
    r.DovuvOize = 5;
    r.DovuvOpeed = 8;
    r.FireSeconds = 3;
    r.MarksSeconds = 4;
    r.ScreenShake = 1;
    return r;
}

// A picture with some structure, so shifted or misplaced pixels show.
inline image::Image Pattern(int w, int h) {
    image::Image img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            img.at(x, y) = image::Rgb(static_cast<uint32_t>(x * 3 + y) & 0xFF,
                                      static_cast<uint32_t>(y * 5) & 0xFF,
                                      static_cast<uint32_t>(x ^ y) & 0xFF);
        }
    }
    return img;
}

// Steps the show `frames` times at 60 frames a second, calling `each` after
// every step with the frame number.
inline void StepFrames(Show& show, int frames, const std::function<void(int)>& each) {
    for (int i = 0; i < frames; ++i) {
        show.step(1.0 / 60.0);
        each(i);
    }
}

// The checksum of every frame of a show over Pattern(w, h) at 60 frames a second.
inline std::vector<uint64_t> FrameChecksums(const settings::SettingsRecord& r, int w, int h,
                                            uint64_t seed, int frames) {
    Show show(OptionsFromSettings(r), w, h, seed);
    show.setBackground(Pattern(w, h));
    image::Image frame(w, h);
    std::vector<uint64_t> sums;
    StepFrames(show, frames, [&](int) {
        show.draw(frame.view());
        sums.push_back(image::PixelChecksum(frame.view()));
    });
    return sums;
}

// A fixed show, the same on every compiler and platform we build for: Busy()
// with random colours, 320x240, seed 1, 150 frames. The same numbers come out
// of `kivocom-frames --width 320 --height 240 --frames 150 --seed 1
// --settings <20,255,128,0,4,3,1,0,8,0,5,0,255,128,0,1,0,-1> --background
// <Pattern(320, 240) as a BMP>` for frames 29, 89 and 149. Change them only
// with a deliberate change to the look.
struct KnownChecksum {
    int frame;
    uint64_t sum;
};
inline constexpr KnownChecksum kFixedShowChecksums[] = {
    {29, 0xeef93d9c3c24ef22ull}, {89, 0xcd1dbf887b2e315bull}, {149, 0x4110df8f021389a5ull}};

inline std::vector<uint64_t> FixedShowChecksums() {
    settings::SettingsRecord r = Busy();
    r.RandomColors = 1;
    return FrameChecksums(r, 320, 240, 1, 150);
}

}  // namespace kivo::show::test_util
