// kivocom-frames from the outside: frames written for a good run, and a clear
// message, a non-zero exit and no frame files for bad options and files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/bmp.h"

namespace {

namespace fs = std::filesystem;

// The tool sits in bin/ beside this program's tests/ folder.
fs::path Tool() {
    // read_symlink on /proc/self/exe gives this test binary's own path on Linux. If it fails, an
    // empty path comes back, and the exists check in SetUp then fails with its build hint.
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path().parent_path() / "bin" / "kivocom-frames";
}

// exitCode is -1 when the tool did not exit normally, for example when a signal ended it.
struct Result {
    int exitCode;
    std::string out, err;
};

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FramesTool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(Tool())) << Tool() << " is missing: build kivocom-frames";
        // The folder name carries the process id. Anything left under that name is removed first,
        // so every test starts from an empty folder.
        dir_ = fs::temp_directory_path() / ("kivo-frames-test-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;  // best effort: a leftover temp folder harms nothing
        fs::remove_all(dir_, ignored);
    }

    Result Run(const std::string& args) {
        const fs::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
        // The command goes through the shell with args pasted in unquoted, so paths inside them
        // must not contain spaces. stdout and stderr go to files in dir_ that each call
        // overwrites, and stdin is /dev/null so the tool can never wait for input.
        const std::string cmd = Tool().string() + " " + args + " > " + out.string() + " 2> " +
                                err.string() + " < /dev/null";
        const int status = std::system(cmd.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
    }

    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }

    fs::path dir_;
};

TEST_F(FramesTool, WritesTheFramesAndTimesThem) {
    // The background is 70x50 while the frames are 64x48, so the tool must accept a picture that
    // does not match the frame size.
    Write("settings.dat", "5,255,128,0,2,2,1,0,8,0,3,0,255,255,255,0,0,-1\r\n");
    std::vector<uint8_t> bg;
    kivo::image::Image picture(70, 50, 0xFF336699u);
    ASSERT_TRUE(kivo::image::EncodeBmp24(picture.view(), bg));
    Write("bg.bmp", std::string(bg.begin(), bg.end()));
    const fs::path out = dir_ / "frames";
    const Result r = Run("--width 64 --height 48 --frames 3 --seed 5 --fps 30 --settings " +
                         (dir_ / "settings.dat").string() + " --background " +
                         (dir_ / "bg.bmp").string() + " --out " + out.string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // "frame 0002" is the report line of the last of the three frames, and "median" must appear
    // somewhere in the output.
    EXPECT_NE(r.out.find("frame 0002"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("median"), std::string::npos) << r.out;
    for (const char* name : {"frame-0000.bmp", "frame-0001.bmp", "frame-0002.bmp"}) {
        SCOPED_TRACE(name);
        const std::string bytes = Slurp(out / name);
        const auto frame = kivo::image::ReadBmp(bytes);
        ASSERT_TRUE(frame.ok()) << frame.error;
        EXPECT_EQ(frame.image.width(), 64);
        EXPECT_EQ(frame.image.height(), 48);
    }
    // There is no fourth file, so exactly --frames frames are written.
    EXPECT_FALSE(fs::exists(out / "frame-0003.bmp"));
}

TEST_F(FramesTool, BadInputGivesAClearErrorAndNoFrames) {
    Write("bad.bmp", "BM this is not really a bitmap at all");
    Write("blocker", "a file where the output folder should go");
    // base leaves out --out, so each case can place the output option where it needs it or leave
    // it out.
    const std::string base = "--width 32 --height 24 --frames 2 ";
    const std::string out = " --out " + (dir_ / "frames").string();
    struct Case {
        const char* name;
        std::string args;
        const char* mentions;
    };
    // Each case holds one fault, and mentions is text that stderr must contain, usually the option
    // or file at fault.
    const Case cases[] = {
        {"nothing", "", "required"},
        {"unknown option", base + "--colour red" + out, "unknown option --colour"},
        {"value missing", base + "--seed", "needs a value"},
        {"width not a number", "--width wide --height 24 --frames 2" + out, "--width"},
        {"width zero", "--width 0 --height 24 --frames 2" + out, "--width"},
        {"too many frames", "--width 8 --height 8 --frames 99999999" + out, "--frames"},
        {"fps out of range", base + "--fps 0" + out, "--fps"},
        {"missing settings", base + "--settings " + (dir_ / "nope.dat").string() + out,
         "cannot open"},
        {"missing background", base + "--background " + (dir_ / "nope.bmp").string() + out,
         "cannot open"},
        {"damaged background", base + "--background " + (dir_ / "bad.bmp").string() + out,
         "bad.bmp"},
        {"output folder is a file", base + "--out " + (dir_ / "blocker").string(), "blocker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Run(c.args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
        // No good run happens in this test, so any frame-0000.bmp under frames could only have
        // been written by a failing case.
        EXPECT_FALSE(fs::exists(dir_ / "frames" / "frame-0000.bmp"));
    }
}

// Counts every occurrence, overlapping ones included, because the next search starts one character
// after the last hit: "aaa" holds "aa" twice.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The checksum column of each "frame" line.
std::vector<std::string> Checksums(const std::string& out) {
    std::vector<std::string> sums;
    for (size_t at = out.find("checksum "); at != std::string::npos;
         at = out.find("checksum ", at + 1)) {
        // Skips the 9 characters of "checksum " and takes the 16 characters after them.
        sums.push_back(out.substr(at + 9, 16));
    }
    return sums;
}

TEST_F(FramesTool, WholeFramesHaveTheSameChecksums) {
    Write("settings.dat", "20,255,160,40,60,10,0,0,5,0,3,0,255,220,120,1,0,-1\r\n");
    const std::string args = "--width 200 --height 120 --frames 90 --seed 4 --settings " +
                             (dir_ / "settings.dat").string();
    // The same show is rendered twice, and only --whole-frames differs between the runs.
    const Result partial = Run(args);
    const Result whole = Run(args + " --whole-frames");
    ASSERT_EQ(partial.exitCode, 0) << partial.err;
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    const auto sums = Checksums(partial.out);
    // There is one checksum per frame, so exactly 90 "checksum " hits are expected.
    ASSERT_EQ(sums.size(), 90u) << partial.out;
    EXPECT_EQ(Checksums(whole.out), sums);
    // Whole frames change all of the frame; the others only what moved, and
    // nothing before the first comet enters.
    EXPECT_EQ(Count(whole.out, "damage 100.0%"), 90) << whole.out;
    EXPECT_LT(Count(partial.out, "damage 100.0%"), 45) << partial.out;
    // The expected text includes the spaces before 0.0%, so it only matches the padded form.
    EXPECT_GT(Count(partial.out, "damage   0.0%"), 0) << partial.out;
}

TEST_F(FramesTool, DamagedSettingsWarnButStillRender) {
    // The renderer uses what the dialog would show: a bad field is reported,
    // the fields before it are used and the rest keep their first-run values.
    Write("settings.dat", "5,255,128,0,2,oops,0,0,1,0,1,0,255,128,0,0,0,-1\r\n");
    const Result r =
        Run("--width 16 --height 16 --frames 1 --settings " + (dir_ / "settings.dat").string());
    // Only the exit code and a warning on stderr are checked; no --out is given.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("warning"), std::string::npos) << r.err;
}

}  // namespace
