// The product's pictures: the settings dialog's banner, the preview pane's picture and the
// program icon; and a test desktop of any size for the documentation's moving picture.
#pragma once

#include "tools/picgen/formats.h"

namespace picgen {

constexpr const char* kProductName = "Kivo Duvizu2";

RgbaImage render_banner();   // 360 x 112
RgbaImage render_preview();  // 160 x 130
RgbaImage render_icon(int size);
RgbaImage render_desktop(int width, int height);  // a desktop for the show to cross

}  // namespace picgen
