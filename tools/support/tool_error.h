// What the tools throw when they refuse their input; the message is meant for
// the person who runs the tool.
#pragma once

#include <stdexcept>
#include <string>

namespace tools {

struct ToolError : std::runtime_error {
    explicit ToolError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tools
