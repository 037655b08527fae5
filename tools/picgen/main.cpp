// picgen: draws the product's pictures into a folder.
//   picgen <output folder>
// writes banner.bmp (360 x 112), preview.bmp (160 x 130) and kivo.ico (32 x 32 and 16 x 16).
//   picgen --desktop <width> <height> <file.bmp>
// writes a test desktop of that size (for the documentation's moving picture).
// The output depends on nothing but this program, so regenerating gives identical files.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "tools/picgen/formats.h"
#include "tools/picgen/pictures.h"

// picgen --desktop <width> <height> <file.bmp>: a test desktop of that size.
int WriteDesktop(int argc, char** argv) {
    const int w = argc == 5 ? std::atoi(argv[2]) : 0, h = argc == 5 ? std::atoi(argv[3]) : 0;
    if (w < 16 || h < 16 || w > 4096 || h > 4096) {
        std::fprintf(stderr, "usage: picgen --desktop <width 16..4096> <height 16..4096> <file>\n");
        return 2;
    }
    std::string error;
    if (!picgen::write_file(argv[4], picgen::encode_bmp24(picgen::render_desktop(w, h)), error)) {
        std::fprintf(stderr, "picgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--desktop") return WriteDesktop(argc, argv);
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
