// The backend of a run without a window: a virtual clock that moves only
// when the program waits, no picture and no sound device. It keeps what it
// was given so that tests can look at it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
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
    // A wait ends early at a close request's moment, as a window's would.
    void idle(std::int64_t us) override {
        if (us <= 0) return;
        std::int64_t until = now_us_ + us;
        for (std::int64_t at : close_at_us_)
            if (at > now_us_ && at < until) until = at;
        now_us_ = until;
    }
    void present(const Framebuffer&) override { ++presents_; }
    void pump_events(EventSink& sink) override {
        while (next_close_ < close_at_us_.size() && close_at_us_[next_close_] <= now_us_) {
            ++next_close_;
            sink.close_requested();
        }
    }
    // The polls that end before the next close moment and before until_us.
    std::int64_t pass_quiet_polls(bool shown, std::int64_t most, std::int64_t us_each,
                                  std::int64_t until_us) override {
        if (most <= 0 || us_each <= 0 || now_us_ >= until_us) return 0;
        std::int64_t k = std::min(most, (until_us - now_us_ + us_each - 1) / us_each);
        if (next_close_ < close_at_us_.size())
            k = std::min(k, std::max<std::int64_t>(close_at_us_[next_close_] - now_us_, 0) / us_each);
        if (shown) presents_ += k;
        now_us_ += k * us_each;
        return k;
    }
    void tone(int hz) override { tones_.push_back({now_us_, hz}); }
    void quiet() override { tones_.push_back({now_us_, 0}); }
    void set_title(const std::string& title) override { titles_.push_back(title); }

    // The user closes the window at these moments of the virtual clock
    // (microseconds, rising).
    void close_at(std::vector<std::int64_t> moments_us) { close_at_us_ = std::move(moments_us); }

    const std::vector<Tone>& tones() const { return tones_; }
    std::int64_t presents() const { return presents_; }
    const std::vector<std::string>& titles() const { return titles_; }

private:
    std::int64_t now_us_ = 0;
    std::int64_t presents_ = 0;
    std::vector<Tone> tones_;
    std::vector<std::string> titles_;
    std::vector<std::int64_t> close_at_us_;
    std::size_t next_close_ = 0;
};

// A HeadlessFactory.
std::unique_ptr<Backend> make_headless_backend();

}  // namespace plat
