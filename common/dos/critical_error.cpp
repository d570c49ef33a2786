#include "common/dos/critical_error.h"

#include <string>

#include "common/pairstore/pair_lock.h"
#include "common/screen/ink.h"
#include "common/screen/keys.h"
#include "common/screen/text.h"
#include "common/texts/shared_texts.h"
#include "platform/core/dos_files.h"
#include "platform/core/runtime.h"

namespace dosui {

CriticalError critical_error;

void install_critical_error_handler() {
    dos::set_critical_vector(critical_error_handler);
    critical_error.pending = false;
}

void critical_error_handler(std::uint8_t info, std::uint8_t drive, std::uint8_t code) {
    critical_error.pending = true;
    critical_error.disk_error = (info & 0x80) == 0;
    critical_error.drive = drive;
    critical_error.error_code = code;
}

namespace {

const texts::ScreenText& error_line(std::uint8_t code) {
    if (code < 14 && code != 9) return texts::shared::critical_lines[code];
    return texts::shared::other_error;
}

void key_with_caption(int y, const texts::ScreenText& key, std::string_view caption) {
    screen::key_cap(230, y, key);
    screen::set_ink(screen::colour::blue);
    screen::draw_text(283, y + 4, caption);
}

}  // namespace

char ask_retry_abort() {
    namespace t = texts::shared;
    if (!critical_error.pending) return ' ';
    screen::beep();
    screen::panel(165, 80, 475, 240, 7, 15, 0, 6);
    if (critical_error.disk_error) {
        screen::set_ink(screen::colour::white);
        std::string line;
        line.reserve(t::drive_line.text.size() + 1);
        line.append(t::drive_line.text);
        line.push_back(static_cast<char>('A' + critical_error.drive));
        screen::draw_text(screen::centre_x_for_length(20), 100, line);
        screen::set_ink(screen::colour::light_cyan);
        const auto& e = error_line(critical_error.error_code);
        screen::draw_text(screen::centre_x_for_length(e.cells), 125, e);
    } else {
        screen::set_ink(screen::colour::white);
        screen::draw_text(screen::centre_x_for_length(t::device_line.cells), 120, t::device_line);
    }
    screen::set_ink(screen::colour::yellow);
    screen::draw_text(screen::centre_x_for_length(t::retry_question.cells), 150, t::retry_question);
    key_with_caption(176, t::retry_key, t::retry_caption);
    key_with_caption(206, t::abort_key, t::abort_caption);
    // The write under way is finished (or undone) before a close of the
    // window may ask to leave.
    plat::hold_close_requests(true);
    for (;;) {
        char c = static_cast<char>(plat::read_char());
        // A function key's scan code is no answer (Ins would read as "R").
        if (c == 0) {
            plat::read_char();
            continue;
        }
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c == 'R' || c == 'A') {
            plat::hold_close_requests(false);
            return c;
        }
    }
}

namespace {

void foreign_probe_notice() {
    namespace t = texts::shared;
    // Drawn where the user looks, whichever page the item was about to draw on.
    auto& fb = plat::screen();
    const int active = fb.active_page();
    fb.set_active_page(fb.visual_page());
    screen::beep();
    screen::panel(165, 80, 475, 240, 7, 15, 0, 6);
    screen::set_ink(screen::colour::white);
    screen::draw_text(screen::centre_x_for_length(t::probe_foreign_1.cells), 105, t::probe_foreign_1);
    screen::draw_text(screen::centre_x_for_length(t::probe_foreign_2.cells), 130, t::probe_foreign_2);
    screen::draw_text(screen::centre_x_for_length(t::probe_foreign_3.cells), 155, t::probe_foreign_3);
    screen::set_ink(screen::colour::yellow);
    screen::draw_text(screen::centre_x_for_length(t::probe_foreign_enter.cells), 200, t::probe_foreign_enter);
    screen::read_until({screen::keys::enter});
    fb.set_active_page(active);
}

}  // namespace

bool write_probe() {
    constexpr const char* name = "DUMMY.FIL";
    dos::File probe;
    dos::assign(probe, name);
    for (;;) {
        bool failed = false, foreign = false;
        {
            // Under the folder's write lock: the probes of two programs
            // started at once would otherwise remove and make each other's
            // file, and one of them would ask Retry or Abort over keys typed
            // for the card.
            const pairstore::WriteLock lock(true, false);
            // The probe's own file, left by an earlier probe, is an empty plain
            // file; a link, a device or a file with content is someone else's
            // and is never emptied or written through. The name itself is
            // looked at first, as DOS finds it first: the folder is listed, for
            // a twin in another case, only when the name is not there.
            dos::Standing there = dos::standing(name, dos::NameCase::exact);
            if (dos::io_status() == 0 && there == dos::Standing::missing) there = dos::standing(name);
            foreign = dos::io_status() == 0 &&
                      (there == dos::Standing::plain_file || there == dos::Standing::other);
            if (lock.busy() && dos::io_status() == 0) dos::set_io_status(dos::code::access_denied);
            if (dos::io_status() == 0 && !foreign && there == dos::Standing::empty_file)
                dos::erase_file(probe);
            // What stood under the name, or its one twin, is gone: the look
            // above need not be made again.
            if (dos::io_status() == 0 && !foreign) dos::create_new_text(probe, dos::NameCase::exact);
            failed = dos::io_result() != 0;
            // Even a probe that counts as failed (a code left by an earlier step)
            // may have opened the file.
            if (probe.fd >= 0) dos::close_file(probe);
        }
        // Told once the lock is let go: a notice waits for a key.
        if (foreign) {
            foreign_probe_notice();
            return false;
        }
        if (!failed) return true;
        dos::io_result();
        if (ask_retry_abort() != 'R') return false;
    }
}

}  // namespace dosui
