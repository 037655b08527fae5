// Puts the show's frames on its window: only what a frame changed, planned
// into clusters (renderer/present_plan.h), each cluster's rectangles copied
// by a BitBlt through a clip region of them, and each cluster sent to the
// display on its own. Under Wine a window's picture reaches the X server as
// one bounding box of everything drawn since the thread last idled; letting
// it idle (an empty-queue peek) between clusters keeps far-apart changes from
// costing the screen between them. On Windows the copies alone are the present.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "image/rect.h"
#include "renderer/present_plan.h"

namespace kivo::renderer {

// How frames reach the window. KIVO_RENDERER_PRESENT picks another way for
// measuring: "whole" (every frame drawn and blitted whole, the reference);
// a number 1..64, the clusters per frame at most; and, alone or before such a
// number, how a cluster is copied: "region" (one BitBlt through a clip
// region of the damage rectangles: only what changed), "blits" (a blit per
// group of damage, priced from blit_cost_bench) or "merged" (at most 16
// large blits, the plan before the region). Otherwise the damage goes out in
// up to kDefaultClusters clusters, each through a clip region.
struct PresentMode {
    static constexpr int kDefaultClusters = 8;
    static constexpr int kMostClusters = 64;
    // Rectangles per clip region: Wine builds a region by a union per
    // rectangle, each as costly as the region so far.
    static constexpr int kDefaultRegionRects = 16;
    enum class Copy { kRegion, kBlits, kMerged };
    bool whole = false;
    int maxClusters = kDefaultClusters;
    Copy copy = Copy::kRegion;
    int regionRects = kDefaultRegionRects;  // KIVO_RENDERER_REGION_RECTS, 1..4096

    static PresentMode FromEnvironment();
    // From the variable's text; the default for anything else.
    static PresentMode FromText(const std::wstring& text);
    std::string name() const;  // "whole", "damage/N" (the region), "blits/N" or "merged/N"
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
    // The show's damage rectangles per frame, and the share of the frame they cover.
    double meanRects() const;
    double damageShare() const;

private:
    // One BitBlt of the blits' bounds through a clip region of them; false
    // if the region could not be made (then the blits go one by one).
    bool BlitThroughRegion(HDC window, HDC frame, const image::Rect* blits, int count);

    PresentMode mode_;
    PresentPlanner planner_;
    long long frames_ = 0, clusters_ = 0, blits_ = 0, rects_ = 0;
    double sent_ = 0, copied_ = 0, damaged_ = 0;  // shares of a frame, summed
    std::vector<char> region_;                    // RGNDATA for a cluster's clip region
};

}  // namespace kivo::renderer
