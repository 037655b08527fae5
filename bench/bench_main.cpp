// Runs the benchmarks and then prints each measured cost beside its floor
// (a plain copy of the same bytes) as a ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The console output as usual, plus the real time of each run kept by name
// (the median when repetitions are asked for).
class Collector : public benchmark::ConsoleReporter {
public:
    explicit Collector(OutputOptions options) : ConsoleReporter(options) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            const double m = Multiplier(r.time_unit);
            times[r.run_name.str()] = r.GetAdjustedRealTime() * m;
            cpuTimes[r.run_name.str()] = r.GetAdjustedCPUTime() * m;
            if (r.run_type == Run::RT_Aggregate) medians[r.run_name.str()] = true;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;     // real time, nanoseconds
    std::map<std::string, double> cpuTimes;  // this process's CPU time, nanoseconds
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
    const double ca = c.cpuTimes.at(what), cb = c.cpuTimes.at(floor);
    std::printf(
        "%-30s real %8.3f ms / floor %7.3f ms = %5.2f   cpu %8.3f ms / floor %7.3f ms = %5.2f\n",
        label, a->second / 1e6, b->second / 1e6, a->second / b->second, ca / 1e6, cb / 1e6,
        cb > 0 ? ca / cb : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Colours only on a terminal, so the output can be kept in a file.
    Collector collector(isatty(fileno(stdout)) ? Collector::OO_Defaults : Collector::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    std::printf("\nSummary (%s; floor: a plain copy of a frame-sized buffer):\n",
                collector.medians.empty() ? "single runs" : "medians of the repetitions");
    // Every frame cost beside the copy of a frame of its size (its name ends in /W/H).
    for (const auto& [name, time] : collector.times) {
        if (name.rfind("BM_Frame/", 0) != 0) continue;
        const size_t h = name.rfind('/'), w = name.rfind('/', h - 1);
        const std::string size = name.substr(w + 1);
        PrintRatio(collector, name, "BM_CopyFloor" + name.substr(w),
                   (name.substr(9, w - 9) + " " + size.substr(0, size.find('/')) + "x" +
                    size.substr(size.find('/') + 1))
                       .c_str());
    }
    PrintRatio(collector, "BM_EncodeBmp/1920/1080", "BM_CopyFloor/1920/1080",
               "BMP encode 1920x1080");
    PrintRatio(collector, "BM_ReadBmp/1920/1080", "BM_CopyFloor/1920/1080", "BMP read 1920x1080");
    return 0;
}
