// The line editor driven by key scripts on the headless runtime: what it
// returns, what it leaves on the screen and what the speaker does.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/letters/letters.h"
#include "common/screen/ink.h"
#include "common/screen/line_editor.h"
#include "common/screen/text.h"
#include "platform/core/framebuffer.h"
#include "platform/core/runtime.h"

namespace {

using screen::EditorSounds;

// Takes the codes as ints so that rows can name values above 127 in decimal. Each is narrowed to
// one byte, so codes({161, 92}) is a two-byte string that compares byte by byte with what the
// editor returns.
std::string codes(std::initializer_list<int> list) {
    std::string s;
    for (int c : list) s.push_back(static_cast<char>(c));
    return s;
}

std::string repeated(const std::string& part, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += part;
    return s;
}

// A script that types `text` in quotes, then `rest` (which closes the quote).
std::string typed(const std::string& text, const char* rest) {
    // `rest` may add more keys before it closes the quote: typed("dd", "bj?\" Enter") gives the
    // script "ddbj?" Enter, with the quotes around the keys. Without a closing quote in `rest` the
    // word Enter would be part of the quoted text.
    std::string s(1, '"');
    s += text;
    s += rest;
    return s;
}

// Readable failure output for texts of letter-set codes.
std::string shown(const std::string& text) {
    std::ostringstream out;
    out << '{';
    // The cast through uint8_t keeps codes above 127 positive where char is signed: 161 prints as
    // 161 and not as -95. An empty text prints as {}.
    for (std::size_t i = 0; i < text.size(); ++i)
        out << (i ? "," : "") << static_cast<int>(static_cast<std::uint8_t>(text[i]));
    out << '}';
    return out.str();
}

// One sounding of the speaker as read back from the trace. Equality needs the same pitch and the
// same length to the millisecond, which lets whole vectors of tones be compared at once.
struct Tone {
    int hz;
    int ms;  // how long it sounded
    bool operator==(const Tone&) const = default;
};
// GoogleTest finds this through the namespace of Tone when a comparison fails, and prints
// 1500Hz/50ms in place of raw bytes.
std::ostream& operator<<(std::ostream& out, const Tone& t) { return out << t.hz << "Hz/" << t.ms << "ms"; }

// The sound of record_manager for refusals and mode switches alike. The converter uses it too, but
// there just for keys that are not accepted at all.
const Tone click_tone{1500, 50};
// The converter's sound for a mode switch, Backspace on an empty text, a broken text rule and a
// letter past the right limit.
const Tone beep_tone{440, 100};

// Each test gets a folder of its own for the trace and the screenshots. A test may run the editor
// many times: start() ends the run before it, and tones() ends the current one to read its trace.
// Checks of the screen or the ink therefore have to come between edit() and tones().
class LineEditorTest : public ::testing::Test {
protected:
    // The size has to match the framebuffers built by reference() and the pixel bounds in
    // band_difference(), which assume 640 by 480.
    static constexpr plat::ProgramInfo info{"cardbase2", 640, 480};

    void SetUp() override {
        // Process id and test name together keep test processes that run side by side out of each
        // other's files.
        folder_ = std::filesystem::temp_directory_path() /
                  ("line_editor_" + std::to_string(::getpid()) + "_" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an earlier process with the same id may have left, so that no old trace or
        // screenshot can be read as a new one.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        // The runtime is stopped before its folder goes, since the trace file lies in there. After
        // tones() the flag is already false and there is nothing left to stop.
        if (started_) plat::stop_for_test();
        std::filesystem::remove_all(folder_);
    }
    // Starts the runtime with the key script and opens the screen in the
    // given entry colour.
    void start(const std::string& keys, int ink = 15) {
        // Lets a test call edit() in a row without tones() in between; two runs are never up at
        // once.
        if (started_) plat::stop_for_test();
        plat::TestSetup setup;
        setup.keys = keys;
        // All runs of one test share this path, so the counts per row rely on each run being read
        // by tones() before the next one starts.
        setup.trace_path = trace_file();
        plat::start_for_test(info, setup);
        started_ = true;
        screen::open_graphics();
        // Set once the screen is open, so that the editor begins with this ink; tests then check
        // that the same ink is still set when it returns.
        screen::set_ink(ink);
    }

    // Runs one whole editing session and returns the text. The runtime stays up afterwards, so the
    // caller can still look at the screen. The defaults give kind 0 with room for 64 cells, (629 -
    // 110) / 8 rounded down, and for 160 codes.
    std::string edit(const std::string& keys, int kind = 0, int x = 110, int y = 45, int limit = 629,
                     std::size_t capacity = 160, EditorSounds sounds = EditorSounds::record_manager,
                     int ink = 15) {
        start(keys, ink);
        // A text the editor has to replace: if it kept or extended the old content, even the test
        // with a bare Enter would see "stale" in the result.
        std::string text = "stale";
        try {
            // Returns when the script's Enter is read. A script that runs out earlier ends the
            // program by exception, which is turned into a test failure here so that the other
            // rows still run.
            screen::edit_line(kind, x, y, limit, text, capacity, sounds);
        } catch (const plat::ProgramExit& exit) {
            ADD_FAILURE() << "the run ended with " << exit.code << " before Enter was read";
        }
        return text;
    }

    std::string trace_file() const { return (folder_ / "trace.txt").string(); }
    std::string shot_file(const std::string& name) const { return (folder_ / name).string(); }

    // The tones of the trace with their lengths.
    std::vector<Tone> tones() {
        // The stop comes first so that the trace is complete when it is read. It is not guarded by
        // started_, so call this once for each run.
        plat::stop_for_test();
        // Keeps TearDown() and the next start() from stopping the same run a second time.
        started_ = false;
        std::vector<Tone> out;
        std::ifstream in(trace_file());
        std::string line;
        // -1 stands for silence. Zero cannot, because a tone may begin at millisecond 0.
        long start_ms = -1;
        int hz = 0;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            long ms = 0;
            std::string what;
            words >> ms >> what;
            if (what == "tone") {
                // A tone that starts while another sounds ends that one. It is stored before the
                // new pitch is read, so `hz` still holds the old pitch here.
                if (start_ms >= 0) out.push_back({hz, static_cast<int>(ms - start_ms)});
                words >> hz;
                start_ms = ms;
            } else if (what == "quiet" && start_ms >= 0) {
                // The lines "200 tone 1500" and "250 quiet" give {1500, 50}. A quiet with no tone
                // before it is skipped, and a tone with no end in the trace is not reported.
                out.push_back({hz, static_cast<int>(ms - start_ms)});
                start_ms = -1;
            }
        }
        return out;
    }

