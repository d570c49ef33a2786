/*
 * Reads a queue's state, job acceptance and paper from the CUPS server in one IPP request. A
 * caller opens a Connection, tests it, then passes its http to ask_queue, or first to
 * default_queue when it has no name to ask for. CUPS keeps the last status per thread, so each
 * outcome is read right after its request, before another call replaces it.
 */
#include "platform/cups/queue_ask.h"

#include <iterator>

#include "platform/cups/cups_printer.h"

namespace plat::cups {

namespace {

constexpr int connect_ms = 2000;
constexpr double request_seconds = 5.0;

}  // namespace

// http stays null when no connection is made within connect_ms, so the object must be tested
// before use.
Connection::Connection() {
    http =
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, connect_ms, nullptr);
    // No callback: a request that hears nothing for this long fails.
    if (http) httpSetTimeout(http, request_seconds, nullptr, nullptr);
}

Connection::~Connection() {
    if (http) httpClose(http);
}

// IPP puts its success codes lowest, so a success with ignored attributes passes too.
bool ipp_ok() { return cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE; }

Asked ask_queue(http_t* http, const std::string& queue, Answer& answer) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", queue.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const wanted[] = {"printer-state", "printer-state-reasons",
                                         "printer-is-accepting-jobs", "media-default"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(wanted)), nullptr, wanted);
    // cupsDoRequest frees the request whatever the outcome; only the response is released here.
    ipp_t* response = cupsDoRequest(http, request, "/");
    const ipp_status_t status = cupsLastError();
    // An IPP error can still carry a response, which must be freed. Any error but not-found, a
    // time-out or a refusal alike, counts as unreachable, and answer is left untouched.
    if (!response || !ipp_ok()) {
        ippDelete(response);
        return status == IPP_STATUS_ERROR_NOT_FOUND ? Asked::no_such_queue : Asked::unreachable;
    }
    // Attributes the server leaves out keep the defaults: idle, accepting, letter.
    answer = Answer{};
    if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM))
        answer.state.state = ippGetInteger(a, 0);
    if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD))
        for (int i = 0; i < ippGetCount(a); ++i)
            if (const char* reason = ippGetString(a, i, nullptr)) answer.state.reasons.emplace_back(reason);
    if (ipp_attribute_t* a = ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
        answer.state.accepting = ippGetBoolean(a, 0) != 0;
    // IPP_TAG_ZERO matches any value type, since media-default may be a keyword or a name.
    if (ipp_attribute_t* a = ippFindAttribute(response, "media-default", IPP_TAG_ZERO))
        if (const char* name = ippGetString(a, 0, nullptr)) answer.paper = paper_named(name);
    ippDelete(response);
    return Asked::answered;
}

std::string default_queue(http_t* http, bool& unreachable) {
    const char* name = cupsGetDefault2(http);
    // A not-found error means the server did answer, but has no default.
    unreachable = !name && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND;
    return name ? name : "";
}

}  // namespace plat::cups
