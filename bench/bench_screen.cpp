// In-memory drawing and printing, each against a baseline measured in the
// same run: clearing the screen, which every screen does first.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "cardbase/clock.h"
#include "cardbase/list_records.h"
#include "cardbase/main_menu.h"
#include "cardbase/record_form.h"
#include "cardbase/state.h"
#include "common/screen/ink.h"
#include "common/screen/printer.h"
#include "platform/core/runtime.h"

namespace {

// Each benchmark calls this first, since a filter may run any of them alone; only the first call
// does the work, and the screen is then shared by all of them.
void start_screen() {
    static bool started = false;
    if (started) return;
    started = true;
    plat::TestSetup setup;
    // What is printed is thrown away, so the printing times hold no disk work.
    setup.printer_path = "/dev/null";
    plat::start_for_test({"bench", 640, 480}, setup);
    screen::open_graphics();
    auto& s = plat::screen();
    cardbase::state.pair.record_name = "GENERAL2.DTA";
    using cardbase::logo_panel_left, cardbase::logo_panel_top, cardbase::logo_panel_right;
    const int bottom = records::edition::logo_panel_bottom;
    // Keeps a copy of the logo panel's area for BM_DrawMainScreen to put back. The buffer must
    // have the size image_size gives for these same corners before get_image fills it.
    cardbase::state.logo_image = plat::ImageBuffer(
        plat::Framebuffer::image_size(logo_panel_left, logo_panel_top, logo_panel_right, bottom));
    s.get_image(logo_panel_left, logo_panel_top, logo_panel_right, bottom, cardbase::state.logo_image.data());
}

void BM_ClearScreen_baseline(benchmark::State& st) {
    start_screen();
    for (auto _ : st) {
        screen::clear_screen();
        // Makes the compiler treat the pixels as used, so that the drawing can't be dropped as
        // having no effect.
        benchmark::DoNotOptimize(plat::screen().page(0).data());
    }
}
BENCHMARK(BM_ClearScreen_baseline);

void BM_DrawMainScreen(benchmark::State& st) {
    start_screen();
    auto& s = plat::screen();
    for (auto _ : st) {
        cardbase::draw_main_screen();
        s.put_image(cardbase::logo_panel_left, cardbase::logo_panel_top, cardbase::state.logo_image.data(),
                    cardbase::state.logo_image.size(), plat::PutMode::copy);
        benchmark::DoNotOptimize(s.page(0).data());
    }
}
BENCHMARK(BM_DrawMainScreen);

void BM_PrintScreen(benchmark::State& st) {
    start_screen();
    cardbase::draw_main_screen();
    // The screen is drawn once, outside the loop, so only the printing is timed; 479 is the last
    // row of the 480.
    for (auto _ : st) screen::print_screen(479);
}
BENCHMARK(BM_PrintScreen);

void BM_PrintRecordScreen(benchmark::State& st) {
    start_screen();
    records::DataRecord card{};
    records::set_field_text(card, records::edition::fields[0], "DL1ABC");
    records::set_field_text(card, records::edition::fields[1], "Anna Schmidt");
    for (auto _ : st) {
        // The form is drawn afresh for each print with the clock stopped, so the time is that of
        // the printing alone, plus the small cost of pausing.
        st.PauseTiming();
        screen::clear_screen();
        screen::set_ink(7);
        screen::double_frame(0, 0, 639, 479);
        cardbase::record_header("Card list", "GENERAL2.DTA", 0);
        cardbase::show_record(card);
        st.ResumeTiming();
        cardbase::print_record_screen();
    }
}
BENCHMARK(BM_PrintRecordScreen);

// A second of the clock: the units digit wiped out and the next one drawn,
// as the menu's clock does each second. Target: under 0.05 ms.
void BM_ClockSecond(benchmark::State& st) {
    start_screen();
    screen::set_ink(7);
    // The face has to be drawn before it can be advanced, and at the same 56 that `second` starts
    // from.
    cardbase::ClockFace face = cardbase::draw_clock_face(260, 10, 12, 34, 56);
    int second = 56;
    for (auto _ : st) {
        // Swings between 56 and 57 so that only the units digit changes. A running count would now
        // and then change the tens too, as from 59 to 00, and mix dearer steps into the time.
        second = second == 56 ? 57 : 56;
        cardbase::advance_clock(face, 12, 34, second);
        benchmark::DoNotOptimize(plat::screen().page(0).data());
    }
}
BENCHMARK(BM_ClockSecond);

// Prints each benchmark's time as a multiple of the baseline's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // Stored without conversion, which holds only while the benchmarks here all keep the
        // default unit; one registered in milliseconds would need converting before the division.
        for (const auto& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto base = times_.find("BM_ClearScreen_baseline");
        // Without a usable baseline time, as when a filter leaves it out, there is nothing to
        // divide by and no ratios are printed.
        if (base == times_.end() || base->second <= 0) return;
        std::printf("\nagainst clearing the screen once (%.4f ms):\n", base->second / 1e6);
        for (const auto& [name, t] : times_)
            std::printf("  %-28s %9.4f ms  %7.1f x baseline\n", name.c_str(), t / 1e6, t / base->second);
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    const auto dir = std::filesystem::temp_directory_path() / ("cardbase-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Files made under relative names land in this folder and go with it at the end.
    std::filesystem::current_path(dir);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    plat::stop_for_test();
    // Steps out of the folder before it is removed.
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
}