    std::filesystem::path folder_;
    // True from start() until the run is stopped by tones(), TearDown() or the next start().
    bool started_ = false;
};

// The codes drawn as the editor draws them, on a screen of their own.
plat::Framebuffer reference(const std::string& text, int x, int y, int colour = 15,
                            screen::GlyphSet set = screen::GlyphSet::record_manager) {
    // A separate framebuffer, so the expected picture can be drawn while the editor's own screen
    // stays as it was left.
    plat::Framebuffer fb(640, 480);
    fb.set_colour(colour);
    auto px = static_cast<std::int16_t>(x);
    auto py = static_cast<std::int16_t>(y);
    // A glyph's place can depend on the code before it: 224 is drawn five rows higher after 217.
    // The first code has none before it, and a space stands in.
    std::uint8_t previous = ' ';
    for (char ch : text) {
        const auto c = static_cast<std::uint8_t>(ch);
        // px and py are variables of their own because drawing a mark has to move the pen back by
        // a cell. The loop adds 8 for each code, marks included, yet the letter after a mark
        // belongs in the very next cell.
        screen::draw_glyph(fb, c, previous, px, py, set);
        px = static_cast<std::int16_t>(px + 8);
        previous = c;
    }
    return fb;
}

// The first pixel of the field's band where the screen and the reference
// differ, as "x,y: got a, want b"; empty when they agree.
std::string band_difference(const plat::Framebuffer& want, int x1, int y, int x2) {
    // The band runs from 12 rows above y to 21 below and 16 pixels past both ends, so it also
    // catches leftovers of raised marks and of the cursor. Columns are clipped to the screen,
    // which matters for fields that start at 0 or end at 639; rows are not, so y must leave that
    // room.
    const plat::Framebuffer& got = plat::screen();
    for (int py = y - 12; py <= y + 21; ++py)
        for (int px = std::max(0, x1 - 16); px <= std::min(639, x2 + 16); ++px)
            if (got.get_pixel(px, py) != want.get_pixel(px, py))
                return std::to_string(px) + "," + std::to_string(py) + ": got " +
                       std::to_string(got.get_pixel(px, py)) + ", want " +
                       std::to_string(want.get_pixel(px, py));
    return "";
}

// Looks at columns x+1 to x+7, the ones the cursor fills, over the full height of the band. Column
// x itself is not looked at.
bool cell_is_black(int x, int y) {
    for (int py = y - 12; py <= y + 21; ++py)
        for (int px = x + 1; px <= x + 7; ++px)
            if (plat::screen().get_pixel(px, py) != 0) return false;
    return true;
}

// One lit pixel is enough, so this tells that something is drawn in the cell but not which glyph.
// Use band_difference() for the exact picture.
bool cell_has_ink(int x, int y) {
    for (int py = y - 1; py <= y + 13; ++py)
        for (int px = x; px <= x + 7; ++px)
            if (plat::screen().get_pixel(px, py) != 0) return true;
    return false;
}

// RGB of one pixel of a screenshot.
std::optional<std::uint32_t> png_pixel(const std::string& file, int x, int y) {
    // A file that is missing or cannot be decoded gives nullopt, which equals no colour, so the
    // comparison in the test fails without a crash. x and y must lie inside the image.
    png_image image{};
    // libpng refuses to read the header unless the version is filled in beforehand.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
    // Set between the two read calls: the header has been read by now, and libpng converts the
    // pixels to this format whatever the file stores. PNG_IMAGE_SIZE below depends on it too.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return std::nullopt;
    // A row stride of 0 above means rows without padding, three bytes a pixel. In an image 640
    // wide, pixel 111,48 starts at (48 * 640 + 111) * 3 = 92493.
    const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 3;
    // Red goes into the high byte, so white compares as 0xFFFFFF.
    return (std::uint32_t{pixels[at]} << 16) | (std::uint32_t{pixels[at + 1]} << 8) | pixels[at + 2];
}

// ---------------------------------------------------------------------------
// The layout tables.

struct KeyCode {
    char key;
    int code;
};

TEST(KeyboardLayout, TwentyKeysGiveTheirAsciiCodes) {
    // The mapping is not a swap: '#' gives '2', while '2' gives '/'. That is why the script "#2"
    // yields "2/" in the letter-set mode tests further down.
    const KeyCode rows[] = {
        {'!', '.'}, {'"', '.'}, {'#', '2'}, {'$', '3'}, {'%', '4'}, {'(', '6'}, {')', '7'},
        {'*', '5'}, {'+', '9'}, {'2', '/'}, {'@', '1'}, {'B', '%'}, {'M', '?'}, {'Q', '0'},
        {'3', '-'}, {'X', ')'}, {'Z', '('}, {'_', '8'}, {'}', ','}, {'W', '"'},
    };
    for (const KeyCode& row : rows)
        EXPECT_EQ(screen::layout_code(static_cast<std::uint8_t>(row.key)), row.code) << "key " << row.key;
}

TEST(KeyboardLayout, KeysOutsideTheTablePassUnchanged) {
    // The backquote has to come through as itself because the editor takes it as the mode switch,
    // and the backslash because code 92 has combination rules of its own.
    for (int key : {int{' '}, int{'\\'}, int{'`'}, int{'|'}, int{'~'}, 8, 13, 27, 127, 0})
        EXPECT_EQ(screen::layout_code(static_cast<std::uint8_t>(key)), key) << "key " << key;
}

TEST(KeyboardLayout, SeventyKeysReachEveryLetterSetCodeOneOfThemTwice) {
    // Counts how many keys lead to each code. The codes 161..228 and 235 make 69, so 70 keys can
    // cover them all with one code reached twice.
    std::vector<int> keys_per_code(256, 0);
    int letter_keys = 0;
    for (int key = 33; key <= 126; ++key) {
        const int code = screen::layout_code(static_cast<std::uint8_t>(key));
        // Results below 128 are the ASCII keys and the unchanged ones of the tests above; 20 and 4
        // of them plus 70 make up the 94 printable keys.
        if (code >= 128) {
            ++letter_keys;
            ++keys_per_code[code];
        }
    }
    EXPECT_EQ(letter_keys, 70);
    int doubled = 0;
    for (int code = 128; code < 256; ++code) {
        const bool letter_set = (code >= 161 && code <= 228) || code == 235;
        if (letter_set) {
            EXPECT_GE(keys_per_code[code], 1) << "code " << code << " has no key";
        } else {
            EXPECT_EQ(keys_per_code[code], 0) << "code " << code;
        }
        // The two keys that share a code are '1' and 'k', which stand in the next table with the
        // same character.
        if (keys_per_code[code] == 2) ++doubled;
        EXPECT_LE(keys_per_code[code], 2) << "code " << code;
    }
    EXPECT_EQ(doubled, 1);
}

// The letter rows are the standard Thai layout; the three keys whose Thai
// character the letter set lacks give a look-alike or a code of no other key.
TEST(KeyboardLayout, LetterRowsAreTheStandardThaiLayout) {
    // Many scripts below lean on these rows: 'd' types 161, '-' 162, '8' 163 and 'S' 164, and the
    // marks used most are 'b' for 217 and 'j' for 224.
    const std::pair<char, const char*> rows[] = {
        {'1', "า"}, {'4', "ภ"}, {'5', "ถ"}, {'6', "ุ"},  {'^', "ู"},  {'7', "ึ"},   {'&', "๎"},  {'8', "ค"},
        {'9', "ต"}, {'0', "จ"}, {'-', "ข"}, {'=', "ช"}, {'q', "ๆ"}, {'w', "ไ"},  {'e', "ำ"}, {'E', "ฎ"},
        {'r', "พ"}, {'R', "ฑ"}, {'t', "ะ"}, {'T', "ธ"}, {'y', "ั"},  {'Y', "ํ"},   {'u', "ี"},  {'U', "๊"},
        {'i', "ร"}, {'I', "ณ"}, {'o', "น"}, {'O', "ฯ"}, {'p', "ย"}, {'P', "ญ"},  {'[', "บ"}, {'{', "ฐ"},
        {']', "ล"}, {'a', "ฟ"}, {'A', "ฤ"}, {'s', "ห"}, {'S', "ฆ"}, {'d', "ก"},  {'D', "ฏ"}, {'f', "ด"},
        {'F', "โ"}, {'g', "เ"}, {'G', "ฌ"}, {'h', "้"},  {'H', "็"},  {'j', "่"},   {'J', "๋"},  {'k', "า"},
        {'K', "ษ"}, {'l', "ส"}, {'L', "ศ"}, {';', "ว"}, {':', "ซ"}, {'\'', "ง"}, {'z', "ผ"}, {'x', "ป"},
        {'c', "แ"}, {'C', "ฉ"}, {'v', "อ"}, {'V', "ฮ"}, {'b', "ิ"},  {'n', "ื"},   {'N', "์"},  {'m', "ท"},
        {',', "ม"}, {'<', "ฒ"}, {'.', "ใ"}, {'>', "ฬ"}, {'/', "ฝ"}, {'?', "ฺ"},
    };
    for (const auto& [key, character] : rows) {
        // The code is turned into UTF-8 before it is compared, so a row passes when the layout and
        // the letter table agree on the character.
        const auto code = static_cast<std::uint8_t>(screen::layout_code(static_cast<std::uint8_t>(key)));
        int unknown = 0;
        EXPECT_EQ(letters::to_utf8(std::string(1, static_cast<char>(code)), unknown), character)
            << "key " << key;
    }
}

TEST(KeyboardLayout, AltTableHasSeventeenKeys) {
    // Pairs of scan code and the sign it gives. The scripts below use 16 (Alt-Q), 35 (Alt-H), 45
    // (Alt-X) and 48 (Alt-B).
    const std::pair<int, int> rows[] = {
        {16, 131}, {17, 130}, {18, 136}, {19, 137}, {20, 138}, {22, 129}, {23, 139}, {24, 147}, {30, 132},
        {32, 143}, {33, 144}, {35, 150}, {37, 140}, {44, 133}, {45, 128}, {46, 135}, {48, 151},
    };
    int found = 0;
    // Zero means that a scan code has no sign. Counting over all 256 shows that no key outside the
    // rows has one; the loop after it then checks the values.
    for (int scan = 0; scan < 256; ++scan)
        if (screen::alt_code(static_cast<std::uint8_t>(scan)) != 0) ++found;
    EXPECT_EQ(found, 17);
    for (auto [scan, code] : rows) EXPECT_EQ(screen::alt_code(static_cast<std::uint8_t>(scan)), code);
}

// ---------------------------------------------------------------------------
// The combination rules, one or more rows per rule with their neighbours
// that pass.

struct Combination {
    // One pair of codes: `k` is the code being typed and `l` the one before it. The rule number
    // labels the row in a failure; the check itself just asks whether it is 0.
    int rule;  // 0: a pair no rule refuses
    int k;
    int l;
};

TEST(CombinationRules, RefuseExactlyThePairsOfTheirRule) {
    // Order within a pair matters, and close neighbours differ: 205 after 204 is refused but 204
    // after 204 passes, and 215 after 92 is refused while 205 after 92 passes.
    const Combination rows[] = {
        {1, 205, 215},
        {2, 205, 205},
        {2, 205, 216},
        {2, 222, 222},
        {2, 222, 216},
        {3, 205, 204},
        {3, 222, 214},
        {3, 205, 217},
        {3, 222, 228},
        {3, 205, 235},
        {3, 205, '7'},
        {3, 222, '~'},
        {3, 205, '?'},
        {4, 92, 92},
        {5, 215, 92},
        {5, 216, 92},
        {6, 92, 215},
        {6, 92, 216},
        {7, 207, 204},
        {7, 215, 228},
        {7, 221, '/'},
        {7, 223, 207},
        {7, 235, 235},
        {7, 217, 222},
        {8, 223, 222},
        {8, 224, 204},
        {8, 228, 228},
        {8, 226, 206},
        {8, 225, '"'},
        // Left alone by every rule.
        {0, 222, 215},
        {0, 205, 161},
        {0, 224, 207},
        {0, 224, 217},
        {0, 228, 221},
        {0, 207, 161},
        {0, 217, '.'},
        {0, 92, 161},
        {0, 161, 92},
        {0, 204, 204},
        {0, 205, 92},
        {0, 215, 161},
        {0, 222, 229},
        {0, 224, 215},
        {0, 217, 236},
        {0, 215, 203},
        {0, 207, 46},
    };
    for (const Combination& row : rows)
        EXPECT_EQ(
            screen::combination_refused(static_cast<std::uint8_t>(row.k), static_cast<std::uint8_t>(row.l)),
            row.rule != 0)
            << "rule " << row.rule << ": " << row.k << " after " << row.l;
}

struct TypedCase {
    const char* name;
    const char* keys;
    std::string want;
    // The number of tones expected. The backquote sounds as well, so a row that switches modes
    // counts one for each switch on top of its refused keys.
    int refusals;
};

// The rules at work in the editor's letter-set mode: the last key of each
// row is refused.
TEST_F(LineEditorTest, CombinationRulesRefuseTheLastKeyOfEachRow) {
    // Each row starts with 'd' because a mark cannot begin a text. "dt?" gives 161 and 204, then
    // 205 is refused with one click. The script language needs two backslashes for one, so four of
    // them in a script are two key presses.
    const TypedCase rows[] = {
        {"rule 1: 205 after 215", "\"d6?\" Enter", codes({161, 215}), 1},
        {"rule 2: 222 after 216", "\"d^Y\" Enter", codes({161, 216}), 1},
        {"rule 3: 205 after 204", "\"dt?\" Enter", codes({161, 204}), 1},
        {"rule 4: 92 after 92", "\"d\\\\\\\\\" Enter", codes({161, 92}), 1},
        {"rule 5: 215 after 92", "\"d\\\\6\" Enter", codes({161, 92}), 1},
        {"rule 6: 92 after 215", "\"d6\\\\\" Enter", codes({161, 215}), 1},
        {"rule 7: 217 after 204", "\"dtb\" Enter", codes({161, 204}), 1},
        {"rule 8: 224 after 222", "\"dYj\" Enter", codes({161, 222}), 1},
        {"none: 224 stacks on 217", "\"dbj\" Enter", codes({161, 217, 224}), 0},
        {"none: 205 under a letter", "\"d?\" Enter", codes({161, 205}), 0},
    };
    for (const TypedCase& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shown(edit(row.keys)), shown(row.want));
        EXPECT_EQ(tones().size(), static_cast<std::size_t>(row.refusals));
    }
}

