// The window and sound front end. It shows the visual page, turns host key
// presses into PC keys and plays the speaker's tone; the runtime decides
// everything else.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/backend.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/square_wave.h"

namespace plat {

namespace {

constexpr std::int64_t frame_us = 1000000 / 60;
// Room for a title bar and frame when the window is sized to the desktop.
constexpr int window_frame_allowance = 48;

// Keeps standard error closed while it lives.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

// The speaker. The program's thread sets the wanted tone; SDL's audio thread
// renders it, a buffer at a time.
class Speaker {
public:
    // Null when no sound device can be opened.
    static std::unique_ptr<Speaker> open(std::string* why) {
        // Sound libraries print their own complaints when no device is there;
        // we say it once ourselves.
        QuietStderr hush;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            *why = SDL_GetError();
            return nullptr;
        }
        std::unique_ptr<Speaker> speaker(new Speaker);
        SDL_AudioSpec want{};
        want.freq = 48000;
        want.format = AUDIO_F32SYS;
        want.channels = 1;
        want.samples = 512;
        want.callback = &Speaker::callback;
        want.userdata = speaker.get();
        SDL_AudioSpec have{};
        speaker->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (speaker->device_ == 0) {
            *why = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return nullptr;
        }
        speaker->wave_ = std::make_unique<sdl::SquareWave>(have.freq);
        SDL_PauseAudioDevice(speaker->device_, 0);
        return speaker;
    }

    ~Speaker() {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void tone(int hz) {
        wanted_hz_.store(hz);
        // A tone shorter than one audio buffer still sounds for a cycle.
        if (hz > 0) started_hz_.store(hz);
    }

private:
    Speaker() = default;

    static void callback(void* userdata, Uint8* stream, int len) {
        auto* self = static_cast<Speaker*>(userdata);
        int hz = self->wanted_hz_.load();
        const int started = self->started_hz_.exchange(0);
        if (hz == 0 && started != 0 && self->wave_->silent()) hz = started;
        auto* out = reinterpret_cast<float*>(stream);
        const std::size_t count = static_cast<std::size_t>(len) / sizeof(float);
        self->wave_->render(out, count, hz);
    }

    SDL_AudioDeviceID device_ = 0;
    std::unique_ptr<sdl::SquareWave> wave_;
    std::atomic<int> wanted_hz_{0};
    std::atomic<int> started_hz_{0};
};

#if defined(SDL_VIDEO_DRIVER_X11)
// A window destroyed from outside (xdotool windowclose, a killed window
// manager's client) leaves SDL drawing into a window that is gone, and Xlib's
// own handler of the errors that follow prints them and ends the process
// with 1. These errors on our window are taken as its loss instead; every
// other error goes to the handler that was there before.
Window lost_window_id = 0;  // the window whose errors are taken
std::atomic<bool> window_gone{false};
XErrorHandler earlier_error_handler = nullptr;

// SDL wakes a waiting event loop with a message sent to the window; one
// sent as the window is being destroyed at the end meets a window that is
// gone, which is no reason to end the program with 1.
constexpr unsigned char send_event_request = 25;  // X_SendEvent

int on_x_error(Display* display, XErrorEvent* error) {
    if (lost_window_id != 0 && error->resourceid == lost_window_id &&
        (error->error_code == BadWindow || error->error_code == BadDrawable ||
         error->error_code == BadMatch)) {
        window_gone = true;
        return 0;
    }
    if (error->error_code == BadWindow && error->request_code == send_event_request) return 0;
    return earlier_error_handler != nullptr ? earlier_error_handler(display, error) : 0;
}

// Only X's notice that our window was destroyed passes; SDL hands every other
// event of the window system on as well once asked for these.
int keep_window_destroyed(void*, SDL_Event* event) {
    if (event->type != SDL_SYSWMEVENT) return 1;
    const SDL_SysWMmsg* msg = event->syswm.msg;
    if (msg == nullptr || msg->subsystem != SDL_SYSWM_X11 || msg->msg.x11.event.type != DestroyNotify ||
        msg->msg.x11.event.xdestroywindow.window != lost_window_id)
        return 0;
    window_gone = true;
    return 1;
}
#endif

class WindowBackend final : public Backend {
public:
    WindowBackend() : start_(std::chrono::steady_clock::now()) {}

