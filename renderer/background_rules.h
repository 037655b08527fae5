// What the renderer takes from "BG.BMP". Every user of the machine may put a
// file by that name into the install folder, so the snapshot is checked
// against what the launcher writes before its pixels are read: a larger file
// is refused unread, and the memory it could ask for stays within what an
// honest snapshot takes. Portable: the Win32 shell reads the file.
#pragma once

#include <cstdint>
#include <string>

#include "image/bmp.h"

namespace kivo::renderer {

// What the launcher adds to each side of the primary screen when it sizes
// the snapshot's picture.
constexpr int kSnapshotMargin = 10;

// The size of the file the launcher writes for a primary screen of this size:
// a 24-bit bitmap of (width + margin) x (height + margin). 0 for a size no
// screen has.
uint64_t SnapshotFileBytes(int screenWidth, int screenHeight);

// Why a snapshot of `fileBytes` bytes with these (good) headers is refused
// for a primary screen of this size; empty when it is taken. Taken is what
// the launcher could have written: no wider or taller than its picture, and
// no more bytes than its file.
std::string RefuseBackground(const image::BmpHeader& header, uint64_t fileBytes, int screenWidth,
                             int screenHeight);

}  // namespace kivo::renderer
