// The speaker's wave: right pitch, and starts, changes and stops that do
// not click (a change only at the end of a cycle, short fades in and out).
#include "platform/sdl/square_wave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using plat::sdl::SquareWave;

constexpr int rate = 48000;
constexpr float amp = 0.25f;

std::vector<float> render(SquareWave& wave, std::size_t n, int hz) {
    std::vector<float> out(n, 99.0f);
    wave.render(out.data(), n, hz);
    return out;
}

// Sample indices where the wave goes from low to high: cycle starts.
std::vector<std::size_t> rising_edges(const std::vector<float>& s) {
    std::vector<std::size_t> edges;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] > 0) edges.push_back(i);
    }
    return edges;
}

std::size_t samples(double ms) { return static_cast<std::size_t>(ms * rate / 1000.0); }

TEST(SquareWave, SoundsAtTheAskedPitch) {
    for (int hz : {440, 1500, 37}) {
        SquareWave wave(rate, amp);
        const auto s = render(wave, rate, hz);  // one second
        const auto edges = rising_edges(s);
        EXPECT_NEAR(static_cast<double>(edges.size()), hz, 1.0) << hz << " Hz";
    }
}

TEST(SquareWave, StartsWithAShortFadeIn) {
    SquareWave wave(rate, amp);
    const auto s = render(wave, samples(5), 1000);
    EXPECT_LT(std::fabs(s[0]), amp * 0.2f);
    EXPECT_FLOAT_EQ(std::fabs(s[samples(SquareWave::attack_ms) + 1]), amp);
}

TEST(SquareWave, SilenceBeforeAndAfterIsExactZero) {
    SquareWave wave(rate, amp);
    for (float x : render(wave, 1000, 0)) EXPECT_EQ(x, 0.0f);
    EXPECT_TRUE(wave.silent());
    for (int hz : {-5, 0, SquareWave::highest_hz + 1}) {
        for (float x : render(wave, 100, hz)) EXPECT_EQ(x, 0.0f) << hz;
    }
}

TEST(SquareWave, QuietEndsTheCycleThenFadesOut) {
    SquareWave wave(rate, amp);
    // 1000 Hz: 48 samples a cycle. Stop a quarter into a cycle.
    render(wave, 48 * 20 + 12, 1000);
    const auto s = render(wave, samples(20), 0);
    // The rest of the cycle at full strength: 24 - 12 samples high, 24 low.
    for (std::size_t i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(s[i], amp) << i;
    for (std::size_t i = 12; i < 36; ++i) EXPECT_FLOAT_EQ(s[i], -amp) << i;
    // Then the wave goes on, weaker with every sample, and is gone within the fade.
    const std::size_t fade_end = 36 + samples(SquareWave::fade_ms) + 1;
    for (std::size_t i = 37; i < fade_end; ++i) EXPECT_LE(std::fabs(s[i]), std::fabs(s[i - 1])) << i;
    for (std::size_t i = fade_end; i < s.size(); ++i) EXPECT_EQ(s[i], 0.0f) << i;
    EXPECT_TRUE(wave.silent());
}

TEST(SquareWave, NewPitchBeginsAtTheEndOfACycle) {
    SquareWave wave(rate, amp);
    render(wave, 48 * 10 + 30, 1000);  // 30 samples into a 48-sample cycle
    const auto s = render(wave, 48 * 10, 500);
    // The old cycle finishes: 18 more low samples, then the new cycle rises.
    for (std::size_t i = 0; i < 18; ++i) EXPECT_FLOAT_EQ(s[i], -amp) << i;
    const auto edges = rising_edges(s);
    ASSERT_GE(edges.size(), 3u);
    EXPECT_EQ(edges[0], 18u);
    EXPECT_EQ(edges[1] - edges[0], 96u);  // 500 Hz
    EXPECT_EQ(edges[2] - edges[1], 96u);
    // No fade between the two tones.
    for (std::size_t i = 0; i < 96 * 2; ++i) EXPECT_FLOAT_EQ(std::fabs(s[i]), amp) << i;
}

TEST(SquareWave, ToneAskedDuringTheFadeComesBack) {
    SquareWave wave(rate, amp);
    render(wave, 48 * 5, 1000);
    render(wave, 60, 0);  // a cycle ends at 48: fading from there
    const auto s = render(wave, samples(10), 1000);
    EXPECT_FALSE(wave.silent());
    EXPECT_FLOAT_EQ(std::fabs(s.back()), amp);
}

}  // namespace
