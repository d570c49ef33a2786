#include "platform/sdl/square_wave.h"

namespace plat::sdl {

SquareWave::SquareWave(int sample_rate, float amplitude)
    : sample_rate_(sample_rate > 0 ? sample_rate : 48000),
      amplitude_(amplitude),
      attack_step_(static_cast<float>(1000.0 / (attack_ms * sample_rate_))),
      fade_step_(static_cast<float>(1000.0 / (fade_ms * sample_rate_))) {}

void SquareWave::render(float* out, std::size_t count, int hz) {
    // Past hearing, or past what the sample rate can carry: nothing to play.
    if (hz <= 0 || hz > highest_hz || 2 * hz >= sample_rate_) hz = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (hz_ == 0) {
            if (hz == 0) {
                out[i] = 0.0f;
                continue;
            }
            hz_ = hz;
            phase_ = 0;
            gain_ = 0;
            fading_ = false;
        }
        if (fading_) {
            gain_ -= fade_step_;
            if (gain_ <= 0.0f) {
                gain_ = 0.0f;
                hz_ = 0;
                fading_ = false;
                out[i] = 0.0f;
                continue;
            }
        } else if (gain_ < 1.0f) {
            gain_ += attack_step_;
            if (gain_ > 1.0f) gain_ = 1.0f;
        }
        out[i] = (2 * phase_ < sample_rate_ ? amplitude_ : -amplitude_) * gain_;
        phase_ += hz_;
        if (phase_ >= sample_rate_) {
            // The end of a cycle: the only place where the tone may change.
            phase_ -= sample_rate_;
            if (hz == 0) {
                fading_ = true;
            } else {
                fading_ = false;
                if (hz != hz_) {
                    // Carry the part of a sample that belongs to the new cycle.
                    phase_ = phase_ * hz / hz_;
                    hz_ = hz;
                }
            }
        }
    }
}

}  // namespace plat::sdl
