// kivocom-frames: renders frames of the comet show from a settings file, a
// background picture and a seed into BMP files, and prints what each frame
// cost. For looking at the show, checking that platforms agree (each frame's
// checksum is printed) and profiling.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "image/bmp.h"
#include "image/image.h"
#include "renderer/show/show.h"
#include "settings/settings_file.h"

namespace {

namespace fs = std::filesystem;
using kivo::image::Image;

// Printed to stdout for --help and to stderr after every argument error.
constexpr const char* kUsage =
    "usage: kivocom-frames --width W --height H --frames N [--seed S] [--fps F]\n"
    "                      [--settings FILE] [--background FILE.bmp] [--out DIR]\n"
    "                      [--whole-frames]\n"
    "  Renders N frames of the comet show at W x H, stepping 1/F s per frame\n"
    "  (F defaults to 60), and writes DIR/frame-0000.bmp and so on when --out is\n"
    "  given. Without --settings the dialog's first-run values are used; without\n"
    "  --background the show draws its night backdrop. Each frame redraws only\n"
    "  what changed (the share of the frame is printed), or the whole frame with\n"
    "  --whole-frames: the checksums are the same either way.\n";

// Filled by ParseArgs. Width, height and frames stay 0 until given, which is how a missing
// required option is detected; an empty path means the option was not given.
struct Options {
    int width = 0, height = 0, frames = 0;
    uint64_t seed = 1;
    double fps = 60.0;
    bool wholeFrames = false;
    std::string settingsPath, backgroundPath, outDir;
};

// An outcome that ends the run, with code as the exit status: 0 with an empty message only for
// --help, 2 for bad arguments, 1 for file, directory and encoding failures.
struct Failure {
    int code;
    std::string message;
};

// Accepts only text that is wholly a number of type T: "12" gives 12, while "12x", "" or " 12"
// give nullopt, as does a value outside T's range, which from_chars reports as an error.
template <class T>
std::optional<T> ParseNumber(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

// Walks argv in order, so a repeated option keeps its last value. Every option except --help, -h
// and --whole-frames takes the next argument as its value, even one starting with "--". Returns
// the first failure; --help stops parsing at once, so later errors go unreported.
std::optional<Failure> ParseArgs(int argc, char** argv, Options& o) {
    auto bad = [](std::string m) { return Failure{2, std::move(m)}; };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") return Failure{0, ""};
        if (arg == "--whole-frames") {
            o.wholeFrames = true;
            continue;
        }
        // An option given as the last argument, such as a lone "--width", has no value.
        if (i + 1 >= argc) return bad("option " + std::string(arg) + " needs a value");
        const std::string_view value = argv[++i];
        // Shared range check for the integer options; the message names the option and quotes the
        // rejected text, for example "--frames must be a whole number from 1 to 1000000, not "0"".
        auto intIn = [&](int& out, int lo, int hi) -> std::optional<Failure> {
            const auto v = ParseNumber<int>(value);
            if (!v || *v < lo || *v > hi) {
                return bad(std::string(arg) + " must be a whole number from " + std::to_string(lo) +
                           " to " + std::to_string(hi) + ", not \"" + std::string(value) + "\"");
            }
            out = *v;
            return std::nullopt;
        };
        std::optional<Failure> f;
        if (arg == "--width") {
            f = intIn(o.width, 1, kivo::show::Show::kMaxScreenSide);
        } else if (arg == "--height") {
            f = intIn(o.height, 1, kivo::show::Show::kMaxScreenSide);
        } else if (arg == "--frames") {
            f = intIn(o.frames, 1, 1000000);
        } else if (arg == "--seed") {
            // from_chars refuses a minus sign for an unsigned type, so "-1" is rejected rather
            // than wrapped around.
            const auto v = ParseNumber<uint64_t>(value);
            if (!v)
                f = bad("--seed must be a whole number from 0 to 2^64-1, not \"" +
                        std::string(value) + "\"");
            else
                o.seed = *v;
        } else if (arg == "--fps") {
            const auto v = ParseNumber<double>(value);
            // The negated test also refuses NaN, because every comparison with NaN is false;
            // infinity fails the upper bound.
            if (!v || !(*v >= 1.0 && *v <= 1000.0)) {
                f = bad("--fps must be a number from 1 to 1000, not \"" + std::string(value) +
                        "\"");
            } else {
                o.fps = *v;
            }
        } else if (arg == "--settings") {
            o.settingsPath = value;
        } else if (arg == "--background") {
            o.backgroundPath = value;
        } else if (arg == "--out") {
            o.outDir = value;
        } else {
            f = bad("unknown option " + std::string(arg));
        }
        if (f) return f;
    }
    // No parsed value can be 0, since every range starts at 1, so 0 here always means the option
    // was absent.
    if (o.width == 0 || o.height == 0 || o.frames == 0) {
        return bad("--width, --height and --frames are required");
    }
    return std::nullopt;
}

// Reads a whole file; files over 1 GiB are refused rather than loaded.
std::optional<Failure> ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Failure{1, "cannot open " + path};
    in.seekg(0, std::ios::end);
    // tellg gives -1 when the position cannot be read, which is handled below.
    const std::streamoff size = in.tellg();
    if (size < 0) return Failure{1, "cannot read " + path};
    // 1 << 30 is 1073741824 bytes; a file of exactly that size is still read.
    if (size > (std::streamoff{1} << 30)) return Failure{1, path + " is larger than 1 GiB"};
    in.seekg(0);
    out.resize(static_cast<size_t>(size));
    // An empty file skips the read and leaves out as an empty string.
    if (size > 0 && !in.read(out.data(), size)) return Failure{1, "cannot read " + path};
    return std::nullopt;
}

