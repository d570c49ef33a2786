// Key scripts come from the person who runs a program: any bytes at all.
#include "platform/core/key_script.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    plat::ScriptError error;
    if (auto script = plat::parse_key_script(text, error)) {
        for (const auto& group : script->groups) {
            for (const auto& item : group.items) {
                if (item.kind == plat::ScriptItem::Kind::shot && item.file.empty()) __builtin_trap();
            }
        }
    } else {
        (void)plat::printable_token(error.token);
    }
    return 0;
}
