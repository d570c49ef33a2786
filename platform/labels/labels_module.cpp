// The label module's entry points: what the program's loader looks up.
#include "platform/core/backend.h"
#include "platform/labels/label_sheet.h"

namespace {

// Ownership leaves through release(), so the caller must take over the raw pointer; `job` must not
// be null.
plat::labels::LabelWriter* make_writer(const plat::labels::Job* job, plat::labels::Sink sink,
                                       std::string* error) {
    return plat::labels::make_writer(*job, sink, error).release();
}

// `queue` and `unknown` are dereferenced here, so neither may be null.
plat::labels::LabelQueue* open_queue(const std::string* queue, bool* unknown, std::string* error) {
    return plat::labels::open_queue(*queue, *unknown, error).release();
}

const plat::labels::LabelServices services{plat::labels::fonts_ready, make_writer, open_queue};

}  // namespace

extern "C" {

// The window module exports this same name.
[[gnu::visibility("default")]] int cardbase_module_abi() { return plat::backend_module_abi; }

// Points at static storage: valid while the module stays loaded, never to be freed.
[[gnu::visibility("default")]] const plat::labels::LabelServices* cardbase_label_services() {
    return &services;
}
}
