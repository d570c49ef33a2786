// A build without the window backend still links: this weak definition
// yields to the real one wherever the window backend is linked in.
#include "platform/core/backend.h"

namespace plat {

[[gnu::weak]] std::unique_ptr<Backend> make_window_backend(const BackendOptions&, std::string* error) {
    if (error) *error = "this build has no window backend";
    return nullptr;
}

}  // namespace plat