// ---------------------------------------------------------------------------
// Basic editing.

TEST_F(LineEditorTest, EnterOnEmptyReturnsTheEmptyTextAndLeavesNoCursor) {
    // An ink other than the default 15 shows that the editor puts the caller's colour back after
    // drawing its cursor.
    EXPECT_EQ(edit("Enter", 0, 110, 45, 400, 160, EditorSounds::record_manager, 14), "");
    EXPECT_EQ(screen::ink(), 14);
    // An untouched framebuffer is the reference here: any pixel the cursor leaves behind in the
    // band is a difference.
    EXPECT_EQ(band_difference(plat::Framebuffer(640, 480), 110, 45, 400), "");
    EXPECT_TRUE(tones().empty());
}

TEST_F(LineEditorTest, TypedCodesStayDrawnInTheEntryColour) {
    const std::string text = edit("\"d-8Q\" Enter", 0, 110, 73, 400, 160, EditorSounds::record_manager, 14);
    EXPECT_EQ(shown(text), shown(codes({161, 162, 163, '0'})));
    EXPECT_EQ(band_difference(reference(text, 110, 73, 14), 110, 73, 400), "");
    EXPECT_EQ(screen::ink(), 14);
}

TEST_F(LineEditorTest, LetterSetModeTypesThroughTheLayoutAndLatinModeDoesNot) {
    // The tones here come from the backquotes alone. In the fourth row 'd' gives 161, a switch
    // clicks, 'a' is kept as it is, a second switch clicks and 'd' gives 161 again.
    const TypedCase rows[] = {
        {"hash gives 2, two gives slash", "\"#2\" Enter", "2/", 0},
        {"backquote: Latin keys", "\"`#2aQ\" Enter", "#2aQ", 1},
        {"two backquotes: letter set again", "\"``#2\" Enter", "2/", 2},
        {"backquote between letters, never stored", "\"d`a`d\" Enter", codes({161, 'a', 161}), 2},
        {"space and the unchanged keys", "\"d |~\" Enter", codes({161, ' ', '|', '~'}), 0},
    };
    for (const TypedCase& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shown(edit(row.keys)), shown(row.want));
        EXPECT_EQ(tones().size(), static_cast<std::size_t>(row.refusals));
    }
}

