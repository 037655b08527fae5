#include "renderer/present_plan.h"

#include <algorithm>
#include <array>
#include <climits>

namespace kivo::renderer {
namespace {

// A half-open box [x0, x1) x [y0, y1); empty while x1 <= x0.
struct Box {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;

    bool empty() const { return x1 <= x0 || y1 <= y0; }
    void add(const Box& b) {
        x0 = std::min(x0, b.x0);
        y0 = std::min(y0, b.y0);
        x1 = std::max(x1, b.x1);
        y1 = std::max(y1, b.y1);
    }
    int64_t area() const { return empty() ? 0 : (int64_t{x1} - x0) * (int64_t{y1} - y0); }
    image::Rect rect() const {
        const auto side = [](int lo, int hi) {
            return static_cast<int>(std::min<int64_t>(int64_t{hi} - lo, INT_MAX));
        };
        return {x0, y0, side(x0, x1), side(y0, y1)};
    }
};

struct Item {
    Box box;
    double cx = 0, cy = 0;  // the centre
    int id = 0;             // its place in the list before the cuts reorder it
};

// Where items go along one axis of a group: into `count` slices of equal
// width over the group's extent.
struct Slicing {
    static constexpr int kMaxSlices = 64;
    int count;
    double lo, scale;  // slice = (centre - lo) * scale

    Slicing(int items, int lo0, int hi0)
        : count(std::min(kMaxSlices, 4 * items)),
          lo(lo0),
          scale(count / std::max(1.0, static_cast<double>(hi0) - lo0)) {}
    int slice(double c) const {
        return std::clamp(static_cast<int>((c - lo) * scale), 0, count - 1);
    }
};

// Items [begin, end) and the best cut of them in two.
struct Group {
    int begin = 0, end = 0;
    Box box;
    int64_t gain = 0;  // area the best cut saves; 0: no cut saves anything
    bool alongY = false;
    int cut = 0;        // items in slices below this one go to the first half
    Box first, second;  // the halves' boxes
};

using Slices = std::array<Box, Slicing::kMaxSlices>;

}  // namespace

struct PresentPlanner::Work {
    std::vector<Item> items;
    std::vector<int> cells;  // the item of each cell, or -1
    // The rectangles within the frame, and the item (by id) each went into.
    std::vector<Box> rects;
    std::vector<int> rectItem, itemCluster, clusterStart, clusterNext;
    std::vector<Box> byCluster;
    std::vector<Group> clusters, blits;
    Slices byX, byY, tails;
    // While cutting clusters: a box costs what sending it costs.
    bool sending = false;
    int frameWidth = 0;
    int narrowPercent = 100;

    // What sending `b` costs, in pixels: as it is, or widened to the frame's
    // width, whichever is cheaper.
    int64_t sendCost(const Box& b) const {
        return std::min(b.area() * narrowPercent / 100, Widened(b).area());
    }
    // The box that goes to the display for a cluster of box `b`.
    Box sent(const Box& b) const {
        return b.area() * narrowPercent / 100 <= Widened(b).area() ? b : Widened(b);
    }
    Box Widened(const Box& b) const {
        return {std::min(b.x0, 0), b.y0, std::max(b.x1, frameWidth), b.y1};
    }
    int64_t cost(const Box& b) const { return sending ? sendCost(b) : b.area(); }

    // Weighs the cuts of items [begin, end), whose box is `box`.
    Group evaluate(int begin, int end, const Box& box) {
        Group g;
        g.begin = begin;
        g.end = end;
        g.box = box;
        if (end - begin < 2) return g;
        const Slicing across = Along(g, false), down = Along(g, true);
        std::fill_n(byX.begin(), across.count, Box{});
        std::fill_n(byY.begin(), down.count, Box{});
        for (int i = begin; i < end; ++i) {
            const Item& item = items[static_cast<size_t>(i)];
            byX[static_cast<size_t>(across.slice(item.cx))].add(item.box);
            byY[static_cast<size_t>(down.slice(item.cy))].add(item.box);
        }
        const int64_t whole = cost(box);
        int64_t best = whole;
        weigh(byX, across.count, false, best, g);
        weigh(byY, down.count, true, best, g);
        g.gain = whole - best;
        return g;
    }

    // The best cut between `count` slices, if it costs less than `best`.
    void weigh(const Slices& slices, int count, bool alongY, int64_t& best, Group& g) {
        Box tail;
        for (int s = count - 1; s >= 1; --s) {
            tail.add(slices[static_cast<size_t>(s)]);
            tails[static_cast<size_t>(s)] = tail;
        }
        Box head;
        for (int s = 1; s < count; ++s) {
            head.add(slices[static_cast<size_t>(s - 1)]);
            // An empty slice gives the same cut as the next one.
            if (slices[static_cast<size_t>(s)].empty() || head.empty()) continue;
            const int64_t both = cost(head) + cost(tails[static_cast<size_t>(s)]);
            if (both < best) {
                best = both;
                g.alongY = alongY;
                g.cut = s;
                g.first = head;
                g.second = tails[static_cast<size_t>(s)];
            }
        }
    }

