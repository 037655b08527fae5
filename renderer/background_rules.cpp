#include "renderer/background_rules.h"

namespace kivo::renderer {

uint64_t SnapshotFileBytes(int screenWidth, int screenHeight) {
    if (screenWidth <= 0 || screenHeight <= 0 || screenWidth > image::kMaxBmpDimension ||
        screenHeight > image::kMaxBmpDimension) {
        return 0;
    }
    return image::Bmp24FileSize(screenWidth + kSnapshotMargin, screenHeight + kSnapshotMargin);
}

std::string RefuseBackground(const image::BmpHeader& header, uint64_t fileBytes, int screenWidth,
                             int screenHeight) {
    const std::string screen = std::to_string(screenWidth) + "x" + std::to_string(screenHeight);
    const uint64_t limit = SnapshotFileBytes(screenWidth, screenHeight);
    if (limit == 0) return "no snapshot fits a screen of " + screen;
    // The byte limit alone bounds the memory (a pixel takes 4 bytes decoded, at
    // least 3 in the file); the picture's sides are checked too, so that a
    // picture of a shape no screen of this size gives is not taken either.
    const int maxWidth = screenWidth + kSnapshotMargin;
    const int maxHeight = screenHeight + kSnapshotMargin;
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
