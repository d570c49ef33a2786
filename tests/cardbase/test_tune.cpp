// The tune player: the note table, the music notation against the speaker
// trace, and the keys that stop the tune. Headless, every wait is exact and
// the keyboard test after each note, a poll that finds no key, costs 1 ms.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cardbase/tune.h"
#include "platform/core/runtime.h"

namespace cardbase {
namespace {

// Plays music strings on the test runtime and compares the speaker trace, whose lines hold a time
// in milliseconds and then a tone with its frequency or quiet. The fixture owns the runtime and
// the trace file: start ends an earlier run and begins a new one with scripted keys, and trace
// reads the file while that run is still going. The music state is global and outlives a run, so
// played sets the base duration and rebuilds the note table first, while the play_tune tests leave
// that to the player.
class Tune : public ::testing::Test {
protected:
    void start(const std::string& keys = "") {
        // Lets a test call start several times, as the loops over key times and slowness do.
        stop();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        trace_ = std::filesystem::temp_directory_path() /
                 ("cardbase-tune-" + std::to_string(getpid()) + "-" + name + ".txt");
        plat::TestSetup setup;
        setup.keys = keys;
        setup.trace_path = trace_.string();
        plat::start_for_test({"tune", 640, 480}, setup);
        started_ = true;
    }
    void stop() {
        if (started_) plat::stop_for_test();
        started_ = false;
    }
    void TearDown() override {
        stop();
        std::filesystem::remove(trace_);
    }
    std::vector<std::string> trace() {
        // Opens the file afresh, so each call returns the whole trace so far, not just the lines
        // added since the last call.
        std::ifstream in(trace_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The trace of `music` played from a fresh music state at `slowness`.
    std::vector<std::string> played(const std::string& music, int slowness = 1) {
        start();
        // The parameter hides the global of the same name, hence the qualifier. build_note_table
        // resets the rest of the state but keeps this field, so the slowness survives the next
        // line.
        cardbase::music.base_duration = static_cast<std::int16_t>(1000 * slowness);
        build_note_table();
        play_music(music);
        return trace();
    }

    std::filesystem::path trace_;
    bool started_ = false;
};

// The lines of the trace that start a tone.
std::vector<std::string> tones(const std::vector<std::string>& trace) {
    std::vector<std::string> out;
    for (const auto& line : trace)
        if (line.find(" tone ") != std::string::npos) out.push_back(line);
    return out;
}

TEST(NoteTable, HoldsTheListedEntries) {
    build_note_table();
    EXPECT_EQ(note_table.size(), 117u);
    // A plain note stands at 3 + 7 * octave + letter, with C as 0 and B as 6: A in octave 3 is 3 +
    // 21 + 5 = 29, 440 Hz. Its raised form stands 60 higher, so G sharp in octave 3 is 28 + 60 =
    // 88, 415 Hz.
    const std::pair<int, int> entries[] = {{1, 28},   {22, 220}, {24, 262},  {29, 440},  {30, 494},
                                           {33, 659}, {88, 415}, {56, 6272}, {116, 6645}};
    for (auto [index, hz] : entries) EXPECT_EQ(note_table[index], hz) << "entry " << index;
    // Entries 57 and 58 would be A and B of octave 7; they hold 0, which the player treats as
    // silence.
    for (int index : {0, 57, 58, 59, 60}) EXPECT_EQ(note_table[index], 0) << "entry " << index;
    // Every raised note is the plain one a semitone up: B and E raised are C and F.
    EXPECT_EQ(note_table[2 + 60], note_table[3 + 7 * 0 + 0]);
    // Entry 26 is E in octave 3; raised, it stands at 86 and must equal F at 27.
    EXPECT_EQ(note_table[5 + 7 * 3 + 60], note_table[6 + 7 * 3]);
}

TEST(NoteTable, ResetsTheMusicStateButNotTheBaseDuration) {
    // Every field gets a value other than its default, so a field that the call failed to reset
    // would show. The articulation is in eighths of a note's time, 7 being the usual seven
    // eighths.
    music = {1, 6, 16, 200, 8, 3000};
    build_note_table();
    EXPECT_EQ(music.octave_shift, 0);
    EXPECT_EQ(music.octave, 3);
    EXPECT_EQ(music.default_length, 4);
    EXPECT_EQ(music.tempo, 120);
    EXPECT_EQ(music.articulation, 7);
    EXPECT_EQ(music.base_duration, 3000);
}

// One string of music and the exact trace it must give at a slowness. The times count from the
// start of the run, so an error in one note moves all the later lines too.
struct MusicCase {
    const char* what;
    const char* music;
    int slowness;
    std::vector<std::string> trace;
};

// GoogleTest finds this by argument lookup in the type's own namespace and prints the sentence
// when a case fails, instead of the raw contents.
void PrintTo(const MusicCase& c, std::ostream* os) { *os << c.what; }

class Music : public Tune, public ::testing::WithParamInterface<MusicCase> {};

TEST_P(Music, SoundsAsTheNotationSays) {
    EXPECT_EQ(played(GetParam().music, GetParam().slowness), GetParam().trace);
}

// A quarter at tempo 180 lasts 333 ms, 291 of them sounding; each note is
// followed by the 1 ms key poll, a pause by none.
const MusicCase music_cases[] = {
    {"quarter 333 of which 291 sound",
     "T180L4CC",
     1,
     {"0 tone 262", "291 quiet", "334 tone 262", "625 quiet"}},
    {"eighth 167 of which 146 sound",
     "T180L8CC",
     1,
     {"0 tone 262", "146 quiet", "168 tone 262", "314 quiet"}},
    {"P8 waits 150 without a poll", "T180P8C", 1, {"150 tone 262", "441 quiet"}},
    {"slowness 2 doubles every note and pause",
     "T180CP8C",
     2,
     {"0 tone 262", "584 quiet", "998 tone 262", "1582 quiet"}},
    {"O3BO4E plays B then the E above",
     "T180O3BO4E",
     1,
     {"0 tone 494", "291 quiet", "334 tone 659", "625 quiet"}},
    {"octave 3 C and A", "T180O3CA", 1, {"0 tone 262", "291 quiet", "334 tone 440", "625 quiet"}},
    {"G sharp in octave 3", "T180O3G#", 1, {"0 tone 415", "291 quiet"}},
    {"plus is a sharp too", "T180O3G+", 1, {"0 tone 415", "291 quiet"}},
    {"C flat sounds as C", "T180O3C-", 1, {"0 tone 262", "291 quiet"}},
    {"F flat sounds as F", "T180O3F-", 1, {"0 tone 349", "291 quiet"}},
    {"A flat is the raised G below", "T180O3A-", 1, {"0 tone 415", "291 quiet"}},
    {"MS sounds three quarters", "T180MSC", 1, {"0 tone 262", "250 quiet"}},
    {"ML sounds the whole time", "T180MLCD", 1, {"0 tone 262", "333 quiet", "334 tone 294", "667 quiet"}},
    {"MN goes back to seven eighths", "T180MLMNC", 1, {"0 tone 262", "291 quiet"}},
    {"C8 dotted lasts one and a half eighths",
     "T180C8.D",
     1,
     {"0 tone 262", "219 quiet", "251 tone 294", "542 quiet"}},
    {"C with two dots lasts 2.25 quarters",
     "T180C..D",
     1,
     {"0 tone 262", "656 quiet", "751 tone 294", "1042 quiet"}},
    {"a length after the sign", "T180C#8D", 1, {"0 tone 277", "146 quiet", "168 tone 294", "459 quiet"}},
    {"a dollar in the middle ends the string", "T180C$D", 1, {"0 tone 262", "291 quiet"}},
    {"lower case and blanks", "t180 o4 c", 1, {"0 tone 523", "291 quiet"}},
    {"the octave shift is added by O", "T180S1O3C", 1, {"0 tone 523", "291 quiet"}},
    {"octave 7's A falls on an empty entry: silent for its time",
     "T180O7AO3C",
     1,
     {"334 tone 262", "625 quiet"}},
    {"octave 7 G plain", "T180O7G", 1, {"0 tone 6272", "291 quiet"}},
    {"octave 7 G sharp is the last entry", "T180O7G#", 1, {"0 tone 6645", "291 quiet"}},
    {"octave 7 G flat is the raised F", "T180O7G-", 1, {"0 tone 5920", "291 quiet"}},
    {"octave 7 A flat is the raised G below", "T180O7A-", 1, {"0 tone 6645", "291 quiet"}},
    {"octave 7 A sharp lies past the table", "T180O7A#O3C", 1, {"334 tone 262", "625 quiet"}},
    {"octave 7 B plain is silent", "T180O7BO3C", 1, {"334 tone 262", "625 quiet"}},
    {"octave 7 B flat lies past the table", "T180O7B-O3C", 1, {"334 tone 262", "625 quiet"}},
    {"octave 7 B plus lies past the table", "T180O7B+O3C", 1, {"334 tone 262", "625 quiet"}},
    {"an octave above the table is silent, not a low sharp", "T180O9CO3C", 1, {"334 tone 262", "625 quiet"}},
    {"an octave above the table is silent with a sign too", "T180O8C-O3C", 1, {"334 tone 262", "625 quiet"}},
    {"a tempo of 0 plays nothing but its key poll", "T0CP4T180C", 1, {"1 tone 262", "292 quiet"}},
    {"a length of 0 plays nothing but its key poll", "T180L0CP0L4C", 1, {"1 tone 262", "292 quiet"}},
    {"a note length of 0 likewise", "T180C0D", 1, {"1 tone 294", "292 quiet"}},
};

// Test names may hold only letters, digits and underscores and must differ, so the sentence is
// joined with capitals: "P8 waits 150 without a poll" becomes P8Waits150WithoutAPoll. Two
// sentences that differ only in signs or blanks would collide.
INSTANTIATE_TEST_SUITE_P(Cases, Music, ::testing::ValuesIn(music_cases), [](const auto& info) {
    std::string name;
    bool upper = true;
    for (const char* p = info.param.what; *p; ++p) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can have.
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
});

TEST_F(Tune, ManyDotsNeverOverflowTheDuration) {
    // Each dot multiplies the time by one and a half. From 7000 the fourth dot would already give
    // about 35437, past the limit of 32767, and the other 56 must not move it.
    const auto t = played("T255L64C" + std::string(60, '.') + "D", 7);
    ASSERT_EQ(t.size(), 4u);
    // 32767 ms at most: 240 * 32767 / (255 * 64) rounded.
    EXPECT_EQ(t[2], "483 tone 294");
}

TEST_F(Tune, OnlyTheFirst255CharactersArePlayed) {
    // 4 + 250 characters put C at place 255, the last one played, and D at 256.
    const auto t = played("T180" + std::string(250, ' ') + "C" + "D");
    EXPECT_EQ(t, (std::vector<std::string>{"0 tone 262", "291 quiet"}));
}

TEST_F(Tune, TheStoredTuneIsItsThreePhrasesAsTheyAreMade) {
    auto notes = [](std::string_view phrase) {
        int n = 0;
        for (char c : phrase)
            if (c >= 'A' && c <= 'G') ++n;
        return n;
    };
    EXPECT_EQ(tune::tempo, "T180");
    EXPECT_EQ(notes(tune::phrase1), 10);
    EXPECT_EQ(notes(tune::phrase2), 8);
    EXPECT_EQ(notes(tune::phrase3), 7);
    for (std::string_view phrase : {tune::phrase1, tune::phrase2, tune::phrase3}) {
        // Each phrase ends in a pause, which also means that no O is the last character, so
        // reading the one after it below stays inside the phrase.
        EXPECT_EQ(phrase.substr(phrase.size() - 2), "P8");
        EXPECT_EQ(phrase.find_first_not_of("LOPABCDEFG#0123456789"), std::string_view::npos) << phrase;
        for (std::size_t at = phrase.find('O'); at != std::string_view::npos; at = phrase.find('O', at + 1))
            EXPECT_TRUE(phrase[at + 1] == '3' || phrase[at + 1] == '4') << phrase;
    }
    // Phrase 1 sets length and octave before its first note.
    EXPECT_LT(tune::phrase1.find('L'), tune::phrase1.find_first_of("ABCDEFG"));
    EXPECT_LT(tune::phrase1.find('O'), tune::phrase1.find_first_of("ABCDEFG"));
}

TEST_F(Tune, PhraseOneSoundsTheSameAfterPhraseTwo) {
    start();
    music.base_duration = 1000;
    build_note_table();
    // The tempo is a string of its own and stays in force for the phrases played after it.
    play_music(tune::tempo);
    play_music(tune::phrase1);
    const auto first = trace();
    play_music(tune::phrase2);
    const std::size_t before = trace().size();
    play_music(tune::phrase1);
    const auto all = trace();
    ASSERT_EQ(all.size(), before + first.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(all[before + i].substr(all[before + i].find(' ')), first[i].substr(first[i].find(' ')));
}

TEST_F(Tune, WithoutAKeyTheWholeTunePlaysAtTempo180) {
    start();
    play_tune(1);
    const auto t = trace();
    // The order is phrase 1, phrase 2, phrase 1 again and phrase 3, 35 notes in all.
    EXPECT_EQ(tones(t).size(), 10u + 8u + 10u + 7u);
    EXPECT_EQ(t.front(), "0 tone 294");
    EXPECT_FALSE(plat::key_waiting());
}

TEST_F(Tune, AKeyDuringPhraseOneStopsTheTuneAndIsUsedUp) {
    start("wait=500 Space wait=100 Enter");
    play_tune(1);
    // The second note, 334 to 501 ms, is the last.
    EXPECT_EQ(trace().back(), "480 quiet");
    EXPECT_EQ(plat::read_char(), 13) << "the Space was used up";
}

TEST_F(Tune, AFunctionKeyIsUsedUpWhole) {
    // A function key arrives as a 0 followed by its scan code; if only the 0 were taken, the next
    // read would give the scan code and not Enter.
    start("wait=500 F1 wait=100 Enter");
    play_tune(1);
    EXPECT_EQ(plat::read_char(), 13) << "no scan code was left behind";
}

TEST_F(Tune, AKeyDuringPhraseTwoOrTheRepeatStopsTheTuneAndIsUsedUp) {
    // No note starts after the key; the one that was sounding is the last.
    for (int at : {3000, 6000}) {
        start("wait=" + std::to_string(at) + " Space wait=100 Enter");
        play_tune(1);
        const auto t = tones(trace());
        ASSERT_FALSE(t.empty());
        // stol reads the time at the start of the line and stops at the blank.
        const long last = std::stol(t.back());
        EXPECT_LE(last, at) << at;
        // The last note must have begun less than 700 ms before the key, which shows that the tune
        // ran on until then and did not stop early.
        EXPECT_GT(last, at - 700) << at;
        EXPECT_EQ(plat::read_char(), 13) << at;
    }
}

TEST_F(Tune, AKeyDuringPhraseThreeEndsTheTuneAndStaysForTheMenu) {
    start("wait=7500 Space");
    play_tune(1);
    const auto t = tones(trace());
    // The whole tune has 35 tones, so fewer means that it was cut short.
    EXPECT_LT(t.size(), 35u);
    const long last = std::stol(t.back());
    EXPECT_LE(last, 7500);
    EXPECT_GT(last, 7500 - 700);
    // Unlike in the earlier phrases the key is only noticed, not read, so whoever reads next
    // receives it.
    ASSERT_TRUE(plat::key_waiting());
    EXPECT_EQ(plat::read_char(), ' ');
}

TEST_F(Tune, TheSlownessIsKeptBetweenOneAndSeven) {
    // Values below 1 count as 1 and values above 7 as 7. A quarter at slowness 7 lasts 2333 ms, of
    // which seven eighths, 2041, sound.
    for (auto [slowness, quiet] :
         {std::pair{0, "291 quiet"}, {-5, "291 quiet"}, {7, "2041 quiet"}, {40, "2041 quiet"}}) {
        start("Space");
        play_tune(slowness);
        EXPECT_EQ(trace().at(1), quiet) << slowness;
    }
}

}  // namespace
}  // namespace cardbase
