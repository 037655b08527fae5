// Where the shows go: the monitors as the system lists them, a copy of one
// monitor's part of the desktop, a window's DPI, and the frame buffer a show
// draws into and its window is painted from.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/pixel_buffer.h"
#include "renderer/screens.h"
#include "win32/dib_section_win32.h"

namespace kivo::renderer {

// Every monitor: its device name, its rectangle in virtual-screen pixels and
// whether it is the primary one. Empty when the system lists none.
std::vector<Monitor> ListMonitors();

// The pixels of `area` of the desktop as they are now (GetDC of the whole
// screen), or nothing when the copy fails; `why` then says what failed.
std::optional<image::Image> CopyDesktop(const image::Rect& area, std::string& why);

// Dots per inch of a window's monitor (per-monitor aware), 96 if unknown.
UINT WindowDpi(HWND hwnd);

// The frame buffer: a DIB section, so the show draws straight into what GDI
// blits to the window.
using FrameBuffer = win32::DibSection;

// The frame buffer's pixels as the show draws them; empty until created.
image::PixelBuffer FramePixels(const FrameBuffer& buffer);

}  // namespace kivo::renderer
