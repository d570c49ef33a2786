// What the runtime needs from a front end: a place to show the screen, a
// source of keys and time, and a speaker. The runtime owns the keyboard
// buffer, the key script, the trace and every wait; a backend stays thin.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/framebuffer.h"

namespace plat {

// A PC key as the BIOS keyboard service delivers it.
struct KeyEvent {
    std::uint8_t ch = 0;    // character code, 0 for function, cursor and Alt keys
    std::uint8_t scan = 0;  // scan code, set 1
    bool operator==(const KeyEvent&) const = default;
};

// Where a backend delivers what the user did.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void key_typed(KeyEvent key) = 0;
    virtual void close_requested() = 0;
    // The window was destroyed from outside (not closed by its button): no
    // question can be asked in it, so the program ends as on SIGTERM.
    virtual void window_lost() = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    // True for the headless backend: time is virtual and moves only in idle().
    virtual bool virtual_time() const = 0;
    // Microseconds since the backend started.
    virtual std::int64_t now_us() = 0;
    // Let `us` microseconds pass: the headless backend adds them to its clock,
    // a window sleeps (waking early for events is allowed).
    virtual void idle(std::int64_t us) = 0;

    // The program waits: show the visual page if it changed. A window keeps to
    // about 60 pictures a second; the headless backend keeps nothing.
    virtual void present(const Framebuffer& screen) = 0;
    // Handle pending window events without blocking.
    virtual void pump_events(EventSink& sink) = 0;

    // Up to `most` empty polls in one step, for a backend that knows when its
    // next event is due: each as a pump that finds nothing, a present (when
    // `shown`) and an idle of `us_each`, all starting before `until_us`.
    // Returns how many passed; a window lets none pass.
    virtual std::int64_t pass_quiet_polls(bool /*shown*/, std::int64_t /*most*/, std::int64_t /*us_each*/,
                                          std::int64_t /*until_us*/) {
        return 0;
    }

    // Speaker: a square wave at hz until quiet().
    virtual void tone(int hz) = 0;
    virtual void quiet() = 0;

    // The window's title, as the program names what it shows.
    virtual void set_title(const std::string& /*title*/) {}
};

// A picture for the window's icon: width x height pixels, 0xAARRGGBB, row
// after row.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

struct BackendOptions {
    int scale = 0;  // 0: the largest whole factor that fits the desktop
    bool mute = false;
    const char* title = "";
    const char* program_name = "";  // opens the lines it leaves on standard error
    // The icon at each size the desktop may choose from.
    std::vector<IconImage> icons;
    int width = 640;  // the screen mode, so the window can be sized at once
    int height = 480;
    Adapter adapter = Adapter::vga;
};

// Makes the window backend. Returns null and fills `error` when no window
// can be had; sound problems are reported once on standard error and the
// window runs silent.
using WindowFactory = std::unique_ptr<Backend> (*)(const BackendOptions& options, std::string* error);
using HeadlessFactory = std::unique_ptr<Backend> (*)();

// What a backend module and the program that loads it must agree on; a
// module of another build says another number and is not used.
inline constexpr int backend_module_abi = 3;

}  // namespace plat
