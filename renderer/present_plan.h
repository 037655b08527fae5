// How a shell puts a frame's damage on screen: which rectangles to copy, and
// in which groups to send them. Portable: the prices come from the shell.
//
// A group ("cluster") reaches the display as one piece, costing its bounding
// box plus a fixed price; inside it, each copy ("blit") costs its own area
// plus a smaller fixed price. Under Wine a window's picture goes to the X
// server as the bounding box of everything drawn since the last flush, so
// far-apart damage has to go out in separate clusters; on Windows a cluster
// is simply its blits.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/rect.h"

namespace kivo::renderer {

struct PresentCosts {
    int64_t clusterPixels = 0;  // the fixed price of one more cluster, in pixels
    int64_t blitPixels = 0;     // the fixed price of one more blit, in pixels
    int maxClusters = 1;        // clusters per frame at most (at least 1)
    int maxBlits = 1;           // blits per frame at most (at least one per cluster)
    // What sending a cluster narrower than the frame costs per pixel, in
    // percent of a full-width one (100..400). An X server copies full-width
    // rows of shared memory in one piece and narrower ones through a
    // scratch pixmap; a cluster for which that is cheaper is widened.
    int narrowPercent = 100;
    // The blits are the damage rectangles themselves (cut to the frame), each
    // in the cluster that holds it, top to bottom: for a shell that copies a
    // cluster in one call through a clip region of them, so that only what
    // changed is copied. blitPixels and maxBlits then play no part.
    bool damageBlits = false;
};

struct PresentPlan {
    // What to copy, cluster by cluster. Blits may overlap one another; the
    // blits of all clusters together cover every damaged pixel of the frame,
    // and the blits of one cluster have its bounds as their bounding box.
    std::vector<image::Rect> blits;
    // Cluster i is blits [i ? clusterEnd[i - 1] : 0, clusterEnd[i]).
    std::vector<int> clusterEnd;
    // Each cluster's bounds: what the display receives for it.
    std::vector<image::Rect> clusterBounds;

    int clusters() const { return static_cast<int>(clusterEnd.size()); }
    // The pixels the display receives: the clusters' bounds summed.
    int64_t sentPixels() const;
    // The pixels copied: the blits' areas summed.
    int64_t copiedPixels() const;
};

// The rule: a group of rectangles is cut in two where sending (for
// clusters) or copying (for blits) its bounding box costs more than the two
// halves' boxes plus the price of one more piece. Halves are cut across x or
// y wherever they save the most; the group that saves most is cut first, up
// to the caps. So tiny neighbours end up in one blit, and far-apart ones in
// different clusters. Rectangles whose centres share a 64-pixel square start
// out together. The work is linear in the rectangles for each level of cuts,
// and the planner keeps its memory from frame to frame.
class PresentPlanner {
public:
    static constexpr int kMaxFrameSide = 1 << 24;

    explicit PresentPlanner(const PresentCosts& costs);
    ~PresentPlanner();
    PresentPlanner(const PresentPlanner&) = delete;
    PresentPlanner& operator=(const PresentPlanner&) = delete;

    const PresentCosts& costs() const { return costs_; }

    // Plans `damage` (rectangles of a frame of frameWidth x frameHeight, sides
    // clamped to 1..kMaxFrameSide; what lies outside the frame is dropped).
    // The plan stays valid until the next call. The same rectangles in any
    // order give the same plan.
    const PresentPlan& plan(const std::vector<image::Rect>& damage, int frameWidth,
                            int frameHeight);

private:
    struct Work;  // what the planning reuses from frame to frame
    PresentCosts costs_;
    PresentPlan plan_;
    std::unique_ptr<Work> work_;
};

}  // namespace kivo::renderer
