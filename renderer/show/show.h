// The comet show's portable core: a deterministic simulation of comets that
// cross the screen and hit the desktop, leaving fires and scorch marks, and a
// software rasterizer that draws it into a 32-bit buffer. Time comes in
// through step(); the core never sleeps, never reads a clock and draws its
// randomness from its own seeded generator, so one seed and one series of
// steps give the same frames on every platform.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "image/image.h"
#include "image/pixel_buffer.h"
#include "image/rect.h"
#include "renderer/show/damage.h"
#include "renderer/show/fire.h"
#include "renderer/show/marks.h"
#include "renderer/show/raster.h"
#include "renderer/show/rng.h"
#include "settings/settings_file.h"

namespace kivo::show {

// The settings as the show uses them: ranges clamped, check boxes as flags
// (a check box at 2, greyed, counts as set), colours as 0x00RRGGBB.
struct ShowOptions {
    int cometCount = 1;       // comets in flight at most, 1..50
    uint32_t headColor = 0;   // 0x00RRGGBB
    uint32_t trailColor = 0;  // 0x00RRGGBB
    int marksSeconds = 0;     // 0..360; 0: no marks
    int fireSeconds = 0;      // 0..30; 0: no fires
    bool screenShake = false;
    bool sound = false;  // for the program: the core only reports impacts
    int speed = 1;       // 1..10
    bool constantSpeed = false;
    int size = 1;  // 1..5
    bool sameSize = false;
    bool randomColors = false;
};
// The one place that makes the show's options from a settings record.
ShowOptions OptionsFromSettings(const settings::SettingsRecord& record);

// The night backdrop's colour (0xFFRRGGBB) on row y of a screen `height` rows
// high: what a show draws where it has no picture, and what a monitor too
// large for a show is painted with.
uint32_t NightBackdrop(int y, int height);

struct Comet {
    float startX = 0, startY = 0;  // where it enters, outside the screen
    float dirX = 0, dirY = 1;      // unit direction of travel
    float distance = 0;            // from the start to the impact point
    float travelled = 0;           // how far the head has come
    float speed = 0;               // pixels per second
    float radius = 0;              // head radius in pixels
    float trailLength = 0;         // pixels
    uint32_t headColor = 0;        // 0x00RRGGBB
    uint32_t trailColor = 0;       // 0x00RRGGBB
    bool impacted = false;         // hit: only the trail is left, draining into the impact point
    float sinceImpact = 0;         // seconds since the hit
    float sparkDebt = 0;

    float impactX() const { return startX + dirX * distance; }
    float impactY() const { return startY + dirY * distance; }
    float headX() const { return startX + dirX * travelled; }
    float headY() const { return startY + dirY * travelled; }
};

// One impact, for the program's screen shake and sound.
struct ImpactEvent {
    float x = 0, y = 0;  // screen pixels
    float strength = 0;  // 0..1, from the comet's size
};

struct ShakeOffset {
    int dx = 0, dy = 0;
    bool operator==(const ShakeOffset&) const = default;
};

struct Particle {
    float x, y, vx, vy;
    float age, life;   // seconds
    float gravity;     // pixels per second squared
    float brightness;  // gain at birth
    uint32_t color;    // 0x00RRGGBB
};

struct Flash {
    float x, y, radius;  // radius when fully grown
    float age, life;     // seconds
    uint32_t color;
};

class Show {
public:
    static constexpr int kTicksPerSecond = 120;
    static constexpr int kMaxComets = 50;
    static constexpr int kMaxFires = 40;   // beyond this the oldest is put out early
    static constexpr int kMaxMarks = 240;  // beyond this the oldest fades out early
    static constexpr int kMaxParticles = 8192;
    static constexpr int kMaxEvents = 256;  // undrained events beyond this are dropped
    static constexpr int kMaxScreenSide = 16384;

    // Sides outside 1..kMaxScreenSide are clamped, and options outside their
    // settings' ranges likewise.
    Show(const ShowOptions& options, int screenWidth, int screenHeight, uint64_t seed);

    // The backdrop: `picture` with its corner at (atX, atY) on the screen
    // (cut at the screen's edges); where it does not reach, or is empty, a
    // dark night gradient.
    void setBackground(const image::Image& picture, int atX = 0, int atY = 0);

    // Advances the show by dtSeconds (clamped to 0..60; NaN counts as 0).
    void step(double dtSeconds);

    // Draws the current state. Areas of `target` beyond the screen size, and
    // what a shake uncovers, are black. Nothing outside `target` is written.
    //
    // Drawing into the same buffer as the last time (same address, size and
    // pitch) redraws only what changed since: the buffer must still hold what
    // the last draw() left in it. Whatever else writes into it must call
    // invalidate() first. The first draw, a new buffer, a new background and
    // every frame while the screen shakes (and the one after) are drawn
    // whole. Either way the buffer ends up with the same bytes.
    void draw(const image::PixelBuffer& target);

