// The impact-sound synthesizer and mixer: voices add up without cutting each
// other off, loud mixes saturate instead of wrapping, at most eight voices play,
// and the same seed always gives the same samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "renderer/sound/impact_voice.h"
#include "renderer/sound/mixer.h"

namespace kivo::sound {
namespace {

constexpr MixFormat kStereo{44100, 2};
constexpr MixFormat kMono{22050, 1};

std::vector<int16_t> MixFrames(Mixer& mixer, int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * mixer.format().channels, 12345);
    mixer.Mix(out.data(), frames);
    return out;
}

// The whole sound of one recipe, mono, unsaturated.
std::vector<float> RenderVoice(const ImpactRecipe& recipe, int rate) {
    ImpactVoice voice(recipe, rate);
    std::vector<float> out(static_cast<size_t>(voice.remainingFrames()));
    voice.Render(out.data(), static_cast<int>(out.size()));
    return out;
}

float Peak(const std::vector<float>& v) {
    float p = 0;
    for (float x : v) p = std::max(p, std::fabs(x));
    return p;
}

TEST(ImpactSound, SameSeedSameSamplesOtherSeedOtherSamples) {
    for (const MixFormat& format : {kStereo, kMono}) {
        SCOPED_TRACE(format.sampleRate);
        Mixer a(format), b(format), c(format);
        a.Play(42, 0.7f, 1.0f, -0.3f);
        b.Play(42, 0.7f, 1.0f, -0.3f);
        c.Play(43, 0.7f, 1.0f, -0.3f);
        const int frames = format.sampleRate / 2;
        const auto outA = MixFrames(a, frames);
        EXPECT_EQ(outA, MixFrames(b, frames));
        EXPECT_NE(outA, MixFrames(c, frames));
    }
}

TEST(ImpactSound, RecipesStayAudibleBoundedAndFinite) {
    // Across many seeds and the whole strength range (and nonsense strengths,
    // which are clamped), each sound starts quickly, has a real peak below
    // full scale, contains no NaN, and ends within the length limit.
    const float strengths[] = {0.0f, 0.5f, 1.0f, -3.0f, 7.0f, NAN};
    for (float strength : strengths) {
        for (uint64_t seed = 0; seed < 40; ++seed) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " strength " << strength);
            const ImpactRecipe r = MakeImpactRecipe(seed, strength);
            EXPECT_NE(r.noiseSeed, 0u);
            EXPECT_GT(r.boomStartHz, r.boomEndHz);
            const auto samples = RenderVoice(r, 44100);
            ASSERT_LE(samples.size(), static_cast<size_t>(kMaxImpactSeconds * 44100) + 1);
            for (float x : samples) ASSERT_TRUE(std::isfinite(x));
            const float peak = Peak(samples);
            EXPECT_GT(peak, 0.05f);
            EXPECT_LT(peak, 1.5f);
            // Loud early, faded out at the end: no click when the voice stops.
            const std::vector<float> tail(samples.end() - 441, samples.end());
            EXPECT_LT(Peak(tail), peak * 0.01f);
        }
    }
}

TEST(ImpactSound, StrongerImpactsAreLouder) {
    float weak = 0, strong = 0;
    for (uint64_t seed = 0; seed < 20; ++seed) {
        weak += Peak(RenderVoice(MakeImpactRecipe(seed, 0.0f), 22050));
        strong += Peak(RenderVoice(MakeImpactRecipe(seed, 1.0f), 22050));
    }
    EXPECT_GT(strong, weak * 1.5f);
}

TEST(ImpactSound, LengthFollowsTheSampleRate) {
    const ImpactRecipe r = MakeImpactRecipe(7, 0.5f);
    const int atFull = ImpactLengthFrames(r, 44100);
    const int atHalf = ImpactLengthFrames(r, 22050);
    EXPECT_NEAR(atFull, 2 * atHalf, 2);
    ImpactVoice voice(r, 22050);
    std::vector<float> buffer(static_cast<size_t>(atHalf) + 100);
    EXPECT_EQ(voice.Render(buffer.data(), static_cast<int>(buffer.size())), atHalf);
    EXPECT_TRUE(voice.finished());
    EXPECT_EQ(voice.Render(buffer.data(), 10), 0);
}

TEST(Saturate, IdentityBelowTheKneeBoundedAndMonotonicAbove) {
    for (float x : {0.0f, 0.1f, -0.25f, kSaturationKnee, -kSaturationKnee}) {
        EXPECT_EQ(Saturate(x), x);
    }
    float previous = Saturate(0.0f);
    for (float x = 0.01f; x < 1000.0f; x *= 1.05f) {
        SCOPED_TRACE(x);
        const float y = Saturate(x);
        ASSERT_GE(y, previous);
        ASSERT_LT(y, 1.0f);
        ASSERT_EQ(Saturate(-x), -y);
        previous = y;
    }
    // Smooth at the knee: no kink a listener would hear as distortion onset.
    const float d = 1e-3f;
    EXPECT_NEAR((Saturate(kSaturationKnee + d) - Saturate(kSaturationKnee)) / d, 1.0f, 0.01f);
    EXPECT_EQ(Saturate(INFINITY), Saturate(1e30f));
    EXPECT_EQ(Saturate(NAN), 0.0f);
}

