#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <tuple>

#include "cardconv/choose_source.h"
#include "cardconv/convert.h"
#include "cardconv/exchange_options.h"
#include "cardconv/import_file.h"
#include "cardconv/labels.h"
#include "cardconv/screens.h"
#include "cardconv/state.h"
#include "cardconv/texts.h"
#include "common/dialogs/over_screen.h"
#include "common/dos/critical_error.h"
#include "common/pairstore/import.h"
#include "common/records/record_files.h"
#include "common/screen/ink.h"
#include "common/screen/text.h"
#include "platform/core/icon_png.h"
#include "platform/core/runtime.h"

namespace cardconv {

State state;

namespace ed = records::edition;
using namespace screen;

namespace {

// The converter's options: the batch ways out and in, then --labels with
// its own; --output serves both and stands once.
constexpr std::size_t label_only = label_options.size() - 1;
using ProgramOptions =
    std::array<plat::ProgramOption, std::tuple_size_v<decltype(batch_options)> + label_only>;
const ProgramOptions& program_options() {
    static const ProgramOptions all = [] {
        ProgramOptions a{};
        std::copy(batch_options.begin(), batch_options.end(), a.begin());
        std::copy_if(label_options.begin(), label_options.end(), a.begin() + batch_options.size(),
                     [](const plat::ProgramOption& o) { return std::string_view(o.name) != "--output"; });
        return a;
    }();
    return all;
}

// The status of opening a text file, closed again (guarded) when it opened.
std::uint16_t open_text_status(dos::File& file) {
    dos::open_text(file);
    const std::uint16_t s = dos::io_result();
    if (s == 0) {
        dos::close_file(file);
        dos::guard();
    }
    return s;
}

// A missing text file is created empty, unguarded and unreported. A file
// that is there but cannot be opened is left alone: creating it would empty it.
void create_text_when_missing(dos::File& file) {
    if (open_text_status(file) != dos::code::file_not_found) return;
    dos::create_text(file);
    dos::close_file(file);
    dos::io_result();
}

}  // namespace

// Needs open graphics, as the highlight buffer takes its width from the screen. The other sizes
// must match the rectangles run captures; the highlight's 91 rows exceed the 28 of the menu band.
void reserve_images() {
    auto& s = plat::screen();
    state.highlight_image = plat::ImageBuffer(plat::Framebuffer::image_size(0, 0, s.max_x(), 90));
    state.title_image = plat::ImageBuffer(plat::Framebuffer::image_size(145, 130, 495, 245));
    state.help_upper = plat::ImageBuffer(plat::Framebuffer::image_size(4, 74, 635, 173));
    state.help_lower = plat::ImageBuffer(plat::Framebuffer::image_size(4, 174, 635, 344));
}

namespace {

void release_images() {
    state.highlight_image = {};
    state.title_image = {};
    state.help_upper = {};
    state.help_lower = {};
}

}  // namespace

namespace {

// The window's close button: the leave question over any screen.
void leave_on_close() {
    if (!dialogs::ask_over_screen(168, 112, 472, 255, confirm_close)) return;
    release_images();
    plat::leave_graphics();
    plat::exit_program(0);
}

}  // namespace

// Expects 0 or 1: 0 becomes 1, and 1 becomes 2 and so 0.
void toggle_page(int& page) {
    ++page;
    if (page > 1) page = 0;
}

// The card file is only read: a write-protected one converts as well.
bool can_open_record_file(dos::File& file) {
    dos::open_file_reading(file, ed::record_size);
    const std::uint16_t s = dos::io_result();
    // Only an opened file is closed; guard then checks the close, as the status of the opening is
    // already taken.
    if (s == 0) {
        dos::close_file(file);
        dos::guard();
    }
    return s == 0;
}

bool can_open_text_file(dos::File& file) { return open_text_status(file) == 0; }

int run(int argc, char** argv) {
    // The converter never prints: no printer device is opened, no LPT1.PRN made.
    plat::start(argc, argv,
                {ed::number == 1 ? "cardconv1" : "cardconv2", 640, 350, program_options(),
                 texts::cardconv::window_title.data(), &window_icons, false});
    dosui::install_critical_error_handler();
    plat::set_break_check(false);
    check_batch_options();
    // An import another program left half done is cut back before any card is read.
    pairstore::finish_pending_import();
    if (const auto name = plat::program_option(convert_option.name)) convert_without_screen(*name);
    if (const auto name = plat::program_option(label_options[0].name)) print_labels(*name);
    refuse_label_options_alone();
    if (plat::program_option(import_option.name)) import_without_screen(import_choice());

    use_renderer(GlyphSet::converter);
    state = State{};
    state.record_name = ed::default_record_file;
    {
        records::RecordFiles pair;
        records::bind_pair(pair, ed::default_record_file, ed::default_index_file);
        pairstore::create_card_file_when_missing(pair);
    }
    dos::assign(state.record_file, state.record_name);
    state.text_name = state.record_name.substr(0, state.record_name.find('.'));
    dos::assign(state.text_file, state.text_name);
    create_text_when_missing(state.text_file);

    open_graphics();
    auto& s = plat::screen();
    s.set_viewport(0, 0, s.max_x(), s.max_y(), true);
    clear_screen();
    reserve_images();

    state.active_page = 1;
    s.set_visual_page(1);
    toggle_page(state.active_page);
    s.set_active_page(state.active_page);
    draw_title_panel();
    s.get_image(145, 130, 495, 245, state.title_image.data());
    draw_help_screen();
    s.get_image(4, 74, 635, 173, state.help_upper.data());
    s.get_image(4, 174, 635, 344, state.help_lower.data());
    clear_screen();
    toggle_page(state.active_page);
    s.set_active_page(state.active_page);
    s.set_visual_page(state.active_page);
    state.menu_item = 1;
    plat::set_close_question(leave_on_close);

    for (;;) {
        dialogs::show_card_file_in_title(texts::cardconv::window_title, state.record_name);
        state.choice = converter_menu();
        if (state.choice == '1') convert_to_text();
        if (state.choice == '2') choose_source();
        if (state.choice == ';') show_help();
        if (state.choice == '3') {
            if (confirm_leave()) break;
            state.choice = '1';  // Enter: back to the menu, nothing converted
        }
    }
    release_images();
    plat::leave_graphics();
    plat::exit_program(0);
}

}  // namespace cardconv
