// picgen from the outside: it draws exactly the pictures checked in under
// resources/pictures/ (the programs embed those), draws the test desktop at a size
// asked for, and refuses a bad output folder or desktop size without writing anything.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "image/bmp.h"

namespace {

namespace fs = std::filesystem;

// The generator sits in bin/ beside this program's tests/ folder.
fs::path PicgenPath() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path().parent_path() / "bin" / "picgen";
}

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Picgen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(PicgenPath())) << PicgenPath() << " is missing: build picgen";
        dir_ = fs::temp_directory_path() / ("kivo-picgen-test-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;  // best effort: a leftover temp folder harms nothing
        fs::remove_all(dir_, ignored);
    }

    // Exit code of picgen with the arguments; its messages go to a file in the folder.
    int Run(const std::string& args) {
        const std::string cmd = PicgenPath().string() + " " + args + " > /dev/null 2> " +
                                (dir_ / "stderr.txt").string() + " < /dev/null";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
};

TEST_F(Picgen, DrawsTheCheckedInPicturesByteForByte) {
    const fs::path out = dir_ / "pictures";
    fs::create_directories(out);
    ASSERT_EQ(Run(out.string()), 0) << Slurp(dir_ / "stderr.txt");
    // Tests run from the repository's root.
    for (const char* name : {"banner.bmp", "preview.bmp", "kivo.ico"}) {
        SCOPED_TRACE(name);
        const std::string checkedIn = Slurp(fs::path("resources/pictures") / name);
        ASSERT_FALSE(checkedIn.empty());
        const std::string drawn = Slurp(out / name);
        EXPECT_EQ(drawn.size(), checkedIn.size());
        EXPECT_TRUE(drawn == checkedIn) << "differs: run scripts/make-pictures.sh and look";
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 3);
}

TEST_F(Picgen, RefusesABadOutputFolderAndWritesNothing) {
    std::ofstream(dir_ / "a file") << "not a folder";
    struct Case {
        const char* name;
        std::string args;
        int exitCode;
    };
    const Case cases[] = {
        {"no folder", "", 2},
        {"two folders", dir_.string() + " " + dir_.string(), 2},
        {"missing folder", (dir_ / "nope").string(), 1},
        // Not "'" + path: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal + a temporary.
        {"a file", std::string("'").append((dir_ / "a file").string()).append("'"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.args), c.exitCode);
        EXPECT_FALSE(Slurp(dir_ / "stderr.txt").empty());
        EXPECT_FALSE(fs::exists(dir_ / "banner.bmp"));
        EXPECT_FALSE(fs::exists(dir_ / "nope"));
    }
}

// The test desktop that scripts/run.sh puts behind the show: a whole BMP of the
// size asked for, the same every time, and not one flat colour.
TEST_F(Picgen, DrawsTheTestDesktopAtTheSizeAskedFor) {
    const fs::path first = dir_ / "desktop.bmp", second = dir_ / "again.bmp";
    ASSERT_EQ(Run("--desktop 320 200 " + first.string()), 0) << Slurp(dir_ / "stderr.txt");
    ASSERT_EQ(Run("--desktop 320 200 " + second.string()), 0) << Slurp(dir_ / "stderr.txt");
    const std::string bytes = Slurp(first);
    EXPECT_TRUE(bytes == Slurp(second)) << "two runs drew different desktops";
    const kivo::image::BmpReadResult read = kivo::image::ReadBmp(bytes);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.image.width(), 320);
    EXPECT_EQ(read.image.height(), 200);
    int differing = 0;
    for (int x = 0; x < 320; x += 8) differing += read.image.at(x, 100) != read.image.at(0, 100);
    EXPECT_GT(differing, 10) << "a flat picture";
}

TEST_F(Picgen, RefusesABadDesktopSizeAndWritesNothing) {
    const std::string file = (dir_ / "desktop.bmp").string();
    struct Case {
        const char* name;
        std::string args;
        int exitCode;
    };
    const Case cases[] = {
        {"no file", "--desktop 320 200", 2},
        {"one side", "--desktop 320 " + file, 2},
        {"too small", "--desktop 15 200 " + file, 2},
        {"too large", "--desktop 320 16385 " + file, 2},
        {"not a number", "--desktop wide 200 " + file, 2},
        {"missing folder", "--desktop 320 200 " + (dir_ / "nope" / "desktop.bmp").string(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.args), c.exitCode);
        EXPECT_FALSE(Slurp(dir_ / "stderr.txt").empty());
        EXPECT_FALSE(fs::exists(file));
        EXPECT_FALSE(fs::exists(dir_ / "nope"));
    }
}

}  // namespace
