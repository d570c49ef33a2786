#include "platform/headless/headless_backend.h"

namespace plat {

std::unique_ptr<Backend> make_headless_backend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace plat
