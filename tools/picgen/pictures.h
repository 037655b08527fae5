// The product's pictures: the settings dialog's banner, the preview pane's picture and the
// program icon.
#pragma once

#include "tools/picgen/formats.h"

namespace picgen {

constexpr const char* kProductName = "Kivo Duvizu2";

RgbaImage render_banner();   // 360 x 112
RgbaImage render_preview();  // 160 x 130
RgbaImage render_icon(int size);
// The test desktop, a whole screen of it: wallpaper, icons, three windows and a
// taskbar, laid out in proportion to the size. For a display of one's own, so
// that the show plays over a desktop as it does for a user.
RgbaImage render_desktop(int width, int height);

}  // namespace picgen
