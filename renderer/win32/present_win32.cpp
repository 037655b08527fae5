#include "renderer/win32/present_win32.h"

#include <algorithm>
#include <cstring>

namespace kivo::renderer {
namespace {

// What the pieces of a present cost under Wine 8 on Xvfb, in pixels: the X
// server takes about 0.8 ns for each pixel of a full-width put and 40% more
// for a narrower one, and a BitBlt into the window about 0.7 ns a pixel. One
// more flush costs the program, the wineserver and the X server some 30 to
// 100 us together. One more BitBlt costs about 1 us whatever its shape (an
// 8x8 tile 0.93 us, 64x8 0.96, 8x64 1.09: bench/blit_cost_bench_win32.cpp),
// some 1,400 pixels of copying; a rectangle of a clip region inside one
// BitBlt 0.2-0.5 us. On Windows the flush is nearly free and the same plan
// does no harm.
constexpr int64_t kClusterPixels = 131072;
constexpr int kNarrowPercent = 140;
// "blits": cut where a blit saves more than its measured fixed price.
constexpr int64_t kBlitPixels = 1400;
constexpr int kMaxBlits = 256;
// "merged": the plan before the clip region, kept as the reference.
constexpr int64_t kMergedBlitPixels = 16384;
constexpr int kMergedMaxBlits = 16;

// A message nobody posts: peeking for it finds the queue empty for it, and
// Wine sends what was drawn on the window to the X server. Other messages
// stay queued for the frame loop.
constexpr UINT kNoSuchMessage = WM_APP + 0x3A5;

void FlushWindowSurface() {
    MSG msg;
    PeekMessageW(&msg, nullptr, kNoSuchMessage, kNoSuchMessage, PM_NOREMOVE);
}

void Blit(HDC window, HDC frame, const image::Rect& r) {
    // 1:1. A failure (the desktop switched away) shows on a later frame or
    // not at all; nothing to do about it here.
    BitBlt(window, r.x, r.y, r.w, r.h, frame, r.x, r.y, SRCCOPY);
}

}  // namespace

PresentMode PresentMode::FromEnvironment() {
    wchar_t text[16] = {};
    DWORD n = GetEnvironmentVariableW(L"KIVO_RENDERER_PRESENT", text, 16);
    PresentMode mode = n > 0 && n < 16 ? FromText(std::wstring(text, n)) : PresentMode{};
    n = GetEnvironmentVariableW(L"KIVO_RENDERER_REGION_RECTS", text, 16);
    if (n > 0 && n < 16) {
        const long rects = wcstol(text, nullptr, 10);
        if (rects >= 1 && rects <= 4096) mode.regionRects = static_cast<int>(rects);
    }
    return mode;
}

PresentMode PresentMode::FromText(const std::wstring& text) {
    PresentMode mode;
    if (text == L"whole") {
        mode.whole = true;
        return mode;
    }
    static constexpr struct {
        const wchar_t* word;
        Copy copy;
    } kCopies[] = {
        {L"region", Copy::kRegion}, {L"blits", Copy::kBlits}, {L"merged", Copy::kMerged}};
    std::wstring number = text;
    for (const auto& c : kCopies) {
        if (text.rfind(c.word, 0) == 0) {
            mode.copy = c.copy;
            number = text.substr(wcslen(c.word));
            break;
        }
    }
    if (number.empty()) return mode;
    wchar_t* end = nullptr;
    const long clusters = wcstol(number.c_str(), &end, 10);
    if (end && *end == 0 && clusters >= 1 && clusters <= kMostClusters) {
        mode.maxClusters = static_cast<int>(clusters);
    } else {
        return {};
    }
    return mode;
}

std::string PresentMode::name() const {
    if (whole) return "whole";
    const char* word = copy == Copy::kRegion  ? "damage/"
                       : copy == Copy::kBlits ? "blits/"
                                              : "merged/";
    return word + std::to_string(maxClusters) +
           (copy == Copy::kRegion && regionRects != kDefaultRegionRects
                ? "x" + std::to_string(regionRects)
                : "");
}

namespace {
PresentCosts CostsOf(const PresentMode& mode) {
    PresentCosts costs{.clusterPixels = kClusterPixels,
                       .blitPixels = kBlitPixels,
                       .maxClusters = mode.maxClusters,
                       .maxBlits = kMaxBlits,
                       .narrowPercent = kNarrowPercent,
                       .damageBlits = mode.copy == PresentMode::Copy::kRegion};
    if (mode.copy == PresentMode::Copy::kMerged) {
        costs.blitPixels = kMergedBlitPixels;
        costs.maxBlits = kMergedMaxBlits;
    }
    return costs;
}
}  // namespace

WindowPresenter::WindowPresenter(const PresentMode& mode) : mode_(mode), planner_(CostsOf(mode)) {}

bool WindowPresenter::BlitThroughRegion(HDC window, HDC frame, const image::Rect* blits,
                                        int count) {
    RECT box{blits[0].x, blits[0].y, blits[0].x + blits[0].w, blits[0].y + blits[0].h};
    for (int i = 1; i < count; ++i) {
        box.left = std::min(box.left, static_cast<LONG>(blits[i].x));
        box.top = std::min(box.top, static_cast<LONG>(blits[i].y));
        box.right = std::max(box.right, static_cast<LONG>(blits[i].x + blits[i].w));
        box.bottom = std::max(box.bottom, static_cast<LONG>(blits[i].y + blits[i].h));
    }
    const image::Rect bounds{box.left, box.top, box.right - box.left, box.bottom - box.top};
    region_.resize(sizeof(RGNDATAHEADER) + sizeof(RECT) * static_cast<size_t>(count));
    RGNDATAHEADER header{};
    header.dwSize = sizeof(RGNDATAHEADER);
    header.iType = RDH_RECTANGLES;
    header.nCount = static_cast<DWORD>(count);
    header.nRgnSize = static_cast<DWORD>(sizeof(RECT) * static_cast<size_t>(count));
    header.rcBound = {bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
    std::memcpy(region_.data(), &header, sizeof header);
    for (int i = 0; i < count; ++i) {
        const image::Rect& r = blits[i];
        const RECT rect{r.x, r.y, r.x + r.w, r.y + r.h};
        std::memcpy(region_.data() + sizeof header + sizeof(RECT) * static_cast<size_t>(i), &rect,
                    sizeof rect);
    }
    HRGN clip = ExtCreateRegion(nullptr, static_cast<DWORD>(region_.size()),
                                reinterpret_cast<const RGNDATA*>(region_.data()));
    if (!clip) return false;
    const bool selected = SelectClipRgn(window, clip) != ERROR;
    DeleteObject(clip);  // the DC keeps a copy of its clip region
    if (!selected) return false;
    Blit(window, frame, bounds);
    // Back to no clipping for the next cluster and for WM_PAINT; failing that
    // only clips later copies, which the next frame's region replaces.
    SelectClipRgn(window, nullptr);
    return true;
}

void WindowPresenter::Present(HDC window, HDC frame, int width, int height,
                              const std::vector<image::Rect>& damage) {
    if (!window || !frame) return;
    const double area = std::max(1.0, static_cast<double>(width) * height);
    ++frames_;
    if (mode_.whole) {
        Blit(window, frame, {0, 0, width, height});
        ++clusters_;
        ++blits_;
        sent_ += 1.0;
        copied_ += 1.0;
        return;
    }
    const PresentPlan& plan = planner_.plan(damage, width, height);
    int blit = 0;
    for (int c = 0; c < plan.clusters(); ++c) {
        // The frame loop's wait sends the last cluster.
        if (c > 0) FlushWindowSurface();
        const int end = plan.clusterEnd[static_cast<size_t>(c)];
        if (mode_.copy == PresentMode::Copy::kRegion) {
            // The cluster's rectangles, top to bottom, a region's worth at a time.
            while (end - blit > 1) {
                const int count = std::min(end - blit, mode_.regionRects);
                if (!BlitThroughRegion(window, frame, &plan.blits[static_cast<size_t>(blit)],
                                       count)) {
                    break;
                }
                blit += count;
            }
        }
        for (; blit < end; ++blit) Blit(window, frame, plan.blits[static_cast<size_t>(blit)]);
    }
    for (const image::Rect& r : damage) {
        if (r.empty()) continue;
        ++rects_;
        damaged_ += static_cast<double>(r.w) * r.h / area;
    }
    clusters_ += plan.clusters();
    blits_ += static_cast<long long>(plan.blits.size());
    sent_ += static_cast<double>(plan.sentPixels()) / area;
    copied_ += static_cast<double>(plan.copiedPixels()) / area;
}

void WindowPresenter::Paint(HDC window, HDC frame, const RECT& area) {
    if (!window || !frame) return;
    Blit(window, frame, {area.left, area.top, area.right - area.left, area.bottom - area.top});
}

double WindowPresenter::meanClusters() const {
    return frames_ ? static_cast<double>(clusters_) / static_cast<double>(frames_) : 0.0;
}
double WindowPresenter::meanBlits() const {
    return frames_ ? static_cast<double>(blits_) / static_cast<double>(frames_) : 0.0;
}
double WindowPresenter::sentShare() const {
    return frames_ ? sent_ / static_cast<double>(frames_) : 0.0;
}
double WindowPresenter::copiedShare() const {
    return frames_ ? copied_ / static_cast<double>(frames_) : 0.0;
}
double WindowPresenter::meanRects() const {
    return frames_ ? static_cast<double>(rects_) / static_cast<double>(frames_) : 0.0;
}
double WindowPresenter::damageShare() const {
    return frames_ ? damaged_ / static_cast<double>(frames_) : 0.0;
}

}  // namespace kivo::renderer