    // Cuts weighed groups (in the order of their items) further: the group
    // whose best cut saves the most is cut first, while that saving exceeds
    // `price` and there are fewer than `cap` groups. The groups stay in the
    // order of their items.
    void split(std::vector<Group>& groups, int64_t price, int cap) {
        while (static_cast<int>(groups.size()) < cap) {
            size_t pick = 0;
            for (size_t i = 1; i < groups.size(); ++i) {
                if (groups[i].gain > groups[pick].gain) pick = i;
            }
            const Group g = groups[pick];
            // A gain means a cut with items on both sides was found.
            if (g.gain <= std::max<int64_t>(price, 0)) break;
            const Slicing slicing = Along(g, g.alongY);
            const auto middle = std::partition(
                items.begin() + g.begin, items.begin() + g.end,
                [&](const Item& it) { return slicing.slice(g.alongY ? it.cy : it.cx) < g.cut; });
            const int m = static_cast<int>(middle - items.begin());
            groups[pick] = evaluate(g.begin, m, g.first);
            groups.insert(groups.begin() + static_cast<std::ptrdiff_t>(pick) + 1,
                          evaluate(m, g.end, g.second));
        }
    }

    // The rectangles grouped by the cluster that holds their item, each
    // cluster's top to bottom, left to right (so that the order of the
    // damage does not matter): byCluster[clusterStart[c], clusterStart[c + 1]).
    void sortByCluster() {
        itemCluster.assign(rects.size(), 0);
        for (size_t c = 0; c < clusters.size(); ++c) {
            for (int i = clusters[c].begin; i < clusters[c].end; ++i) {
                itemCluster[static_cast<size_t>(items[static_cast<size_t>(i)].id)] =
                    static_cast<int>(c);
            }
        }
        clusterStart.assign(clusters.size() + 1, 0);
        for (int item : rectItem) ++clusterStart[static_cast<size_t>(itemCluster[item]) + 1];
        for (size_t c = 1; c < clusterStart.size(); ++c) clusterStart[c] += clusterStart[c - 1];
        byCluster.resize(rects.size());
        clusterNext.assign(clusterStart.begin(), clusterStart.end() - 1);
        for (size_t r = 0; r < rects.size(); ++r) {
            const int c = itemCluster[static_cast<size_t>(rectItem[r])];
            byCluster[static_cast<size_t>(clusterNext[static_cast<size_t>(c)]++)] = rects[r];
        }
        for (size_t c = 0; c + 1 < clusterStart.size(); ++c) {
            std::sort(byCluster.begin() + clusterStart[c], byCluster.begin() + clusterStart[c + 1],
                      [](const Box& a, const Box& b) {
                          return a.y0 != b.y0   ? a.y0 < b.y0
                                 : a.x0 != b.x0 ? a.x0 < b.x0
                                 : a.y1 != b.y1 ? a.y1 < b.y1
                                                : a.x1 < b.x1;
                      });
        }
    }

    static Slicing Along(const Group& g, bool alongY) {
        const int n = g.end - g.begin;
        return alongY ? Slicing(n, g.box.y0, g.box.y1) : Slicing(n, g.box.x0, g.box.x1);
    }

