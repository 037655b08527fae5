// What the renderer takes from the desktop snapshot. Every user of the machine
// may put a file by its name into the install folder, so the snapshot is
// checked against what the launcher writes before its pixels are read: a
// larger file is refused unread, and the memory it could ask for stays within
// what an honest snapshot takes. Portable: the Win32 shell reads the file.
#pragma once

#include <cstdint>
#include <string>

#include "image/bmp.h"

namespace kivo::renderer {

// The size of the file the launcher writes for a primary screen of this size:
// a 24-bit bitmap of settings::SnapshotSize (settings/install_folder.h). 0 for
// a size no screen has.
uint64_t SnapshotFileBytes(int screenWidth, int screenHeight);

// Why a snapshot of `fileBytes` bytes with these (good) headers is refused
// for a primary screen of this size; empty when it is taken. Taken is what
// the launcher could have written: no wider or taller than its picture, and
// no more bytes than its file.
std::string RefuseBackground(const image::BmpHeader& header, uint64_t fileBytes, int screenWidth,
                             int screenHeight);

}  // namespace kivo::renderer