TEST_F(LineEditorTest, BackquoteSwitchesBetweenBlockAndUnderlineCursor) {
    // The pictures are taken between keys because Enter removes the cursor. They show it at the
    // start, after one switch, after the second switch and after a letter.
    const std::string keys = "shot=" + shot_file("0.png") + " \"`\" shot=" + shot_file("1.png") +
                             " \"`\" shot=" + shot_file("2.png") + " \"d\" shot=" + shot_file("3.png") +
                             " Enter";
    EXPECT_EQ(shown(edit(keys, 0, 110, 45)), shown(codes({161})));
    const std::uint32_t white = 0xFFFFFF;
    // Cursor body rows 3..9 only in the block; rows 10 and 11 in both.
    EXPECT_EQ(png_pixel(shot_file("0.png"), 111, 48), white);
    EXPECT_EQ(png_pixel(shot_file("0.png"), 117, 56), white);
    EXPECT_EQ(png_pixel(shot_file("1.png"), 111, 48), 0u);
    EXPECT_EQ(png_pixel(shot_file("1.png"), 114, 54), 0u);
    EXPECT_EQ(png_pixel(shot_file("1.png"), 111, 55), white);
    EXPECT_EQ(png_pixel(shot_file("1.png"), 117, 56), white);
    // The columns on both sides of the underline stay black, which fixes its width at seven
    // pixels.
    EXPECT_EQ(png_pixel(shot_file("1.png"), 110, 56), 0u);
    EXPECT_EQ(png_pixel(shot_file("1.png"), 118, 56), 0u);
    EXPECT_EQ(png_pixel(shot_file("2.png"), 111, 48), white);
    // After a code the cursor stands in the next cell.
    EXPECT_EQ(png_pixel(shot_file("3.png"), 119, 48), white);
    // The letter moved the pen from 110 to 118, so the cursor now covers 119 to 125.
    EXPECT_EQ(png_pixel(shot_file("3.png"), 125, 56), white);
}

