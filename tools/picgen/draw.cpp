/*
 * Each shape is a membership test that Canvas::each runs over the samples whose centres fall in
 * its bounding box. Matching samples are blended at the given alpha, and the canvas' averaging
 * supplies the anti-aliasing. Rectangles are thus half-open: a sample centred exactly on the right
 * or bottom edge is left out.
 */
#include "tools/picgen/draw.h"

#include <algorithm>
#include <cmath>

namespace picgen {

void fill_rect(Canvas& c, Rect r, Color color, float alpha) {
    c.each(r.x, r.y, r.right(), r.bottom(),
           [&](Pixel& p, float, float) { blend(p, color, alpha); });
}

void vertical_gradient(Canvas& c, Rect r, Color top, Color bottom, float alpha) {
    c.each(r.x, r.y, r.right(), r.bottom(), [&](Pixel& p, float, float y) {
        blend(p, mix(top, bottom, clamp01((y - r.y) / r.h)), alpha);
    });
}

void horizontal_gradient(Canvas& c, Rect r, Color left, Color right, float alpha) {
    c.each(r.x, r.y, r.right(), r.bottom(), [&](Pixel& p, float x, float) {
        blend(p, mix(left, right, clamp01((x - r.x) / r.w)), alpha);
    });
}

void bevel(Canvas& c, Rect r, Color light, Color dark, float width) {
    // The light strips stop width short of their far ends, so the dark strips, drawn afterwards at
    // full length, own the top-right and bottom-left corners.
    fill_rect(c, {r.x, r.y, r.w - width, width}, light);
    fill_rect(c, {r.x, r.y, width, r.h - width}, light);
    fill_rect(c, {r.x, r.bottom() - width, r.w, width}, dark);
    fill_rect(c, {r.right() - width, r.y, width, r.h}, dark);
}

void frame(Canvas& c, Rect r, Color color, float width) { bevel(c, r, color, color, width); }

void fill_ellipse(Canvas& c, float cx, float cy, float rx, float ry, Color color, float alpha) {
    c.each(cx - rx, cy - ry, cx + rx, cy + ry, [&](Pixel& p, float x, float y) {
        float dx = (x - cx) / rx, dy = (y - cy) / ry;
        if (dx * dx + dy * dy <= 1) blend(p, color, alpha);
    });
}

void fill_disc(Canvas& c, float cx, float cy, float radius, Color color, float alpha) {
    fill_ellipse(c, cx, cy, radius, radius, color, alpha);
}

void line(Canvas& c, float x0, float y0, float x1, float y1, float width, Color color,
          float alpha) {
    float half = width / 2;
    float dx = x1 - x0, dy = y1 - y0;
    // The floor keeps a zero-length line from dividing by zero; such a line then draws a disc of
    // diameter width.
    float len2 = std::max(dx * dx + dy * dy, 1e-6f);
    c.each(std::min(x0, x1) - half, std::min(y0, y1) - half, std::max(x0, x1) + half,
           std::max(y0, y1) + half, [&](Pixel& p, float x, float y) {
               // Clamping the projection to the segment makes both ends round caps.
               float t = clamp01(((x - x0) * dx + (y - y0) * dy) / len2);
               float ex = x - (x0 + t * dx), ey = y - (y0 + t * dy);
               if (ex * ex + ey * ey <= half * half) blend(p, color, alpha);
           });
}

void fill_round_rect(Canvas& c, Rect r, float radius, Color color, float alpha) {
    c.each(r.x, r.y, r.right(), r.bottom(), [&](Pixel& p, float x, float y) {
        // qx and qy measure how far past the straight middle a sample lies; both are zero in the
        // middle bands, so only the corner quarters are cut round.
        float qx = std::max({r.x + radius - x, x - (r.right() - radius), 0.0f});
        float qy = std::max({r.y + radius - y, y - (r.bottom() - radius), 0.0f});
        if (qx * qx + qy * qy <= radius * radius) blend(p, color, alpha);
    });
}

}  // namespace picgen
