/*
 * Lays out text in a built-in bitmap font and paints it with outline, glow, shadow and gradient
 * fill. line_width and add_line walk a string with the same spacing rules, so a width measured
 * first matches what is later set. Each glyph is enlarged by smoothing its cell grid and
 * thresholding it into one shared supersampled ink mask, with a shade value per sample. draw then
 * takes two distance transforms of that whole mask and derives every effect from distances. The
 * layer is sized to the sample grid of the canvas it was built from, and draw indexes the canvas
 * it gets with that same grid.
 */
#include "tools/picgen/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace picgen {

namespace {

// Tracking is added only between two glyphs, never before the first; "Kivo" is 12 + 3 + 11 + 11 =
// 37 glyph cells plus 3 × 2 = 43 cells.
constexpr float kTracking = 2.0f;  // cells between letters
constexpr float kSpace = 5.0f;     // cells for a space

// Bold letters for the product name. Strokes are three cells wide; diagonals carry a
// fourth cell so they look as heavy as the stems once smoothed.
const Glyph kGlyphs[] = {
    {'K',
     {"###.....####", "###....####.", "###...####..", "###..####...", "###.####....",
      "#######.....", "#####.......", "#####.......", "#######.....", "###.####....",
      "###..####...", "###...####..", "###....####.", "###.....####", "###.....####",
      "###......###"}},
    {'D',
     {"#######....", "#########..", "###...####.", "###....####", "###.....###", "###.....###",
      "###.....###", "###.....###", "###.....###", "###.....###", "###.....###", "###.....###",
      "###....####", "###...####.", "#########..", "#######...."}},
    {'i',
     {"...", "###", "###", "...", "...", "###", "###", "###", "###", "###", "###", "###", "###",
      "###", "###", "###"}},
    {'o',
     {"...........", "...........", "...........", "...........", "...........", "...#####...",
      ".#########.", ".###...###.", "###.....###", "###.....###", "###.....###", "###.....###",
      "###.....###", ".###...###.", ".#########.", "...#####..."}},
    {'u',
     {"...........", "...........", "...........", "...........", "...........", "###.....###",
      "###.....###", "###.....###", "###.....###", "###.....###", "###.....###", "###.....###",
      "###.....###", "####...####", ".##########", "..#####.###"}},
    {'v',
     {"...........", "...........", "...........", "...........", "...........", "###.....###",
      "###.....###", ".###...###.", ".###...###.", ".###...###.", "..###.###..", "..###.###..",
      "..#######..", "...#####...", "...#####...", "....###...."}},
    {'z',
     {"..........", "..........", "..........", "..........", "..........", "##########",
      "##########", "......####", ".....####.", "....####..", "...####...", "..####....",
      ".####.....", "####......", "##########", "##########"}},
    {'2',
     {"..######...", ".#########.", "####...####", "###.....###", "........###", ".......####",
      "......####.", ".....####..", "....####...", "...####....", "..####.....", ".####......",
      "####.......", "###........", "###########", "###########"}},
};

// The width comes from the first row only, and ink_at uses it to bound every row, so all rows of a
// glyph must be the same length.
int glyph_width(const Glyph& g) { return static_cast<int>(std::strlen(g.rows[0])); }

// Cells outside the grid count as blank, so smoothing near a glyph's border sees empty paper
// around it.
bool ink_at(const Glyph& g, int col, int row) {
    if (row < 0 || row >= kGlyphRows || col < 0 || col >= glyph_width(g)) return false;
    return g.rows[row][col] == '#';
}

// Squared Euclidean distance transform of one line (Felzenszwalb and Huttenlocher): the lower
// envelope of the parabolas rooted at each sample.
void edt_1d(const double* f, double* d, int n, int* v, double* z) {
    // v holds the sample each parabola of the envelope is rooted at and z the boundaries between
    // them, so z needs n + 1 entries. Large f values, like the 1e10 used for "no seed", give
    // parabolas that stay above all real ones.
    const double inf = std::numeric_limits<double>::infinity();
    // The position where the parabola rooted at q starts to lie below the one rooted at p.
    auto cross = [f](int q, int p) {
        return ((f[q] + double(q) * q) - (f[p] + double(p) * p)) / (2.0 * (q - p));
    };
    int k = 0;
    v[0] = 0;
    z[0] = -inf;
    z[1] = inf;
    for (int q = 1; q < n; ++q) {
        double s = cross(q, v[k]);
        // Drops parabolas from the envelope that the new one hides entirely. k can fall to 0 but
        // not lower, because z[0] is minus infinity.
        while (s <= z[k]) {
            --k;
            s = cross(q, v[k]);
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = inf;
    }
    k = 0;
    // Second pass: for each sample, moves to the envelope piece covering it and evaluates that
    // parabola.
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < q) ++k;
        double dq = q - v[k];
        d[q] = dq * dq + f[v[k]];
    }
}