TEST_F(LineEditorTest, FilteredKindsShowTheUnderlineCursor) {
    const std::string keys = "shot=" + shot_file("0.png") + " Enter";
    EXPECT_EQ(edit(keys, 2, 110, 45), "");
    EXPECT_EQ(png_pixel(shot_file("0.png"), 111, 48), 0u);
    EXPECT_EQ(png_pixel(shot_file("0.png"), 111, 55), 0xFFFFFFu);
}

TEST_F(LineEditorTest, BackspaceOnEmptySoundsAndChangesNothing) {
    // The refused Backspace must not end or upset the session: the letter typed after it is still
    // taken.
    EXPECT_EQ(shown(edit("Backspace \"d\" Enter")), shown(codes({161})));
    EXPECT_EQ(tones(), std::vector<Tone>{click_tone});
}

TEST_F(LineEditorTest, BackspaceTakesTheLastCodeOffTheScreen) {
    // Three codes less two leave 161, and 164 goes into the second cell. The comparison fails if
    // anything of 162 or 163 is still on the screen.
    const std::string text = edit("\"d-8\" Backspace Backspace \"S\" Enter");
    EXPECT_EQ(shown(text), shown(codes({161, 164})));
    EXPECT_EQ(band_difference(reference(text, 110, 45), 110, 45, 629), "");
}

TEST_F(LineEditorTest, BackspaceAfterAMarkRemovesOnlyTheMarkAndThePenStays) {
    // The next letter lands in the second cell, so the pen did not move.
    const std::string text = edit("\"db\" Backspace \"-\" Enter");
    EXPECT_EQ(shown(text), shown(codes({161, 162})));
    EXPECT_EQ(band_difference(reference(text, 110, 45), 110, 45, 629), "");
}