    // The parts of the target the last draw() changed, in target pixels: a
    // rectangle covering the target for a whole frame, none if nothing
    // moved. The rectangles do not overlap, come in no particular order and
    // are made of DamageGrid::kTile-pixel squares (cut at the target's
    // edges); pixels outside them kept their values. A shell presents them
    // (merged as it likes) instead of the whole frame.
    const std::vector<image::Rect>& damage() const { return damage_; }

    // Draws every frame whole (the reference the partial redraw must match).
    void setFullRedraw(bool always) { fullRedraw_ = always; }
    bool fullRedraw() const { return fullRedraw_; }
    // The next draw() is whole: for a target that something else wrote into.
    void invalidate() { haveFrame_ = false; }

    // Impacts since the last call, oldest first.
    std::vector<ImpactEvent> takeEvents();

    // Where the picture is jolted to now; always zero without ScreenShake.
    ShakeOffset shakeOffset() const;

    const ShowOptions& options() const { return options_; }
    int width() const { return width_; }
    int height() const { return height_; }
    float scale() const { return scale_; }
    uint64_t ticks() const { return ticks_; }
    const std::vector<Comet>& comets() const { return comets_; }
    int cometsInFlight() const;
    const std::vector<Fire>& fires() const { return fires_; }
    const std::vector<Mark>& marks() const { return marks_; }
    const std::vector<Particle>& particles() const { return particles_; }
    // The backdrop with the scorch marks baked in, as of the last draw(): what
    // every frame starts from.
    image::ConstPixelBuffer markedBackdrop() const { return layer_.baked(); }

private:
    void tick();
    void spawnComet();
    void impact(const Comet& c);
    void addSparks(float x, float y, float vx, float vy, int count, float spread, float speedLo,
                   float speedHi, uint32_t color, float life, float gravity);
    float nominalRadius() const;

    // What a frame draws, in order: splats and fires, so that where they
    // land is known before any of them is drawn.
    struct DrawOp {
        const Kernel* kernel;  // a splat, or nullptr for a fire
        const Fire* fire;
        int x, y;   // the splat's centre, or the fire's offset
        int cover;  // 0: AddSplat, otherwise AddSplatOver with this cover
        Color16 color;
        int top = 0, bottom = 0;  // the target rows [top, bottom) it may change
    };
    // The look along a trail in steps of age, worked out once per comet
    // instead of once per splat or frame.
    static constexpr int kTrailSteps = 32;
    struct TrailStep {
        const Kernel* kernel;
        Color16 light;
        int cover;  // 0: just add the light
    };
    struct TrailLook {
        float radius;
        uint32_t headColor, trailColor;
        TrailStep steps[kTrailSteps];
    };
    const TrailStep* trailLook(float radius, uint32_t headColor, uint32_t trailColor);
    void recordFrame(const image::PixelBuffer& t, int ox, int oy);
    void recordTrail(const image::PixelBuffer& t, const Comet& c, float head, int ox, int oy);
    void splat(const Kernel& k, int x, int y, Color16 color, int cover = 0);
    // Draws op `op` into t, whose top row is row `top` of the target.
    void play(const image::PixelBuffer& t, const DrawOp& op, int top) const;
    // Draws the frame band by band, so each band's pixels are still in the
    // cache when drawn on: the band is restored from the marked backdrop
    // (where `runs` say, or whole if null) and then everything on it drawn.
    void paintInBands(const image::PixelBuffer& t, const std::vector<DamageGrid::Run>* runs,
                      ShakeOffset shake);

    ShowOptions options_;
    int width_ = 1, height_ = 1;
    float scale_ = 1;      // size of things relative to a 1920 x 1080 screen
    float baseSpeed_ = 0;  // pixels per second at speed 1
    Rng rng_;
    uint64_t ticks_ = 0;
    double pending_ = 0;   // ticks owed but not yet run (fraction of one)
    float spawnWait_ = 0;  // seconds until the next comet may enter

    std::vector<Comet> comets_;
    std::vector<Fire> fires_;
    std::vector<Mark> marks_;
    std::vector<Particle> particles_;
    std::vector<Flash> flashes_;
    std::vector<ImpactEvent> events_;

    float shakeEnergy_ = 0;
    ShakeOffset shake_;

    MarkLayer layer_;
    std::vector<Rect> layerChanged_;
    MarkSprites markSprites_;
    KernelCache kernels_;
    std::vector<TrailLook> trailLooks_;
    FirePalette palette_;

    std::vector<DrawOp> ops_;
    std::vector<int> bandStart_, bandNext_, bandOps_;  // ops by band, in drawing order
    std::vector<std::pair<int, int>> spans_;           // tiles to restore in a row of tiles
    DamageGrid grid_;
    std::vector<image::Rect> damage_;
    bool fullRedraw_ = false;
    bool haveFrame_ = false;  // the last target holds the last frame
    image::PixelBuffer lastTarget_;
    ShakeOffset lastShake_;
};

}  // namespace kivo::show