// Writes through a temporary file and a rename, so a failed write never
// leaves a partial frame under the final name.
std::optional<Failure> WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    // The temporary sits beside the final name, for example frame-0000.bmp.tmp, so the rename
    // stays within one directory.
    fs::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return Failure{1, "cannot create " + tmp.string()};
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // close flushes the stream; a failed flush sets the stream's failure state checked just
        // below.
        out.close();
        if (!out) {
            std::error_code ignored;  // the write failed already; the temp file is best removed
            fs::remove(tmp, ignored);
            return Failure{1, "cannot write " + tmp.string()};
        }
    }
    std::error_code ec;
    // std::filesystem::rename replaces an existing file, so a rerun overwrites the frames of an
    // earlier run.
    fs::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        return Failure{
            1, "cannot rename " + tmp.string() + " to " + path.string() + ": " + ec.message()};
    }
    return std::nullopt;
}

// Parses arguments, loads settings, background and output directory, and only then renders. Any
// failure before the loop writes nothing; a failure inside the loop stops at that frame, keeping
// the files already written.
int Run(int argc, char** argv) {
    Options o;
    if (auto f = ParseArgs(argc, argv, o)) {
        if (f->code == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::fprintf(stderr, "kivocom-frames: %s\n%s", f->message.c_str(), kUsage);
        return f->code;
    }

    kivo::settings::SettingsRecord record;
    if (!o.settingsPath.empty()) {
        std::string bytes;
        if (auto f = ReadFile(o.settingsPath, bytes)) {
            std::fprintf(stderr, "kivocom-frames: %s\n", f->message.c_str());
            return f->code;
        }
        const auto loaded = kivo::settings::ReadSettings(bytes);
        // A damaged settings file only draws a warning; the record that comes back is still used
        // below.
        if (loaded.status != kivo::settings::LoadStatus::Ok) {
            // The renderer goes on with what the dialog would show, as the program does.
            std::fprintf(stderr, "kivocom-frames: warning: %s: %s (the rest keep their defaults)\n",
                         o.settingsPath.c_str(), loaded.why.c_str());
        }
        record = loaded.record;
    }

    // Stays empty without --background, and the show is then given that empty image.
    Image background;
    if (!o.backgroundPath.empty()) {
        std::string bytes;
        if (auto f = ReadFile(o.backgroundPath, bytes)) {
            std::fprintf(stderr, "kivocom-frames: %s\n", f->message.c_str());
            return f->code;
        }
        auto read = kivo::image::ReadBmp(bytes);
        if (!read.ok()) {
            std::fprintf(stderr, "kivocom-frames: %s: %s\n", o.backgroundPath.c_str(),
                         read.error.c_str());
            return 1;
        }
        background = std::move(read.image);
    }

    if (!o.outDir.empty()) {
        std::error_code ec;
        fs::create_directories(o.outDir, ec);
        // The is_directory test also catches a path that already exists as something other than a
        // directory.
        if (ec || !fs::is_directory(o.outDir)) {
            std::fprintf(stderr, "kivocom-frames: cannot create directory %s\n", o.outDir.c_str());
            return 1;
        }
    }

    kivo::show::Show show(kivo::show::OptionsFromSettings(record), o.width, o.height, o.seed);
    show.setBackground(background);
    show.setFullRedraw(o.wholeFrames);
    Image frame(o.width, o.height);
    std::vector<uint8_t> bmp;
    std::vector<double> times;
    times.reserve(static_cast<size_t>(o.frames));
    // The same step every frame, for example 1/60 ≈ 0.016667 s, however long a frame takes to
    // render, so the frames and checksums depend only on the inputs.
    const double dt = 1.0 / o.fps;
    for (int i = 0; i < o.frames; ++i) {
        // The timing covers only step and draw; taking events, the checksum, encoding and writing
        // fall outside it.
        const auto start = std::chrono::steady_clock::now();
        show.step(dt);
        show.draw(frame.view());
        const auto end = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(end - start).count();
        times.push_back(ms);
        // Events are taken and dropped every frame, so none are left waiting in the show.
        show.takeEvents();  // this tool has no sound or shake of its own to drive
        double damaged = 0;
        // Share of the frame that was redrawn, as summed rectangle areas over the frame area: one
        // 100x50 rectangle on a 1000x500 frame prints 1.0%.
        for (const kivo::image::Rect& r : show.damage()) damaged += double(r.w) * r.h;
        std::printf("frame %04d  %8.3f ms  checksum %016" PRIx64 "  damage %5.1f%%\n", i, ms,
                    kivo::image::PixelChecksum(frame.view()),
                    100.0 * damaged / (double(o.width) * o.height));
        if (!o.outDir.empty()) {
            // "frame-%04d.bmp" with up to 1000000 frames needs at most 16 characters plus NUL.
            char name[32];
            std::snprintf(name, sizeof name, "frame-%04d.bmp", i);
            // bmp is reused for each frame's encoding rather than allocated anew.
            if (!kivo::image::EncodeBmp24(frame.view(), bmp)) {
                std::fprintf(stderr, "kivocom-frames: cannot encode frame %d\n", i);
                return 1;
            }
            if (auto f = WriteFile(fs::path(o.outDir) / name, bmp)) {
                std::fprintf(stderr, "kivocom-frames: %s\n", f->message.c_str());
                return f->code;
            }
        }
    }
    // The median is sorted[size / 2], the upper middle value for an even count: with 4 frames it
    // is sorted[2]. frames is at least 1, so the vector is never empty for back() or the mean.
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double t : times) sum += t;
    std::printf("frames %d  %dx%d  median %.3f ms  mean %.3f ms  max %.3f ms\n", o.frames, o.width,
                o.height, sorted[sorted.size() / 2], sum / static_cast<double>(times.size()),
                sorted.back());
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
