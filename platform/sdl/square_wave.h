// The speaker's sound: a square wave that only changes at the end of a
// cycle and fades in and out over a few milliseconds, so starting,
// changing and stopping a tone never clicks. Plain arithmetic, no device:
// the audio callback calls render() on its own thread.
#pragma once

#include <cstddef>

namespace plat::sdl {

class SquareWave {
public:
    explicit SquareWave(int sample_rate, float amplitude = 0.15f);

    // Fills `out` with mono samples for the tone `hz` that the program asks
    // for now (0: quiet). A new frequency, or quiet, takes effect at the end
    // of the cycle being played.
    void render(float* out, std::size_t count, int hz);

    // True when nothing sounds and nothing is left of a fade.
    bool silent() const { return hz_ == 0; }
    int playing_hz() const { return hz_; }

    static constexpr double fade_ms = 4.0;
    static constexpr double attack_ms = 1.0;
    // Above this a tone is not heard, and the wave would only alias.
    static constexpr int highest_hz = 20000;

private:
    int sample_rate_;
    float amplitude_;
    int hz_ = 0;           // the frequency being played, 0 when silent
    bool fading_ = false;  // quiet was asked; fading the last tone away
    // Position in the cycle in 1/sample_rate parts of a cycle, advanced by
    // hz_ each sample: exact, so cycles never drift by a sample.
    long long phase_ = 0;
    float gain_ = 0;  // envelope, 0..1
    float attack_step_;
    float fade_step_;
};

}  // namespace plat::sdl
