#include "renderer/win32/present_win32.h"

#include <algorithm>

namespace kivo::renderer {
namespace {

// What the pieces of a present cost under Wine 8 on Xvfb, in pixels: the X
// server takes about 0.8 ns for each pixel of a full-width put and 40% more
// for a narrower one, and a BitBlt into the window about 0.7 ns a pixel. One
// more flush costs the program, the wineserver and the X server some 30 to
// 100 us together; one more BitBlt a few microseconds, more for narrow ones
// (a row at a time). On Windows the flush is nearly free and the same plan
// does no harm.
constexpr int64_t kClusterPixels = 131072;
constexpr int64_t kBlitPixels = 16384;
constexpr int kMaxBlits = 16;
constexpr int kNarrowPercent = 140;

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
    PresentMode mode;
    wchar_t text[16] = {};
    const DWORD n = GetEnvironmentVariableW(L"KIVO_RENDERER_PRESENT", text, 16);
    if (n == 0 || n >= 16) return mode;
    const std::wstring value(text, n);
    if (value == L"whole") {
        mode.whole = true;
        return mode;
    }
    wchar_t* end = nullptr;
    const long clusters = wcstol(text, &end, 10);
    if (end && *end == 0 && clusters >= 1 && clusters <= kMostClusters) {
        mode.maxClusters = static_cast<int>(clusters);
    }
    return mode;
}

std::string PresentMode::name() const {
    return whole ? "whole" : "damage/" + std::to_string(maxClusters);
}

WindowPresenter::WindowPresenter(const PresentMode& mode)
    : mode_(mode),
      planner_({.clusterPixels = kClusterPixels,
                .blitPixels = kBlitPixels,
                .maxClusters = mode.maxClusters,
                .maxBlits = kMaxBlits,
                .narrowPercent = kNarrowPercent}) {}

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
        for (; blit < plan.clusterEnd[static_cast<size_t>(c)]; ++blit) {
            Blit(window, frame, plan.blits[static_cast<size_t>(blit)]);
        }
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

}  // namespace kivo::renderer
