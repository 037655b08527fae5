// The product's pictures: the settings dialog's banner, the preview pane's picture and the
// program icon.
#pragma once

#include "tools/picgen/formats.h"

namespace picgen {

constexpr const char* kProductName = "Kivo Duvizu2";

RgbaImage render_banner();   // 360 x 112
RgbaImage render_preview();  // 160 x 130
RgbaImage render_icon(int size);
// A plain test desktop (wallpaper, icons, two windows, a taskbar) of any size, for
// tests and benchmarks that need a known picture behind the comets.
RgbaImage render_desktop(int width, int height);

}  // namespace picgen
