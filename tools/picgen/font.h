// The lettering of the pictures: a bold bitmap font of our own (16 cells high), enlarged
// smoothly, with an outline, a glow and a drop shadow.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/picgen/canvas.h"

namespace picgen {

constexpr int kGlyphRows = 16;  // cap height; lower-case letters use the bottom 11 rows

// Pixels of a glyph row string: '#' is ink. Returns nullptr for characters we have no glyph
// for.
struct Glyph {
    char ch;
    const char* rows[kGlyphRows];
};
const Glyph* find_glyph(char ch);

struct TextStyle {
    uint32_t fill_top = 0xFFF4A0;
    uint32_t fill_middle = 0xFFC62E;
    uint32_t fill_bottom = 0xFF7000;
    uint32_t rim = 0xC84400;  // the fill darkens to this at the letter edges
    float rim_px = 1.0f;
    uint32_t outline = 0x2A0A00;
    float outline_px = 1.5f;
    uint32_t glow = 0xFF5A00;
    float glow_px = 4.0f;
    float glow_strength = 0.5f;
    float shadow_dx = 1.5f, shadow_dy = 2.0f;
    float shadow_blur = 3.0f;
    float shadow_alpha = 0.75f;
};

class TextLayer {
public:
    explicit TextLayer(const Canvas& canvas);

    // Width in output pixels of a line set with `cell` pixels per glyph cell.
    static float line_width(std::string_view text, float cell);
    // Sets a line whose cap height starts at `top`; unknown characters are skipped.
    void add_line(std::string_view text, float left, float top, float cell);
    // Draws everything added so far, shadow first and fill last, so outlines of neighbouring
    // lines never cover each other's letters.
    void draw(Canvas& canvas, const TextStyle& style) const;

private:
    void add_glyph(const Glyph& g, float left, float top, float cell);

    int sw_, sh_, ss_;
    std::vector<uint8_t> ink_;  // 1 where a sample lies inside a letter
    std::vector<float> shade_;  // vertical position within its line, 0 top .. 1 baseline
};

}  // namespace picgen
