// Printing a card on a CUPS queue, against the printer file's work for the
// same page: the page laid out, made a PDF, and sent as a job to a cupsd of
// our own (its queue stopped, so the jobs wait and cost the machine nothing).
#include <benchmark/benchmark.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "cardbase/list_records.h"
#include "cardbase/record_form.h"
#include "common/screen/ink.h"
#include "common/screen/printer.h"
#include "platform/core/printer_device.h"
#include "platform/core/runtime.h"
#include "platform/cups/cups_printer.h"
#include "platform/cups/pdf_pages.h"
#include "platform/printout/printer_stream.h"
#include "tests/cupsd/cupsd.h"

namespace {

// The bytes Ctrl-P sends for a card, form feed and all.
std::string card_page() {
    // The first call draws the page through the test runtime and stores it here; later calls
    // return the stored bytes, so the benchmarks share one page and its drawing stays out of their
    // loops.
    static std::string page;
    if (!page.empty()) return page;
    const auto file =
        std::filesystem::temp_directory_path() / ("cardbase-bench-page-" + std::to_string(getpid()));
    // The order counts: the printer path must be set before the runtime starts, and the file is
    // read only after the runtime has stopped.
    plat::TestSetup setup;
    setup.printer_path = file.string();
    plat::start_for_test({"bench", 640, 480}, setup);
    screen::open_graphics();
    records::DataRecord card{};
    records::set_field_text(card, records::edition::fields[0], "DL1ABC");
    records::set_field_text(card, records::edition::fields[1], "Anna Schmidt");
    screen::set_ink(7);
    screen::double_frame(0, 0, 639, 479);
    cardbase::record_header("Card list", "GENERAL2.DTA", 0);
    cardbase::show_record(card);
    cardbase::print_record_screen();
    plat::stop_for_test();
    std::ifstream in(file, std::ios::binary);
    page.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    return page;
}

// Only a view: the string must outlive the span, so callers pass a local that lives through the
// whole loop.
std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void BM_PageOnPrinterFile_baseline(benchmark::State& st) {
    const std::string page = card_page();
    const auto file =
        std::filesystem::temp_directory_path() / ("cardbase-bench-file-" + std::to_string(getpid()));
    // O_APPEND puts each write at the file's current end. Without it the offset would stay one
    // page in after the truncation, and the next write would leave a hole before its bytes.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    for (auto _ : st) {
        if (::write(fd, page.data(), page.size()) != static_cast<ssize_t>(page.size()))
            st.SkipWithError("write");
        // Emptied in each round so that the file doesn't grow with the number of iterations; the
        // truncation is part of the time measured.
        if (::ftruncate(fd, 0) != 0) st.SkipWithError("ftruncate");
    }
    ::close(fd);
    std::filesystem::remove(file);
}
BENCHMARK(BM_PageOnPrinterFile_baseline);

void BM_LayOutPage(benchmark::State& st) {
    const std::string page = card_page();
    for (auto _ : st) benchmark::DoNotOptimize(plat::printout::print(bytes(page)).page_count);
}
BENCHMARK(BM_LayOutPage)->Unit(benchmark::kMillisecond);

void BM_LayOutPageAsPdf(benchmark::State& st) {
    const std::string page = card_page();
    // The layout is done again in each round, so this time contains that of BM_LayOutPage; the
    // difference between the two is the cost of the PDF.
    for (auto _ : st)
        benchmark::DoNotOptimize(
            plat::cups::pdf_pages(plat::printout::print(bytes(page)), plat::cups::a4, "bench page 1").size());
}
BENCHMARK(BM_LayOutPageAsPdf)->Unit(benchmark::kMillisecond);

// Members are destroyed in reverse order, so the printer goes before the cupsd it prints to. A
// null `printer` is how the benchmarks see that the set-up failed; `why_not` then holds the text
// they report.
struct Server {
    std::unique_ptr<testcups::Cupsd> cupsd;
    std::unique_ptr<plat::PrinterDevice> printer;
    std::string why_not;
};

// Built once, on first use, and shared by the queue benchmarks. Each early return leaves `printer`
// null.
Server& server() {
    static Server s = [] {
        Server s;
        s.cupsd = testcups::Cupsd::start(&s.why_not);
        if (!s.cupsd) return s;
        // Must come before the printer is made, so that libcups talks to this cupsd's socket and
        // not to the machine's default server.
        cupsSetServer(s.cupsd->socket().c_str());
        const std::string queue = "cbbench" + std::to_string(getpid());
        if (!s.cupsd->add_pdf_queue(queue, &s.why_not)) return s;
        s.printer = plat::make_cups_printer(queue, "bench", &s.why_not);
        // Ready for the status, stopped for the jobs: they wait in the queue.
        if (s.printer && s.printer->status() != 0x90) s.why_not = "the queue is not ready";
        s.cupsd->command({"cupsdisable", queue});
        return s;
    }();
    return s;
}

void BM_QueueStatus(benchmark::State& st) {
    Server& s = server();
    if (!s.printer) return st.SkipWithError(s.why_not.c_str());
    for (auto _ : st) benchmark::DoNotOptimize(s.printer->status());
}
BENCHMARK(BM_QueueStatus)->Unit(benchmark::kMillisecond);

// What follows Ctrl-P once the screen copy is made: the readiness check's
// status and the page laid out, made a PDF and sent as a job.
void BM_StatusAndJob(benchmark::State& st) {
    Server& s = server();
    if (!s.printer) return st.SkipWithError(s.why_not.c_str());
    const std::string page = card_page();
    for (auto _ : st) {
        // The status is asked for its cost alone: the page is sent whatever it says, since
        // server() has already stopped the queue.
        benchmark::DoNotOptimize(s.printer->status());
        s.printer->take(page);
    }
}
// The count is fixed because each iteration leaves a job waiting in the stopped queue; left to
// itself, the library could choose a far larger number.
BENCHMARK(BM_StatusAndJob)->Unit(benchmark::kMillisecond)->Iterations(40);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // Times come in each benchmark's own unit and are kept in nanoseconds so that they can be
        // divided: 2.5 in milliseconds is stored as 2500000. A later run of the same name replaces
        // the earlier one, and failed runs are left out.
        for (const auto& r : runs)
            if (!r.error_occurred) times_[r.benchmark_name()] = r.GetAdjustedRealTime() * unit(r.time_unit);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto base = times_.find("BM_PageOnPrinterFile_baseline");
        // No ratios are printed when the baseline was filtered out or failed, nor when its time
        // would make the division meaningless.
        if (base == times_.end() || base->second <= 0) return;
        std::printf("\nagainst writing the page to the printer file (%.4f ms):\n", base->second / 1e6);
        for (const auto& [name, t] : times_)
            std::printf("  %-32s %9.4f ms  %8.1f x baseline\n", name.c_str(), t / 1e6, t / base->second);
    }

private:
    // Nanoseconds in one unit. The benchmarks here register milliseconds or keep the default,
    // nanoseconds, which takes the last branch.
    static double unit(benchmark::TimeUnit u) {
        return u == benchmark::kMillisecond ? 1e6 : u == benchmark::kMicrosecond ? 1e3 : 1.0;
    }
    // Sorted by name, so the ratios come out in alphabetical order and not in the order of the
    // runs.
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
