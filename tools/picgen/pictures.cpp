/*
 * Builds each finished picture on a supersampled canvas and resolves it to 8-bit RGBA. Banner and
 * preview follow the same order, each stage blending over the last: desktop scenery, dimming,
 * scorch marks, a heat field of comets and flames composited as fire, a dark patch behind the
 * lettering, then the text. The test desktop is scenery only, scaled to the requested size. The
 * icon is fire alone on a transparent background.
 */
#include "tools/picgen/pictures.h"

#include <cmath>

#include "tools/picgen/canvas.h"
#include "tools/picgen/desktop.h"
#include "tools/picgen/fire.h"
#include "tools/picgen/font.h"

namespace picgen {

namespace {

// Samples per output pixel along each axis.
constexpr int kSupersample = 4;

RgbaImage finish(const Canvas& canvas) {
    return {canvas.width(), canvas.height(), canvas.resolve_rgba8()};
}

// Darkens the scenery behind the lettering so the name stands out from the desktop.
void shade_behind(Canvas& c, float cx, float cy, float rx, float ry, float strength) {
    c.each([&](Pixel& p, float x, float y) {
        float dx = (x - cx) / rx, dy = (y - cy) / ry;
        // A soft elliptical falloff: full strength at the centre, strength × e^-1 (0.18 for 0.5)
        // at one radius away.
        float a = strength * std::exp(-(dx * dx + dy * dy));
        blend(p, srgb(0x060208), a);
    });
}

// Evening light: the desktop a little darker, so fire and lettering carry the picture.
void dim(Canvas& c, float keep) {
    c.each([&](Pixel& p, float, float) {
        // A plain linear scale of each channel; 0.7 keeps 70 percent of the light.
        p.r *= keep;
        p.g *= keep;
        p.b *= keep;
    });
}

}  // namespace

RgbaImage render_banner() {
    Canvas c(360, 112, kSupersample);
    Desktop d;
    d.seed = 11;
    d.icon_size = 11;
    d.title_height = 7;
    d.taskbar_height = 11;
    d.icons = {{5, 5, IconKind::Computer},
               {5, 26, IconKind::Folder},
               {5, 47, IconKind::Document},
               {5, 68, IconKind::Bin}};
    d.windows = {{{218, 5, 128, 62}, WindowKind::Sheet, false, 5},
                 {{52, 46, 104, 50}, WindowKind::Text, true, 7}};
    draw_desktop(c, d);
    dim(c, 0.7f);

    scorch_mark(c, 292, 93, 18, 5, 21);
    scorch_mark(c, 306, 30, 9, 4, 22);

    HeatField heat(c);
    // Fields in Comet order: head (64, 99), direction (-1, 0.5), trail length 240, width 4.8, heat
    // 1.1, 34 sparks, seed 31. Each scorch mark above lies under a flame's foot.
    heat.add_comet({64, 99, -1.0f, 0.5f, 240, 4.8f, 1.1f, 34, 31});
    heat.add_comet({250, 18, -1.0f, 0.5f, 130, 3.0f, 1.0f, 16, 32});
    heat.add_comet({352, 82, -1.0f, 0.5f, 60, 2.0f, 0.9f, 8, 33});
    heat.add_flame({286, 94, 14, 16, 1.0f, 41});
    heat.add_flame({300, 95, 10, 11, 0.9f, 42});
    heat.add_flame({306, 31, 9, 10, 0.8f, 43});
    composite_fire(c, heat);

    const float cell = 2.35f;
    const float width = TextLayer::line_width(kProductName, cell);
    // With 16 rows at 2.35 px the cap height is 37.6, so top is 36.2 and the letters are centred
    // one pixel above y = 56.
    const float top = 56 - kGlyphRows * cell / 2 - 1;
    // Applied after the fire, so it darkens the flames behind the name as well.
    shade_behind(c, 180, 56, 200, 26, 0.5f);
    TextLayer text(c);
    text.add_line(kProductName, std::round((360 - width) / 2), top, cell);
    TextStyle style;
    style.outline_px = 1.6f;
    style.rim_px = 1.6f;
    style.glow_px = 5;
    text.draw(c, style);
    return finish(c);
}

RgbaImage render_preview() {
    // The preview pane usually shows only about the top-left 155 x 113 pixels of this
    // picture, so everything that matters is placed inside that area.
    const float visible_w = 155, visible_h = 113;
    Canvas c(160, 130, kSupersample);
    Desktop d;
    d.seed = 12;
    d.icon_size = 8;
    d.title_height = 5;
    d.taskbar_height = 8;
    d.icons = {{4, 4, IconKind::Computer}, {4, 20, IconKind::Folder}, {4, 36, IconKind::Bin}};
    d.windows = {{{88, 6, 62, 46}, WindowKind::Files, false, 3},
                 {{24, 58, 70, 40}, WindowKind::Text, true, 4}};
    draw_desktop(c, d);
    dim(c, 0.7f);

    scorch_mark(c, 124, 103, 17, 5, 51);

    HeatField heat(c);
    heat.add_comet({26, 101, -1.0f, 0.6f, 170, 3.6f, 1.1f, 22, 61});
    heat.add_comet({112, 16, -1.0f, 0.6f, 90, 2.4f, 1.0f, 12, 62});
    heat.add_flame({118, 104, 14, 15, 1.0f, 71});
    heat.add_flame({131, 105, 10, 10, 0.9f, 72});
    composite_fire(c, heat);

    const float cell = 1.75f;
    const float line_height = kGlyphRows * cell;
    const float gap = 6;
    const float centre_y = visible_h / 2 + 1;
    // Two lines of 28 px with a 6 px gap centred on 57.5: round(26.5) gives a top of 27, and the
    // second line starts at 61.
    const float top = std::round(centre_y - (2 * line_height + gap) / 2);
    shade_behind(c, visible_w / 2, centre_y, 85, 36, 0.5f);
    TextLayer text(c);
    const char* first = "Kivo";
    const char* second = "Duvizu2";
    // "Kivo" is 43 cells, 75.25 px, so left = round(39.875) = 40. "Duvizu2" is 80 cells, 140 px,
    // so left = round(7.5) = 8.
    text.add_line(first, std::round((visible_w - TextLayer::line_width(first, cell)) / 2), top,
                  cell);
    text.add_line(second, std::round((visible_w - TextLayer::line_width(second, cell)) / 2),
                  top + line_height + gap, cell);
    TextStyle style;
    style.outline_px = 1.3f;
    style.rim_px = 1.2f;
    style.glow_px = 4;
    style.shadow_dx = 1.2f;
    style.shadow_dy = 1.5f;
    style.shadow_blur = 2.5f;
    text.draw(c, style);
    return finish(c);
}

RgbaImage render_desktop(int width, int height) {
    // One sample a pixel: a 4K desktop supersampled would take gigabytes.
    Canvas c(width, height, 1);
    // All scenery sizes scale with the height: a 1080-pixel desktop has u = 10.8 and icons of 54
    // px.
    const float u = static_cast<float>(height) / 100.0f;  // 1% of the height
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    Desktop d;
    d.seed = 21;
    d.icon_size = 5 * u;
    d.title_height = 2.6f * u;
    d.taskbar_height = 4 * u;
    d.icons = {{2 * u, 2 * u, IconKind::Computer},
               {2 * u, 11 * u, IconKind::Folder},
               {2 * u, 20 * u, IconKind::Document},
               {2 * u, 29 * u, IconKind::Bin}};
    d.windows = {{{w * 0.5f, h * 0.08f, w * 0.4f, h * 0.45f}, WindowKind::Sheet, false, 5},
                 {{w * 0.15f, h * 0.35f, w * 0.42f, h * 0.5f}, WindowKind::Text, true, 7}};
    draw_desktop(c, d);
    return finish(c);
}

RgbaImage render_icon(int size) {
    // Eight samples per pixel, so edges at 16 and 32 pixels stay smooth.
    Canvas c(size, size, 8);
    const float s = static_cast<float>(size);
    HeatField heat(c);
    // Head at 31 and 69 percent of the size, flying down and to the left, with no sparks. At 32 px
    // the trail is 28.8 long and 3.52 wide.
    Comet comet{s * 0.31f, s * 0.69f, -1.0f, 1.0f, s * 0.9f, s * 0.11f, 1.0f, 0, 81};
    comet.halo = 0;
    comet.flare = 0.3f;
    comet.fade = 0.8f;
    comet.core = 0.85f;
    heat.add_comet(comet);
    composite_fire_alone(c, heat);
    return finish(c);
}

}  // namespace picgen