// Distance (in samples) from every sample to the nearest sample where `seed` is true.
std::vector<float> distance_to(const std::vector<uint8_t>& seed, bool value, int w, int h) {
    // If no sample matches `value`, every distance stays near sqrt(1e10), about 1e5 samples.
    const double far = 1e10;  // farther than any picture is wide, squared
    std::vector<double> grid(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < grid.size(); ++i) grid[i] = (seed[i] != 0) == value ? 0.0 : far;
    // One scratch set, sized to the longer side, is reused for every column and then every row.
    // Columns first and rows second gives the exact squared two-dimensional distance.
    int n = std::max(w, h);
    std::vector<double> f(n), d(n), z(n + 1);
    std::vector<int> v(n);
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) f[y] = grid[static_cast<size_t>(y) * w + x];
        edt_1d(f.data(), d.data(), h, v.data(), z.data());
        for (int y = 0; y < h; ++y) grid[static_cast<size_t>(y) * w + x] = d[y];
    }
    std::vector<float> out(grid.size());
    for (int y = 0; y < h; ++y) {
        const double* row = &grid[static_cast<size_t>(y) * w];
        std::copy(row, row + w, f.begin());
        edt_1d(f.data(), d.data(), w, v.data(), z.data());
        for (int x = 0; x < w; ++x) {
            out[static_cast<size_t>(y) * w + x] = static_cast<float>(std::sqrt(d[x]));
        }
    }
    return out;
}

}  // namespace

// Linear search; the first glyph with a matching character wins.
const Glyph* find_glyph(char ch) {
    for (const Glyph& g : kGlyphs) {
        if (g.ch == ch) return &g;
    }
    return nullptr;
}

// Both buffers cover the canvas's full sample grid and start with no ink.
TextLayer::TextLayer(const Canvas& canvas)
    : sw_(canvas.samples_x()),
      sh_(canvas.samples_y()),
      ss_(canvas.ss()),
      ink_(static_cast<size_t>(sw_) * sh_, 0),
      shade_(static_cast<size_t>(sw_) * sh_, 0.0f) {}

// Must keep the same rules as add_line. A space adds kSpace, and the next glyph still adds
// tracking, so a space between letters takes 7 cells.
float TextLayer::line_width(std::string_view text, float cell) {
    float cells = 0;
    bool first = true;
    for (char ch : text) {
        if (ch == ' ') {
            cells += kSpace;
            continue;
        }
        const Glyph* g = find_glyph(ch);
        if (!g) continue;
        if (!first) cells += kTracking;
        cells += static_cast<float>(glyph_width(*g));
        first = false;
    }
    return cells * cell;
}

// x is in output pixels, and each glyph's cells start at its left edge.
void TextLayer::add_line(std::string_view text, float left, float top, float cell) {
    float x = left;
    bool first = true;
    for (char ch : text) {
        if (ch == ' ') {
            x += kSpace * cell;
            continue;
        }
        const Glyph* g = find_glyph(ch);
        if (!g) continue;
        if (!first) x += kTracking * cell;
        add_glyph(*g, x, top, cell);
        x += static_cast<float>(glyph_width(*g)) * cell;
        first = false;
    }
}

