// Puts the show's frames on its window: only what a frame changed, planned
// into clusters and blits (renderer/present_plan.h), each cluster sent to the
// display on its own. Under Wine a window's picture reaches the X server as
// one bounding box of everything drawn since the thread last idled; letting
// it idle (an empty-queue peek) between clusters keeps far-apart changes from
// costing the screen between them. On Windows the blits alone are the present.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "image/rect.h"
#include "renderer/present_plan.h"

namespace kivo::renderer {

// How frames reach the window. KIVO_RENDERER_PRESENT picks another way for
// measuring: "whole" (every frame drawn and blitted whole, the reference), or
// a number 1..64, the clusters per frame at most. Otherwise the damage goes
// out in up to kDefaultClusters clusters.
struct PresentMode {
    static constexpr int kDefaultClusters = 8;
    static constexpr int kMostClusters = 64;
    bool whole = false;
    int maxClusters = kDefaultClusters;

    static PresentMode FromEnvironment();
    std::string name() const;  // "whole" or "damage/N"
};

class WindowPresenter {
public:
    explicit WindowPresenter(const PresentMode& mode);
    const PresentMode& mode() const { return mode_; }

    // Copies the parts of `frame` (a width x height picture) that `damage`
    // names to the same place on `window`, cluster by cluster.
    void Present(HDC window, HDC frame, int width, int height,
                 const std::vector<image::Rect>& damage);
    // Copies `area` of `frame` to `window`: what WM_PAINT asks for.
    static void Paint(HDC window, HDC frame, const RECT& area);

    // Per frame presented so far, on average: clusters, blits, and the shares
    // of the frame sent to the display (the clusters' boxes) and copied.
    double meanClusters() const;
    double meanBlits() const;
    double sentShare() const;
    double copiedShare() const;

private:
    PresentMode mode_;
    PresentPlanner planner_;
    long long frames_ = 0, clusters_ = 0, blits_ = 0;
    double sent_ = 0, copied_ = 0;  // shares of a frame, summed
};

}  // namespace kivo::renderer
