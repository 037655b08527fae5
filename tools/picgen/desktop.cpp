/*
 * Paints a stylised desktop in back-to-front order: a wallpaper that covers every sample, then
 * icons with shadowed labels, then windows in vector order, then the taskbar. Chrome comes from
 * raised and sunken, which layer bevels over fills, and text_bar fills in for text with rounded
 * bars. Each window draws its menu and its contents from one Rng seeded with its own seed, so the
 * menu consumes values before the client area does.
 */
#include "tools/picgen/desktop.h"

#include <algorithm>
#include <cmath>

#include "tools/picgen/noise.h"

namespace picgen {

namespace {

const uint32_t kFace = 0xD4D0C8, kLight = 0xFFFFFF, kShadow = 0x808080, kDark = 0x404040;

void raised(Canvas& c, Rect r) {
    fill_rect(c, r, srgb(kFace));
    bevel(c, r, srgb(kLight), srgb(kDark));
    // A second bevel one pixel inside the first gives a two-step edge.
    bevel(c, r.inset(1), srgb(0xF0EEEA), srgb(kShadow));
}

void sunken(Canvas& c, Rect r, uint32_t fill) {
    fill_rect(c, r, srgb(fill));
    // Shadow on the top-left and light on the bottom-right make the edge read as pressed in.
    bevel(c, r, srgb(kShadow), srgb(kLight));
}

// Text is suggested by short bars; at these sizes real letters would only be noise.
void text_bar(Canvas& c, float x, float y, float w, float h, Color color, float alpha = 1) {
    fill_round_rect(c, {x, y, w, h}, h / 2, color, alpha);
}

void wallpaper(Canvas& c, uint64_t seed) {
    const Color top = srgb(0x2B6A9C), bottom = srgb(0x0C2C50), haze = srgb(0x5FA0CF);
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    c.each([&](Pixel& p, float x, float y) {
        Color base = mix(top, bottom, smoothstep(0.0f, 1.0f, y / h));
        // A soft light from the upper left and faint cloud texture keep it from looking flat.
        float dx = (x - w * 0.2f) / w, dy = (y + h * 0.2f) / h;
        // The light is centred 0.2·w across and 0.2·h above the top edge; at the top-left corner
        // dx = −0.2 and dy = 0.2, so light = exp(−0.2) ≈ 0.82.
        float light = std::exp(-(dx * dx + dy * dy) * 2.5f);
        float cloud = fbm(x / 38.0f, y / 22.0f, seed, 4);
        // Cloud values under 0.4 make the factor smaller, pulling the colour away from the haze.
        base = mix(base, haze, 0.35f * light + 0.12f * (cloud - 0.4f));
        // Alpha 1 gives every sample full coverage, which later add_light calls rely on to show
        // anything.
        blend(p, base, 1);
    });
    // Two gentle hills along the bottom, like a landscape wallpaper.
    const Color hill = srgb(0x0A2440);
    c.each(0, 0, w, h, [&](Pixel& p, float x, float y) {
        float crest =
            h * (0.78f - 0.10f * std::sin(x / w * 3.3f + 0.6f) - 0.04f * std::sin(x / w * 9.0f));
        // The hill edge blurs over 1.4 pixels around the crest, and the hills are at most 55%
        // opaque.
        float a = smoothstep(crest - 0.7f, crest + 0.7f, y) * 0.55f;
        // Further below the crest the colour shifts toward the deeper shade, fully so 0.3·h down.
        if (a > 0) blend(p, mix(hill, srgb(0x081A30), clamp01((y - crest) / (h * 0.3f))), a);
    });
}

void taskbar(Canvas& c, float height) {
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    Rect bar{0, h - height, w, height};
    fill_rect(c, bar, srgb(kFace));
    fill_rect(c, {0, bar.y, w, 1}, srgb(kFace));
    fill_rect(c, {0, bar.y + 1, w, 1}, srgb(kLight));
    // For height 10: pad = round(1.8) = 2, bh = 10 − 4 − 1 = 5 and by = bar.y + 3; the extra pixel
    // leaves room for the highlight row.
    float pad = std::max(1.0f, std::round(height * 0.18f));
    float bh = height - 2 * pad - 1;
    float by = bar.y + pad + 1;
    // Start button with a little comet for a logo.
    Rect start{2, by, std::round(height * 3.4f), bh};
    raised(c, start);
    // The logo is a thick line rising to the upper right with a disc at its lower-left end, all
    // scaled to the button height bh.
    float lx = start.x + bh * 0.55f, ly = by + bh * 0.5f;
    line(c, lx - bh * 0.15f, ly + bh * 0.15f, lx + bh * 0.35f, ly - bh * 0.3f, bh * 0.22f,
         srgb(0xE06010));
    fill_disc(c, lx - bh * 0.15f, ly + bh * 0.15f, bh * 0.2f, srgb(0xFFB020));
    text_bar(c, start.x + bh * 1.1f, ly - bh * 0.13f, start.w - bh * 1.5f, bh * 0.26f,
             srgb(0x101010));
    // One task button, pressed in.
    Rect task{start.right() + 3, by, std::round(height * 5.0f), bh};
    // The task button sits 3 pixels right of the start button; dark top-left and light
    // bottom-right edges show it pressed in.
    fill_rect(c, task, srgb(0xE8E6E2));
    bevel(c, task, srgb(kDark), srgb(kLight));
    fill_rect(c, {task.x + bh * 0.3f, by + bh * 0.3f, bh * 0.4f, bh * 0.4f}, srgb(0x2A5FAF));
    text_bar(c, task.x + bh * 0.95f, ly - bh * 0.13f, task.w - bh * 1.4f, bh * 0.26f,
             srgb(0x202020));
    // Notification area and clock.
    Rect tray{w - std::round(height * 3.2f) - 2, by, std::round(height * 3.2f), bh};
    // The tray is 3.2 times the bar height wide and ends 2 pixels from the right edge.
    sunken(c, tray, kFace);
    text_bar(c, tray.right() - bh * 1.9f, ly - bh * 0.13f, bh * 1.4f, bh * 0.26f, srgb(0x101010));
    fill_rect(c, {tray.x + bh * 0.3f, by + bh * 0.3f, bh * 0.4f, bh * 0.4f}, srgb(0x3C8C3C));
}

}  // namespace

// Draws one icon inside an s×s box at (x, y); every measure is a fraction of s, and outline widths
// never drop below half a pixel so they survive small sizes.
void draw_icon(Canvas& c, float x, float y, float s, IconKind kind) {
    switch (kind) {
        case IconKind::Computer: {
            Rect body{x + s * 0.08f, y + s * 0.05f, s * 0.84f, s * 0.64f};
            fill_rect(c, body, srgb(0xE2DED4));
            frame(c, body, srgb(0x505050), std::max(0.5f, s * 0.06f));
            fill_rect(c, body.inset(s * 0.12f), srgb(0x1E66C8));
            fill_rect(c, {x + s * 0.4f, y + s * 0.69f, s * 0.2f, s * 0.1f}, srgb(0x808080));
            fill_rect(c, {x + s * 0.2f, y + s * 0.79f, s * 0.6f, s * 0.14f}, srgb(0xC8C4BA));
            break;
        }
        case IconKind::Folder: {
            fill_rect(c, {x + s * 0.06f, y + s * 0.14f, s * 0.38f, s * 0.16f}, srgb(0xD9A21C));
            fill_rect(c, {x + s * 0.06f, y + s * 0.26f, s * 0.88f, s * 0.62f}, srgb(0xF7CB4D));
            fill_rect(c, {x + s * 0.06f, y + s * 0.26f, s * 0.88f, s * 0.1f}, srgb(0xFFE08A));
            frame(c, {x + s * 0.06f, y + s * 0.26f, s * 0.88f, s * 0.62f}, srgb(0x9A6E08),
                  std::max(0.5f, s * 0.05f));
            break;
        }
        case IconKind::Document: {
            Rect page{x + s * 0.18f, y + s * 0.04f, s * 0.64f, s * 0.88f};
            fill_rect(c, page, srgb(0xFFFFFF));
            frame(c, page, srgb(0x606060), std::max(0.5f, s * 0.05f));
            for (int i = 0; i < 4; ++i) {
                fill_rect(c,
                          {page.x + s * 0.12f, page.y + s * (0.2f + 0.16f * i), s * 0.4f,
                           std::max(0.5f, s * 0.06f)},
                          srgb(0x5A7AB0));
            }
            break;
        }
        case IconKind::Bin: {
            Rect can{x + s * 0.2f, y + s * 0.22f, s * 0.6f, s * 0.7f};
            fill_rect(c, can, srgb(0xB8C0C8));
            for (int i = 1; i < 4; ++i) {
                // Ribs sit at one, two and three quarters of the can's width, each centred there.
                fill_rect(c,
                          {can.x + can.w * i / 4.0f - s * 0.03f, can.y + s * 0.08f, s * 0.06f,
                           can.h - s * 0.16f},
                          srgb(0x707880));
            }
            fill_rect(c, {x + s * 0.12f, y + s * 0.1f, s * 0.76f, s * 0.12f}, srgb(0x8890A0));
            frame(c, can, srgb(0x505860), std::max(0.5f, s * 0.05f));
            break;
        }
    }
}

void draw_window(Canvas& c, const DesktopWindow& win, float th) {
    const Rect r = win.frame;
    // Soft drop shadow on the wallpaper.
    for (int i = 1; i <= 3; ++i) {
        // Three offset copies of black at 12% stack up: the one-pixel strip next to the window
        // gets 1 − 0.88³ ≈ 32% darkening, and the outermost strip only 12%.
        fill_rect(c, {r.x + i, r.y + i, r.w, r.h}, {}, 0.12f);
    }
    raised(c, r);
    Rect title{r.x + 2, r.y + 2, r.w - 4, th};
    if (win.active) {
        horizontal_gradient(c, title, srgb(0x0A246A), srgb(0xA6CAF0));
    } else {
        horizontal_gradient(c, title, srgb(0x808080), srgb(0xC0C0C0));
    }
    float u = th / 6;  // the title bar sets the scale of the chrome
    fill_rect(c, {title.x + u, title.y + u, th - 2 * u, th - 2 * u}, srgb(0xF0C040));
    text_bar(c, title.x + th + u, title.y + th * 0.36f, title.w * 0.32f, th * 0.28f, srgb(0xFFFFFF),
             0.9f);
    for (int i = 0; i < 3; ++i) {
        float bw = th - 2 * u;
        // Buttons are placed from the right, each bw + 0.6·u apart; the first, i = 0, is rightmost
        // and gets the cross.
        Rect b{title.right() - (i + 1) * (bw + u * 0.6f) - u * 0.4f, title.y + u, bw, th - 2 * u};
        fill_rect(c, b, srgb(kFace));
        bevel(c, b, srgb(kLight), srgb(kDark), std::max(0.5f, u * 0.6f));
        if (i == 0) {
            line(c, b.x + bw * 0.3f, b.y + bw * 0.3f, b.right() - bw * 0.3f, b.bottom() - bw * 0.3f,
                 u * 0.7f, srgb(0x000000));
            line(c, b.right() - bw * 0.3f, b.y + bw * 0.3f, b.x + bw * 0.3f, b.bottom() - bw * 0.3f,
                 u * 0.7f, srgb(0x000000));
        }
    }
    // Menu bar.
    float my = title.bottom() + u;
    // The same generator feeds the menu widths and then the client contents, so changing the menu
    // loop shifts everything drawn after it.
    Rng rng(win.seed);
    float mx = r.x + 2 + 2 * u;
    for (int i = 0; i < 4; ++i) {
        float w = th * rng.range(0.9f, 1.6f);
        text_bar(c, mx, my + th * 0.3f, w, th * 0.26f, srgb(0x303030));
        mx += w + th * 0.7f;
    }
    Rect client{r.x + 2, my + th, r.w - 4, r.bottom() - 2 - (my + th)};
    // The client area begins one title height below the menu row's top and stops 2 pixels above
    // the window's bottom.
    sunken(c, client, 0xFFFFFF);
    Rect in = client.inset(std::max(1.0f, u * 1.5f));
    switch (win.kind) {
        case WindowKind::Text: {
            float lh = th * 0.62f;
            // A line is drawn only while its top plus 0.4·lh stays above the inner bottom.
            for (float y = in.y + lh * 0.3f; y + lh * 0.4f < in.bottom(); y += lh) {
                float w = in.w * rng.range(0.55f, 0.95f);
                // Some lines are cut to 40% of their width.
                if (rng.uniform() < 0.18f) w *= 0.4f;
                text_bar(c, in.x + u, y, w - u, lh * 0.38f, srgb(0x6A6A6A));
            }
            break;
        }
        case WindowKind::Files: {
            float cell = th * 2.4f;
            // At least one row and one column are drawn, even if the area is smaller than a cell.
            int cols = std::max(1, static_cast<int>(in.w / cell));
            int rows = std::max(1, static_cast<int>(in.h / cell));
            for (int j = 0; j < rows; ++j) {
                for (int i = 0; i < cols; ++i) {
                    float x = in.x + i * cell + cell * 0.2f, y = in.y + j * cell + cell * 0.05f;
                    IconKind k = rng.uniform() < 0.6f ? IconKind::Folder : IconKind::Document;
                    draw_icon(c, x, y, cell * 0.6f, k);
                    text_bar(c, x - cell * 0.05f, y + cell * 0.68f, cell * 0.7f, cell * 0.1f,
                             srgb(0x404040));
                }
            }
            break;
        }
        case WindowKind::Sheet: {
            float rh = th * 0.75f, cw = th * 2.6f;
            fill_rect(c, {in.x, in.y, in.w, rh}, srgb(0xE4E2DC));
            for (float y = in.y + rh; y < in.bottom(); y += rh) {
                fill_rect(c, {in.x, y, in.w, std::max(0.5f, u * 0.4f)}, srgb(0xC8C8C8));
            }
            // Column lines start half a column in, leaving a narrow leading column.
            for (float x = in.x + cw * 0.5f; x < in.right(); x += cw) {
                fill_rect(c, {x, in.y, std::max(0.5f, u * 0.4f), in.h}, srgb(0xC8C8C8));
            }
            for (float y = in.y + rh * 1.3f; y + rh * 0.5f < in.bottom(); y += rh) {
                for (float x = in.x + cw * 0.5f + u; x + cw < in.right(); x += cw) {
                    if (rng.uniform() < 0.25f) continue;
                    float w = cw * rng.range(0.3f, 0.8f);
                    // Text is right-aligned in its cell, ending u short of the next column line.
                    text_bar(c, x + cw - 2 * u - w, y, w, rh * 0.38f, srgb(0x2E4E7E));
                }
            }
            break;
        }
    }
}

void draw_desktop(Canvas& c, const Desktop& d) {
    wallpaper(c, d.seed);
    for (const DesktopIcon& icon : d.icons) {
        draw_icon(c, icon.x, icon.y, d.icon_size, icon.kind);
        float s = d.icon_size;
        // A black copy at 60% opacity, half a pixel down and to the right, shadows the white label
        // drawn next.
        text_bar(c, icon.x - s * 0.1f + 0.5f, icon.y + s * 1.12f + 0.5f, s * 1.2f, s * 0.16f, {},
                 0.6f);
        text_bar(c, icon.x - s * 0.1f, icon.y + s * 1.12f, s * 1.2f, s * 0.16f, srgb(0xFFFFFF));
    }
    for (const DesktopWindow& w : d.windows) draw_window(c, w, d.title_height);
    // The taskbar goes last so it covers windows reaching the bottom edge.
    taskbar(c, d.taskbar_height);
}

}  // namespace picgen
