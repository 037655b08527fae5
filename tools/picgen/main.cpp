// picgen: draws the product's pictures into a folder.
//   picgen <output folder>
// writes banner.bmp (360 x 112), preview.bmp (160 x 130) and kivo.ico (32 x 32 and 16 x 16).
//   picgen --desktop <width>x<height> <file>
// writes the test desktop at that size (each side 64 to 8192) as a 24-bit BMP, for a
// display of one's own (scripts/run.sh puts it behind the show).
// The output depends on nothing but this program, so regenerating gives identical files.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "tools/picgen/formats.h"
#include "tools/picgen/pictures.h"

namespace {

constexpr int kMinDesktopSide = 64;
constexpr int kMaxDesktopSide = 8192;

// "<width>x<height>" with both sides in range; false for anything else.
bool ParseSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 == text.size() || x > 4 ||
        text.size() - x - 1 > 4) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (i != x && (text[i] < '0' || text[i] > '9')) return false;
    }
    width = std::stoi(text.substr(0, x));
    height = std::stoi(text.substr(x + 1));
    return width >= kMinDesktopSide && width <= kMaxDesktopSide && height >= kMinDesktopSide &&
           height <= kMaxDesktopSide;
}

int DrawDesktop(const std::string& size, const std::string& file) {
    int width = 0, height = 0;
    if (!ParseSize(size, width, height)) {
        std::fprintf(stderr,
                     "picgen: the desktop size must be <width>x<height>, each %d to %d: %s\n",
                     kMinDesktopSide, kMaxDesktopSide, size.c_str());
        return 2;
    }
    std::string error;
    if (!picgen::write_file(file, picgen::encode_bmp24(picgen::render_desktop(width, height)),
                            error)) {
        std::fprintf(stderr, "picgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--desktop") {
        if (argc != 4) {
            std::fprintf(stderr, "usage: picgen --desktop <width>x<height> <file>\n");
            return 2;
        }
        try {
            return DrawDesktop(argv[2], argv[3]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "picgen: %s\n", e.what());
            return 1;
        }
    }
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: picgen <output folder>\n"
                     "       picgen --desktop <width>x<height> <file>\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        std::fprintf(stderr, "picgen: %s is not a folder\n", argv[1]);
        return 1;
    }
    try {
        struct Output {
            const char* name;
            std::vector<uint8_t> bytes;
        };
        // Everything is drawn before anything is written.
        const Output outputs[] = {
            {"banner.bmp", picgen::encode_bmp24(picgen::render_banner())},
            {"preview.bmp", picgen::encode_bmp24(picgen::render_preview())},
            {"kivo.ico", picgen::encode_ico({picgen::render_icon(32), picgen::render_icon(16)})},
        };
        for (const Output& out : outputs) {
            std::string error;
            if (!picgen::write_file((dir / out.name).string(), out.bytes, error)) {
                std::fprintf(stderr, "picgen: %s\n", error.c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "picgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
