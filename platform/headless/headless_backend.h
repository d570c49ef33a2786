// The backend of a run without a window: a virtual clock that moves only
// when the program waits, no picture and no sound device. It keeps what it
// was given so that tests can look at it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/backend.h"

namespace plat {

class HeadlessBackend : public Backend {
public:
    struct Tone {
        std::int64_t us;  // when, on the virtual clock
        int hz;           // 0: quiet
    };

    bool virtual_time() const override { return true; }
    std::int64_t now_us() override { return now_us_; }
    void idle(std::int64_t us) override {
        if (us > 0) now_us_ += us;
    }
    void present(const Framebuffer&) override { ++presents_; }
    void pump_events(EventSink&) override {}
    void tone(int hz) override { tones_.push_back({now_us_, hz}); }
    void quiet() override { tones_.push_back({now_us_, 0}); }

    const std::vector<Tone>& tones() const { return tones_; }
    std::int64_t presents() const { return presents_; }

private:
    std::int64_t now_us_ = 0;
    std::int64_t presents_ = 0;
    std::vector<Tone> tones_;
};

// A HeadlessFactory.
std::unique_ptr<Backend> make_headless_backend();

}  // namespace plat
