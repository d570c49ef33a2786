/*
 * Drives the platform runtime from outside, checking key input, clock, screen, speaker trace,
 * printer and exit codes. The runtime is reached through free functions that share one running
 * state, so a test first starts it with a key script and perhaps a backend, then calls in as a
 * program would, and the fixture stops it before the next test. With the headless backend or
 * TypesAt, time is virtual and results are exact to the millisecond; FakeWindow applies the
 * real-time rules to a clock the tests control. RuntimeStart goes through the command line in a
 * child process, where the end is a process exit instead of a ProgramExit exception.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/runtime.h"
#include "platform/headless/headless_backend.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

// The headless shots are expected at this 640 by 480 size, and the start-up messages are expected
// to begin with the name "probe".
const ProgramInfo probe{"probe", 640, 480};

// A file that can't be opened gives an empty string, so a comparison with "" holds both for an
// empty file and for a missing one.
std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A newline at the end adds no empty line: "a\nb\n" gives two entries. Empty text gives an empty
// vector, on which back() must not be called.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A picture read back from disk, three bytes a pixel and rows without padding. A width and height
// of 0 mean that the file could not be read.
struct Png {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    // Gives the pixel as 0xRRGGBB. Nothing checks the range, so tests assert the size first. In a
    // 640 by 480 picture the pixel (639, 479) starts at byte (479 * 640 + 639) * 3 = 921597, the
    // last three of 921600.
    std::uint32_t at(int x, int y) const {
        const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
};

// Uses libpng's simplified two-step read: the first call fills in the size from the header, the
// second decodes. The size is copied to the result only after both have succeeded, so a missing or
// damaged file comes back with width 0.
Png read_png(const fs::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Png png;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return png;
    // Must be set before PNG_IMAGE_SIZE, which works out the buffer from the format as well as
    // from the width and height.
    image.format = PNG_FORMAT_RGB;
    png.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr)) return png;
    png.width = static_cast<int>(image.width);
    png.height = static_cast<int>(image.height);
    return png;
}

// Gives each test its own directory and sees to it that no runtime is left running afterwards.
// Tests that start the runtime several times call stop_for_test themselves between the rounds.
class Runtime : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time in different
        // processes out of each other's files.
        dir_ = fs::temp_directory_path() / ("runtime_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // Stops the runtime first, since the printer, trace and screenshot files it was given lie
        // in the directory that is removed next.
        stop_for_test();
        fs::remove_all(dir_);
    }
    // The keys argument replaces whatever setup.keys held; the other settings pass through. A
    // script that doesn't parse makes this throw ProgramExit.
    void start(const std::string& keys, TestSetup setup = {}) {
        setup.keys = keys;
        start_for_test(probe, setup);
    }
    // The exit code of `run`, which must end the program.
    template <class Run>
    int exit_code(Run run) {
        // After start_for_test the end of the program arrives as an exception carrying the code,
        // so the test lives on and can look at the clock and the files the program left.
        try {
            run();
        } catch (const ProgramExit& e) {
            return e.code;
        }
        ADD_FAILURE() << "the program did not end";
        // No test expects -1, so a program that failed to end also fails the comparison of codes.
        return -1;
    }
    fs::path dir_;
};

// A key without a character takes two reads: F1 gives 0 and then 59, Alt-K gives 0 and then 0x25.
// Enter and Ctrl-P have characters, 13 and 16, and take one read each.
TEST_F(Runtime, FunctionKeysReachReadCharAsZeroThenTheScanCode) {
    start("F1 Enter Alt-K Left Ctrl-P");
    EXPECT_EQ(read_char(), 0);
    EXPECT_TRUE(key_waiting());  // the second half waits
    EXPECT_EQ(read_char(), 59);
    EXPECT_EQ(read_char(), 13);
    EXPECT_EQ(read_char(), 0);
    EXPECT_EQ(read_char(), 0x25);
    EXPECT_EQ(bios_read_key(), (KeyEvent{0, 75}));  // the BIOS read gives both at once
    EXPECT_EQ(read_char(), 16);
}

TEST_F(Runtime, KeyWaitingConsumesNothing) {
    start("\"x\" Esc");
    EXPECT_TRUE(key_waiting());
    EXPECT_TRUE(key_waiting());
    EXPECT_TRUE(bios_key_waiting());
    EXPECT_EQ(run_time_ms(), 0);  // a poll that finds a key takes no time
    EXPECT_EQ(read_char(), 'x');
    EXPECT_TRUE(key_waiting());
    // The BIOS read gives the character and the scan code together, here 27 and 1 for Esc.
    EXPECT_EQ(bios_read_key(), (KeyEvent{27, 1}));
}

// Only a wait separates groups. Esc and Enter have none between them and are both in the buffer at
// 0 ms; the second Esc and F1 each form a group of their own.
TEST_F(Runtime, KeysOfAGroupArriveTogether) {
    start("Esc Enter wait=50 Esc wait=50 F1");
    EXPECT_EQ(read_char(), 27);
    EXPECT_TRUE(key_waiting());  // Enter came in the same burst
    EXPECT_EQ(read_char(), 13);
    EXPECT_FALSE(key_waiting());  // this Esc stands alone
    EXPECT_EQ(read_char(), 27);
    // The empty poll had moved the clock to 1 ms and the read jumped the remaining 49. The wait
    // counts from the read of Enter at 0, not from the last call.
    EXPECT_EQ(run_time_ms(), 50);
    EXPECT_FALSE(key_waiting());
}

TEST_F(Runtime, AGroupComesItsWaitAfterTheLastKeyBeforeItWasRead) {
    start("wait=300 Enter wait=500 Esc wait=100 Tab");
    EXPECT_EQ(read_char(), 13);
    EXPECT_EQ(run_time_ms(), 300);  // a read jumps to the key's time
    delay_ms(200);                  // the program pauses: the script keeps pace
    EXPECT_EQ(run_time_ms(), 500);
    EXPECT_EQ(read_char(), 27);
    EXPECT_EQ(run_time_ms(), 800);  // 500 after Enter was read
    delay_ms(1000);                 // longer than the wait: the key is there at once
    EXPECT_TRUE(key_waiting());
    // Tab was due at 900, 100 after Esc was read at 800. At 1800 it is long in the buffer, so the
    // poll that finds it leaves the clock alone.
    EXPECT_EQ(run_time_ms(), 1800);
    EXPECT_EQ(read_char(), 9);
}

TEST_F(Runtime, EachPollWithoutAKeyMovesTimeOneMillisecond) {
    start("Enter wait=100 Esc");
    EXPECT_EQ(read_char(), 13);
    // Counts the empty polls only. They move the clock from 0 to 100, where Esc is due, and the
    // poll that then finds it adds neither a count nor a millisecond.
    int polls = 0;
    while (!key_waiting()) ++polls;
    EXPECT_EQ(polls, 100);
    EXPECT_EQ(run_time_ms(), 100);
    date_time();  // reading the clock does not move it
    EXPECT_EQ(run_time_ms(), 100);
}

// Many polls in one call end as the same polls one by one: at the same key,
// moment, count of waits and pictures, close question and mark.
std::vector<std::int64_t> questions_at;
// Only notes the time and returns, so the program goes on after a close. The list is global
// because the question takes no arguments; each run clears it first.
void note_question() { questions_at.push_back(run_time_ms()); }

TEST_F(Runtime, PollsInOneCallEndAsThePollsOneByOne) {
    struct Case {
        const char* what;
        std::string keys;
        // In microseconds of the backend's clock. The pair 250 * 1000 and 250 * 1000 + 500 puts a
        // second close half a millisecond after the first, between two one-millisecond polls.
        std::vector<std::int64_t> close_at_us;
        // An upper limit: a key or the end of the program stops the polling earlier. 70000 polls
        // are more than the minute that a used-up script allows, so that case ends with an exit
        // code on the way.
        int polls;
    };
    const std::string shot = (dir_ / "mid.png").string();
    const std::vector<Case> cases = {
        {"a key comes", "Enter wait=100 Esc", {}, 19999},
        {"no key", "Enter wait=30000 Esc", {}, 19999},
        {"a close, then a key", "Enter wait=900 Esc", {250 * 1000, 250 * 1000 + 500}, 19999},
        {"a timed mark on the way", "Enter wait=100 shot=" + shot + " wait=500 Esc", {}, 19999},
        {"the script used up", "Enter", {}, 70000},
    };
    // What the two ways of polling must agree on. The defaulted comparison takes in each member,
    // so a member added here is compared without further work. A code of -1 means that the program
    // did not end.
    struct End {
        bool key = false;
        int code = -1;
        std::int64_t ms = 0;
        std::uint64_t waits = 0;
        std::int64_t presents = 0;
        std::vector<std::int64_t> questions;
        bool shot = false;
        bool operator==(const End&) const = default;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Plays one case from a fresh start, either as one call for many polls or as a loop of
        // single polls, and returns what could be observed.
        auto run = [&](bool at_once) {
            // A picture left by the run before would make fs::exists true even if this run took
            // none.
            fs::remove(shot);
            questions_at.clear();
            TestSetup setup;
            setup.keys = c.keys;
            auto backend = std::make_unique<HeadlessBackend>();
            backend->close_at(c.close_at_us);
            // The runtime takes over the backend in the start call, so a reference is kept here to
            // read its picture count. It is read before stop_for_test, while the backend is still
            // in use.
            HeadlessBackend& headless = *backend;
            start_for_test(probe, setup, std::move(backend));
            enter_graphics(detect_adapter());
            set_close_question(note_question);
            End end;
            // Reading Enter sets the moment from which the next group's wait is counted, so both
            // runs begin their polls from the same point.
            EXPECT_EQ(read_char(), 13);
            // The reads and start-up may have counted waits already; only the difference after
            // this point belongs to the polls.
            const std::uint64_t waits = wait_count();
            try {
                if (at_once) {
                    end.key = bios_key_waiting_within(c.polls);
                } else {
                    for (int i = 0; i < c.polls && !end.key; ++i) end.key = bios_key_waiting();
                }
            } catch (const ProgramExit& e) {
                end.code = e.code;
            }
            end.ms = run_time_ms();
            end.waits = wait_count() - waits;
            end.presents = headless.presents();
            end.questions = questions_at;
            end.shot = fs::exists(shot);
            stop_for_test();
            return end;
        };
        const End one_by_one = run(false), at_once = run(true);
        EXPECT_TRUE(one_by_one == at_once)
            << one_by_one.ms << " ms, " << one_by_one.waits << " waits against " << at_once.ms << " ms, "
            << at_once.waits << " waits";
        // Two runs that both counted nothing would compare equal, so this makes sure that the
        // polls were really counted.
        EXPECT_GT(one_by_one.waits, 0u);
    }
}

// A backend on virtual time that types one key at a given moment and counts
// the pictures it was shown.
class TypesAt : public Backend {
public:
    // Takes milliseconds and keeps microseconds. A negative time stays negative, which pump_events
    // takes as no key to type.
    explicit TypesAt(std::int64_t at_ms) : at_us_(at_ms * 1000) {}
    bool virtual_time() const override { return true; }
    std::int64_t now_us() override { return now_; }
    // The clock moves only here, and a zero or negative rest leaves it where it is, so time can't
    // run backwards.
    void idle(std::int64_t us) override { now_ += us > 0 ? us : 0; }
    void present(const Framebuffer&) override { ++*presents; }
    void pump_events(EventSink& sink) override {
        if (at_us_ >= 0 && now_ >= at_us_) {
            sink.key_typed({'k', 37});
            // Marks the key as typed; without it each later pump would type it again.
            at_us_ = -1;
        }
    }
    void tone(int) override {}
    void quiet() override {}

    // Shared so that a test can keep its own handle on the count after the backend has been moved
    // into the runtime.
    std::shared_ptr<int> presents = std::make_shared<int>(0);

private:
    std::int64_t at_us_;
    std::int64_t now_ = 0;
};

// Long runs of empty polls (a closing pause polls 20,000 times) still see
// everything at its millisecond: script groups, keys the backend types, bytes
// for the printer; and each poll counts as a wait and shows the screen.
TEST_F(Runtime, EveryPollOfALongRunSeesWhatCameAtItsMillisecond) {
    struct Case {
        const char* keys;
        std::int64_t typed_at_ms;  // -1: the backend types nothing
        // Also the expected time in milliseconds, since each empty poll takes one.
        int polls_before_the_key;
        std::uint8_t key;
    };
    // The second case types a key long before the script's Esc at 5000, the third has no script
    // left at all, and the last has the key one millisecond ahead of the script. In each the
    // earlier key must be the one found.
    for (const Case& c :
         {Case{"Enter wait=5000 Esc", -1, 5000, 27}, Case{"Enter wait=5000 Esc", 1234, 1234, 'k'},
          Case{"Enter", 777, 777, 'k'}, Case{"Enter wait=3 Esc", 2, 2, 'k'}}) {
        SCOPED_TRACE(::testing::Message() << c.keys << " / typed at " << c.typed_at_ms);
        auto backend = std::make_unique<TypesAt>(c.typed_at_ms);
        const std::shared_ptr<int> presents = backend->presents;
        TestSetup setup;
        setup.keys = c.keys;
        start_for_test(probe, setup, std::move(backend));
        enter_graphics(detect_adapter());
        EXPECT_EQ(read_char(), 13);
        const int presents_before = *presents;
        const std::uint64_t waits_before = wait_count();
        int polls = 0;
        while (!key_waiting()) ++polls;
        EXPECT_EQ(polls, c.polls_before_the_key);
        EXPECT_EQ(run_time_ms(), c.polls_before_the_key);
        // One more than the empty polls, because the poll that finds the key shows the screen and
        // counts as a wait too.
        EXPECT_EQ(*presents - presents_before, polls + 1);
        EXPECT_EQ(wait_count() - waits_before, static_cast<std::uint64_t>(polls + 1));
        EXPECT_EQ(read_char(), c.key);
        stop_for_test();
    }
}

TEST_F(Runtime, PrinterBytesBetweenEmptyPollsGoOutAtTheNextPoll) {
    const fs::path file = dir_ / "LPT1.PRN";
    TestSetup setup;
    setup.printer_path = file.string();
    start("Enter wait=1000 Esc", setup);
    EXPECT_EQ(read_char(), 13);
    // Puts the runtime in the middle of a run of empty polls, with 900 ms still to go until Esc,
    // before a byte turns up for the printer.
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(key_waiting());
    // The arguments are the BIOS printer function (0 prints a byte, 1 resets, 2 asks the status),
    // the port and the byte. The answer is the status byte, and 0x90 means not busy and selected.
    EXPECT_EQ(printer_service(0, 0, 'A'), 0x90);
    EXPECT_EQ(slurp(file), "");
    EXPECT_FALSE(key_waiting());
    EXPECT_EQ(slurp(file), "A");
}

TEST_F(Runtime, ScriptKeysWaitForRoomInTheBuffer) {
    std::string twenty = "\"abcdefghijklmnopqrst\"";
    // Twenty keys are more than the keyboard buffer takes at once; the full-buffer test below
    // shows room for 15. Script keys over that number are held back and follow as reads make room,
    // with none lost and no time passing.
    start(twenty + " wait=10 Enter");
    std::string typed;
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(key_waiting());
        typed += static_cast<char>(read_char());
    }
    EXPECT_EQ(typed, "abcdefghijklmnopqrst");
    EXPECT_EQ(run_time_ms(), 0);
    EXPECT_FALSE(key_waiting());  // the next group waits for the last key read
    EXPECT_EQ(read_char(), 13);
    // The empty poll took one millisecond, yet Enter comes at 10, because its wait counts from the
    // read of the twentieth letter at 0.
    EXPECT_EQ(run_time_ms(), 10);
}

TEST_F(Runtime, UsedUpScriptEndsAtTheNextKeyRead) {
    TestSetup setup;
    setup.screenshot_path = (dir_ / "end.png").string();
    setup.trace_path = (dir_ / "trace.txt").string();
    start("Enter", setup);
    enter_graphics(detect_adapter());
    EXPECT_EQ(read_char(), 13);
    delay_ms(1234);
    // 254 is the exit code of a script that has run out, as against 253 for a start that is
    // refused. The read ends the program at once, so the trace shows the 1234 ms of the pause and
    // nothing more.
    EXPECT_EQ(exit_code([] { read_char(); }), 254);
    EXPECT_TRUE(fs::exists(dir_ / "end.png"));
    EXPECT_EQ(lines_of(slurp(dir_ / "trace.txt")).back(), "1234 exit 254");
}

// An empty script counts as used up from the beginning. A poll may still come back empty, but a
// read would wait for a key that can't come, so it ends the program.
TEST_F(Runtime, NoScriptEndsAtTheFirstKeyRead) {
    start("");
    EXPECT_FALSE(key_waiting());
    EXPECT_EQ(exit_code([] { bios_read_key(); }), 254);
}

TEST_F(Runtime, UsedUpScriptEndsAfterAMinuteOfPolling) {
    start("Enter");
    EXPECT_EQ(read_char(), 13);
    EXPECT_EQ(exit_code([] {
                  for (;;) key_waiting();
              }),
              254);
    // Enter was read at 0 and each empty poll took one millisecond, so the limit is reached after
    // exactly a minute of virtual time.
    EXPECT_EQ(run_time_ms(), 60000);
}

// A script is used up only when its last wait has passed. The second read therefore first runs the
// clock to 2000 and then ends the program, where without the wait it would end at 0.
TEST_F(Runtime, ATrailingWaitKeepsTheScriptGoing) {
    start("Enter wait=2000");
    EXPECT_EQ(read_char(), 13);
    EXPECT_EQ(exit_code([] { read_char(); }), 254);
    EXPECT_EQ(run_time_ms(), 2000);
}

// The wrong name stands second, yet the start itself fails: the script is checked before its first
// key is handed out.
TEST_F(Runtime, BadScriptRefusesToStart) {
    EXPECT_EQ(exit_code([this] { start("Enter Bogus"); }), 253);
}

TEST_F(Runtime, ShotShowsTheScreenWhenTheProgramNextAsksForAKey) {
    // The shot follows Enter without a wait, so it is taken at the next request for a key after
    // Enter was read. That leaves the program time to draw its answer to Enter.
    start("Enter shot=" + (dir_ / "shot.png").string() + " wait=10 Esc");
    enter_graphics(detect_adapter());
    Framebuffer& fb = screen();
    fb.put_pixel(0, 0, 4);
    EXPECT_EQ(read_char(), 13);
    EXPECT_FALSE(fs::exists(dir_ / "shot.png"));
    fb.put_pixel(639, 479, 14);  // drawn after the key was read: in the shot
    EXPECT_FALSE(key_waiting());
    Png png = read_png(dir_ / "shot.png");
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 480);
    // Colours 4 and 14 are the red AA0000 and the yellow FFFF55 of the standard 16-colour palette.
    EXPECT_EQ(png.at(0, 0), 0xAA0000u);
    EXPECT_EQ(png.at(639, 479), 0xFFFF55u);
    EXPECT_EQ(png.at(1, 0), 0x000000u);
}

// A mark at the head of a group is timed like the group's keys. Each case
// draws a pixel at 50 ms and another at 150 ms of its wait, with a mark due
// at 100 ms: the shot must hold the first and not the second.
TEST_F(Runtime, AMarkAtTheHeadOfAGroupIsTakenAtItsOwnMoment) {
    enum class Wait { pause, poll, read };
    for (Wait wait : {Wait::pause, Wait::poll, Wait::read}) {
        SCOPED_TRACE(static_cast<int>(wait));
        const fs::path png_file = dir_ / "timed.png";
        // The three rounds share one file name, so a shot from the round before must not pass for
        // this one's.
        fs::remove(png_file);
        // For the pause and the poll a second wait keeps Esc away until 600 ms, so polling up to
        // 150 ms finds no key. For the read Esc stays in the mark's own group and is due with it
        // at 100 ms.
        start("Enter wait=100 shot=" + png_file.string() + (wait == Wait::read ? "" : " wait=500") + " Esc");
        enter_graphics(detect_adapter());
        Framebuffer& fb = screen();
        EXPECT_EQ(read_char(), 13);
        const std::int64_t t0 = run_time_ms();
        if (wait == Wait::pause) {
            delay_ms(50);
            fb.put_pixel(1, 1, 4);
            delay_ms(100);  // the shot is taken inside this pause
            EXPECT_TRUE(fs::exists(png_file));
            EXPECT_EQ(run_time_ms() - t0, 150);  // and the pause goes on to its end
            fb.put_pixel(2, 2, 4);
        } else if (wait == Wait::poll) {
            while (run_time_ms() - t0 < 50) key_waiting();
            fb.put_pixel(1, 1, 4);
            while (run_time_ms() - t0 < 150) EXPECT_FALSE(key_waiting());
            fb.put_pixel(2, 2, 4);
        } else {
            // The read starts at 50 ms and jumps to 100, where mark and Esc are both due. The shot
            // has to be taken before the key is handed over, or the second pixel could get into
            // it.
            delay_ms(50);
            fb.put_pixel(1, 1, 4);
            EXPECT_EQ(read_char(), 27);  // the Esc of the same group, at 100 ms
            fb.put_pixel(2, 2, 4);
        }
        Png png = read_png(png_file);
        ASSERT_EQ(png.width, 640);
        EXPECT_EQ(png.at(1, 1), 0xAA0000u);
        EXPECT_EQ(png.at(2, 2), 0x000000u);
        // Ends this round's runtime so that the next round can start its own with a different
        // script.
        stop_for_test();
    }
}

TEST_F(Runtime, TimedMarksAddUpTheirWaitsAndSetThePrinterState) {
    TestSetup setup;
    setup.printer_path = (dir_ / "lpt.prn").string();
    // The waits add up: off line is due at 20 ms, no paper at 20 + 30 = 50, and Enter with it. The
    // pauses look in at 25 and again at exactly 50.
    start("wait=20 printer=offline wait=30 printer=nopaper Enter", setup);
    // In the BIOS status byte 0x80 is not busy, 0x20 out of paper, 0x10 selected and 0x08 an
    // error. So 0x90 is ready, 0x08 off line, and 0xB0 still selected but without paper.
    EXPECT_EQ(printer_service(2, 0, 0), 0x90);
    delay_ms(25);
    EXPECT_EQ(printer_service(2, 0, 0), 0x08);
    delay_ms(25);
    EXPECT_EQ(printer_service(2, 0, 0), 0xB0);
    EXPECT_EQ(read_char(), 13);
    EXPECT_EQ(run_time_ms(), 50);
}

// The mark stands behind the last key with a wait of its own. The read that finds no more keys
// still runs the clock to 300 and takes the shot before it ends the program.
TEST_F(Runtime, MarksAtTheEndOfAUsedUpScriptAreTakenBeforeItEnds) {
    start("Enter wait=300 shot=" + (dir_ / "last.png").string());
    enter_graphics(detect_adapter());
    EXPECT_EQ(read_char(), 13);
    EXPECT_EQ(exit_code([] { read_char(); }), 254);
    EXPECT_TRUE(fs::exists(dir_ / "last.png"));
    EXPECT_EQ(run_time_ms(), 300);
}

TEST(PrinterStatus, TheDriversLinesBecomeTheBiosByteWithErrorAndAcknowledgeInverted) {
    struct Case {
        int lines;
        std::uint8_t bios;
    };
    // The two inverted lines are 0x40 and 0x08, so each pair differs by an exclusive or with 0x48:
    // 0xD8 becomes 0x90, a ready printer. 0x07 and 0x30 show that the other bits pass through
    // unchanged.
    const Case cases[] = {
        {0x00, 0x48}, {0x08, 0x40}, {0x40, 0x08}, {0x48, 0x00}, {0xD8, 0x90}, {0x07, 0x4F}, {0x30, 0x78},
    };
    for (const Case& c : cases) EXPECT_EQ(bios_printer_status(c.lines), c.bios) << c.lines;
}

// A page that does not fit is not half in the file; the printer reads off
// line, says so once, and reads ready again when the disk has room.
TEST_F(Runtime, APrinterFileOnAFullDiskTakesPagesWholeOrNotAtAll) {
    const fs::path small = dir_ / "small";
    fs::create_directories(small);
    // A small file system of its own can be filled up without touching the real disk. Mounting
    // needs rights that a test run may not have, and then the test is skipped.
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
    // Unmounts on each way out of the test body, before TearDown removes the directory. The
    // runtime is still running then and may have the printer file open, hence the detaching
    // unmount, which works on a file system in use.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{small};
    TestSetup setup;
    setup.printer_path = (small / "LPT1.PRN").string();
    start("", setup);
    const std::string page(100 * 1024, '\x1b');
    printer_print(page);
    // Printed bytes are held back until the program next waits, so a pause of one millisecond
    // brings the page to the file before its size is checked.
    delay_ms(1);
    ASSERT_EQ(fs::file_size(setup.printer_path), page.size());
    {
        std::ofstream filler(small / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        // Writes until the file system refuses, which leaves no room for another page of 100 KB.
        while (filler.write(block.data(), block.size())) {
        }
    }
    ::testing::internal::CaptureStderr();
    printer_print(page);
    delay_ms(1);
    // A second page is lost on the same full disk, yet only one line may appear on stderr.
    printer_print(page);
    delay_ms(1);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(fs::file_size(setup.printer_path), page.size()) << "no part of a page";
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("LPT1.PRN"), std::string::npos) << said;
    // The mask keeps the selected bit 0x10 and the error bit 0x08. Off line means the error bit
    // alone.
    EXPECT_EQ(printer_service(2, 0, 0) & 0x18, 0x08) << "off line";
    EXPECT_EQ(printer_service(1, 0, 0) & 0x18, 0x08) << "still off line after the printer is reset";
    fs::remove(small / "filler");
    // Asking the status is enough to notice the free space; neither a new start nor a reset is
    // needed.
    EXPECT_EQ(printer_service(2, 0, 0), 0x90) << "ready again";
    printer_print(page);
    delay_ms(1);
    // Four pages were printed and two are in the file. The two refused while the disk was full are
    // dropped, not kept for later.
    EXPECT_EQ(fs::file_size(setup.printer_path), 2 * page.size());
}

TEST_F(Runtime, ScreenshotAtTheEndIsTheVisualPage) {
    TestSetup setup;
    setup.screenshot_path = (dir_ / "end.png").string();
    setup.adapter = Adapter::hercules;
    start("", setup);
    ASSERT_EQ(detect_adapter(), Adapter::hercules);
    enter_graphics(detect_adapter());
    Framebuffer& fb = screen();
    // The active page is the one drawn on, the visual page the one shown. Page 1 gets a pixel and
    // goes on display, then page 0 gets another that must stay out of the picture.
    fb.set_active_page(1);
    fb.put_pixel(5, 5, 2);
    fb.set_visual_page(1);
    fb.set_active_page(0);
    fb.put_pixel(6, 6, 2);
    // Graphics mode is left before the program ends, and the screenshot must still hold the
    // graphics picture in the adapter's own 720 by 348.
    leave_graphics();
    EXPECT_EQ(exit_code([] { exit_program(7); }), 7);
    Png png = read_png(dir_ / "end.png");
    ASSERT_EQ(png.width, 720);
    ASSERT_EQ(png.height, 348);
    EXPECT_EQ(png.at(5, 5), 0xFFFFFFu);  // lit on the monochrome adapter
    EXPECT_EQ(png.at(6, 6), 0x000000u);  // page 0 is not on display
}

TEST_F(Runtime, GraphicsModeFollowsTheAdapter) {
    // On VGA the screen takes the size the program asks for, here 640 by 350. The Hercules adapter
    // has its fixed 720 by 348 whatever the program says.
    start_for_test({"conv", 640, 350}, {});
    EXPECT_TRUE(headless());
    EXPECT_EQ(detect_adapter(), Adapter::vga);
    enter_graphics(Adapter::vga);
    EXPECT_EQ(screen().width(), 640);
    EXPECT_EQ(screen().height(), 350);
    // Goes from one mode to the other without leave_graphics between them; screen() then describes
    // the new one.
    enter_graphics(Adapter::hercules);
    EXPECT_EQ(screen().width(), 720);
    EXPECT_EQ(screen().height(), 348);
    EXPECT_EQ(screen().adapter(), Adapter::hercules);
}

TEST_F(Runtime, TraceHasTheSpeakerEventsAndTheExit) {
    TestSetup setup;
    setup.trace_path = (dir_ / "trace.txt").string();
    start("", setup);
    sound(440);
    delay_ms(100);
    nosound();
    nosound();  // nothing sounded: no event
    delay_ms(50);
    sound(1500);
    sound(1500);  // already sounding
    delay_ms(50);
    // A new pitch while a tone sounds gives a tone event at 150 + 50 = 200, with no quiet before
    // it.
    sound(880);
    delay_ms(20);
    // The tone of 880 is still sounding, so the end adds its own quiet at 220 ahead of the exit
    // line.
    EXPECT_EQ(exit_code([] { exit_program(0); }), 0);
    EXPECT_EQ(lines_of(slurp(dir_ / "trace.txt")),
              (std::vector<std::string>{"0 tone 440", "100 quiet", "150 tone 1500", "200 tone 880",
                                        "220 quiet", "220 exit 0"}));
}

TEST_F(Runtime, ClockRunsFromTheGivenTimeInVirtualTime) {
    TestSetup setup;
    setup.clock = "2024-02-28T23:59:58";
    start("", setup);
    DateTime t = date_time();
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.day, 28);
    // Weekdays count from Sunday as 0.
    EXPECT_EQ(t.weekday, 3);  // a Wednesday
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 59);
    EXPECT_EQ(t.second, 58);
    EXPECT_EQ(t.hundredths, 0);
    // 23:59:58 plus 2.345 seconds is 00:00:00.345 on the next day. The hundredths are cut and not
    // rounded, which gives 34.
    delay_ms(2345);
    t = date_time();
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.day, 29);  // a leap year
    EXPECT_EQ(t.weekday, 4);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(t.hundredths, 34);
}

TEST_F(Runtime, BreakCheckOnEndsTheProgramAtCtrlC) {
    start("Ctrl-C Ctrl-C");
    // With the check off, Ctrl-C is an ordinary key with the code 3. With it on, the same key ends
    // the program with 0 and is not returned.
    set_break_check(false);
    EXPECT_EQ(read_char(), 3);
    set_break_check(true);
    EXPECT_EQ(exit_code([] { read_char(); }), 0);
}

TEST_F(Runtime, PrinterFileIsReadyAndTakesEveryByteAppended) {
    fs::path file = dir_ / "LPT1.PRN";
    // Text already in the file must survive the start: printed bytes are added behind it.
    std::ofstream(file, std::ios::binary) << "old";
    TestSetup setup;
    setup.printer_path = file.string();
    start("", setup);
    EXPECT_EQ(printer_service(2, 0, 0), 0x90);
    // The bytes include 0x00, 0x0A and 0xFF, which a text-minded path would cut off at or
    // translate; here each must arrive as it is.
    for (int byte : {0x1B, 0x2A, 0x00, 0x0A, 0xFF, 0x0D}) EXPECT_EQ(printer_service(0, 0, byte), 0x90);
    // Held back no longer than the program's next wait.
    EXPECT_FALSE(key_waiting());
    // The length is given because the text contains a zero byte, at which a plain literal would
    // end: 3 bytes of "old" and 6 printed.
    EXPECT_EQ(slurp(file), std::string("old\x1b\x2a\x00\x0a\xff\x0d", 9));
    EXPECT_EQ(printer_service(1, 0, 0), 0x90);
    EXPECT_EQ(printer_service(2, 1, 0) & 0x08, 0x08);  // no second port
}

TEST_F(Runtime, PrinterFileIsCreatedWhenMissing) {
    TestSetup setup;
    setup.printer_path = (dir_ / "new.prn").string();
    start("", setup);
    // The file is there from the start on, before the first byte is printed.
    EXPECT_TRUE(fs::exists(dir_ / "new.prn"));
    EXPECT_EQ(printer_service(0, 0, 'A'), 0x90);
    delay_ms(1);
    EXPECT_EQ(slurp(dir_ / "new.prn"), "A");
}

// A printer that can't be opened doesn't stop the program from starting. It shows up as the error
// bit in the answers to both the status and the print function.
TEST_F(Runtime, PrinterThatCannotBeOpenedIsOffline) {
    for (std::string path : {std::string(), (dir_ / "no" / "such" / "dir").string()}) {
        TestSetup setup;
        setup.printer_path = path;
        start("", setup);
        EXPECT_EQ(printer_service(2, 0, 0), 0x08) << path;
        EXPECT_EQ(printer_service(0, 0, 'A') & 0x08, 0x08) << path;
        stop_for_test();
    }
}

TEST_F(Runtime, CharacterDeviceWithoutPrinterStatusTakesBytesAsAFileDoes) {
    TestSetup setup;
    // A character device that answers no printer status request. It must read as ready, as a plain
    // file does, and not as off line.
    setup.printer_path = "/dev/null";
    start("", setup);
    EXPECT_EQ(printer_service(2, 0, 0), 0x90);
    EXPECT_EQ(printer_service(0, 0, 'A'), 0x90);
}

TEST_F(Runtime, ScriptPrinterStateHoldsFromWhenTheProgramNextAsksForAKey) {
    fs::path file = dir_ / "LPT1.PRN";
    TestSetup setup;
    setup.printer_path = file.string();
    // Each state stands right behind a key with no wait before it, so it takes hold at the first
    // request for a key after that key was read. The waits keep the next key away, so the polls
    // between come back empty.
    start(
        "Enter printer=offline wait=10 Esc printer=nopaper wait=10 Tab printer=offline+nopaper wait=10 F1 "
        "printer=ready wait=10 F2",
        setup);
    EXPECT_EQ(read_char(), 13);
    EXPECT_EQ(printer_service(2, 0, 0), 0x90);  // not yet: the program has not asked for a key
    EXPECT_FALSE(key_waiting());
    EXPECT_EQ(printer_service(2, 0, 0), 0x08);
    // The extra bit 0x01 is the BIOS time-out: the printer did not accept the byte.
    EXPECT_EQ(printer_service(0, 0, 'x'), 0x09);  // off line: the byte is not taken
    EXPECT_EQ(read_char(), 27);
    EXPECT_FALSE(key_waiting());
    EXPECT_EQ(printer_service(2, 0, 0), 0xB0);
    EXPECT_EQ(read_char(), 9);
    EXPECT_FALSE(key_waiting());
    // The two states combine to 0x20 for no paper plus 0x08 for the error, with selected gone. A
    // reset reports the script's state and does not clear it.
    EXPECT_EQ(printer_service(1, 0, 0), 0x28);
    EXPECT_EQ(read_char(), 0);
    EXPECT_EQ(read_char(), 59);
    EXPECT_FALSE(key_waiting());
    EXPECT_EQ(printer_service(0, 0, 'y'), 0x90);
    // Bytes go out in blocks, at the latest at the next status or wait.
    EXPECT_EQ(printer_service(2, 0, 0), 0x90);
    // Only the byte sent while the printer was ready is there; the x refused off line was not kept
    // for later.
    EXPECT_EQ(slurp(file), "y");
}

// Through the real start: the command line and the process's exit code.
class RuntimeStart : public Runtime {
protected:
    // Runs in the child process that EXPECT_EXIT makes and does not return. A wrong option, or one
    // such as --help, ends the process inside start; otherwise the loop reads keys until the
    // script is used up. The pixel gives the last screenshot something to show.
    static void run(std::vector<std::string> words) {
        std::vector<char*> argv;
        // The pointers lead into the strings of words, which must stay alive and unchanged for as
        // long as argv is in use.
        for (std::string& w : words) argv.push_back(w.data());
        // C programs may rely on a null pointer after the last argument; argc does not count it.
        argv.push_back(nullptr);
        int argc = static_cast<int>(words.size());
        // Comes before start, which picks its backend from these. Only the headless one is there,
        // so a start without --headless finds no window to open.
        plat::use_backends({plat::make_headless_backend, nullptr, nullptr});
        // The plat:: is needed, since the fixture's own start would otherwise be found first.
        plat::start(argc, argv.data(), probe);
        enter_graphics(detect_adapter());
        screen().put_pixel(1, 1, 15);
        for (;;) read_char();
    }
};

TEST_F(RuntimeStart, UnknownOptionIs253) {
    EXPECT_EXIT(run({"probe", "--headless", "--fast"}), ::testing::ExitedWithCode(253), "--fast");
}

TEST_F(RuntimeStart, BadValueIs253) {
    EXPECT_EXIT(run({"probe", "--headless", "--clock=yesterday"}), ::testing::ExitedWithCode(253), "--clock");
}

TEST_F(RuntimeStart, BadKeyScriptIs253) {
    fs::path keys = dir_ / "bad.keys";
    std::ofstream(keys) << "Enter\nEsc F13\n";
    EXPECT_EXIT(run({"probe", "--headless", "--keys=" + keys.string()}), ::testing::ExitedWithCode(253),
                "bad.keys.*line 2.*'F13'");
}

// Whatever FILE is, the start ends with one short line and 253: a device
// or a FIFO is not read, a huge token or a NUL is shown escaped and cut.
TEST_F(RuntimeStart, AKeyScriptThatIsNoTextFileIsRefusedWithOneLine) {
    const fs::path fifo = dir_ / "pipe.keys";
    // Opening a FIFO for reading normally blocks until someone writes to it, so the kind of file
    // has to be checked before any reading.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path huge = dir_ / "huge.keys";
    // 1 << 20 is the 1048576 bytes that the message must give, next to only the first 40
    // characters of the word.
    std::ofstream(huge) << "Enter " << std::string(1 << 20, 'x') << "\n";
    const fs::path nul = dir_ / "nul.keys";
    // The zero byte is streamed by itself because it would end a string literal. Behind it comes a
    // terminal escape sequence, which must reach the message as readable text and not as control
    // bytes.
    std::ofstream(nul) << "Enter E" << '\0' << "sc\x1b[2J\n";
    const fs::path big = dir_ / "big.keys";
    // 5 << 20 bytes of blanks: harmless as a script, but above the limit of 4 MB.
    std::ofstream(big) << std::string(5 << 20, ' ');
    struct Case {
        std::string file;
        const char* says;
    };
    // The patterns run from the start of the message to its final newline and allow no other
    // newline between, which is how they prove that there is one line only.
    const Case cases[] = {
        {"/dev/zero", "/dev/zero: not a regular file\n$"},
        {fifo.string(), "pipe.keys: not a regular file\n$"},
        {big.string(), "big.keys: larger than 4 MB\n$"},
        {huge.string(), "'x{40}\\.\\.\\. \\(1048576 bytes\\)': not a key name[^\n]*\n$"},
        {nul.string(), "'E\\\\x00sc\\\\x1b\\[2J'[^\n]*\n$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EXIT(run({"probe", "--headless", "--keys=" + c.file}), ::testing::ExitedWithCode(253),
                    std::string("^probe: key script [^\n]*") + c.says);
    }
}

TEST_F(RuntimeStart, HelpIs0) { EXPECT_EXIT(run({"probe", "--help"}), ::testing::ExitedWithCode(0), ""); }

TEST_F(RuntimeStart, VersionAndShortFormsEndAtOnceAndAStrayDashIs253) {
    EXPECT_EXIT(run({"probe", "-V"}), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(run({"probe", "-h"}), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(run({"probe", "-x"}), ::testing::ExitedWithCode(253), "^probe: unknown option: -x");
}

TEST_F(RuntimeStart, UsedUpScriptIs254WithTheScreenshotAndTheTrace) {
    fs::path keys = dir_ / "run.keys";
    std::ofstream(keys) << "\"ab\" wait=700 Enter\n";
    fs::path png = dir_ / "end.png";
    fs::path trace = dir_ / "trace.txt";
    // The child loses its memory when it ends but its files remain, so the parent checks them
    // afterwards. The letters come at 0 and Enter at 700, and the read after Enter ends the
    // program there.
    EXPECT_EXIT(run({"probe", "--headless", "--keys=" + keys.string(), "--screenshot=" + png.string(),
                     "--trace=" + trace.string(), "--printer=" + (dir_ / "p.prn").string()}),
                ::testing::ExitedWithCode(254), "used up");
    EXPECT_EQ(read_png(png).at(1, 1), 0xFFFFFFu);
    EXPECT_EQ(slurp(trace), "700 exit 254\n");
    // Nothing was printed; opening the printer at the start is what created the file.
    EXPECT_TRUE(fs::exists(dir_ / "p.prn"));
}

}  // namespace
}  // namespace plat

namespace plat {
namespace {

// A stand-in for the window: real-time rules on a clock that moves only when
// the runtime rests, and keys typed at set times, which end a rest as the
// window's events do.
class FakeWindow : public Backend {
public:
    bool virtual_time() const override { return false; }
    std::int64_t now_us() override { return now; }
    // Rests for the time asked plus oversleep, or until the next typed key if that is sooner. At 0
    // with a key due at 50000, a rest of 200000 ends at 50000. A close does not cut a rest short.
    // Rests of zero or less are counted but take no time.
    void idle(std::int64_t us) override {
        ++idles;
        if (us <= 0) return;
        std::int64_t until = now + us + oversleep;
        // Only the first key is looked at, so typed has to be in order of time. A key that is
        // already due does not shorten the rest; the next pump hands it over.
        if (!typed.empty() && typed.front().first > now && typed.front().first < until)
            until = typed.front().first;
        now = until;
    }
    void present(const Framebuffer&) override { ++presents; }
    // Hands over everything due by now: first the keys, each removed once given, then the closes.
    // next_close only moves forward, so each close is reported once.
    void pump_events(EventSink& sink) override {
        ++pumps;
        while (!typed.empty() && typed.front().first <= now) {
            sink.key_typed(typed.front().second);
            typed.erase(typed.begin());
        }
        while (next_close < close_at.size() && now >= close_at[next_close]) {
            ++next_close;
            sink.close_requested();
        }
    }
    void set_title(const std::string& title) override { titles.push_back(title); }
    void tone(int) override {}
    void quiet() override {}

    // In microseconds, like the times in close_at and typed. Tests also move it by hand to stand
    // for work the program does between calls.
    std::int64_t now = 0;
    std::int64_t oversleep = 0;          // what each sleep takes beyond what was asked
    std::vector<std::int64_t> close_at;  // the close button is pressed then
    std::size_t next_close = 0;
    std::vector<std::string> titles;
    // Kept in order of time. Tests may add keys after the start, as the backend looks here at each
    // pump and rest.
    std::vector<std::pair<std::int64_t, KeyEvent>> typed;
    int idles = 0, presents = 0, pumps = 0;
};

class WindowRuntime : public Runtime {
protected:
    // The runtime owns the window; the reference is for the test to plan events and read the
    // counts, and holds until the runtime is stopped.
    FakeWindow& start_window(const std::string& keys, TestSetup setup = {}) {
        auto window = std::make_unique<FakeWindow>();
        FakeWindow& ref = *window;
        setup.keys = keys;
        start_for_test(probe, setup, std::move(window));
        return ref;
    }
};

TEST_F(WindowRuntime, KeysTypedIntoAFullBufferAreDroppedWithABeep) {
    TestSetup setup;
    setup.trace_path = (dir_ / "trace.txt").string();
    FakeWindow& window = start_window("", setup);
    // All 17 keys are due at 0. The letters a to o fill the buffer at 15, p and q are dropped, and
    // the trace shows a single beep of 40 ms for both.
    for (int i = 0; i < 17; ++i) window.typed.push_back({0, {static_cast<std::uint8_t>('a' + i), 0x1E}});
    EXPECT_FALSE(headless());
    EXPECT_TRUE(key_waiting());
    std::string typed;
    while (key_waiting()) typed += static_cast<char>(read_char());
    EXPECT_EQ(typed, "abcdefghijklmno");
    std::vector<std::string> trace = lines_of(slurp(dir_ / "trace.txt"));
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0], "0 tone 1000");
    EXPECT_EQ(trace[1], "40 quiet");
}

TEST_F(WindowRuntime, TheRealKeyboardGoesOnAfterTheScript) {
    FakeWindow& window = start_window("Enter");
    window.typed.push_back({5 * 1000000, {'q', 0x10}});
    EXPECT_EQ(read_char(), 13);
    EXPECT_EQ(read_char(), 'q');  // no end for a used-up script in a window
    EXPECT_GE(run_time_ms(), 5000);
    EXPECT_LE(run_time_ms(), 5010);
}

TEST_F(WindowRuntime, ScriptGroupsKeepTheirTimesInRealTime) {
    FakeWindow& window = start_window("Enter wait=300 Esc");
    window.typed.push_back({100 * 1000, {'x', 0x2D}});
    EXPECT_EQ(read_char(), 13);
    EXPECT_EQ(read_char(), 'x');  // typed while the script waits
    EXPECT_EQ(read_char(), 27);
    // Esc still comes 300 ms after Enter. The x read at 100 came from the keyboard, not from the
    // script, and does not restart the wait; that would have put Esc at 400.
    EXPECT_GE(run_time_ms(), 300);
    EXPECT_LE(run_time_ms(), 310);
}

TEST_F(WindowRuntime, ClosingEndsTheProgramAtItsNextKeyWait) {
    FakeWindow& window = start_window("");
    window.close_at = {100 * 1000};
    delay_ms(500);               // not a key wait
    EXPECT_GE(window.pumps, 2);  // but its events were handled
    // No close question is set here, so the close remembered from the pause ends the program with
    // 0 at the first poll.
    EXPECT_EQ(exit_code([] { key_waiting(); }), 0);
}

TEST_F(WindowRuntime, ClosingEndsAWaitingRead) {
    FakeWindow& window = start_window("");
    window.close_at = {2 * 1000000};
    EXPECT_EQ(exit_code([] { read_char(); }), 0);
    // The read was waiting with no key in sight when the close came at 2000 ms, and it ended then
    // instead of waiting on.
    EXPECT_GE(run_time_ms(), 2000);
}

// What the program's close question saw: the time and the key it read.
std::vector<std::pair<std::int64_t, std::uint8_t>> asked;
// The braces fix the order: the time is taken first, then the key is read. So the first value is
// when the question began and not when it was answered.
void question_reading_a_key() { asked.push_back({run_time_ms(), read_char()}); }
void question_that_leaves() { exit_program(0); }

TEST_F(WindowRuntime, AQuestionIsAskedAtTheKeyWaitAndTheProgramGoesOn) {
    asked.clear();
    FakeWindow& window = start_window("");
    set_close_question(question_reading_a_key);
    window.close_at = {100 * 1000};
    window.typed = {{300 * 1000, {13, 0x1C}}, {400 * 1000, {'x', 0x2D}}};
    delay_ms(200);  // not a key wait: nothing is asked yet
    EXPECT_TRUE(asked.empty());
    // The close came at 100 during the pause, so the question starts with this read at 200 and
    // takes Enter at 300. The outer read then goes on waiting and returns the x of 400.
    EXPECT_EQ(read_char(), 'x');  // the Enter went to the question
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].second, 13);
    EXPECT_GE(asked[0].first, 200);
}

TEST_F(WindowRuntime, APollAsksTooAndACloseDuringTheQuestionIsNotAskedTwice) {
    asked.clear();
    FakeWindow& window = start_window("");
    set_close_question(question_reading_a_key);
    window.close_at = {10 * 1000, 50 * 1000};
    // The question is open from about 10 ms until Enter at 100, and the second close at 50 falls
    // inside it. Polling on to 200 gives a second question the time to show up, if there were one.
    window.typed = {{100 * 1000, {13, 0x1C}}};
    while (run_time_ms() < 200) EXPECT_FALSE(key_waiting());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].second, 13);
}

TEST_F(WindowRuntime, AHeldCloseWaitsUntilTheWriteIsDone) {
    asked.clear();
    FakeWindow& window = start_window("");
    set_close_question(question_that_leaves);
    window.close_at = {10 * 1000};
    window.typed = {{100 * 1000, {'r', 0x13}}};
    // The close comes at 10 ms, well before the key at 100. Without the hold, the read would put
    // the question at once and the program would leave in the middle of the write.
    hold_close_requests(true);  // a Retry/Abort prompt during a write
    EXPECT_EQ(read_char(), 'r');
    hold_close_requests(false);
    // The close was kept and not forgotten: the first key wait after the hold puts the question,
    // which leaves. That happens at once, hence less than 110 ms in all.
    EXPECT_EQ(exit_code([] { read_char(); }), 0);
    EXPECT_LT(run_time_ms(), 110);
}

TEST_F(WindowRuntime, TheTitleGoesToTheWindowOnlyWhenItChanges) {
    FakeWindow& window = start_window("");
    // The repeated title must not reach the window, so three calls leave two entries.
    set_window_title("QSL CardBase - GENERAL2.DTA");
    set_window_title("QSL CardBase - GENERAL2.DTA");
    set_window_title("QSL CardBase - CALLS.DTA");
    EXPECT_EQ(window.titles,
              (std::vector<std::string>{"QSL CardBase - GENERAL2.DTA", "QSL CardBase - CALLS.DTA"}));
    EXPECT_EQ(window_title(), "QSL CardBase - CALLS.DTA");
}

TEST_F(WindowRuntime, TheClosingPauseOfPollsLastsAboutASecond) {
    FakeWindow& window = start_window("");
    enter_graphics(detect_adapter());
    // The count stands for a program's pause made of nothing but polls. For 19999 of them to last
    // about a second, each may rest for about 50 microseconds.
    for (int i = 0; i < 19999; ++i) ASSERT_FALSE(key_waiting());
    EXPECT_GE(window.now, 950 * 1000);
    EXPECT_LE(window.now, 1100 * 1000);
    EXPECT_EQ(window.presents, 19999);  // every poll offers the picture; the window throttles
}

TEST_F(WindowRuntime, LongPollingWaitsForTheNextSecondOrAKey) {
    FakeWindow& window = start_window("");
    while (window.now < 3 * 1000000) key_waiting();
    // A loop that only polls wakes a few times a second, and each whole
    // second of the time of day finds it awake.
    const int second = date_time().second;
    const int idles = window.idles;
    while (date_time().second == second) key_waiting();
    // A rest for each poll as short as at the beginning would make thousands in this second. After
    // a long run of empty polls the rests grow until only a handful are left.
    EXPECT_LE(window.idles - idles, 5);
    // The loop ended on the first poll of the new second, no more than a hundredth late, so a
    // clock on the screen would still change on time.
    EXPECT_LT(date_time().hundredths, 1);
    // A key ends the wait at once, and starts the count again: quick polls.
    const std::int64_t typed_at = window.now + 300 * 1000;
    window.typed.push_back({typed_at, {'a', 0x1E}});
    while (!key_waiting()) {
    }
    // Exactly the key's moment: the long rest was cut short by the key and did not run to its end.
    EXPECT_EQ(window.now, typed_at);
    read_char();
    const std::int64_t before = window.now;
    for (int i = 0; i < 10; ++i) key_waiting();
    // Ten polls within a millisecond, so the key has brought back the short rests from the
    // beginning.
    EXPECT_LE(window.now - before, 1000);
}

TEST_F(WindowRuntime, DelayHandlesEventsAndTakesItsTime) {
    FakeWindow& window = start_window("");
    window.typed.push_back({50 * 1000, {'a', 0x1E}});
    const int pumps = window.pumps;
    delay_ms(200);
    // The key at 50 ms ended a rest inside the pause, yet the pause goes on to its full 200 and
    // leaves the key in the buffer.
    EXPECT_EQ(window.now, 200 * 1000);
    EXPECT_GE(window.pumps - pumps, 2);  // at the start, and when the key came
    EXPECT_TRUE(key_waiting());
}

TEST_F(WindowRuntime, PausesInARowKeepToTheirScheduleWhateverTheSleepsOvershoot) {
    FakeWindow& window = start_window("");
    // With 400 microseconds too much on each sleep, 80 pauses would run at least 32 ms late if
    // each were counted from the end of the last.
    window.oversleep = 400;
    // The notes of a tune: a tone's time, a key poll, the next.
    for (int note = 0; note < 40; ++note) {
        delay_ms(291);
        delay_ms(42);
        key_waiting();
    }
    // 40 notes of 291 + 42 = 333 ms are 13320 ms, and only 2 ms more are allowed. A pause right
    // after another therefore has to count from when the last one was due to end.
    EXPECT_LT(window.now, 40 * 333 * 1000 + 2000) << "the overshoots did not add up";
    EXPECT_GE(window.now, 40 * 333 * 1000);
}

TEST_F(WindowRuntime, APauseAfterOtherWorkRunsFromItsCall) {
    FakeWindow& window = start_window("");
    delay_ms(100);
    // The other side of keeping to a schedule: counted from the end of the first pause, the second
    // would be only 50 ms long. After real work it has to give its full 100 from the call.
    window.now += 50 * 1000;  // the program draws for 50 ms
    const std::int64_t called = window.now;
    delay_ms(100);
    EXPECT_GE(window.now, called + 100 * 1000);
}

// Through the real start.
TEST_F(RuntimeStart, NoWindowIs253AndSaysToUseHeadless) {
    // The window makers passed in run are null, so without --headless there is nothing to show the
    // program on. The message must name the option that helps.
    EXPECT_EXIT(run({"probe"}), ::testing::ExitedWithCode(253), "--headless");
}

TEST_F(RuntimeStart, InterruptEndsTheProgramWith0AtItsNextKeyWait) {
    fs::path trace = dir_ / "trace.txt";
    // Does its own start instead of calling run, because the signal has to be raised between the
    // start and the first key wait.
    auto interrupted = [&] {
        std::vector<std::string> words{"probe", "--headless", "--trace=" + trace.string()};
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(words.size());
        plat::use_backends({plat::make_headless_backend, nullptr, nullptr});
        plat::start(argc, argv.data(), probe);
        // Raised only after start, which prepares the runtime for it. By default SIGTERM would
        // kill the process, and the exit code 0 expected below could not come about.
        std::raise(SIGTERM);
        delay_ms(10);
        for (;;) key_waiting();
    };
    EXPECT_EXIT(interrupted(), ::testing::ExitedWithCode(0), "");
    // The pause ran its full 10 ms in spite of the signal, and the first poll after it ended the
    // program in the usual way, with the exit line in the trace.
    EXPECT_EQ(slurp(trace), "10 exit 0\n");
}

}  // namespace
}  // namespace plat
