// A label document as one job on a CUPS queue: streamed to the server as
// cairo writes it, with the sheet's paper as the job's media and no fitting
// to the page, so every label lands where the sheet has it.
#include <cups/cups.h>

#include "platform/cups/queue_ask.h"
#include "platform/cups/queue_status.h"
#include "platform/labels/label_sheet.h"

namespace plat::labels {

namespace {

// 0x28, both troubles at once, falls to the default along with any other byte not listed.
std::string words_of(std::uint8_t status) {
    switch (status) {
        case 0x90:
            return "ready";
        case 0x08:
            return "off line";
        case 0xB0:
            return "out of paper";
        default:
            return "off line and out of paper";
    }
}

// Holds one job at a time: job_ is above zero from a successful begin until end or cancel, and
// write works only in between. The connection opens with the object and carries the whole
// document, so other requests must not use it meanwhile.
class CupsQueue final : public LabelQueue {
public:
    explicit CupsQueue(std::string queue) : queue_(std::move(queue)) {}
    // Drops a job left unfinished; after a successful end job_ is 0 and nothing is sent.
    ~CupsQueue() override { cancel(); }

    const std::string& name() const override { return queue_; }

    bool begin(const std::string& title, bool a4, std::string* error) override {
        if (!connection_) {
            *error = "the CUPS server cannot be reached";
            return false;
        }
        cups_option_t* options = nullptr;
        int count = cupsAddOption("media", a4 ? "iso_a4_210x297mm" : "na_letter_8.5x11in", 0, &options);
        count = cupsAddOption("print-scaling", "none", count, &options);
        job_ = cupsCreateJob(connection_.http, queue_.c_str(), title.c_str(), count, options);
        cupsFreeOptions(count, options);
        // A job that was created but whose document is refused must be cancelled, or it would stay
        // on the server without its labels.
        if (job_ <= 0 || cupsStartDocument(connection_.http, queue_.c_str(), job_, title.c_str(),
                                           CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE) {
            *error = std::string("the CUPS printer ") + queue_ + " took no job: " + cupsLastErrorString();
            // The error text is taken before this call, since cancelling makes requests that
            // replace the last CUPS error.
            cancel();
            return false;
        }
        return true;
    }

    // A failed write leaves the job open; a later cancel or the destructor removes it.
    bool write(const char* data, std::size_t size) override {
        return job_ > 0 && cupsWriteRequestData(connection_.http, data, size) == HTTP_STATUS_CONTINUE;
    }

    bool end(std::string* error) override {
        if (job_ <= 0) return false;
        if (cupsFinishDocument(connection_.http, queue_.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
            *error = std::string("the CUPS printer ") + queue_ +
                     " did not take the labels: " + cupsLastErrorString();
            cancel();
            return false;
        }
        // Forgets the job so that the destructor does not cancel labels the server has accepted.
        job_ = 0;
        return true;
    }

    void cancel() override {
        if (job_ <= 0) return;
        // Over a connection of its own: the job's may be in the middle of a request.
        cups::Connection c;
        if (c) cupsCancelJob2(c.http, queue_.c_str(), job_, 0);
        // Cleared even when no connection could be made, so a cancel is tried only once.
        job_ = 0;
    }

    std::string state_words() override {
        // A fresh connection here too, so that asking does not disturb a document being streamed.
        cups::Connection c;
        cups::Answer answer;
        if (!c || cups::ask_queue(c.http, queue_, answer) != cups::Asked::answered)
            return "off line (the server cannot be reached)";
        return words_of(cups::status_byte(answer.state));
    }

private:
    std::string queue_;
    cups::Connection connection_;
    int job_ = 0;
};

}  // namespace

// Each failure gives null, and unknown tells them apart: true when the server answered but has no
// such queue or no default, false when it could not be asked.
std::unique_ptr<LabelQueue> open_queue(const std::string& queue, bool& unknown, std::string* error) {
    unknown = false;
    cups::Connection c;
    if (!c) {
        *error = "the CUPS server cannot be reached";
        return nullptr;
    }
    std::string name = queue;
    if (name.empty()) {
        bool unreachable = false;
        name = cups::default_queue(c.http, unreachable);
        if (name.empty()) {
            unknown = !unreachable;
            *error = unreachable
                         ? "the CUPS server cannot be reached"
                         : "the CUPS server has no default printer; name one with --printer=cups:QUEUE";
            return nullptr;
        }
    }
    cups::Answer answer;
    // Only the queue's existence counts here: a stopped one opens too, and its state is left to
    // state_words.
    switch (cups::ask_queue(c.http, name, answer)) {
        case cups::Asked::no_such_queue:
            unknown = true;
            *error = "the CUPS printer " + name + " does not exist (lpstat -p lists the printers)";
            return nullptr;
        case cups::Asked::unreachable:
            *error = "the CUPS server cannot be reached";
            return nullptr;
        case cups::Asked::answered:
            break;
    }
    // The new object makes its own connection; c closes on return.
    return std::make_unique<CupsQueue>(name);
}

}  // namespace plat::labels