void TextLayer::add_glyph(const Glyph& g, float left, float top, float cell) {
    // Enlarge by thresholding a Gaussian-smoothed copy of the cell grid: stair steps turn
    // into clean diagonals and corners round off slightly, like a drawn bold face.
    const float sigma = 0.75f;
    const int w = glyph_width(g);
    auto weight = [sigma](float d) { return std::exp(-d * d / (2 * sigma * sigma)); };
    // The sample box covers the glyph plus one cell of margin on every side, clipped to the
    // canvas.
    int sx0 = std::max(0, static_cast<int>(std::floor((left - cell) * ss_)));
    int sx1 = std::min(sw_, static_cast<int>(std::ceil((left + (w + 1) * cell) * ss_)));
    int sy0 = std::max(0, static_cast<int>(std::floor((top - cell) * ss_)));
    int sy1 = std::min(sh_, static_cast<int>(std::ceil((top + (kGlyphRows + 1) * cell) * ss_)));
    for (int sy = sy0; sy < sy1; ++sy) {
        float y = (sy + 0.5f) / ss_;
        // Shifted by half a cell so integer gx and gy fall on cell centres: with top 10 and cell
        // 2, output y 11 gives gy 0, the centre of row 0.
        float gy = (y - top) / cell - 0.5f;
        for (int sx = sx0; sx < sx1; ++sx) {
            float x = (sx + 0.5f) / ss_;
            float gx = (x - left) / cell - 0.5f;
            int cx = static_cast<int>(std::floor(gx)), cy = static_cast<int>(std::floor(gy));
            float sum = 0, norm = 0;
            // A 6 × 6 window around the sample. Cells two or more away weigh under 0.03 at this
            // sigma, so farther ones are left out.
            for (int j = cy - 2; j <= cy + 3; ++j) {
                float wy = weight(gy - static_cast<float>(j));
                for (int i = cx - 2; i <= cx + 3; ++i) {
                    float wgt = wy * weight(gx - static_cast<float>(i));
                    norm += wgt;
                    if (ink_at(g, i, j)) sum += wgt;
                }
            }
            // Ink where more than half of the smoothed weight is ink. At the centre of a lone ink
            // cell, sum is 1 against a norm of about 3.5, so such a cell vanishes. A sample in the
            // middle of a three-cell stem scores about 0.97 of the norm.
            if (sum > 0.5f * norm) {
                size_t k = static_cast<size_t>(sy) * sw_ + sx;
                ink_[k] = 1;
                // Glyphs added later overwrite ink and shade where they overlap, and nothing
                // clears the mask between lines. Lower-case letters start at row 5, so their shade
                // begins near 0.31.
                shade_[k] = clamp01((y - top) / (kGlyphRows * cell));
            }
        }
    }
}

void TextLayer::draw(Canvas& canvas, const TextStyle& st) const {
    // outside is zero on ink and grows away from it; inside is zero off ink and grows towards a
    // letter's middle. Both are in samples.
    const std::vector<float> outside = distance_to(ink_, true, sw_, sh_);
    const std::vector<float> inside = distance_to(ink_, false, sw_, sh_);
    const float ss = static_cast<float>(ss_);
    // The shadow offset is rounded to whole samples: 1.5 px at 4 samples per pixel is 6 samples.
    const int shx = static_cast<int>(std::lround(st.shadow_dx * ss));
    const int shy = static_cast<int>(std::lround(st.shadow_dy * ss));
    const Color top = srgb(st.fill_top), middle = srgb(st.fill_middle);
    const Color bottom = srgb(st.fill_bottom), rim = srgb(st.rim);
    const Color outline = srgb(st.outline), glow = srgb(st.glow);

    for (int sy = 0; sy < sh_; ++sy) {
        for (int sx = 0; sx < sw_; ++sx) {
            size_t k = static_cast<size_t>(sy) * sw_ + sx;
            Pixel& p = canvas.sample(sx, sy);
            float d = outside[k] / ss;

            // Shadow: the outlined letters, moved and softened.
            int ox = std::clamp(sx - shx, 0, sw_ - 1), oy = std::clamp(sy - shy, 0, sh_ - 1);
            // The shadow is the ink mask read at the displaced sample, extended by the outline
            // width, so it has the outlined letters' shape. Reads past the canvas edge repeat the
            // edge sample.
            float ds = outside[static_cast<size_t>(oy) * sw_ + ox] / ss - st.outline_px;
            if (ds < st.shadow_blur) {
                float a =
                    st.shadow_alpha * (1 - smoothstep(-st.shadow_blur * 0.3f, st.shadow_blur, ds));
                // Every sample gets the shadow first; outline and fill later blend over it at full
                // weight, so the shadow shows only outside the letters.
                blend(p, {}, a);
            }
            // Beyond the outline band only glow is added, falling off exponentially. With strength
            // 0.5 and glow_px 4, it drops under the 0.002 cutoff about 22 px past the outline.
            if (d > st.outline_px) {
                float g = st.glow_strength * std::exp(-(d - st.outline_px) / st.glow_px);
                if (g > 0.002f) add_light(p, glow * g);
                continue;
            }
            // Within the outline band but not ink: solid outline.
            if (!ink_[k]) {
                blend(p, outline, 1);
                continue;
            }
            float t = shade_[k];
            // A three-stop gradient over the shade: top to middle over the upper half of the cap
            // height, middle to bottom below.
            Color c = t < 0.5f ? mix(top, middle, t * 2) : mix(middle, bottom, t * 2 - 1);
            float in = inside[k] / ss;
            // Within rim_px of a letter's edge, the fill turns towards the rim colour, reaching it
            // exactly at the edge.
            c = mix(rim, c, smoothstep(0.0f, st.rim_px, in));
            blend(p, c, 1);
        }
    }
}

}  // namespace picgen
