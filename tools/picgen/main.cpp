// picgen: draws the product's pictures into a folder.
//   picgen <output folder>
//   picgen --desktop W H FILE.bmp   (a test desktop for the xscreensaver hack's tests)
// writes banner.bmp (360 x 112), preview.bmp (160 x 130) and kivo.ico (32 x 32 and 16 x 16).
// The output depends on nothing but this program, so regenerating gives identical files.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "tools/picgen/formats.h"
#include "tools/picgen/pictures.h"

int main(int argc, char** argv) {
    // picgen --desktop W H FILE.bmp: a test desktop of that size.
    if (argc == 5 && std::string(argv[1]) == "--desktop") {
        const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
        if (w < 16 || h < 16 || w > 16384 || h > 16384) {
            std::fprintf(stderr, "picgen: a desktop is 16 to 16384 pixels each way\n");
            return 2;
        }
        std::string error;
        if (!picgen::write_file(argv[4], picgen::encode_bmp24(picgen::render_desktop(w, h)),
                                error)) {
            std::fprintf(stderr, "picgen: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: picgen <output folder>\n");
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
