// Runs the benchmarks and then prints each measured cost beside its floor
// (a plain copy of the same bytes) as a ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The console output as usual, plus the real time of each run kept by name
// (the median when repetitions are asked for).
class Collector : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            const double ns = r.GetAdjustedRealTime() * Multiplier(r.time_unit);
            times[r.run_name.str()] = ns;
            if (r.run_type == Run::RT_Aggregate) medians[r.run_name.str()] = true;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;  // nanoseconds
    std::map<std::string, bool> medians;

  private:
    static double Multiplier(benchmark::TimeUnit u) {
        switch (u) {
            case benchmark::kSecond:
                return 1e9;
            case benchmark::kMillisecond:
                return 1e6;
            case benchmark::kMicrosecond:
                return 1e3;
            default:
                return 1.0;
        }
    }
};

void PrintRatio(const Collector& c, const std::string& what, const std::string& floor,
                const char* label) {
    const auto a = c.times.find(what), b = c.times.find(floor);
    if (a == c.times.end() || b == c.times.end() || b->second <= 0) return;
    std::printf("%-28s %9.3f ms   floor %9.3f ms   ratio %5.2f\n", label, a->second / 1e6,
                b->second / 1e6, a->second / b->second);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    std::printf("\nSummary (real time%s):\n",
                collector.medians.empty() ? "" : ", medians of the repetitions");
    PrintRatio(collector, "BM_Frame/1920/1080", "BM_CopyFloor/1920/1080", "frame 1920x1080");
    PrintRatio(collector, "BM_Frame/1024/768", "BM_CopyFloor/1024/768", "frame 1024x768");
    PrintRatio(collector, "BM_EncodeBmp/1920/1080", "BM_CopyFloor/1920/1080",
               "BMP encode 1920x1080");
    PrintRatio(collector, "BM_ReadBmp/1920/1080", "BM_CopyFloor/1920/1080", "BMP read 1920x1080");
    return 0;
}
