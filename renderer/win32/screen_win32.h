// Where the show goes: the monitors (the primary one gets the show, each
// other one a dark window), a window's DPI, and the frame buffer the show
// draws into and the window is painted from.
#pragma once

#include <windows.h>

#include <vector>

#include "image/pixel_buffer.h"
#include "win32/dib_section_win32.h"

namespace kivo::renderer {

struct Monitors {
    RECT primary{};
    std::vector<RECT> others;
    bool havePrimary = false;
};

// Every monitor's rectangle in virtual-screen pixels. Without a primary one
// among them, the primary screen's metrics stand in for it.
Monitors FindMonitors();

// Dots per inch of a window's monitor (per-monitor aware), 96 if unknown.
UINT WindowDpi(HWND hwnd);

// The frame buffer: a DIB section, so the show draws straight into what GDI
// blits to the window.
using FrameBuffer = win32::DibSection;

// The frame buffer's pixels as the show draws them; empty until created.
image::PixelBuffer FramePixels(const FrameBuffer& buffer);

}  // namespace kivo::renderer