    ~WindowBackend() override {
        speaker_.reset();
        // A window destroyed from outside is left alone: every call on it
        // would only raise errors, and the process is ending.
        if (gone()) return;
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        // On X, SDL's quit puts Xlib's own error handler back before it
        // closes its connections, and an error still on its way for the
        // window just destroyed (a wake-up message SDL sent to it) would then
        // end the process with 1 and Xlib's lines. The process is ending:
        // its connections close with it.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver != nullptr && SDL_strcmp(driver, "x11") == 0) return;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }

    bool open(const BackendOptions& options, std::string* error) {
        scale_option_ = options.scale;
        adapter_ = options.adapter;
        width_ = std::max(1, options.width);
        height_ = std::max(1, options.height);
        int w = 0, h = 0;
        picture_size(w, h);
        const int scale = window_scale(w, h, 0);
        window_ = SDL_CreateWindow(options.title ? options.title : "", SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, w * scale, h * scale, SDL_WINDOW_RESIZABLE);
        if (!window_) return fail(error, "window");
        SDL_SetWindowMinimumSize(window_, w, h);
        // Pictures are paced by us; waiting for the display's refresh would
        // stall the program's tunes and pauses. A picture of 640 x 480 that
        // changes a few times a second, scaled by a whole factor, costs least
        // in software: a plain nearest copy into the window, where a GL
        // context (without a graphics card, a rasteriser with a pool of
        // threads) costs more to keep than to draw with.
        // Left to itself, SDL on Linux tries a GL context to choose how the
        // window's own picture reaches the screen, and then keeps that GL's
        // pool of threads; the plain shared-memory picture is what we want.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_) return fail(error, "renderer");
        if (!make_texture()) return fail(error, "texture");
        set_icons(options.icons);
        watch_for_destruction();
        // Keys are read as key presses; an input method would only get in the way.
        SDL_StopTextInput();
        return true;
    }

    void open_sound(bool mute, const char* name) {
        if (mute) return;
        std::string why;
        speaker_ = Speaker::open(&why);
        if (!speaker_) {
            static std::atomic<bool> told{false};
            if (!told.exchange(true))
                std::fprintf(stderr, "%s: no sound device (%s); running silent\n", name, why.c_str());
        }
    }

    bool virtual_time() const override { return false; }

    std::int64_t now_us() override {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                     start_)
            .count();
    }

    // Waits for the window's events: the first one ends the wait, so that a
    // key reaches the program at once. A picture held back by the pacing is
    // shown when its time comes.
    void idle(std::int64_t us) override {
        if (us <= 0) return;
        const std::int64_t until = now_us() + us;
        for (std::int64_t now = now_us();; now = now_us()) {
            if (due() && now >= next_frame_us_) {
                show();
                now = now_us();
            }
            if (now >= until || !held_.empty()) return;
            const std::int64_t wake = due() ? std::min(until, next_frame_us_) : until;
            if (wait_for_event(wake - now)) return;
        }
    }

    void present(const Framebuffer& screen) override {
        const bool changed = &screen != shown_screen_ || screen.generation() != shown_generation_ ||
                             screen.width() != width_ || screen.height() != height_ ||
                             screen.adapter() != adapter_;
        if (changed) {
            if (screen.width() != width_ || screen.height() != height_ || screen.adapter() != adapter_) {
                width_ = screen.width();
                height_ = screen.height();
                adapter_ = screen.adapter();
                resize_for_mode();
            }
            convert(screen);
            shown_screen_ = &screen;
            shown_generation_ = screen.generation();
            stale_texture_ = true;
        }
        if (due() && now_us() >= next_frame_us_) show();
    }

    void pump_events(EventSink& sink) override {
        for (const SDL_Event& event : held_) handle(event, sink);
        held_.clear();
        SDL_Event event;
        while (SDL_PollEvent(&event)) handle(event, sink);
        if (gone() && !lost_told_) {
            lost_told_ = true;
            sink.window_lost();
        }
    }

    void tone(int hz) override {
        if (speaker_) speaker_->tone(hz);
    }
    void set_title(const std::string& title) override {
        if (!gone()) SDL_SetWindowTitle(window_, title.c_str());
    }
    void quiet() override {
        if (speaker_) speaker_->tone(0);
    }

private:
    void handle(const SDL_Event& event, EventSink& sink) {
        switch (event.type) {
            case SDL_QUIT:
                sink.close_requested();
                break;
            case SDL_KEYDOWN:
                if (auto key = sdl::key_for_sdl(event.key.keysym.scancode, event.key.keysym.mod)) {
                    sink.key_typed(*key);
                }
                break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        sink.close_requested();
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        refresh_ = true;
                        break;
                    default:
                        break;
                }
                break;
            case SDL_RENDER_TARGETS_RESET:
                refresh_ = true;
                break;
            case SDL_RENDER_DEVICE_RESET:
                // The texture went with the device.
                make_texture();
                stale_texture_ = true;
                refresh_ = true;
                break;
            default:
                break;
        }
    }

