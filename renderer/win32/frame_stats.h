// Frame-interval statistics for the renderer's diagnostic file: count, mean,
// worst and 95th percentile, in constant memory however long the show runs
// (a histogram of 0.1 ms bins). Plain C++, no platform headers.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace kivo::renderer {

class FrameStats {
public:
    static constexpr double kBinMs = 0.1;
    static constexpr int kBins = 10000;  // up to 1 s; longer intervals land in the last bin

    // One frame shown; intervalMs is the time since the frame before it
    // (ignored for the first frame of a run or after a pause: pass a negative value).
    void AddFrame(double intervalMs) {
        ++frames_;
        if (intervalMs < 0) return;
        ++intervals_;
        sumMs_ += intervalMs;
        worstMs_ = std::max(worstMs_, intervalMs);
        const int bin = std::clamp(static_cast<int>(intervalMs / kBinMs), 0, kBins - 1);
        ++histogram_[static_cast<size_t>(bin)];
    }

    int64_t frames() const { return frames_; }
    int64_t intervals() const { return intervals_; }
    double meanMs() const { return intervals_ ? sumMs_ / static_cast<double>(intervals_) : 0.0; }
    double worstMs() const { return worstMs_; }

    // The interval that `fraction` of all intervals do not exceed, to the
    // upper edge of its 0.1 ms bin (never above the worst seen).
    double PercentileMs(double fraction) const {
        if (intervals_ == 0) return 0.0;
        const auto need =
            static_cast<int64_t>(fraction * static_cast<double>(intervals_) + 0.999999);
        int64_t seen = 0;
        for (int i = 0; i < kBins; ++i) {
            seen += histogram_[static_cast<size_t>(i)];
            if (seen >= std::max<int64_t>(need, 1)) {
                return std::min(worstMs_, (i + 1) * kBinMs);
            }
        }
        return worstMs_;
    }

private:
    int64_t frames_ = 0;
    int64_t intervals_ = 0;
    double sumMs_ = 0;
    double worstMs_ = 0;
    std::array<uint32_t, kBins> histogram_{};
};

}  // namespace kivo::renderer
