// A CUPS server of the test's own: cupsd in the foreground with its own
// configuration folder and socket, and queues on the cups-pdf backend whose
// PDFs land in a folder of the test's own.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testcups {

class Cupsd {
public:
    // Null, with the reason in `why_not`, when no cupsd can be started here.
    static std::unique_ptr<Cupsd> start(std::string* why_not);
    ~Cupsd();

    // The socket to give libcups (CUPS_SERVER or cupsSetServer).
    std::string socket() const { return (dir_ / "cups.sock").string(); }
    // Adds an enabled cups-pdf queue; false with the reason when cups-pdf
    // cannot be set up (it reads its settings from /etc/cups only).
    bool add_pdf_queue(const std::string& queue, std::string* why_not);
    // Runs a CUPS command (lpadmin, cupsdisable, ...) against this server;
    // false when it fails.
    bool command(const std::vector<std::string>& args) const;
    // The PDF cups-pdf makes of a job with this title, once it is whole.
    std::optional<std::filesystem::path> wait_for_pdf(const std::string& title, int seconds) const;
    std::filesystem::path out_dir() const { return dir_ / "out"; }

    // Ends the server and starts it again on the same folder and socket.
    void stop();
    bool restart(std::string* why_not);

private:
    explicit Cupsd(std::filesystem::path dir) : dir_(std::move(dir)) {}
    bool launch(std::string* why_not);

    std::filesystem::path dir_;
    pid_t pid_ = -1;
    std::vector<std::filesystem::path> pdf_confs_;
};

// A grey picture as pdftoppm writes it (PGM); empty when it cannot be read.
struct GreyPage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    bool dark(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x] < 128; }
};
// The first page of a PDF at `dpi`, through pdftoppm.
GreyPage pdf_page(const std::filesystem::path& pdf, int dpi, std::string* error);

}  // namespace testcups
