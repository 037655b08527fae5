// One show run twice side by side, drawn whole every frame and redrawn only
// where it changed, checked after every frame: the same bytes in both targets
// (their guard bands included), and damage rectangles that lie inside the
// target, do not overlap and cover every pixel that changed. Shared by the
// comparison test and the fuzz target, so it reports failures as text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/rect.h"
#include "renderer/show/show.h"
#include "settings/settings_file.h"

namespace kivo::show::test_util {

// A target inside a larger buffer: a guard of kGuardPixels on either side of
// every row (so the pitch is wider than the target) and a guard row above and
// below.
class GuardedTarget {
public:
    static constexpr uint32_t kGuard = 0x5A5A5A5Au;
    static constexpr int kGuardPixels = 5;

    GuardedTarget(int width, int height)
        : w_(width),
          h_(height),
          pitch_(width + 2 * kGuardPixels),
          buffer_(static_cast<size_t>(pitch_) * (static_cast<size_t>(height) + 2), kGuard) {}

    image::PixelBuffer view() { return {buffer_.data() + pitch_ + kGuardPixels, w_, h_, pitch_}; }
    const std::vector<uint32_t>& buffer() const { return buffer_; }
    std::vector<uint32_t>& buffer() { return buffer_; }
    // Buffer index to target position (may lie in the guard).
    int x(size_t i) const { return static_cast<int>(i % pitch_) - kGuardPixels; }
    int y(size_t i) const { return static_cast<int>(i / pitch_) - 1; }

private:
    int w_, h_, pitch_;
    std::vector<uint32_t> buffer_;
};

struct SideBySideStats {
    int frames = 0;
    int wholeFrames = 0;     // damage was one rectangle over the whole target
    int partialFrames = 0;   // damage was less than the whole target
    int stillFrames = 0;     // nothing changed
    double damagedArea = 0;  // sum over frames, as fractions of the target
    size_t mostFires = 0, mostMarks = 0, mostParticles = 0;
};

class SideBySide {
public:
    SideBySide(const settings::SettingsRecord& r, int screenW, int screenH, uint64_t seed,
               int targetW, int targetH)
        : full_(OptionsFromSettings(r), screenW, screenH, seed),
          partial_(OptionsFromSettings(r), screenW, screenH, seed),
          fullTarget_(targetW, targetH),
          partialTarget_(targetW, targetH),
          w_(targetW),
          h_(targetH) {
        full_.setFullRedraw(true);
    }

    void setBackground(const image::Image& picture) {
        full_.setBackground(picture);
        partial_.setBackground(picture);
    }
    void step(double dt) {
        full_.step(dt);
        partial_.step(dt);
        full_.takeEvents();
        partial_.takeEvents();
    }
    Show& partial() { return partial_; }
    GuardedTarget& partialTarget() { return partialTarget_; }
    const SideBySideStats& stats() const { return stats_; }

    // Draws one frame both ways; returns what went wrong, or "" if nothing.
    std::string drawAndCompare() {
        if (checkChanges_) previous_ = partialTarget_.buffer();
        full_.draw(fullTarget_.view());
        partial_.draw(partialTarget_.view());
        const int frame = stats_.frames++;
        auto fail = [frame](const std::string& what) {
            return "frame " + std::to_string(frame) + ": " + what;
        };

        const std::vector<uint32_t>& a = fullTarget_.buffer();
        const std::vector<uint32_t>& b = partialTarget_.buffer();
        if (std::memcmp(a.data(), b.data(), a.size() * 4) != 0) {
            size_t i = 0;
            while (a[i] == b[i]) ++i;
            return fail("pixel (" + std::to_string(fullTarget_.x(i)) + ", " +
                        std::to_string(fullTarget_.y(i)) + ") is " + Hex(b[i]) +
                        " where a whole frame has " + Hex(a[i]));
        }

        const std::vector<image::Rect>& damage = partial_.damage();
        int64_t area = 0;
        for (const image::Rect& r : damage) {
            if (r.empty() || r.x < 0 || r.y < 0 || r.x + r.w > w_ || r.y + r.h > h_) {
                return fail("damage rectangle " + Describe(r) + " is empty or outside the " +
                            std::to_string(w_) + "x" + std::to_string(h_) + " target");
            }
            area += int64_t{r.w} * r.h;
        }
        const bool whole = damage.size() == 1 && damage[0] == image::Rect{0, 0, w_, h_};
        if (frame == 0 && !whole) return fail("the first frame is not reported whole");
        stats_.wholeFrames += whole ? 1 : 0;
        stats_.partialFrames += !whole && !damage.empty() ? 1 : 0;
        stats_.stillFrames += damage.empty() ? 1 : 0;
        stats_.damagedArea += static_cast<double>(area) / (static_cast<double>(w_) * h_);
        stats_.mostFires = std::max(stats_.mostFires, partial_.fires().size());
        stats_.mostMarks = std::max(stats_.mostMarks, partial_.marks().size());
        stats_.mostParticles = std::max(stats_.mostParticles, partial_.particles().size());

        if (checkChanges_ && frame > 0 && !whole) {
            if (std::string why = CheckCover(damage); !why.empty()) return fail(why);
        }
        return "";
    }

    // Whether to check that the damage covers every changed pixel (keeps a
    // copy of the last frame; on by default).
    void setCheckChanges(bool on) { checkChanges_ = on; }

private:
    static std::string Hex(uint32_t v) {
        char s[16];
        std::snprintf(s, sizeof s, "%08X", v);
        return s;
    }
    static std::string Describe(const image::Rect& r) {
        // Appended to a string rather than "{" + std::to_string(...): GCC 12 at -O3 reports a
        // false overlap (-Wrestrict) for a literal put in front of a temporary string.
        std::string s = "{";
        s.append(std::to_string(r.x)).append(", ").append(std::to_string(r.y)).append(", ");
        s.append(std::to_string(r.w)).append(", ").append(std::to_string(r.h)).append("}");
        return s;
    }

    // Non-overlapping rectangles that hold every pixel changed since the last frame.
    std::string CheckCover(const std::vector<image::Rect>& damage) {
        covered_.assign(static_cast<size_t>(w_) * h_, 0);
        for (const image::Rect& r : damage) {
            for (int y = r.y; y < r.y + r.h; ++y) {
                uint8_t* row = &covered_[static_cast<size_t>(y) * w_];
                for (int x = r.x; x < r.x + r.w; ++x) {
                    if (row[x]++ != 0) {
                        return "damage rectangle " + Describe(r) + " overlaps another at (" +
                               std::to_string(x) + ", " + std::to_string(y) + ")";
                    }
                }
            }
        }
        const std::vector<uint32_t>& now = partialTarget_.buffer();
        for (size_t i = 0; i < now.size(); ++i) {
            if (now[i] == previous_[i]) continue;
            const int x = partialTarget_.x(i), y = partialTarget_.y(i);
            if (x < 0 || y < 0 || x >= w_ || y >= h_) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                       ") outside the target changed";
            }
            if (covered_[static_cast<size_t>(y) * w_ + x] == 0) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                       ") changed outside the damage";
            }
        }
        return "";
    }

    Show full_, partial_;
    GuardedTarget fullTarget_, partialTarget_;
    int w_, h_;
    bool checkChanges_ = true;
    std::vector<uint32_t> previous_;
    std::vector<uint8_t> covered_;
    SideBySideStats stats_;
};

}  // namespace kivo::show::test_util
