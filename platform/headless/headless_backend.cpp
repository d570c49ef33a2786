/*
 * Makes windowless backends and supplies a new one to each test start that brings none itself.
 */
#include "platform/headless/headless_backend.h"

#include "platform/core/runtime.h"

namespace plat {

std::unique_ptr<Backend> make_headless_backend() { return std::make_unique<HeadlessBackend>(); }

void start_for_test(const ProgramInfo& info, const TestSetup& setup) {
    start_for_test(info, setup, make_headless_backend());
}

}  // namespace plat
