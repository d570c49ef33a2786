#include "cardbase/state.h"
#include "platform/core/modules.h"
#include "platform/core/runtime.h"
#include "platform/headless/headless_backend.h"

int main(int argc, char** argv) {
    // The window and the CUPS printer come from modules, loaded only when a
    // run asks for them.
    plat::use_backends(
        {plat::make_headless_backend, plat::window_from_module, plat::cups_printer_from_module});
    return cardbase::run(argc, argv);
}
