// The printer device on a queue of the desktop's CUPS server. Each page the
// program ends with a form feed is laid out as the dot-matrix printer would
// have printed it and sent as one PDF job; the status byte comes from the
// queue's IPP state. The server is asked only when the program asks, each
// time over a fresh connection with short time limits, so a server that went
// away reads off line and nothing waits on it for long.
#include "platform/cups/cups_printer.h"

#include <cups/cups.h>

#include <cstdio>
#include <deque>
#include <optional>
#include <span>

#include "platform/core/printer_device.h"
#include "platform/cups/pdf_pages.h"
#include "platform/cups/queue_ask.h"
#include "platform/cups/queue_status.h"
#include "platform/printout/printer_stream.h"

namespace plat {

namespace cups {

namespace {

constexpr std::uint8_t status_offline = 0x08;

struct Page {
    int number;
    std::string pdf;
};

class CupsPrinter final : public PrinterDevice {
public:
    CupsPrinter(std::string queue, std::string program)
        : queue_(std::move(queue)), program_(std::move(program)) {}

    // False with the reason when the server says the queue is not there.
    bool check(std::string* error) {
        Connection c;
        if (!c) return true;
        if (!resolve(c.http, error)) return !error || error->empty();
        Answer answer;
        switch (ask_queue(c.http, queue_, answer)) {
            case Asked::no_such_queue:
                *error = "the CUPS printer " + queue_ + " does not exist (lpstat -p lists the printers)";
                return false;
            case Asked::answered:
                paper_ = answer.paper;
                break;
            case Asked::unreachable:
                break;
        }
        return true;
    }

    std::uint8_t status() override {
        Connection c;
        if (!c || !resolve(c.http, nullptr) || !send_kept(c.http)) return status_offline;
        Answer answer;
        if (ask_queue(c.http, queue_, answer) != Asked::answered) return status_offline;
        paper_ = answer.paper;
        return status_byte(answer.state);
    }

    void take(std::string_view bytes) override {
        std::vector<std::vector<std::uint8_t>> pages;
        cutter_.feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), pages);
        if (pages.empty()) return;
        for (const auto& page : pages) keep(page);
        Connection c;
        if (c && resolve(c.http, nullptr)) send_kept(c.http);
    }

    void finish() override {
        std::vector<std::uint8_t> started = cutter_.take_started();
        if (!started.empty()) keep(started);
        if (kept_.empty()) return;
        Connection c;
        if (c && resolve(c.http, nullptr)) send_kept(c.http);
        if (!kept_.empty())
            std::fprintf(stderr, "%s: %zu printed page(s) did not reach the CUPS printer %s: %s\n",
                         program_.c_str(), kept_.size(), queue_.empty() ? "(default)" : queue_.c_str(),
                         c ? cupsLastErrorString() : "the server cannot be reached");
        kept_.clear();
    }

private:
    // The default queue's name, once the server can tell it.
    bool resolve(http_t* http, std::string* error) {
        if (!queue_.empty()) return true;
        bool unreachable = false;
        queue_ = default_queue(http, unreachable);
        if (queue_.empty() && !unreachable && error)
            *error = "the CUPS server has no default printer; name one with --printer=cups:QUEUE";
        return !queue_.empty();
    }

    // A page the program ended: laid out on the queue's paper and held until
    // the server has taken it.
    void keep(const std::vector<std::uint8_t>& bytes) {
        const int number = ++pages_;
        try {
            const printout::Printout sheets = printout::print(bytes);
            if (sheets.page_count == 0) return;
            kept_.push_back({number, pdf_pages(sheets, paper_, title(number))});
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: page %d cannot be printed: %s\n", program_.c_str(), number, e.what());
        }
    }

    std::string title(int number) const { return program_ + " page " + std::to_string(number); }

    // Sends the held pages in order; false at the first one the server does
    // not take, which stays held with those after it.
    bool send_kept(http_t* http) {
        while (!kept_.empty()) {
            if (!submit(http, kept_.front())) return false;
            kept_.pop_front();
        }
        return true;
    }

    bool submit(http_t* http, const Page& page) {
        const std::string name = title(page.number);
        cups_option_t* options = nullptr;
        // The picture keeps its size and place: no fitting to the paper.
        const int count = cupsAddOption("print-scaling", "none", 0, &options);
        const int job = cupsCreateJob(http, queue_.c_str(), name.c_str(), count, options);
        cupsFreeOptions(count, options);
        if (job <= 0) return false;
        const bool sent =
            cupsStartDocument(http, queue_.c_str(), job, name.c_str(), CUPS_FORMAT_PDF, 1) ==
                HTTP_STATUS_CONTINUE &&
            cupsWriteRequestData(http, page.pdf.data(), page.pdf.size()) == HTTP_STATUS_CONTINUE &&
            cupsFinishDocument(http, queue_.c_str()) <= IPP_STATUS_OK_EVENTS_COMPLETE;
        if (!sent) cupsCancelJob2(http, queue_.c_str(), job, 0);
        return sent;
    }

    std::string queue_;
    std::string program_;
    Paper paper_ = letter;
    printout::PageCutter cutter_;
    std::deque<Page> kept_;
    int pages_ = 0;
};

}  // namespace

Paper paper_named(const std::string& media) {
    pwg_media_t* size = pwgMediaForPWG(media.c_str());
    if (!size) size = pwgMediaForPPD(media.c_str());
    if (!size) size = pwgMediaForLegacy(media.c_str());
    return size && size->width == 21000 && size->length == 29700 ? a4 : letter;
}

}  // namespace cups

std::unique_ptr<PrinterDevice> make_cups_printer(const std::string& queue, const std::string& program,
                                                 std::string* error) {
    auto printer = std::make_unique<cups::CupsPrinter>(queue, program);
    std::string reason;
    if (!printer->check(&reason)) {
        if (error) *error = reason;
        return nullptr;
    }
    return printer;
}

}  // namespace plat