TEST(Mixer, SilenceWithoutVoices) {
    Mixer mixer(kStereo);
    for (int16_t s : MixFrames(mixer, 1000)) ASSERT_EQ(s, 0);
    EXPECT_EQ(mixer.activeVoices(), 0);
}

// A second voice started while the first sounds is added to it: the mix equals
// the two voices rendered alone and added, sample for sample (quiet enough that
// saturation stays out of it).
TEST(Mixer, SecondVoiceAddsToTheFirstInsteadOfCuttingItOff) {
    for (const MixFormat& format : {kStereo, kMono}) {
        SCOPED_TRACE(format.channels);
        const int offset = format.sampleRate / 10;
        const int frames = format.sampleRate / 2;
        const float gain = 0.3f;

        Mixer both(format), firstAlone(format), secondAlone(format);
        both.Play(1, 0.8f, gain, -0.5f);
        firstAlone.Play(1, 0.8f, gain, -0.5f);
        const auto head = MixFrames(both, offset);
        EXPECT_EQ(head, MixFrames(firstAlone, offset));
        both.Play(2, 0.8f, gain, 0.5f);
        secondAlone.Play(2, 0.8f, gain, 0.5f);
        EXPECT_EQ(both.activeVoices(), 2);

        const auto mixed = MixFrames(both, frames);
        const auto a = MixFrames(firstAlone, frames);
        const auto b = MixFrames(secondAlone, frames);
        int firstAudible = 0;
        for (size_t i = 0; i < mixed.size(); ++i) {
            ASSERT_LE(std::abs(mixed[i] - (a[i] + b[i])), 1) << "sample " << i;
            if (std::abs(a[i]) > 100) ++firstAudible;
        }
        // The first voice really was still sounding in this stretch.
        EXPECT_GT(firstAudible, 100);
    }
}

TEST(Mixer, PanPlacesTheVoice) {
    Mixer left(kStereo), right(kStereo);
    left.Play(5, 0.5f, 0.5f, -1.0f);
    right.Play(5, 0.5f, 0.5f, 1.0f);
    const auto l = MixFrames(left, 4410);
    const auto r = MixFrames(right, 4410);
    for (size_t i = 0; i < l.size(); i += 2) {
        ASSERT_EQ(l[i + 1], 0);  // hard left: right channel silent
        ASSERT_EQ(r[i], 0);
        ASSERT_EQ(l[i], r[i + 1]);  // and mirrored
    }
}

// Eight loud voices at once far exceed full scale. Each output sample keeps
// the sign of the true sum and stays inside the 16-bit range: saturation, not
// wrap-around.
TEST(Mixer, LoudMixSaturatesWithoutWrapping) {
    const int frames = 22050;
    Mixer mixer(kMono);
    std::vector<std::vector<float>> voices;
    for (uint64_t seed = 10; seed < 18; ++seed) {
        const ImpactRecipe r = MakeImpactRecipe(seed, 1.0f);
        mixer.Play(r, 3.0f);
        auto v = RenderVoice(r, kMono.sampleRate);
        v.resize(frames, 0.0f);
        voices.push_back(std::move(v));
    }
    const auto out = MixFrames(mixer, frames);
    int nearFull = 0;
    for (int i = 0; i < frames; ++i) {
        float sum = 0;
        for (const auto& v : voices) sum += 3.0f * v[static_cast<size_t>(i)];
        SCOPED_TRACE(testing::Message() << "sample " << i << " true sum " << sum);
        if (std::fabs(sum) > 0.01f) {
            ASSERT_EQ(out[static_cast<size_t>(i)] > 0, sum > 0);
        }
        if (std::abs(out[static_cast<size_t>(i)]) > 30000) ++nearFull;
    }
    EXPECT_GT(nearFull, 0);  // it really was driven into saturation
}

TEST(Mixer, AtMostEightVoicesAndTheOldestGivesWay) {
    const int frames = 4410;
    Mixer capped(kStereo), newestEight(kStereo);
    for (uint64_t seed = 0; seed < 9; ++seed) {
        capped.Play(seed, 0.5f, 0.05f);
        EXPECT_EQ(capped.activeVoices(), std::min<int>(static_cast<int>(seed) + 1, 8));
        if (seed > 0) newestEight.Play(seed, 0.5f, 0.05f);
    }
    EXPECT_EQ(capped.activeVoices(), Mixer::kMaxVoices);
    // Voice 0 was dropped; the other eight play on, as if 0 had never started.
    EXPECT_EQ(MixFrames(capped, frames), MixFrames(newestEight, frames));
}

TEST(Mixer, FinishedVoicesFreeTheirSlots) {
    Mixer mixer(kMono);
    mixer.Play(3, 0.2f);
    mixer.Play(4, 0.2f);
    const int longest = std::max(ImpactLengthFrames(MakeImpactRecipe(3, 0.2f), kMono.sampleRate),
                                 ImpactLengthFrames(MakeImpactRecipe(4, 0.2f), kMono.sampleRate));
    MixFrames(mixer, longest - 1);
    EXPECT_GE(mixer.activeVoices(), 1);
    const auto after = MixFrames(mixer, 1000);
    EXPECT_EQ(mixer.activeVoices(), 0);
    for (int16_t s : std::vector<int16_t>(after.begin() + 1, after.end())) ASSERT_EQ(s, 0);

    mixer.Play(5, 0.5f);
    mixer.Clear();
    EXPECT_EQ(mixer.activeVoices(), 0);
}

}  // namespace
}  // namespace kivo::sound
