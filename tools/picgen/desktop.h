// A small, generic desktop for the comets to cross: wallpaper, icons, windows and a taskbar.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/picgen/draw.h"

namespace picgen {

enum class IconKind { Computer, Folder, Document, Bin };
enum class WindowKind { Text, Files, Sheet };

struct DesktopIcon {
    float x, y;  // top-left of the picture; the label goes underneath
    IconKind kind;
};

struct DesktopWindow {
    Rect frame;
    WindowKind kind;
    bool active;
    uint64_t seed;
};

struct Desktop {
    float icon_size = 11;
    float title_height = 6;
    float taskbar_height = 10;
    std::vector<DesktopIcon> icons;
    std::vector<DesktopWindow> windows;  // back to front
    uint64_t seed = 1;
};

void draw_desktop(Canvas& canvas, const Desktop& desktop);
void draw_icon(Canvas& canvas, float x, float y, float size, IconKind kind);
void draw_window(Canvas& canvas, const DesktopWindow& window, float title_height);

}  // namespace picgen