    // The rectangles within the frame, one item for each square cell that
    // holds rectangle centres: no cut between such neighbours would pay for a
    // blit of its own, and the cuts have fewer items to weigh. Returns the
    // items' box.
    Box collect(const std::vector<image::Rect>& damage, int width, int height) {
        items.clear();
        rects.clear();
        rectItem.clear();
        Box all;
        // Within the frame: nothing else can be presented.
        const auto clip = [](int64_t v, int side) {
            return static_cast<int>(std::clamp<int64_t>(v, 0, side));
        };
        for (const image::Rect& r : damage) {
            if (r.empty()) continue;
            Item item;
            item.box = {clip(r.x, width), clip(r.y, height), clip(int64_t{r.x} + r.w, width),
                        clip(int64_t{r.y} + r.h, height)};
            if (item.box.empty()) continue;
            item.cx = (static_cast<double>(item.box.x0) + item.box.x1) / 2;
            item.cy = (static_cast<double>(item.box.y0) + item.box.y1) / 2;
            all.add(item.box);
            item.id = static_cast<int>(items.size());
            rects.push_back(item.box);
            rectItem.push_back(item.id);
            items.push_back(item);
        }
        if (items.size() < 2) return all;

        // 64-pixel cells, or larger ones for frames beyond 16384 pixels.
        int shift = 6;
        const auto cellsAlong = [&shift](int lo, int hi) {
            return ((int64_t{hi} - lo) >> shift) + 1;
        };
        while (cellsAlong(all.x0, all.x1) * cellsAlong(all.y0, all.y1) > (int64_t{1} << 16)) {
            ++shift;
        }
        const int64_t cols = cellsAlong(all.x0, all.x1);
        cells.assign(static_cast<size_t>(cols * cellsAlong(all.y0, all.y1)), -1);
        size_t kept = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            const Item item = items[i];
            const int64_t col = static_cast<int64_t>(item.cx - all.x0) >> shift;
            const int64_t row = static_cast<int64_t>(item.cy - all.y0) >> shift;
            int& slot = cells[static_cast<size_t>(row * cols + col)];
            if (slot < 0) {
                slot = static_cast<int>(kept);
                items[kept] = item;
                items[kept].id = slot;
                ++kept;
            } else {
                items[static_cast<size_t>(slot)].box.add(item.box);
            }
            rectItem[i] = slot;
        }
        items.resize(kept);
        for (Item& item : items) {
            item.cx = (static_cast<double>(item.box.x0) + item.box.x1) / 2;
            item.cy = (static_cast<double>(item.box.y0) + item.box.y1) / 2;
        }
        return all;
    }
};

int64_t PresentPlan::sentPixels() const {
    int64_t sum = 0;
    for (const image::Rect& r : clusterBounds) sum += int64_t{r.w} * r.h;
    return sum;
}

int64_t PresentPlan::copiedPixels() const {
    int64_t sum = 0;
    for (const image::Rect& r : blits) sum += int64_t{r.w} * r.h;
    return sum;
}

PresentPlanner::PresentPlanner(const PresentCosts& costs)
    : costs_(costs), work_(std::make_unique<Work>()) {
    costs_.maxClusters = std::max(costs_.maxClusters, 1);
    costs_.maxBlits = std::max(costs_.maxBlits, 1);
    costs_.narrowPercent = std::clamp(costs_.narrowPercent, 100, 400);
}

PresentPlanner::~PresentPlanner() = default;

const PresentPlan& PresentPlanner::plan(const std::vector<image::Rect>& damage, int frameWidth,
                                        int frameHeight) {
    frameWidth = std::clamp(frameWidth, 1, kMaxFrameSide);
    frameHeight = std::clamp(frameHeight, 1, kMaxFrameSide);
    plan_.blits.clear();
    plan_.clusterEnd.clear();
    plan_.clusterBounds.clear();
    Work& w = *work_;
    const Box all = w.collect(damage, frameWidth, frameHeight);
    if (w.items.empty()) return plan_;

    // Clusters first, cut by what sending them costs; then the blits, cut
    // from the clusters by area, so that each blit lies in one cluster and
    // the blits come cluster by cluster.
    w.sending = true;
    w.frameWidth = frameWidth;
    w.narrowPercent = costs_.narrowPercent;
    w.clusters.assign(1, w.evaluate(0, static_cast<int>(w.items.size()), all));
    w.split(w.clusters, costs_.clusterPixels, costs_.maxClusters);
    w.sending = false;
    w.blits.clear();
    if (!costs_.damageBlits) {
        for (const Group& c : w.clusters) w.blits.push_back(w.evaluate(c.begin, c.end, c.box));
        w.split(w.blits, costs_.blitPixels, costs_.maxBlits);
    }
    if (costs_.damageBlits) w.sortByCluster();
    size_t blit = 0;
    for (size_t c = 0; c < w.clusters.size(); ++c) {
        const Group& cluster = w.clusters[c];
        if (costs_.damageBlits) {
            for (int r = w.clusterStart[c]; r < w.clusterStart[c + 1]; ++r) {
                plan_.blits.push_back(w.byCluster[static_cast<size_t>(r)].rect());
            }
        }
        for (; blit < w.blits.size() && w.blits[blit].begin < cluster.end; ++blit) {
            if (!costs_.damageBlits) plan_.blits.push_back(w.blits[blit].box.rect());
        }
        const Box sent = w.sent(cluster.box);
        if (sent.x0 < cluster.box.x0 || sent.x1 > cluster.box.x1) {
            // Widened: a pixel at each end of its top row makes the blits'
            // bounding box the sent one.
            plan_.blits.push_back({sent.x0, sent.y0, 1, 1});
            plan_.blits.push_back({sent.x1 - 1, sent.y0, 1, 1});
        }
        plan_.clusterEnd.push_back(static_cast<int>(plan_.blits.size()));
        plan_.clusterBounds.push_back(sent.rect());
    }
    return plan_;
}

}  // namespace kivo::renderer
