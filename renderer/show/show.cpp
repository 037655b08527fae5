// The comet show: simulation in fixed ticks of 1/120 s, drawing by software.
// Positions use only IEEE-exact float operations (no libm transcendental
// calls), so the frames are bit-identical wherever the code is compiled with
// SSE floating point.
#include "renderer/show/show.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "renderer/show/fmath.h"

namespace kivo::show {
namespace {

constexpr float kTick = 1.0f / static_cast<float>(Show::kTicksPerSecond);
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kFireLight = 0xFF6E1E;
constexpr uint32_t kEmber = 0xFFB040;

// Look of the show, relative to a comet's head radius. Glow reaches are kept
// modest: pixels drawn are what a frame costs.
constexpr float kHeadGlowReach = 3.4f;
constexpr float kTrailWidth = 0.85f;    // trail radius at the head
constexpr float kTrailSpacing = 0.75f;  // splat spacing, in trail radii
constexpr float kTrailGain = 1.1f;
constexpr float kTrailEnd = 0.86f;  // past this the tail adds under 2% light: not drawn
constexpr float kFlashReach = 6.0f;
// How much of a light desktop a trail covers (of 256), so that comets keep
// their colour over white windows.
constexpr float kTrailCover = 150.0f;
constexpr float kTrailOverFade = 0.5f;  // only the brighter front of a trail covers

bool Flag(int16_t v) { return v != 0; }

// A saturated colour for a hue in [0, 6): red, yellow, green, cyan, blue, magenta.
uint32_t HueRgb(float hue, float saturation) {
    while (hue >= 6.0f) hue -= 6.0f;
    while (hue < 0.0f) hue += 6.0f;
    const int sector = std::min(5, FloorToInt(hue));
    const float f = hue - static_cast<float>(sector);
    float r = 0, g = 0, b = 0;
    switch (sector) {
        case 0:
            r = 1;
            g = f;
            break;
        case 1:
            r = 1 - f;
            g = 1;
            break;
        case 2:
            g = 1;
            b = f;
            break;
        case 3:
            g = 1 - f;
            b = 1;
            break;
        case 4:
            r = f;
            b = 1;
            break;
        default:
            r = 1;
            b = 1 - f;
            break;
    }
    auto ch = [saturation](float v) {
        return static_cast<uint32_t>(RoundToInt(255.0f * (1.0f - saturation * (1.0f - v))));
    };
    return (ch(r) << 16) | (ch(g) << 8) | ch(b);
}

}  // namespace

uint32_t NightBackdrop(int y, int height) {
    const float t = height > 1 ? static_cast<float>(y) / static_cast<float>(height - 1) : 0.0f;
    return image::Rgb(static_cast<uint32_t>(RoundToInt(Lerp(12, 3, t))),
                      static_cast<uint32_t>(RoundToInt(Lerp(14, 3, t))),
                      static_cast<uint32_t>(RoundToInt(Lerp(34, 9, t))));
}

namespace {

template <class T, class Pred>
void EraseIf(std::vector<T>& v, Pred pred) {
    v.erase(std::remove_if(v.begin(), v.end(), pred), v.end());
}

// A setting as the show takes it: within its row's range, which is also what
// the dialog's control offers.
struct Range {
    int lo, hi;
};
consteval Range RangeOf(settings::MemberRef member) {
    const settings::SettingInfo& setting = settings::SettingOf(member);
    return {setting.min, setting.max};
}
int InRange(int v, Range range) { return std::clamp(v, range.lo, range.hi); }

// Room for as many comets as the dialog lets a user ask for.
static_assert(settings::SettingOf(&settings::SettingsRecord::DozodCount).max == Show::kMaxComets);

// A swatch colour (0x00BBGGRR, red in the lowest byte) as 0x00RRGGBB; the
// top byte is not a colour's.
constexpr uint32_t SwatchToRgb(int32_t swatch) {
    const uint32_t c = static_cast<uint32_t>(swatch);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Options as the show can take them, whoever made them.
ShowOptions WithinRanges(ShowOptions o) {
    using R = settings::SettingsRecord;
    o.cometCount = InRange(o.cometCount, RangeOf(&R::DozodCount));
    o.headColor &= 0xFFFFFFu;
    o.trailColor &= 0xFFFFFFu;
    o.marksSeconds = InRange(o.marksSeconds, RangeOf(&R::MarksSeconds));
    o.fireSeconds = InRange(o.fireSeconds, RangeOf(&R::FireSeconds));
    o.speed = InRange(o.speed, RangeOf(&R::DovuvOpeed));
    o.size = InRange(o.size, RangeOf(&R::DovuvOize));
    return o;
}

}  // namespace

ShowOptions OptionsFromSettings(const settings::SettingsRecord& r) {
    ShowOptions o;
    o.cometCount = r.DozodCount;
    o.headColor = SwatchToRgb(r.DozodColor);
    o.trailColor = SwatchToRgb(r.TrailColor);
    o.marksSeconds = r.MarksSeconds;
    o.fireSeconds = r.FireSeconds;
    o.screenShake = Flag(r.ScreenShake);
    o.sound = Flag(r.Sound);
    o.speed = r.DovuvOpeed;
    o.constantSpeed = Flag(r.ConstantSpeed);
    o.size = r.DovuvOize;
    o.sameSize = Flag(r.SameSize);
    o.randomColors = Flag(r.RandomColors);
    return WithinRanges(o);
}

Show::Show(const ShowOptions& options, int screenWidth, int screenHeight, uint64_t seed)
    : options_(WithinRanges(options)),
      width_(std::clamp(screenWidth, 1, kMaxScreenSide)),
      height_(std::clamp(screenHeight, 1, kMaxScreenSide)),
      rng_(seed),
      palette_(MakeFirePalette()) {
    const float area = static_cast<float>(width_) * static_cast<float>(height_);
    // Things grow with the screen, but slower than it does, so a small
    // screen still shows comets of a size that reads.
    scale_ = std::clamp(std::sqrt(std::sqrt(area / (1920.0f * 1080.0f))), 0.25f, 3.0f);
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    // Tiny screens still get comets that arrive in good time.
    baseSpeed_ = std::max(std::sqrt(w * w + h * h), 600.0f);
    spawnWait_ = rng_.range(0.1f, 0.5f);
    setBackground(image::Image());
}

void Show::setBackground(const image::Image& picture, int atX, int atY) {
    image::Image bg(width_, height_);
    // A few faint stars on the night backdrop; a fixed seed, so every show
    // on a screen of this size has the same sky.
    Rng stars(0x5EED5EEDu);
    for (int y = 0; y < height_; ++y) {
        const uint32_t c = NightBackdrop(y, height_);
        uint32_t* row = bg.data() + static_cast<size_t>(y) * width_;
        std::fill(row, row + width_, c);
    }
    const int64_t starCount = int64_t{width_} * height_ / 3000;
    for (int64_t i = 0; i < starCount; ++i) {
        const int x = static_cast<int>(stars.below(static_cast<uint32_t>(width_)));
        const int y = static_cast<int>(stars.below(static_cast<uint32_t>(height_)));
        const uint32_t v = 30 + stars.below(110);
        bg.at(x, y) = image::Rgb(v, v, std::min(255u, v + 20));
    }
    // The picture's columns [x0, x1) and rows [y0, y1) that land on the screen.
    const int x0 = std::max(0, -atX), x1 = std::min(picture.width(), width_ - atX);
    const int y0 = std::max(0, -atY), y1 = std::min(picture.height(), height_ - atY);
    for (int y = y0; y < y1; ++y) {
        const uint32_t* src = picture.data() + static_cast<size_t>(y) * picture.width();
        uint32_t* dst = bg.data() + static_cast<size_t>(y + atY) * width_;
        for (int x = x0; x < x1; ++x) dst[x + atX] = src[x] | 0xFF000000u;
    }
    layer_.reset(std::move(bg));
}

int Show::cometsInFlight() const {
    return static_cast<int>(
        std::count_if(comets_.begin(), comets_.end(), [](const Comet& c) { return !c.impacted; }));
}

float Show::nominalRadius() const {
    // Even the smallest comets must read clearly on a large screen.
    return scale_ * (3.0f + 0.9f * static_cast<float>(options_.size));
}

void Show::step(double dtSeconds) {
    if (!(dtSeconds > 0.0)) return;
    dtSeconds = std::min(dtSeconds, 60.0);
    pending_ += dtSeconds * kTicksPerSecond;
    // The tolerance keeps 1/60 s from coming out one tick short by rounding.
    while (pending_ >= 1.0 - 1e-6) {
        tick();
        pending_ -= 1.0;
    }
    if (pending_ < 0.0) pending_ = 0.0;
}

void Show::spawnComet() {
    Comet c;
    const float nominal = nominalRadius();
    c.radius = options_.sameSize ? nominal : nominal * rng_.range(0.55f, 1.3f);
    const float level = static_cast<float>(options_.speed);
    const float speed = baseSpeed_ * (0.08f + 0.08f * level);
    c.speed = options_.constantSpeed ? speed : speed * rng_.range(0.6f, 1.45f);

    if (options_.randomColors) {
        // One draw per statement: the order in which a call's arguments are
        // evaluated differs between compilers, and so would the colours.
        const float hue = rng_.range(0.0f, 6.0f);
        const float headSaturation = rng_.range(0.6f, 1.0f);
        const float trailHue = hue + rng_.range(-0.8f, 0.8f);
        const float trailSaturation = rng_.range(0.75f, 1.0f);
        c.headColor = MixRgb(HueRgb(hue, headSaturation), kWhite, 0.45f);
        c.trailColor = HueRgb(trailHue, trailSaturation);
    } else {
        c.headColor = options_.headColor;
        c.trailColor = options_.trailColor;
    }

    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    const float ix = rng_.range(0.04f, 0.96f) * w;
    const float iy = rng_.range(0.2f, 0.96f) * h;
    float dx = rng_.range(-0.85f, 0.85f), dy = 1.0f;
    const float inv = 1.0f / std::sqrt(dx * dx + dy * dy);
    dx *= inv;
    dy *= inv;
    // Start just outside the edge the path crosses first, glow included.
    const float margin = c.radius * kHeadGlowReach + 2.0f;
    float back = (iy + margin) / dy;
    if (dx > 0.0f) back = std::min(back, (ix + margin) / dx);
    if (dx < 0.0f) back = std::min(back, (w - ix + margin) / -dx);
    c.dirX = dx;
    c.dirY = dy;
    c.distance = back;
    c.startX = ix - dx * back;
    c.startY = iy - dy * back;
    c.trailLength = scale_ * (100.0f + 45.0f * static_cast<float>(options_.size)) *
                    (0.75f + 0.05f * level) * (0.6f + 0.4f * c.radius / nominal);
    comets_.push_back(c);
}

void Show::addSparks(float x, float y, float vx, float vy, int count, float spread, float speedLo,
                     float speedHi, uint32_t color, float life, float gravity) {
    for (int i = 0; i < count && static_cast<int>(particles_.size()) < kMaxParticles; ++i) {
        float ux, uy, d2;
        do {
            ux = rng_.range(-1.0f, 1.0f);
            uy = rng_.range(-1.0f, 1.0f);
            d2 = ux * ux + uy * uy;
        } while (d2 > 1.0f || d2 < 0.0001f);
        const float inv = 1.0f / std::sqrt(d2);
        const float sp = rng_.range(speedLo, speedHi);
        Particle p;
        p.x = x;
        p.y = y;
        p.vx = vx + ux * inv * sp * spread;
        p.vy = vy + uy * inv * sp * spread;
        p.age = 0;
        p.life = life * rng_.range(0.5f, 1.0f);
        p.gravity = gravity;
        p.brightness = rng_.range(0.5f, 1.0f);
        p.color = MixRgb(color, kWhite, rng_.range(0.0f, 0.5f));
        particles_.push_back(p);
    }
}

void Show::impact(const Comet& c) {
    const float x = c.impactX(), y = c.impactY();
    const float strength = std::clamp(c.radius / (scale_ * 7.5f * 1.3f), 0.05f, 1.0f);
    if (static_cast<int>(events_.size()) >= kMaxEvents) events_.erase(events_.begin());
    events_.push_back({x, y, strength});

    flashes_.push_back(
        {x, y, c.radius * kFlashReach, 0.0f, 0.25f, MixRgb(c.headColor, kWhite, 0.5f)});
    const int debris = 10 + RoundToInt(c.radius / scale_ * 4.0f);
    addSparks(x, y, 0.0f, -120.0f * scale_, debris, 1.0f, 80.0f * scale_, 420.0f * scale_,
              MixRgb(kEmber, c.headColor, 0.3f), 1.3f, 700.0f * scale_);
    shakeEnergy_ = std::min(1.5f, shakeEnergy_ + strength * 0.9f);

    if (options_.fireSeconds > 0) {
        int burning = 0;
        for (const Fire& f : fires_) burning += f.quench < 0 ? 1 : 0;
        if (burning >= kMaxFires) {
            for (Fire& f : fires_) {
                if (f.quench < 0) {
                    f.quench = f.age;
                    break;
                }
            }
        }
        fires_.push_back(MakeFire(x, y, c.radius * 8.5f, scale_,
                                  options_.fireSeconds * kTicksPerSecond, rng_.next()));
    }
    if (options_.marksSeconds > 0) {
        int fresh = 0;
        for (const Mark& m : marks_) fresh += m.quench < 0 ? 1 : 0;
        if (fresh >= kMaxMarks) {
            for (Mark& m : marks_) {
                if (m.quench < 0) {
                    m.quench = Mark::kQuenchTicks;
                    break;
                }
            }
        }
        Mark m;
        m.x = RoundToInt(x);
        m.y = RoundToInt(y);
        m.sprite = markSprites_.get(c.radius * 3.2f, rng_.below(kMarkVariants));
        m.life = m.left = options_.marksSeconds * kTicksPerSecond;
        m.level = MarkLevel(m);
        marks_.push_back(std::move(m));
        layer_.markDirty(marks_.back());
    }
}

void Show::tick() {
    ++ticks_;

    // New comets, spread out in time so the sky fills gradually.
    spawnWait_ -= kTick;
    if (cometsInFlight() >= options_.cometCount) {
        spawnWait_ = std::max(spawnWait_, 0.0f);
    } else if (spawnWait_ <= 0.0f) {
        spawnComet();
        const float crossing = static_cast<float>(height_) * 0.6f /
                               (baseSpeed_ * (0.08f + 0.08f * static_cast<float>(options_.speed)));
        spawnWait_ += crossing / static_cast<float>(options_.cometCount) * rng_.range(0.4f, 1.6f);
    }

    for (Comet& c : comets_) {
        if (c.impacted) {
            c.sinceImpact += kTick;
            continue;
        }
        c.travelled += c.speed * kTick;
        c.sparkDebt += (20.0f + 4.0f * static_cast<float>(options_.size)) * kTick;
        while (c.sparkDebt >= 1.0f) {
            c.sparkDebt -= 1.0f;
            const float along = rng_.range(0.05f, 0.25f);
            addSparks(c.headX(), c.headY(), c.dirX * c.speed * along, c.dirY * c.speed * along, 1,
                      1.0f, 10.0f * scale_, 60.0f * scale_,
                      MixRgb(c.headColor, c.trailColor, rng_.uniform()), 0.7f, 120.0f * scale_);
        }
        if (c.travelled >= c.distance) {
            c.travelled = c.distance;
            c.impacted = true;
            impact(c);
        }
    }
    EraseIf(comets_,
            [](const Comet& c) { return c.impacted && c.speed * c.sinceImpact >= c.trailLength; });

    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    for (Particle& p : particles_) {
        p.vy += p.gravity * kTick;
        p.vx *= 0.995f;
        p.x += p.vx * kTick;
        p.y += p.vy * kTick;
        p.age += kTick;
    }
    EraseIf(particles_, [w, h](const Particle& p) {
        return p.age >= p.life || p.x < -64.0f || p.x > w + 64.0f || p.y > h + 64.0f;
    });

    for (Fire& f : fires_) {
        ++f.age;
        if ((ticks_ & 1) == 0) UpdateFireField(f);
    }
    EraseIf(fires_, [](const Fire& f) {
        return f.age >= f.life || (f.quench >= 0 && f.age - f.quench >= Fire::kQuenchTicks);
    });

    for (Mark& m : marks_) {
        --m.left;
        if (m.quench > 0) --m.quench;
        const int level = MarkLevel(m);
        if (level != m.level) {
            m.level = level;
            layer_.markDirty(m);
        }
    }
    EraseIf(marks_, [](const Mark& m) { return m.level <= 0; });

    for (Flash& f : flashes_) f.age += kTick;
    EraseIf(flashes_, [](const Flash& f) { return f.age >= f.life; });

    // A jolt: a random push each other tick, dying away within about 0.3 s.
    shakeEnergy_ *= 0.92f;
    if (shakeEnergy_ < 0.02f) shakeEnergy_ = 0.0f;
    if ((ticks_ & 1) == 0) {
        const float amp = shakeEnergy_ * 9.0f * scale_;
        shake_.dx = RoundToInt(rng_.range(-1.0f, 1.0f) * amp);
        shake_.dy = RoundToInt(rng_.range(-1.0f, 1.0f) * amp);
    }
}

std::vector<ImpactEvent> Show::takeEvents() {
    std::vector<ImpactEvent> out;
    out.swap(events_);
    return out;
}

ShakeOffset Show::shakeOffset() const { return options_.screenShake ? shake_ : ShakeOffset{}; }

void Show::splat(const Kernel& k, int x, int y, Color16 color, int cover) {
    ops_.push_back({&k, nullptr, x, y, cover, color, 0, 0});
}

const Show::TrailStep* Show::trailLook(float radius, uint32_t headColor, uint32_t trailColor) {
    // A comet's look does not change in flight, and few comets fly at once:
    // the tables are kept while their comets may still be drawn.
    for (const TrailLook& l : trailLooks_) {
        if (l.radius == radius && l.headColor == headColor && l.trailColor == trailColor) {
            return l.steps;
        }
    }
    if (trailLooks_.size() >= 4 * kMaxComets) trailLooks_.clear();
    TrailLook& l = trailLooks_.emplace_back();
    l.radius = radius;
    l.headColor = headColor;
    l.trailColor = trailColor;
    const float tr = radius * kTrailWidth;
    for (int i = 0; i < kTrailSteps; ++i) {
        const float age = (static_cast<float>(i) + 0.5f) * (kTrailEnd / kTrailSteps);
        const float fade = 1.0f - age;
        const uint32_t color = MixRgb(headColor, trailColor, SmoothStep(0.0f, 0.3f, age));
        l.steps[i].kernel = &kernels_.get(KernelShape::Soft, tr * (1.0f - 0.6f * age));
        l.steps[i].light = MakeColor16(color, kTrailGain * fade * fade);
        // Nearer its end the trail is faint enough to just add its light.
        l.steps[i].cover = fade >= kTrailOverFade ? RoundToInt(kTrailCover * fade) : 0;
    }
    return l.steps;
}

void Show::recordTrail(const image::PixelBuffer& t, const Comet& c, float head, int ox, int oy) {
    const float length = c.trailLength;
    const float tr = c.radius * kTrailWidth;
    const float spacing = std::max(1.0f, tr * kTrailSpacing);
    const TrailStep* steps = trailLook(c.radius, c.headColor, c.trailColor);
    // Splats sit at fixed distances along the path, so the trail does not
    // shimmer as the head moves by fractions of a pixel.
    const int k0 = static_cast<int>(std::ceil((head - length) / spacing));
    const int k1 = FloorToInt(std::min(head, c.distance) / spacing);
    const int reach = static_cast<int>(tr) + 2;
    const float toStep = static_cast<float>(kTrailSteps) / kTrailEnd;
    const float invLength = 1.0f / length;
    for (int k = k0; k <= k1; ++k) {
        const float s = static_cast<float>(k) * spacing;
        const float age = (head - s) * invLength;  // 0 at the head, 1 at the tail's end
        if (age < 0.0f || age >= kTrailEnd) continue;
        const int x = RoundToInt(c.startX + c.dirX * s) + ox;
        const int y = RoundToInt(c.startY + c.dirY * s) + oy;
        if (x + reach < 0 || y + reach < 0 || x - reach >= t.width || y - reach >= t.height) {
            continue;
        }
        const TrailStep& st = steps[std::min(kTrailSteps - 1, static_cast<int>(age * toStep))];
        splat(*st.kernel, x, y, st.light, st.cover);
    }
}

void Show::recordFrame(const image::PixelBuffer& target, int ox, int oy) {
    ops_.clear();
    const float since = static_cast<float>(pending_) * kTick;  // time since the last tick

    auto visible = [&target](int x, int y, int r) {
        return x + r >= 0 && y + r >= 0 && x - r < target.width && y - r < target.height;
    };

    for (const Fire& f : fires_) {
        const float widthPx = static_cast<float>(f.cols * f.cell);
        const int x = RoundToInt(f.x) + ox;
        const int y = RoundToInt(f.y - widthPx * 0.3f) + oy;
        const float r = widthPx * 0.45f;
        if (f.light > 0.05f && visible(x, y, static_cast<int>(r) + 1)) {
            splat(kernels_.get(KernelShape::Glow, r), x, y,
                  MakeColor16(kFireLight, 0.35f * f.light));
        }
        ops_.push_back({nullptr, &f, ox, oy, 0, {}, 0, 0});
    }

    for (const Comet& c : comets_) {
        const float head = c.impacted ? c.distance + c.speed * (c.sinceImpact + since)
                                      : std::min(c.distance, c.travelled + c.speed * since);
        recordTrail(target, c, head, ox, oy);
    }

    const Kernel& spark = kernels_.get(KernelShape::Soft, std::max(0.75f, scale_));
    for (const Particle& p : particles_) {
        const int x = RoundToInt(p.x + p.vx * since) + ox;
        const int y = RoundToInt(p.y + p.vy * since) + oy;
        if (!visible(x, y, spark.radius)) continue;
        const float fade = 1.0f - p.age / p.life;
        splat(spark, x, y, MakeColor16(p.color, 1.4f * p.brightness * fade * fade));
    }

    for (const Comet& c : comets_) {
        if (c.impacted) continue;
        const float s = std::min(c.distance, c.travelled + c.speed * since);
        const int x = RoundToInt(c.startX + c.dirX * s) + ox;
        const int y = RoundToInt(c.startY + c.dirY * s) + oy;
        const float glowR = c.radius * kHeadGlowReach;
        if (!visible(x, y, static_cast<int>(glowR) + 1)) continue;
        splat(kernels_.get(KernelShape::Glow, glowR), x, y, MakeColor16(c.headColor, 0.9f));
        splat(kernels_.get(KernelShape::Soft, c.radius * 1.15f), x, y,
              MakeColor16(MixRgb(c.headColor, kWhite, 0.6f), 2.2f));
    }

    for (const Flash& f : flashes_) {
        const float t = (f.age + since) / f.life;
        if (t >= 1.0f) continue;
        const float fade = 1.0f - t;
        const float r = f.radius * (0.5f + 0.5f * (1.0f - fade * fade));
        const int x = RoundToInt(f.x) + ox, y = RoundToInt(f.y) + oy;
        if (!visible(x, y, static_cast<int>(r) + 1)) continue;
        splat(kernels_.get(KernelShape::Glow, r), x, y, MakeColor16(f.color, 1.6f * fade * fade));
    }
}

void Show::play(const image::PixelBuffer& t, const DrawOp& op, int top) const {
    if (op.fire) {
        DrawFire(t, *op.fire, palette_, op.x, op.y - top);
    } else if (op.cover > 0) {
        AddSplatOver(t, *op.kernel, op.x, op.y - top, op.color, op.cover);
    } else {
        AddSplat(t, *op.kernel, op.x, op.y - top, op.color);
    }
}

namespace {

// Pixels [x0, x1) of rows [y0, y1) from `src` to `dst` (both hold them), x0
// on a tile's edge: a fixed-size copy per whole tile, the rest at the end.
void CopyTileRows(const image::PixelBuffer& dst, const image::ConstPixelBuffer& src, int x0, int x1,
                  int y0, int y1) {
    constexpr int kTile = DamageGrid::kTile;
    const int whole = (x1 - x0) / kTile, rest = (x1 - x0) % kTile;
    for (int y = y0; y < y1; ++y) {
        uint32_t* d = dst.row(y) + x0;
        const uint32_t* s = src.row(y) + x0;
        for (int t = 0; t < whole; ++t, d += kTile, s += kTile) {
            std::memcpy(d, s, kTile * sizeof(uint32_t));
        }
        for (int i = 0; i < rest; ++i) d[i] = s[i];
    }
}

}  // namespace

void Show::paintInBands(const image::PixelBuffer& target, const std::vector<DamageGrid::Run>* runs,
                        ShakeOffset shake) {
    constexpr int kBandShift = 6;
    constexpr int kBand = 1 << kBandShift;  // rows; a band of a 4K frame is 960 KiB
    static_assert(kBand % DamageGrid::kTile == 0, "bands hold whole rows of tiles");
    const int bands = (target.height + kBand - 1) >> kBandShift;

    // Each op goes to every band its rows reach, in drawing order.
    bandStart_.assign(static_cast<size_t>(bands) + 1, 0);
    for (const DrawOp& op : ops_) {
        if (op.top >= op.bottom) continue;
        for (int b = op.top >> kBandShift; b <= (op.bottom - 1) >> kBandShift; ++b) {
            ++bandStart_[b + 1];
        }
    }
    for (int b = 0; b < bands; ++b) bandStart_[b + 1] += bandStart_[b];
    bandOps_.resize(static_cast<size_t>(bandStart_[bands]));
    bandNext_.assign(bandStart_.begin(), bandStart_.end() - 1);
    for (size_t i = 0; i < ops_.size(); ++i) {
        const DrawOp& op = ops_[i];
        if (op.top >= op.bottom) continue;
        for (int b = op.top >> kBandShift; b <= (op.bottom - 1) >> kBandShift; ++b) {
            bandOps_[bandNext_[b]++] = static_cast<int>(i);
        }
    }

    const image::ConstPixelBuffer baked = layer_.baked();
    size_t run = 0;
    for (int b = 0; b < bands; ++b) {
        const int y0 = b << kBandShift, y1 = std::min(target.height, y0 + kBand);
        const image::PixelBuffer band{target.row(y0), target.width, y1 - y0, target.pitch};
        if (!runs) {
            CopyShifted(band, baked, shake.dx, shake.dy - y0, 0xFF000000u);
        }
        // Where most of a band changed, one copy of its rows costs less than
        // its runs one by one (the pixels between them hold the backdrop).
        if (runs) {
            int64_t tiles = 0;
            size_t end = run;
            for (; end < runs->size() && (*runs)[end].row * DamageGrid::kTile < y1; ++end) {
                tiles += (*runs)[end].col1 - (*runs)[end].col0;
            }
            const int64_t bandTiles =
                int64_t{(target.width + DamageGrid::kTile - 1) / DamageGrid::kTile} *
                (kBand / DamageGrid::kTile);
            if (2 * tiles > bandTiles) {
                CopyShifted(band, baked, 0, -y0, 0xFF000000u);
                run = end;
            }
        }
        // The band's runs, a row of tiles at a time (its runs lie next to
        // each other in the list), row of pixels by row of pixels.
        while (runs && run < runs->size() && (*runs)[run].row * DamageGrid::kTile < y1) {
            const int tileRow = (*runs)[run].row;
            size_t end = run;
            while (end < runs->size() && (*runs)[end].row == tileRow) ++end;
            // Runs a few tiles apart are copied as one: the pixels between
            // them hold the backdrop already, and a copy call costs more.
            constexpr int kGap = 2;
            spans_.clear();
            for (size_t k = run; k < end; ++k) {
                const DamageGrid::Run& r = (*runs)[k];
                if (!spans_.empty() && r.col0 - spans_.back().second <= kGap) {
                    spans_.back().second = r.col1;
                } else {
                    spans_.emplace_back(r.col0, r.col1);
                }
            }
            // Of each span, only the rows the last frame drew on (or the
            // whole tiles where the picture underneath changed), whole tiles
            // across: a tile's row is one fixed-size copy that the compiler
            // inlines, where a call per row of a span cost more than its bytes.
            const int tileY = tileRow * DamageGrid::kTile;
            for (const auto& [c0, c1] : spans_) {
                int by0 = DamageGrid::kTile, by1 = 0;
                for (int c = c0; c < c1; ++c) {
                    const DamageGrid::TileRows t = grid_.restoreRows(tileRow, c);
                    by0 = std::min<int>(by0, t.y0);
                    by1 = std::max<int>(by1, t.y1);
                }
                const int x0 = c0 * DamageGrid::kTile;
                const int x1 = std::min(c1 * DamageGrid::kTile, target.width);
                const int ty0 = tileY + by0, ty1 = std::min(tileY + by1, target.height);
                if (ty1 <= ty0) continue;
                if (ty1 <= baked.height && x1 <= baked.width) {
                    CopyTileRows(target, baked, x0, x1, ty0, ty1);
                } else {
                    CopyRect(target, baked, {x0, ty0, x1 - x0, ty1 - ty0}, 0xFF000000u);
                }
            }
            run = end;
        }
        for (int i = bandStart_[b]; i < bandStart_[b + 1]; ++i) play(band, ops_[bandOps_[i]], y0);
    }
}

void Show::draw(const image::PixelBuffer& target) {
    damage_.clear();
    if (target.pixels == nullptr || target.width <= 0 || target.height <= 0 ||
        target.pitch < target.width) {
        return;
    }
    layerChanged_.clear();
    const bool layerWhole = layer_.update(marks_, &layerChanged_);
    const ShakeOffset shake = shakeOffset();
    recordFrame(target, shake.dx, shake.dy);

    const bool sameTarget =
        target.pixels == lastTarget_.pixels && target.width == lastTarget_.width &&
        target.height == lastTarget_.height && target.pitch == lastTarget_.pitch;
    // A shake moves the whole picture, and so does its end.
    const bool whole = fullRedraw_ || !haveFrame_ || !sameTarget || layerWhole ||
                       shake != ShakeOffset{} || lastShake_ != ShakeOffset{};
    if (!sameTarget) grid_.reset(target.width, target.height);
    grid_.begin();
    for (DrawOp& op : ops_) {
        image::Rect r;
        if (op.fire) {
            r = FireBounds(*op.fire, op.x, op.y);
        } else {
            const int reach = op.kernel->radius;
            r = {op.x - reach, op.y - reach, 2 * reach + 1, 2 * reach + 1};
        }
        grid_.drawn(r.x, r.y, r.x + r.w, r.y + r.h);
        op.top = std::max(r.y, 0);
        op.bottom = r.empty() ? 0 : std::min(r.y + r.h, target.height);
    }

    if (fullRedraw_) {
        // The reference the partial redraw is held to, kept plain: the whole
        // layer copied, then everything drawn over it.
        CopyShifted(target, layer_.baked(), shake.dx, shake.dy, 0xFF000000u);
        for (const DrawOp& op : ops_) play(target, op, 0);
        damage_.push_back({0, 0, target.width, target.height});
    } else if (whole) {
        paintInBands(target, nullptr, shake);
        damage_.push_back({0, 0, target.width, target.height});
    } else {
        for (const Rect& r : layerChanged_) grid_.changed(r.x0, r.y0, r.x1, r.y1);
        grid_.collect(damage_);
        paintInBands(target, &grid_.runs(), shake);
    }
    grid_.end();

    haveFrame_ = true;
    lastTarget_ = target;
    lastShake_ = shake;
}

}  // namespace kivo::show
