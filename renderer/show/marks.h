// Scorch marks and the "desktop with marks" layer. Marks are baked into a
// copy of the background when they appear, change strength or go, so a frame
// starts with one plain copy of that layer however many marks there are.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "image/image.h"

namespace kivo::show {

// A mark's strength is kept in this many steps; the layer is re-baked under a
// mark only when its step changes, which keeps fades cheap.
constexpr int kMarkLevels = 16;

// The shape of a burn: darkness at full strength, 0..255, centred.
struct MarkSprite {
    int reach = 0;  // the sprite is (2 * reach + 1) pixels square
    int size = 1;
    std::vector<uint8_t> alpha;
    std::vector<int16_t> spanBegin, spanEnd;  // per row, the columns that are not zero
};

// A burn of about `radius` pixels with a ragged edge, splashes and specks;
// `variant` picks one of several shapes. The same arguments give the same
// sprite.
MarkSprite MakeMarkSprite(float radius, uint32_t variant);
constexpr uint32_t kMarkVariants = 16;

// Sprites by radius (half-pixel steps) and variant, made on first use.
class MarkSprites {
public:
    std::shared_ptr<const MarkSprite> get(float radius, uint32_t variant);

private:
    std::map<uint32_t, std::shared_ptr<const MarkSprite>> sprites_;
};

struct Mark {
    int x = 0, y = 0;  // screen position of the sprite's centre
    std::shared_ptr<const MarkSprite> sprite;
    int life = 1;             // ticks from impact to gone (MarksSeconds)
    int left = 1;             // ticks still to go
    int quench = -1;          // ticks left of an early fade-out, -1 if none
    int level = kMarkLevels;  // strength step now, 0..kMarkLevels

    static constexpr int kQuenchTicks = 90;
    int x0() const { return x - sprite->reach; }
    int y0() const { return y - sprite->reach; }
};

// Strength step for the mark's remaining life (rounded up, so a mark keeps
// some darkness until its last tick).
int MarkLevel(const Mark& m);

struct Rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // half-open
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// Darkens the part `r` of `layer` under mark `m` at its strength step. Blue
// goes darkest and red least, which leaves a warm, sooty brown.
void DarkenWithMark(image::Image& layer, const Mark& m, const Rect& r);
void DarkenWithMarkScalar(image::Image& layer, const Mark& m, const Rect& r);

// The background with the marks baked in. Only the background's own pixels
// under marks are kept beside it (in tiles, while a mark covers them), so the
// layer costs one screen-sized picture and not two.
class MarkLayer {
public:
    // A new background, which the marks darken; its size is the screen's.
    void reset(image::Image background);

    // The area under `m` must be re-baked at the next update.
    void markDirty(const Mark& m);
    // Re-bakes the dirty areas from the background and `marks` (in order).
    // Returns true when every pixel may have changed (a new background);
    // otherwise the areas that may have changed are appended to `changed`
    // when given.
    bool update(const std::vector<Mark>& marks, std::vector<Rect>* changed = nullptr);

    image::ConstPixelBuffer baked() const { return baked_.view(); }
    // Background pixels kept aside, in pixels (for measuring memory).
    size_t savedPixels() const { return savedTiles_ * kSavedTile * kSavedTile; }

private:
    static constexpr int kSavedShift = 5;
    static constexpr int kSavedTile = 1 << kSavedShift;
    // Past this many dirty areas between updates (the show stepped for a
    // long time without drawing) the layer is re-baked and reported whole.
    static constexpr size_t kMaxDirty = 4096;

    void bake(const Rect& r, const std::vector<Mark>& marks);
    // Keeps the background's pixels of the tiles under `r` before marks darken them.
    void save(const Rect& r);

    image::Image baked_;
    int cols_ = 0, rows_ = 0;  // tiles of kSavedTile pixels square
    // Per tile, the background's pixels, or empty where baked_ holds them itself.
    std::vector<std::unique_ptr<uint32_t[]>> saved_;
    size_t savedTiles_ = 0;
    std::vector<uint32_t> touched_;  // per tile, the last bake that needed it saved
    uint32_t bakeCount_ = 0;

    std::vector<Rect> dirty_;
    int64_t dirtyArea_ = 0;
    bool whole_ = true;      // everything changed: a new background
    bool bakeWhole_ = true;  // the dirty areas add up to more than the screen
};

}  // namespace kivo::show
