/*
 * Turns the text of a key script into groups of items: key presses, shot requests and printer
 * states. The loader reads the file whole and hands the text to the parser, which takes one token
 * at a time and appends what it means to the last group. A wait adds to that group's delay, or
 * opens a new group once the last one holds a key. The first bad token ends the parse with its
 * line and reason, and nothing of the script is kept.
 */
#include "platform/core/key_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/keyboard.h"

namespace plat {
namespace {

constexpr std::int64_t longest_wait_ms = 24LL * 3600 * 1000;
// A script is typed by hand or by a test; anything larger is a wrong file.
constexpr off_t max_script_bytes = 4 << 20;

struct NamedKey {
    std::string_view name;
    KeyEvent key;
};

constexpr NamedKey named_keys[] = {
    {"Enter", {13, 28}}, {"Esc", {27, 1}},  {"Backspace", {8, 14}}, {"Tab", {9, 15}},   {"Space", {32, 57}},
    {"Up", {0, 72}},     {"Down", {0, 80}}, {"Left", {0, 75}},      {"Right", {0, 77}}, {"Home", {0, 71}},
    {"End", {0, 79}},    {"PgUp", {0, 73}}, {"PgDn", {0, 81}},      {"Ins", {0, 82}},   {"Del", {0, 83}},
    {"F1", {0, 59}},     {"F2", {0, 60}},   {"F3", {0, 61}},        {"F4", {0, 62}},    {"F5", {0, 63}},
    {"F6", {0, 64}},     {"F7", {0, 65}},   {"F8", {0, 66}},        {"F9", {0, 67}},    {"F10", {0, 68}},
};

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Nine digits at most keep the value far inside 64 bits and still leave room for the largest one
// allowed, 86400000. Signs and blanks are refused like other non-digits, and so is a number padded
// to ten digits with zeros.
std::optional<std::int64_t> wait_value(std::string_view text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > longest_wait_ms) return std::nullopt;
    return value;
}

class Parser {
public:
    Parser(std::string_view text, ScriptError& error) : text_(text), error_(error) {}

    // There is a group from the start, so group() can always take the last one; an empty text
    // gives one group without items. The result is moved out, so a Parser serves for one run.
    std::optional<KeyScript> run() {
        script_.groups.emplace_back();
        while (skip_space()) {
            int line = line_;
            std::size_t start = pos_;
            bool ok = text_[pos_] == '"' ? quoted(line, start) : word(line, start);
            if (!ok) return std::nullopt;
        }
        return std::move(script_);
    }

private:
    // Skips white space and comments; false at the end of the text.
    bool skip_space() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            // Stops on the newline and leaves it to the next round, which counts the line.
            if (c == '#') {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else if (space(c)) {
                if (c == '\n') ++line_;
                ++pos_;
            } else {
                return true;
            }
        }
        return false;
    }

    bool fail(int line, std::string_view token, std::string reason) {
        error_.line = line;
        error_.token = std::string(token);
        error_.reason = std::move(reason);
        return false;
    }

    ScriptGroup& group() { return script_.groups.back(); }
    bool group_has_key() const {
        for (const ScriptItem& item : script_.groups.back().items)
            if (item.kind == ScriptItem::Kind::key) return true;
        return false;
    }

    // A mark is timed when it comes after a wait and before the group's first key. It carries the
    // delay summed so far: in wait=100 shot=a wait=50 shot=b Enter, all one group, a gets 100 and
    // b gets 150.
    void add_mark(ScriptItem item) {
        item.timed = group_waited_ && !group_has_key();
        item.delay_ms = group().delay_ms;
        group().items.push_back(item);
    }

    void add_key(KeyEvent key) {
        ScriptItem item;
        item.key = key;
        group().items.push_back(item);
    }

    bool quoted(int line, std::size_t start) {
        ++pos_;
        std::string chars;
        for (;;) {
            if (pos_ >= text_.size() || text_[pos_] == '\n')
                return fail(line, text_.substr(start, pos_ - start), "no closing quote on the line");
            char c = text_[pos_++];
            if (c == '"') break;
            if (c == '\\') {
                if (pos_ < text_.size() && (text_[pos_] == '"' || text_[pos_] == '\\')) {
                    chars += text_[pos_++];
                    continue;
                }
                while (pos_ < text_.size() && text_[pos_] != '\n' && !space(text_[pos_])) ++pos_;
                return fail(line, text_.substr(start, pos_ - start),
                            "only \\\" and \\\\ may follow a backslash");
            }
            chars += c;
        }
        // A # right after the closing quote is let through, as it starts a comment. For anything
        // else the token is stretched to the end of the word, so the message shows all of it.
        if (pos_ < text_.size() && !space(text_[pos_]) && text_[pos_] != '#') {
            while (pos_ < text_.size() && !space(text_[pos_]) && text_[pos_] != '#') ++pos_;
            return fail(line, text_.substr(start, pos_ - start),
                        "a quoted text must be followed by white space");
        }
        std::string_view token = text_.substr(start, pos_ - start);
        std::vector<KeyEvent> keys;
        for (char c : chars) {
            auto key = key_event_for_char(c);
            if (!key) return fail(line, token, "a character that no US key types");
            keys.push_back(*key);
        }
        for (KeyEvent key : keys) add_key(key);
        return true;
    }

