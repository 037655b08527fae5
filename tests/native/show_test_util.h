// Helpers shared by the show tests: settings records and stepping a show.
#pragma once

#include <cstdint>
#include <functional>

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

}  // namespace kivo::show::test_util
