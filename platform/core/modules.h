// The window, the CUPS printer and the label sheets live in modules of their own, loaded only
// when a run asks for them, so that a run without a window or a print server
// never maps SDL2, cairo, Pango or libcups. The modules lie beside the program's
// executable, wherever that is installed.
#pragma once

#include <memory>
#include <string>

#include "platform/core/backend.h"
#include "platform/core/printer_device.h"
#include "platform/labels/label_sheet.h"

namespace plat {

// The module files and the functions they export.
inline constexpr const char* window_module_file = "cardbase-window.so";
inline constexpr const char* window_module_entry = "cardbase_window_backend";
inline constexpr const char* cups_module_file = "cardbase-cups.so";
inline constexpr const char* cups_module_entry = "cardbase_cups_printer";
inline constexpr const char* labels_module_file = "cardbase-labels.so";
inline constexpr const char* labels_module_entry = "cardbase_label_services";
// Each module also exports this, returning backend_module_abi.
inline constexpr const char* module_abi_entry = "cardbase_module_abi";

// What the entry points look like. A returned object belongs to the caller;
// the module stays loaded for the rest of the process.
using WindowModuleEntry = Backend* (*)(const BackendOptions* options, std::string* error);
using CupsModuleEntry = PrinterDevice* (*)(const std::string* queue, const std::string* program,
                                           std::string* error);
using LabelsModuleEntry = const labels::LabelServices* (*)();

// The folder of the running executable, from /proc/self/exe; empty with the
// reason in `error` when it cannot be read.
std::string executable_folder(std::string* error);

// A WindowFactory: the window module's backend. A module that is missing or
// broken is an error that says to install the package's dependencies.
std::unique_ptr<Backend> window_from_module(const BackendOptions& options, std::string* error);

// A PrinterFactory: the CUPS module's printer, with the same errors.
std::unique_ptr<PrinterDevice> cups_printer_from_module(const std::string& queue, const std::string& program,
                                                        std::string* error);

// The label module's services, with the same errors.
const labels::LabelServices* label_services_from_module(std::string* error);

}  // namespace plat