    // True when an event came within `us`; it is kept for pump_events. The
    // wait sleeps in the display connection, not in a loop of our own.
    bool wait_for_event(std::int64_t us) {
        if (us < 1000) {
            std::this_thread::sleep_for(std::chrono::microseconds(us));
            return false;
        }
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(std::min<std::int64_t>(us / 1000, 1 << 30))) == 0)
            return false;
        held_.push_back(event);
        return true;
    }

#if defined(SDL_VIDEO_DRIVER_X11)
    // On X: the window's display and id in `info`, and the Xlib that SDL
    // already loaded (for dlclose); null elsewhere.
    void* x_window(SDL_SysWMinfo& info) const {
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
        return ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    }
#endif

    static bool gone() {
#if defined(SDL_VIDEO_DRIVER_X11)
        return window_gone;
#else
        return false;
#endif
    }

    // On X: the window's destruction comes as an event of the window system
    // (SDL passes those through its filter), and the errors of drawing into
    // it are ours to take. Xlib is the one SDL already loaded.
    void watch_for_destruction() {
#if defined(SDL_VIDEO_DRIVER_X11)
        SDL_SysWMinfo info;
        void* xlib = x_window(info);
        if (xlib == nullptr) return;
        using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
        auto set_handler = reinterpret_cast<SetErrorHandler>(::dlsym(xlib, "XSetErrorHandler"));
        if (set_handler != nullptr) {
            lost_window_id = info.info.x11.window;
            earlier_error_handler = set_handler(on_x_error);
            SDL_SetEventFilter(keep_window_destroyed, nullptr);
            SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        }
        ::dlclose(xlib);
#endif
    }

    bool fail(std::string* error, const char* what) {
        if (error) *error = std::string(what) + ": " + SDL_GetError();
        return false;
    }

    // SDL gives the window one picture; on X the desktop may choose among
    // all sizes, so there the icon property gets every one of them. Xlib is
    // the one SDL already loaded: nothing more is linked for it.
    void set_icons(const std::vector<IconImage>& icons) {
        const IconImage* largest = nullptr;
        for (const IconImage& icon : icons)
            if (icon.width > 0 && (largest == nullptr || icon.width > largest->width)) largest = &icon;
        if (largest == nullptr) return;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint32_t*>(largest->pixels.data()), largest->width, largest->height, 32,
            largest->width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (surface != nullptr) {
            SDL_SetWindowIcon(window_, surface);
            SDL_FreeSurface(surface);
        }
#if defined(SDL_VIDEO_DRIVER_X11)
        SDL_SysWMinfo info;
        void* xlib = x_window(info);
        if (xlib == nullptr) return;
        using InternAtom = Atom (*)(Display*, const char*, Bool);
        using ChangeProperty = int (*)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int);
        using Flush = int (*)(Display*);
        auto intern = reinterpret_cast<InternAtom>(::dlsym(xlib, "XInternAtom"));
        auto change = reinterpret_cast<ChangeProperty>(::dlsym(xlib, "XChangeProperty"));
        auto flush = reinterpret_cast<Flush>(::dlsym(xlib, "XFlush"));
        if (intern != nullptr && change != nullptr && flush != nullptr) {
            // Width, height, then the pixels, each in a long, as Xlib hands
            // 32-bit properties over.
            std::vector<long> property;
            for (const IconImage& icon : icons) {
                if (icon.width <= 0 ||
                    icon.pixels.size() != static_cast<std::size_t>(icon.width) * icon.height)
                    continue;
                property.push_back(icon.width);
                property.push_back(icon.height);
                for (std::uint32_t pixel : icon.pixels) property.push_back(static_cast<long>(pixel));
            }
            Display* display = info.info.x11.display;
            const Atom net_wm_icon = intern(display, "_NET_WM_ICON", False);
            const Atom cardinal = intern(display, "CARDINAL", False);
            change(display, info.info.x11.window, net_wm_icon, cardinal, 32, PropModeReplace,
                   reinterpret_cast<const unsigned char*>(property.data()),
                   static_cast<int>(property.size()));
            flush(display);
        }
        ::dlclose(xlib);
