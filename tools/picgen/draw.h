// Flat shapes for the desktop scenery. Coordinates are in output pixels; rectangles on whole
// pixels come out crisp, anything else is anti-aliased by the canvas' supersampling.
#pragma once

#include "tools/picgen/canvas.h"

namespace picgen {

struct Rect {
    float x, y, w, h;
    float right() const { return x + w; }
    float bottom() const { return y + h; }
    Rect inset(float d) const { return {x + d, y + d, w - 2 * d, h - 2 * d}; }
};

void fill_rect(Canvas& c, Rect r, Color color, float alpha = 1);
void vertical_gradient(Canvas& c, Rect r, Color top, Color bottom, float alpha = 1);
void horizontal_gradient(Canvas& c, Rect r, Color left, Color right, float alpha = 1);
// A one-pixel raised (or, with the colours swapped, sunken) edge.
void bevel(Canvas& c, Rect r, Color light, Color dark, float width = 1);
void frame(Canvas& c, Rect r, Color color, float width = 1);
void fill_disc(Canvas& c, float cx, float cy, float radius, Color color, float alpha = 1);
void fill_ellipse(Canvas& c, float cx, float cy, float rx, float ry, Color color, float alpha = 1);
void line(Canvas& c, float x0, float y0, float x1, float y1, float width, Color color,
          float alpha = 1);
// Rounded rectangle, corner radius in pixels.
void fill_round_rect(Canvas& c, Rect r, float radius, Color color, float alpha = 1);

}  // namespace picgen