    bool word(int line, std::size_t start) {
        while (pos_ < text_.size() && !space(text_[pos_]) && text_[pos_] != '#') ++pos_;
        std::string_view token = text_.substr(start, pos_ - start);
        if (auto key = script_key(token)) {
            add_key(*key);
            return true;
        }
        // The split is at the first =, so a value may hold more of them: shot=a=b names the file
        // a=b. A # cannot be part of it, since it ends the word.
        auto eq = token.find('=');
        if (eq == std::string_view::npos) return fail(line, token, "not a key name");
        std::string_view name = token.substr(0, eq);
        std::string_view value = token.substr(eq + 1);
        if (name == "wait") {
            auto ms = wait_value(value);
            if (!ms) return fail(line, token, "wait= takes milliseconds, 0 to 86400000");
            // Waits in a row, or with only marks between them, add up in one group; the first wait
            // after a key starts the next. The limit in wait_value holds for each wait, not for
            // the sum. Even wait=0 parts the keys: Up wait=0 Down makes two groups.
            if (group_has_key()) script_.groups.emplace_back();
            group().delay_ms += *ms;
            group_waited_ = true;
            return true;
        }
        if (name == "shot") {
            if (value.empty()) return fail(line, token, "shot= needs a file name");
            ScriptItem item;
            item.kind = ScriptItem::Kind::shot;
            item.file = std::string(value);
            add_mark(item);
            return true;
        }
        if (name == "printer") {
            auto status = printer_state(value);
            if (!status)
                return fail(line, token, "printer= takes ready, offline, nopaper or offline+nopaper");
            ScriptItem item;
            item.kind = ScriptItem::Kind::printer;
            item.status = *status;
            add_mark(item);
            return true;
        }
        return fail(line, token, "not a key name nor wait=, shot= or printer=");
    }

    std::string_view text_;
    ScriptError& error_;
    std::size_t pos_ = 0;
    int line_ = 1;
    bool group_waited_ = false;  // a wait= opened the current group
    KeyScript script_;
};

}  // namespace

std::optional<KeyEvent> script_key(std::string_view name) {
    for (const NamedKey& named : named_keys)
        if (named.name == name) return named.key;
    for (std::string_view prefix : {std::string_view("Ctrl-"), std::string_view("Alt-")}) {
        // Exactly one character may follow the prefix, and it must be a capital: Ctrl-C is taken,
        // Ctrl-c and Ctrl-F1 are not.
        if (name.size() != prefix.size() + 1 || name.substr(0, prefix.size()) != prefix) continue;
        char letter = name.back();
        if (letter < 'A' || letter > 'Z') return std::nullopt;
        auto typed = us_key_for_char(letter);
        Modifiers mods;
        mods.ctrl = prefix == "Ctrl-";
        mods.alt = !mods.ctrl;
        // Only the key is taken from the lookup. The modifier comes from the prefix, and the
        // capital in the name sets no shift here.
        return pc_key(typed->key, mods);
    }
    return std::nullopt;
}

// The combined state has a byte of its own rather than the two single ones joined: 0x08 | 0xB0
// would give 0xB8, not 0x28.
std::optional<std::uint8_t> printer_state(std::string_view name) {
    if (name == "ready") return 0x90;
    if (name == "offline") return 0x08;
    if (name == "nopaper") return 0xB0;
    if (name == "offline+nopaper") return 0x28;
    return std::nullopt;
}

std::optional<KeyScript> parse_key_script(std::string_view text, ScriptError& error) {
    return Parser(text, error).run();
}

std::string printable_token(std::string_view token) {
    constexpr std::size_t shown = 40;
    std::string out;
    for (std::size_t i = 0; i < token.size() && i < shown; ++i) {
        // Unsigned, so that a byte above 127 gives a valid index into hex instead of a negative
        // one. The backslash is escaped too, so that every \x in the output marks an escape: byte
        // 27 becomes \x1b.
        const auto c = static_cast<unsigned char>(token[i]);
        if (c >= 32 && c < 127 && c != '\\') {
            out += static_cast<char>(c);
        } else {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (token.size() > shown) out += "... (" + std::to_string(token.size()) + " bytes)";
    return out;
}

std::optional<KeyScript> load_key_script(const std::string& file, std::string& message) {
    // Not blocking in open: a FIFO without a writer would hang the start.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        message = "key script " + file + ": cannot be read (" + std::strerror(errno) + ")";
        return std::nullopt;
    }
    // Asked of the open descriptor, not of the path, so the file checked is the file read.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        message = "key script " + file + ": not a regular file";
        return std::nullopt;
    }
    if (st.st_size > max_script_bytes) {
        ::close(fd);
        message = "key script " + file + ": larger than " + std::to_string(max_script_bytes >> 20) + " MB";
        return std::nullopt;
    }
    std::string text;
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    bool read_ok = true;
    while (done < text.size()) {
        const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // 0 means the file ended early, and what was read is still parsed; a negative result fails
        // the load.
        if (n <= 0) {
            read_ok = n == 0;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(done);  // a file that shrank while read
    if (!read_ok) {
        message = "key script " + file + ": cannot be read";
        return std::nullopt;
    }
    ScriptError error;
    auto script = parse_key_script(text, error);
    if (!script)
        message = "key script " + file + ", line " + std::to_string(error.line) + ": bad token '" +
                  printable_token(error.token) + "': " + error.reason;
    return script;
}

}  // namespace plat