TEST_F(LineEditorTest, BackspaceErasesALiftedMarkWhereItWasDrawn) {
    // What is left must look as if the removed code had never been typed. In "-ej" the 224 sits
    // left of the pen and raised, so it has to be erased there; where two marks share pixels,
    // erasing one must not take pixels from the other.
    const TypedCase rows[] = {
        {"stacked on 217: five rows up", "\"dbj\" Backspace Enter", codes({161, 217}), 0},
        {"after 207: a cell left and five rows up", "\"-ej\" Backspace Enter", codes({162, 207}), 0},
        {"the sign before its letter", "\"-e\" Backspace Enter", codes({162}), 0},
        // Marks that share pixels: the one left keeps all of its own.
        {"227 over 235", "\"d&J\" Backspace Enter", codes({161, 235}), 0},
        {"92 under 205", "\"d?\\\\\" Backspace Enter", codes({161, 205}), 0},
    };
    for (const TypedCase& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = edit(row.keys);
        EXPECT_EQ(shown(text), shown(row.want));
        EXPECT_EQ(band_difference(reference(text, 110, 45), 110, 45, 629), "");
    }
}

// ---------------------------------------------------------------------------
// Codes that cannot begin a text.

TEST_F(LineEditorTest, CodesThatCannotBeginATextAreRefusedFirst) {
    // The keys giving 92, 204..207, 213..228 and 235 in letter-set mode.
    const char* const first_keys[] = {"\\\\", "t", "?", "k", "1", "e", "q", "O", "6", "^", "b", "u",
                                      "7",    "n", "y", "Y", "H", "j", "h", "U", "J", "N", "&"};
    for (const char* first : first_keys) {
        SCOPED_TRACE(first);
        EXPECT_EQ(shown(edit(std::string("\"") + first + "d\" Enter")), shown(codes({161})));
        EXPECT_EQ(tones(), std::vector<Tone>{click_tone});
    }
}

TEST_F(LineEditorTest, LetterSetCodesThatMayBeginATextAreTaken) {
    // 208..212 are letters; 203 the last of the shifted top row.
    EXPECT_EQ(shown(edit("\"gcF.wV\" Enter")), shown(codes({208, 209, 210, 211, 212, 203})));
    EXPECT_TRUE(tones().empty());
}

// ---------------------------------------------------------------------------
// The backslash in every kind and mode.

struct BackslashCase {
    // Like TypedCase, with the kind added, and with the same count of tones that includes mode
    // switches.
    const char* name;
    int kind;
    const char* keys;
    std::string want;
    int refusals;
};

TEST_F(LineEditorTest, TwoBackslashesInARowAreRefusedInEveryKindAndMode) {
    // In Latin mode one tone belongs to the backquote, so "`a" and two backslashes make two and
    // the row with the backslashes apart makes one. Kinds 2 to 4 refuse both presses because the
    // character is outside their class.
    const BackslashCase rows[] = {
        {"letter set", 0, "\"d\\\\\\\\\" Enter", codes({161, 92}), 1},
        {"letter set, first", 0, "\"\\\\\" Enter", "", 1},
        {"Latin", 0, "\"`a\\\\\\\\\" Enter", codes({'a', 92}), 2},
        {"Latin, first", 0, "\"`\\\\\" Enter", "", 2},
        {"Latin, apart", 0, "\"`a\\\\a\\\\\" Enter", codes({'a', 92, 'a', 92}), 1},
        {"kind 1", 1, "\"a\\\\\\\\\" Enter", codes({'a', 92}), 1},
        {"kind 1, first", 1, "\"\\\\a\" Enter", "a", 1},
        {"kind 2 takes none", 2, "\"a\\\\\\\\\" Enter", "a", 2},
        {"kind 3 takes none", 3, "\"1\\\\\\\\\" Enter", "1", 2},
        {"kind 4 takes none", 4, "\"a\\\\\\\\\" Enter", "a", 2},
        {"other kinds edit the letter set", 7, "\"d\\\\\\\\\" Enter", codes({161, 92}), 1},
    };
    for (const BackslashCase& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shown(edit(row.keys, row.kind)), shown(row.want));
        EXPECT_EQ(tones().size(), static_cast<std::size_t>(row.refusals));
    }
}

// ---------------------------------------------------------------------------
// The filtered kinds.

TEST_F(LineEditorTest, KindThreeTakesDigitsMinusAndPointOnly) {
    // Backspace removes the point, then 'a', Esc, F1 and Alt-X are refused with one click each. If
    // the 45 of Alt-X were read as a key of its own, the text would become "1--" and the 7 would
    // find no room.
    const std::string text = edit("\"1-.\" Backspace \"a\" Esc F1 Alt-X \"7\" Enter", 3, 240, 213, 264);
    // Alt-X arrives as 0 and 45, the code of "-": refused as one key.
    EXPECT_EQ(text, "1-7");
    EXPECT_EQ(tones(), std::vector<Tone>(4, click_tone));
}

TEST_F(LineEditorTest, NumberFieldHoldsThreeCells) {
    // The cells start at 240, 248 and 256. The third ends exactly at the limit of 264 and is
    // taken; a fourth would start there.
    EXPECT_EQ(edit("\"1234\" Enter", 3, 240, 213, 264), "123");
    EXPECT_TRUE(cell_has_ink(256, 213));
    EXPECT_TRUE(cell_is_black(264, 213));
}

struct FilterCase {
    int kind;
    const char* keys;
    std::string want;
    int refusals;
};

TEST_F(LineEditorTest, FilteredKindsAcceptTheirClassOnly) {
    // Kind 1 stores the backquote as a character and does not switch modes. Kind 2 takes letters
    // and digits. In the first row for kind 4 the letters, the spaces and '0' are taken, while '1'
    // and '.' are refused.
    const FilterCase rows[] = {
        {1, "\"a`~\" Tab Esc Ctrl-A \"Z\" Enter", "a`~Z", 3},
        {1, "Alt-Q Alt-B Alt-J F1 Home Enter", codes({131, 151}), 3},
        {2, "\"Ab9.- z_\" Enter", "Ab9z", 4},
        {2, "Home Alt-A Enter", "", 2},
        {3, "\"09.-+e \" Enter", "09.-", 3},
        {4, "\"A z0 1.\" Enter", "A z0 ", 2},
        {4, "Alt-Q Enter", "", 1},
    };
    for (const FilterCase& row : rows) {
        SCOPED_TRACE(row.keys);
        EXPECT_EQ(shown(edit(row.keys, row.kind)), shown(row.want));
        EXPECT_EQ(tones(), std::vector<Tone>(row.refusals, click_tone));
    }
}

