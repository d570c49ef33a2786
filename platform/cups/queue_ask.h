// Asking a CUPS server about a queue: a fresh connection with short time
// limits, the queue's state and paper, the default queue's name. Shared by
// the printer device and the label module.
#pragma once

#include <cups/cups.h>

#include <string>

#include "platform/cups/pdf_pages.h"
#include "platform/cups/queue_status.h"

namespace plat::cups {

struct Connection {
    http_t* http = nullptr;
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    explicit operator bool() const { return http != nullptr; }
};

// The last request went through.
bool ipp_ok();

struct Answer {
    QueueState state;
    Paper paper = letter;
};

enum class Asked { answered, no_such_queue, unreachable };
Asked ask_queue(http_t* http, const std::string& queue, Answer& answer);

// The server's default queue; empty when it has none or cannot be asked.
std::string default_queue(http_t* http, bool& unreachable);

}  // namespace plat::cups