#endif
    }

    // The picture's size at scale 1: Hercules pixels are tall, so that mode
    // is stretched to 4:3.
    void picture_size(int& w, int& h) const {
        w = width_;
        h = adapter_ == Adapter::hercules ? width_ * 3 / 4 : height_;
    }

    int window_scale(int w, int h, int display) const {
        if (scale_option_ > 0) return scale_option_;
        SDL_Rect usable{};
        if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) != 0) return 1;
        const int fit = std::min(usable.w / w, (usable.h - window_frame_allowance) / h);
        return std::max(1, fit);
    }

    bool make_texture() {
        if (texture_) SDL_DestroyTexture(texture_);
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width_,
                                     height_);
        if (!texture_) return false;
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        int w = 0, h = 0;
        picture_size(w, h);
        // Whole factors only: the window may be larger, the picture is centred.
        SDL_RenderSetLogicalSize(renderer_, w, h);
        SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
        pixels_.resize(static_cast<std::size_t>(width_) * height_, 0);
        return true;
    }

    // A new screen mode: a new texture, and the window sized for it.
    void resize_for_mode() {
        make_texture();
        int w = 0, h = 0;
        picture_size(w, h);
        const int scale = window_scale(w, h, SDL_GetWindowDisplayIndex(window_));
        SDL_SetWindowMinimumSize(window_, w, h);
        SDL_SetWindowSize(window_, w * scale, h * scale);
    }

    void convert(const Framebuffer& screen) {
        std::uint32_t rgb[16];
        for (int i = 0; i < 16; ++i) rgb[i] = 0xFF000000u | screen.shown_rgb(i);
        const std::span<const std::uint8_t> page = screen.page(screen.visual_page());
        const std::size_t n = std::min(page.size(), pixels_.size());
        for (std::size_t i = 0; i < n; ++i) pixels_[i] = rgb[page[i] & 15];
    }

    void show() {
        if (gone()) stale_texture_ = refresh_ = false;
        if (!texture_ || gone()) return;
        if (stale_texture_) {
            SDL_UpdateTexture(texture_, nullptr, pixels_.data(),
                              width_ * static_cast<int>(sizeof(std::uint32_t)));
        }
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
        stale_texture_ = false;
        refresh_ = false;
        next_frame_us_ = now_us() + frame_us;
    }

    bool due() const { return stale_texture_ || refresh_; }

    void sleep_until(std::int64_t t_us) {
        const std::int64_t left = t_us - now_us();
        if (left > 0) std::this_thread::sleep_for(std::chrono::microseconds(left));
    }

    std::chrono::steady_clock::time_point start_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::unique_ptr<Speaker> speaker_;
    int scale_option_ = 0;
    int width_ = 640;
    int height_ = 480;
    Adapter adapter_ = Adapter::vga;
    std::vector<std::uint32_t> pixels_;  // the visual page as ARGB
    const Framebuffer* shown_screen_ = nullptr;
    std::uint64_t shown_generation_ = 0;
    bool stale_texture_ = false;  // pixels_ holds a picture the texture has not
    bool refresh_ = false;        // the window needs drawing again (exposed, resized)
    std::int64_t next_frame_us_ = 0;
    std::vector<SDL_Event> held_;  // came while waiting, not yet handed on
    bool lost_told_ = false;       // the program knows its window is gone
};

std::unique_ptr<Backend> make_window_backend(const BackendOptions& options, std::string* error) {
    // The screen saver may run while a program waits in its menu.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    {
        // The display libraries SDL tries in turn complain on their own; the
        // caller reports the failure once.
        QuietStderr hush;
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            if (error) *error = SDL_GetError();
            SDL_Quit();
            return nullptr;
        }
    }
    // Without a display SDL settles for a window that nobody sees; a program
    // would wait there for keys that cannot come. Only asked for by name is
    // such a driver taken.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
        !(asked && SDL_strcasecmp(asked, driver) == 0)) {
        if (error) *error = "no display: neither DISPLAY nor WAYLAND_DISPLAY leads to one";
        SDL_Quit();
        return nullptr;
    }
    auto backend = std::make_unique<WindowBackend>();
    if (!backend->open(options, error)) return nullptr;
    backend->open_sound(options.mute,
                        options.program_name && *options.program_name ? options.program_name : "sound");
    return backend;
}

}  // namespace

}  // namespace plat

// The window module's entry points: what the program's loader looks up.
extern "C" {

[[gnu::visibility("default")]] int cardbase_module_abi() { return plat::backend_module_abi; }

[[gnu::visibility("default")]] plat::Backend* cardbase_window_backend(const plat::BackendOptions* options,
                                                                      std::string* error) {
    return plat::make_window_backend(*options, error).release();
}
}