TEST_F(LineEditorTest, AltSignsOnlyInLatinMode) {
    // An Alt or function key sounds once although it arrives as two codes. The second row's single
    // tone is the backquote, the third row has the backquote and two keys without a sign.
    const TypedCase rows[] = {
        {"letter-set mode refuses every Alt key", "Alt-Q \"d\" Enter", codes({161}), 1},
        {"Latin mode gives the Alt signs", "\"`\" Alt-Q Alt-X Alt-H Enter", codes({131, 128, 150}), 1},
        {"an Alt key outside the table", "\"`\" Alt-J Alt-Y Enter", "", 3},
        {"function and cursor keys", "F1 Left \"`\" F3 Enter", "", 4},
        {"control characters", "Esc Tab Ctrl-B \"d\" Enter", codes({161}), 3},
    };
    for (const TypedCase& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shown(edit(row.keys)), shown(row.want));
        EXPECT_EQ(tones().size(), static_cast<std::size_t>(row.refusals));
    }
}

// ---------------------------------------------------------------------------
// The right limit and the capacity.

TEST_F(LineEditorTest, RightLimitTakesThirtySixCellsFromX110ToLimit400) {
    // A cell fits while its right edge is not past the limit: the 36th starts at 390 and ends at
    // 398, the 37th would end at 406.
    const std::string text = edit(typed(repeated("d", 37), "\" Enter"), 0, 110, 73, 400);
    EXPECT_EQ(shown(text), shown(repeated(codes({161}), 36)));
    EXPECT_TRUE(cell_has_ink(110 + 35 * 8, 73));
    // The 37th was shown and blacked out again.
    EXPECT_TRUE(cell_is_black(110 + 36 * 8, 73));
    EXPECT_EQ(band_difference(reference(text, 110, 73), 110, 73, 400), "");
    EXPECT_EQ(tones(), std::vector<Tone>{click_tone});
}

TEST_F(LineEditorTest, MarksAreStillTakenAtTheRightLimit) {
    // Marks need no cell, so 217 and 224 still go onto the 36th letter after the 37th was refused.
    const std::string text = edit(typed(repeated("d", 37), "bj?\" Enter"), 0, 110, 73, 400);
    EXPECT_EQ(shown(text), shown(repeated(codes({161}), 36) + codes({217, 224})));
    EXPECT_EQ(band_difference(reference(text, 110, 73), 110, 73, 400), "");
    // The 37th letter and the 205 after 224 (rule 3).
    EXPECT_EQ(tones(), std::vector<Tone>(2, click_tone));
}

TEST_F(LineEditorTest, RightLimitInLatinModeAndFilteredKinds) {
    // Two cells end at 126, exactly the limit. The limit of 127 further down allows no more, since
    // a third cell would end at 134.
    EXPECT_EQ(edit("\"`abc\" Enter", 0, 110, 45, 126), "ab");
    EXPECT_TRUE(cell_is_black(126, 45));
    EXPECT_EQ(edit("\"abc\" Enter", 1, 110, 45, 127), "ab");
    EXPECT_TRUE(cell_is_black(126, 45));
}

TEST_F(LineEditorTest, CapacityRefusesCodesTheCallerCannotHold) {
    // The field has room for far more than four cells, so the refusal of 164 comes from the
    // capacity of 3 alone.
    const std::string text = edit("\"d-8S\" Enter", 0, 110, 45, 629, 3);
    EXPECT_EQ(shown(text), shown(codes({161, 162, 163})));
    EXPECT_TRUE(cell_is_black(110 + 3 * 8, 45));
    EXPECT_EQ(band_difference(reference(text, 110, 45), 110, 45, 629), "");
    EXPECT_EQ(tones(), std::vector<Tone>{click_tone});
}

TEST_F(LineEditorTest, CapacityCountsMarksAndLeavesNoTraceOfThem) {
    // Two codes fit: the letter and its mark; the stacked mark is refused.
    const std::string text = edit("\"dbj-\" Backspace Enter", 0, 110, 45, 629, 2);
    EXPECT_EQ(shown(text), shown(codes({161})));
    EXPECT_EQ(band_difference(reference(text, 110, 45), 110, 45, 629), "");
    EXPECT_EQ(tones(), std::vector<Tone>(2, click_tone));
}

TEST_F(LineEditorTest, CapacityRefusalLeavesTheMarkItOverlapsWhole) {
    // 227 shares pixels with 235. It is refused for lack of capacity, and taking it off the screen
    // again must leave 235 complete.
    const std::string text = edit("\"d&J\" Enter", 0, 110, 45, 629, 2);
    EXPECT_EQ(shown(text), shown(codes({161, 235})));
    EXPECT_EQ(band_difference(reference(text, 110, 45), 110, 45, 629), "");
}

TEST_F(LineEditorTest, CapacityAppliesInFilteredKinds) {
    EXPECT_EQ(edit("\"abcde\" Enter", 2, 110, 45, 629, 4), "abcd");
    EXPECT_EQ(tones(), std::vector<Tone>{click_tone});
}

