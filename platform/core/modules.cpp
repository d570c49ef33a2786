/*
 * Finds shared objects beside the running executable, opens them and hands out what their entry
 * points return. The three public loaders pass a file name and a symbol name to one helper, which
 * checks the module's ABI number and gives the symbol back untyped. The loader then casts it to
 * its own function type and calls it. A failed load comes back as null.
 */
#include "platform/core/modules.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plat {

namespace {

constexpr const char* install_hint = "install the package's dependencies";

std::string dl_error() {
    // dlerror gives null when no error is pending, and a std::string must not be built from null.
    const char* why = ::dlerror();
    return why ? why : "unknown reason";
}

// The entry point `entry` of the module `file` beside the executable; null
// with one line in `error` when the module is missing, does not load, or
// was built for another program. The module is never unloaded: what it
// makes lives as long as the process.
void* module_entry(const char* file, const char* entry, const char* what, std::string* error) {
    std::string why;
    const std::string folder = executable_folder(&why);
    if (folder.empty()) {
        if (error)
            *error = std::string("the ") + what + " module cannot be found (" + why + "); " + install_hint;
        return nullptr;
    }
    const std::string path = folder + "/" + file;
    // An absolute path: the dynamic loader searches nothing else.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        if (error)
            *error =
                std::string("the ") + what + " module cannot be loaded (" + dl_error() + "); " + install_hint;
        return nullptr;
    }
    auto abi = reinterpret_cast<int (*)()>(::dlsym(module, module_abi_entry));
    void* function = ::dlsym(module, entry);
    // The null tests come first, so a library without the ABI function is turned down without a
    // call through null. The number has to match before the loader casts the symbol, since a cast
    // cannot check the signature.
    if (!abi || !function || abi() != backend_module_abi) {
        if (error)
            *error = std::string("the ") + what + " module " + path + " is not one of this program's; " +
                     install_hint;
        ::dlclose(module);
        return nullptr;
    }
    return function;
}

}  // namespace

std::string executable_folder(std::string* error) {
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        if (error) *error = std::string("/proc/self/exe: ") + std::strerror(errno);
        return {};
    }
    std::string path(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        if (error) *error = "/proc/self/exe: not a path";
        return {};
    }
    // /opt/app/run gives /opt/app. An executable in the root has its slash at 0 and gives "/",
    // because an empty result means failure to the caller.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::unique_ptr<Backend> window_from_module(const BackendOptions& options, std::string* error) {
    auto make = reinterpret_cast<WindowModuleEntry>(
        module_entry(window_module_file, window_module_entry, "window", error));
    if (!make) return nullptr;
    return std::unique_ptr<Backend>(make(&options, error));
}

std::unique_ptr<PrinterDevice> cups_printer_from_module(const std::string& queue, const std::string& program,
                                                        std::string* error) {
    auto make =
        reinterpret_cast<CupsModuleEntry>(module_entry(cups_module_file, cups_module_entry, "CUPS", error));
    if (!make) return nullptr;
    return std::unique_ptr<PrinterDevice>(make(&queue, &program, error));
}

const labels::LabelServices* label_services_from_module(std::string* error) {
    auto services = reinterpret_cast<LabelsModuleEntry>(
        module_entry(labels_module_file, labels_module_entry, "label", error));
    // Passed on as a bare pointer: unlike the two factories above, nothing here takes ownership.
    return services ? services() : nullptr;
}

}  // namespace plat
