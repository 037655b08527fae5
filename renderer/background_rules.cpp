#include "renderer/background_rules.h"

#include "settings/install_folder.h"

namespace kivo::renderer {

uint64_t SnapshotFileBytes(int screenWidth, int screenHeight) {
    if (screenWidth > image::kMaxBmpDimension || screenHeight > image::kMaxBmpDimension) return 0;
    const auto picture = settings::SnapshotSize(screenWidth, screenHeight);
    return picture ? image::Bmp24FileSize(picture->width, picture->height) : 0;
}

std::string RefuseBackground(const image::BmpHeader& header, uint64_t fileBytes, int screenWidth,
                             int screenHeight) {
    const std::string screen = std::to_string(screenWidth) + "x" + std::to_string(screenHeight);
    const uint64_t limit = SnapshotFileBytes(screenWidth, screenHeight);
    if (limit == 0) return "no snapshot fits a screen of " + screen;
    // The byte limit alone bounds the memory (a pixel takes 4 bytes decoded, at
    // least 3 in the file); the picture's sides are checked too, so that a
    // picture of a shape no screen of this size gives is not taken either.
    const settings::PictureSize largest = *settings::SnapshotSize(screenWidth, screenHeight);
    const int maxWidth = largest.width, maxHeight = largest.height;
    if (header.width > maxWidth || header.height > maxHeight) {
        return "picture of " + std::to_string(header.width) + "x" + std::to_string(header.height) +
               " is larger than a snapshot of the " + screen + " screen (" +
               std::to_string(maxWidth) + "x" + std::to_string(maxHeight) + ")";
    }
    if (fileBytes > limit) {
        return "file of " + std::to_string(fileBytes) + " bytes is larger than a snapshot of the " +
               screen + " screen (" + std::to_string(limit) + " bytes)";
    }
    return {};
}

}  // namespace kivo::renderer