TEST_F(LineEditorTest, TextStopsAt160CodesAndShowsNoCodeItDidNotTake) {
    // 54 cells of a letter with two stacked marks: 162 codes typed.
    const std::string text = edit(typed(repeated("dbj", 54), "\" Enter"), 0, 0, 45, 639);
    EXPECT_EQ(text.size(), 160u);
    EXPECT_EQ(shown(text), shown(repeated(codes({161, 217, 224}), 53) + codes({161})));
    EXPECT_EQ(band_difference(reference(text, 0, 45), 0, 45, 639), "");
    EXPECT_EQ(tones(), std::vector<Tone>(2, click_tone));
}

TEST_F(LineEditorTest, BackspaceAfterTheLastCodeThatFitsKeepsScreenAndTextTogether) {
    const std::string text =
        edit(typed(repeated("dbj", 54), "\" Backspace Backspace \"-\" Enter"), 0, 0, 45, 639);
    // The first Backspace takes the 54th letter and the second the 224 of the 53rd cell, leaving
    // 158 codes; 162 then goes into the 54th cell. Had the refused marks been counted, the
    // Backspaces would have been spent on them.
    EXPECT_EQ(shown(text), shown(repeated(codes({161, 217, 224}), 52) + codes({161, 217, 162})));
    EXPECT_EQ(band_difference(reference(text, 0, 45), 0, 45, 639), "");
}

// ---------------------------------------------------------------------------
// The two programs' sounds.

struct SoundCase {
    // One script with the tones expected from each of the two sound settings.
    const char* name;
    const char* keys;
    std::vector<Tone> record_manager;
    std::vector<Tone> converter;
};

TEST_F(LineEditorTest, TheTwoProgramsSoundDifferently) {
    // Keys that the editor does not accept at all click in both programs; the converter beeps
    // where a text rule, the limit, an empty text or a mode switch is the cause.
    const SoundCase rows[] = {
        {"refused key", "Esc Enter", {click_tone}, {click_tone}},
        {"refused Alt key in letter-set mode", "Alt-Q Enter", {click_tone}, {click_tone}},
        {"mode switch", "\"`\" Enter", {click_tone}, {beep_tone}},
        {"Backspace on empty", "Backspace Enter", {click_tone}, {beep_tone}},
        {"start rule", "\"t\" Enter", {click_tone}, {beep_tone}},
        {"combination rule", "\"dtb\" Enter", {click_tone}, {beep_tone}},
        {"backslash rule in Latin mode",
         "\"`a\\\\\\\\\" Enter",
         {click_tone, click_tone},
         {beep_tone, beep_tone}},
        {"beyond the right limit", "\"d-8\" Enter", {click_tone}, {beep_tone}},
    };
    for (const SoundCase& row : rows) {
        SCOPED_TRACE(row.name);
        // The limit of 126 leaves two cells, so the third letter of the last row is refused; the
        // other rows need no more than two.
        edit(row.keys, 0, 110, 45, 126, 160, EditorSounds::record_manager);
        EXPECT_EQ(tones(), row.record_manager);
        edit(row.keys, 0, 110, 45, 126, 160, EditorSounds::converter);
        EXPECT_EQ(tones(), row.converter);
    }
}

TEST_F(LineEditorTest, FilteredKindsSoundDifferentlyInTheTwoPrograms) {
    // Kind 1: a refused key clicks in both; the backslash rule beeps in the
    // converter.
    edit("Esc \"\\\\\" Enter", 1, 110, 45, 629, 160, EditorSounds::converter);
    // The extra parentheses are needed because the preprocessor would split the macro's arguments
    // at the comma inside the braces.
    EXPECT_EQ(tones(), (std::vector<Tone>{click_tone, beep_tone}));
    edit("Esc \"\\\\\" Enter", 1, 110, 45, 629, 160, EditorSounds::record_manager);
    EXPECT_EQ(tones(), (std::vector<Tone>{click_tone, click_tone}));
}

TEST_F(LineEditorTest, ConverterDrawsWithItsOwnGlyphs) {
    // Alt-H gives 150, a line piece in the converter's glyph table.
    const std::string text = edit("\"`\" Alt-H Alt-H Enter", 0, 110, 45, 629, 160, EditorSounds::converter);
    EXPECT_EQ(shown(text), shown(codes({150, 150})));
    // The reference has to be drawn with the converter's glyph set as well, since its default is
    // the record manager's.
    EXPECT_EQ(band_difference(reference(text, 110, 45, 15, screen::GlyphSet::converter), 110, 45, 629), "");
}

TEST(Click, Is1500HzFor50Ms) {
    // This test does not use the fixture, so it names its own trace file and removes it at the
    // end.
    const std::filesystem::path trace = std::filesystem::temp_directory_path() /
                                        ("line_editor_click_trace_" + std::to_string(::getpid()) + ".txt");
    plat::TestSetup setup;
    setup.trace_path = trace.string();
    plat::start_for_test({"cardbase2", 640, 480}, setup);
    screen::click();
    // Ends the run before the trace is opened, so that both lines are in the file.
    plat::stop_for_test();
    std::ifstream in(trace);
    std::string a, b;
    std::getline(in, a);
    std::getline(in, b);
    // A trace line is the time, a space and the event. Cutting after the first space leaves the
    // event, and std::stol below reads the time because it stops at that space.
    EXPECT_EQ(a.substr(a.find(' ') + 1), "tone 1500");
    EXPECT_EQ(b.substr(b.find(' ') + 1), "quiet");
    EXPECT_EQ(std::stol(b) - std::stol(a), 50);
    std::filesystem::remove(trace);
}

}  // namespace
