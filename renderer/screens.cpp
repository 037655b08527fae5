/*
 * Decides which monitors get a window and a show. PlanDesk drops empty monitors and puts a single
 * primary first, then skips monitors contained in another. Each remaining monitor gets a show, the
 * night backdrop or a dark window by its size and a running memory total, and PlanDesk accumulates
 * the desk's bounding box. SameScreens compares plans, ScreenSeed derives per-screen seeds, and
 * ImpactPan maps desk x to a pan.
 */
#include "renderer/screens.h"

#include <algorithm>
#include <limits>

#include "renderer/show/show.h"

namespace kivo::renderer {
namespace {

// Edges are computed in 64 bits so rectangles near the int range cannot overflow; a rectangle
// equal to b counts as inside it.
bool Inside(const image::Rect& a, const image::Rect& b) {
    const int64_t ax1 = int64_t{a.x} + a.w, ay1 = int64_t{a.y} + a.h;
    const int64_t bx1 = int64_t{b.x} + b.w, by1 = int64_t{b.y} + b.h;
    return a.x >= b.x && a.y >= b.y && ax1 <= bx1 && ay1 <= by1;
}

int ClampToInt(int64_t v) {
    return static_cast<int>(
        std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

uint64_t ScreenBytes(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    // Both sides are positive here, so the unsigned casts keep their values; e.g. 1920 x 1080
    // gives 1920 * 1080 * 4 * 4 = 33,177,600 bytes.
    return uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 4u *
           kBuffersPerScreen;
}

DeskPlan PlanDesk(const std::vector<Monitor>& monitors, int primaryWidth, int primaryHeight,
                  uint64_t budgetBytes) {
    std::vector<Monitor> list;
    for (const Monitor& m : monitors) {
        if (!m.rect.empty()) list.push_back(m);
    }
    if (list.empty()) {
        Monitor fallback;
        fallback.rect = {0, 0, std::max(primaryWidth, 1), std::max(primaryHeight, 1)};
        fallback.primary = true;
        list.push_back(fallback);
    }
    // One primary, first in the list.
    auto primary =
        std::find_if(list.begin(), list.end(), [](const Monitor& m) { return m.primary; });
    if (primary == list.end()) {
        primary = std::find_if(list.begin(), list.end(), [](const Monitor& m) {
            return Inside({0, 0, 1, 1}, m.rect);
        });
        if (primary == list.end()) primary = list.begin();
    }
    // Rotating only the range [primary, primary + 1) moves the primary to the front and keeps the
    // others in their listed order.
    std::rotate(list.begin(), primary, primary + 1);
    for (size_t i = 0; i < list.size(); ++i) list[i].primary = i == 0;

    DeskPlan plan;
    uint64_t used = 0;
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const image::Rect& r = list[i].rect;
        bool covered = false;
        for (size_t j = 0; j < list.size() && !covered; ++j) {
            if (j == i || !Inside(r, list[j].rect)) continue;
            // Of two equal ones the earlier keeps its window.
            covered = !(list[j].rect == r) || j < i;
        }
        if (covered) continue;

        ScreenPlan s;
        s.monitor = list[i];
        const uint64_t bytes = ScreenBytes(r.w, r.h);
        if (r.w > show::Show::kMaxScreenSide || r.h > show::Show::kMaxScreenSide) {
            s.why = "larger than the show's " + std::to_string(show::Show::kMaxScreenSide) +
                    " pixels a side";
            s.night = true;
        } else if (bytes > budgetBytes || used > budgetBytes - bytes) {
            s.why = "over the memory budget of " + std::to_string(budgetBytes >> 20) + " MB";
        } else {
            s.show = true;
            used += bytes;
        }
        const int64_t x1 = int64_t{r.x} + r.w, y1 = int64_t{r.y} + r.h;
        if (plan.screens.empty()) {
            left = r.x, top = r.y, right = x1, bottom = y1;
        } else {
            left = std::min<int64_t>(left, r.x), top = std::min<int64_t>(top, r.y);
            right = std::max(right, x1), bottom = std::max(bottom, y1);
        }
        plan.screens.push_back(std::move(s));
    }
    plan.desk = {ClampToInt(left), ClampToInt(top), ClampToInt(right - left),
                 ClampToInt(bottom - top)};
    return plan;
}

bool SameScreens(const DeskPlan& a, const DeskPlan& b) {
    return std::equal(a.screens.begin(), a.screens.end(), b.screens.begin(), b.screens.end(),
                      [](const ScreenPlan& x, const ScreenPlan& y) {
                          return x.monitor.device == y.monitor.device &&
                                 x.monitor.rect == y.monitor.rect &&
                                 x.monitor.primary == y.monitor.primary && x.show == y.show &&
                                 x.night == y.night;
                      });
}

uint64_t ScreenSeed(uint64_t sessionSeed, int index) {
    if (index == 0) return sessionSeed;
    // splitmix64 of the session's seed and the index.
    uint64_t z = sessionSeed + static_cast<uint64_t>(index) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

float ImpactPan(double deskX, const image::Rect& desk) {
    const double width = std::max(desk.w, 1);
    // Maps the desk's left edge to -1 and its right edge to 1 before scaling by 0.7; the centre
    // gives 0, points outside clamp to the ends, and a zero width counts as 1.
    const double pan = std::clamp((deskX - desk.x) / width * 2.0 - 1.0, -1.0, 1.0);
    return static_cast<float>(pan) * 0.7f;
}

}  // namespace kivo::renderer
