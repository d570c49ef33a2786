/*
 * Reads an ADX document in one forward pass and turns the RECORD elements inside RECORDS into
 * records. The parsing steps share one position in the bytes and one problem text: a step moves
 * the position past what it has read, and a step that fails leaves its reason in the problem. A
 * failure outside a record ends the reading with a problem for the whole file. A failure inside
 * one is put on that record alone, and the reading goes on after a later end tag. Names of
 * elements and attributes are turned to capitals as they are read, so the code compares them with
 * words in capitals.
 */
#include <cstdint>

#include "cardconv/exchange/readers.h"
#include "common/letters/letters.h"

namespace exchange {

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of a UTF-8 name pass unchanged.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Bytes from 0x80 up are taken without decoding, which keeps a UTF-8 name in one piece. The first
// character has no rule of its own, so a name may begin with a digit here.
bool xml_name_char(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':' || b >= 0x80;
}

// A small reader of the XML ADX uses: elements, attributes, text with the
// five entities and character references, CDATA, comments and processing
// instructions. No DOCTYPE: an ADX file has none, and one could define
// entities that grow without bound.
struct Xml {
    // A view only: the bytes must outlive the reader.
    std::string_view s;
    std::size_t at = 0;
    std::string problem;

    // The first reason stays, so a caller that fails in its turn with a wider message, such as "no
    // <ADX> element", does not cover the exact one. The result is false in both cases, which lets
    // a step end with return fail(...).
    bool fail(std::string p) {
        if (problem.empty()) problem = printable(p);
        return false;
    }
    bool at_end() const { return at >= s.size(); }
    void skip_blanks() {
        while (at < s.size() && blank(s[at])) ++at;
    }
    // Near the end of the file substr() gives a shorter piece, which does not match. The position
    // must not go beyond s.size(), where substr() throws.
    bool starts(std::string_view w) const { return s.substr(at, w.size()) == w; }

    // Comments and processing instructions between elements.
    bool skip_misc() {
        for (;;) {
            skip_blanks();
            if (starts("<!--")) {
                // The search begins after the four bytes of the opening, so the dashes of "<!-->"
                // are not taken for the close as well.
                const std::size_t end = s.find("-->", at + 4);
                if (end == std::string_view::npos) return fail("the file ends inside a comment");
                at = end + 3;
            } else if (starts("<?")) {
                const std::size_t end = s.find("?>", at + 2);
                if (end == std::string_view::npos) return fail("the file ends inside <?...?>");
                at = end + 2;
            } else if (starts("<!DOCTYPE") || starts("<!doctype")) {
                return fail("a DOCTYPE, which ADX has none of");
            } else {
                return true;
            }
        }
    }

    // An empty name returns false without setting a problem; the caller knows what was expected
    // and words the message.
    bool name(std::string& out) {
        const std::size_t from = at;
        while (at < s.size() && xml_name_char(s[at])) ++at;
        out.assign(s.substr(from, at - from));
        for (char& c : out) c = upper(c);
        return !out.empty();
    }

    // Text up to the next '<' (or the attribute's quote), entities decoded.
    bool text_until(char stop, std::string& out) {
        // Reaching the end of the file also returns true, with no stop found, so callers must ask
        // at_end() before they look at s[at]. The text is appended to what out already holds.
        while (at < s.size() && s[at] != stop) {
            const char c = s[at];
            if (c == '<' && stop != '<') return fail("a '<' inside an attribute");
            if (c == '&') {
                if (!entity(out)) return false;
                continue;
            }
            // The plain bytes up to the next that means something, at once.
            std::size_t end = at + 1;
            while (end < s.size() && s[end] != stop && s[end] != '<' && s[end] != '&') ++end;
            out.append(s.substr(at, end - at));
            at = end;
        }
        return true;
    }

    bool entity(std::string& out) {
        const std::size_t semi = s.find(';', at);
        // Twelve bytes leave room for a hexadecimal reference of seven digits, whose semicolon
        // stands 10 bytes after the '&'.
        if (semi == std::string_view::npos || semi - at > 12) return fail("a '&' that begins no entity");
        const std::string_view e = s.substr(at + 1, semi - at - 1);
        at = semi + 1;
        if (e == "lt")
            out += '<';
        else if (e == "gt")
            out += '>';
        else if (e == "amp")
            out += '&';
        else if (e == "quot")
            out += '"';
        else if (e == "apos")
            out += '\'';
        else if (e.size() > 1 && e[0] == '#') {
            std::uint32_t u = 0;
            const bool hex = e[1] == 'x';
            const std::string_view d = e.substr(hex ? 2 : 1);
            // With at most seven digits the value stays below 2^28, so u cannot wrap round into
            // the valid range before it is checked.
            if (d.empty() || d.size() > 7) return fail("a bad character reference &" + std::string(e) + ";");
            for (const char c : d) {
                int v = -1;
                if (c >= '0' && c <= '9') v = c - '0';
                if (hex && c >= 'a' && c <= 'f') v = c - 'a' + 10;
                if (hex && c >= 'A' && c <= 'F') v = c - 'A' + 10;
                if (v < 0) return fail("a bad character reference &" + std::string(e) + ";");
                // For &#x41; u goes 4, then 4 * 16 + 1 = 65, the letter A; for &#65; it goes 6,
                // then 6 * 10 + 5 = 65.
                u = u * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
            }
            // Zero, the surrogate halves and values past the last code point are refused here,
            // before anything is encoded.
            if (u == 0 || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
                return fail("a character reference to no character &" + std::string(e) + ";");
            letters::append_utf8(out, static_cast<char32_t>(u));
        } else {
            return fail("an unknown entity &" + std::string(e).substr(0, 12) + ";");
        }
        return true;
    }

    // The names are in capitals, but the attribute values keep the case the file gives them.
    struct Start {
        std::string name;
        std::vector<std::pair<std::string, std::string>> attributes;
        bool empty = false;  // <NAME/>
    };

    // A start tag at '<'.
    bool start_tag(Start& t) {
        // The caller has already seen the '<'. It must pass a new Start, since attributes are
        // appended and empty is set but not reset.
        ++at;
        if (!name(t.name)) return fail("a '<' that begins no element");
        for (;;) {
            skip_blanks();
            if (at_end()) return fail("the file ends inside the tag <" + t.name + ">");
            if (s[at] == '>') {
                ++at;
                return true;
            }
            if (starts("/>")) {
                at += 2;
                t.empty = true;
                return true;
            }
            std::string a;
            if (!name(a)) return fail("a bad attribute in <" + t.name + ">");
            skip_blanks();
            if (at_end() || s[at] != '=') return fail("the attribute " + a + " has no value");
            ++at;
            skip_blanks();
            if (at_end() || (s[at] != '"' && s[at] != '\''))
                return fail("the attribute " + a + " is not quoted");
            // The value ends at the same kind of quote that began it, so the other kind may stand
            // inside.
            const char q = s[at++];
            std::string v;
            if (!text_until(q, v)) return false;
            if (at_end()) return fail("the file ends inside the tag <" + t.name + ">");
            ++at;
            t.attributes.emplace_back(std::move(a), std::move(v));
        }
    }

    bool end_tag(const std::string& want) {
        if (!starts("</")) return fail("no end tag </" + want + ">");
        at += 2;
        // Compared in place: the name is only made for a line about it.
        const std::size_t from = at;
        while (at < s.size() && xml_name_char(s[at])) ++at;
        const std::string_view written = s.substr(from, at - from);
        bool same = written.size() == want.size();
        // Only the file's side is folded, so want must already be in capitals: </Call> matches
        // CALL. Comparing the sizes first keeps written[i] in range.
        for (std::size_t i = 0; same && i < want.size(); ++i) same = upper(written[i]) == want[i];
        skip_blanks();
        if (at_end() || s[at] != '>' || !same) {
            std::string n(written);
            for (char& c : n) c = upper(c);
            if (at_end() || s[at] != '>') return fail("the file ends inside the end tag </" + n);
            ++at;
            return fail("</" + n + "> where </" + want + "> belongs");
        }
        ++at;
        return true;
    }

    // The text of an element without elements inside, up to its end tag.
    bool content(const std::string& element, std::string& out) {
        // A value may come in pieces: a<!-- x -->b gives ab. CDATA is copied undecoded, so &amp;
        // inside it stays five characters.
        for (;;) {
            if (!text_until('<', out)) return false;
            if (at_end()) return fail("the file ends inside <" + element + ">");
            if (starts("<![CDATA[")) {
                const std::size_t end = s.find("]]>", at + 9);
                if (end == std::string_view::npos) return fail("the file ends inside a CDATA section");
                out.append(s.substr(at + 9, end - at - 9));
                at = end + 3;
            } else if (starts("<!--")) {
                const std::size_t end = s.find("-->", at + 4);
                if (end == std::string_view::npos) return fail("the file ends inside a comment");
                at = end + 3;
            } else if (starts("</")) {
                return end_tag(element);
            } else {
                return fail("an element inside <" + element + ">");
            }
        }
    }

    // Skips a whole element whose start tag was read (the header's fields).
    bool skip_element(const Start& t, int depth = 0) {
        if (t.empty) return true;
        // Each level of nesting is one more call of this function, so the limit bounds the stack a
        // file can take up.
        if (depth > 16) return fail("elements nested too deep in <" + t.name + ">");
        for (;;) {
            std::string ignored;
            // The text is decoded although it is dropped, so a bad entity in a skipped element
            // still fails.
            if (!text_until('<', ignored)) return false;
            if (at_end()) return fail("the file ends inside <" + t.name + ">");
            if (starts("</")) return end_tag(t.name);
            if (starts("<!--") || starts("<?")) {
                if (!skip_misc()) return false;
                continue;
            }
            // This must come before start_tag(), which finds no name after "<!". Jumping to the
            // end also keeps a '<' inside the section from being read as a tag.
            if (starts("<![CDATA[")) {
                const std::size_t end = s.find("]]>", at + 9);
                if (end == std::string_view::npos) return fail("the file ends inside a CDATA section");
                at = end + 3;
                continue;
            }
            Start inner;
            if (!start_tag(inner) || !skip_element(inner, depth + 1)) return false;
        }
    }
};

// The first of two attributes with the same name wins, and a missing one gives the same empty text
// as an empty one.
std::string attribute(const Xml::Start& t, std::string_view name) {
    for (const auto& [n, v] : t.attributes)
        if (n == name) return v;
    return {};
}

std::string upper_word(std::string w) {
    for (char& c : w) c = upper(c);
    return w;
}

// One <RECORD>'s fields, its start tag read.
bool read_record(Xml& x, Record& rec) {
    // Fields keep the file's order, and a repeated name is kept as another field. After a false
    // return rec may hold the fields read so far, which the caller has to drop.
    for (;;) {
        if (!x.skip_misc()) return false;
        if (x.at_end()) return x.fail("the file ends inside the record");
        if (x.starts("</")) return x.end_tag("RECORD");
        if (x.s[x.at] != '<') return x.fail("text between the fields of the record");
        Xml::Start t;
        if (!x.start_tag(t)) return false;
        std::string name = t.name;
        // PROGRAMID="Cardbase" with FIELDNAME="note" becomes APP_CARDBASE_NOTE, the single name by
        // which ADI files write such a field.
        if (t.name == "APP") {
            name =
                "APP_" + upper_word(attribute(t, "PROGRAMID")) + "_" + upper_word(attribute(t, "FIELDNAME"));
        } else if (t.name == "USERDEF") {
            name = upper_word(attribute(t, "FIELDNAME"));
            if (name.empty()) return x.fail("a USERDEF field without its FIELDNAME");
        }
        std::string value;
        // The end tag is looked for by the element's own name, not by the one made from its
        // attributes: an APP field closes with </APP>.
        if (!t.empty && !x.content(t.name, value)) return false;
        rec.fields.push_back({std::move(name), std::move(value)});
    }
}

}  // namespace

// The result's problem speaks for the file, a record's problem for that record. Records passed on
// before the file fails are not taken back.
Read read_adx(std::string_view bytes, const RecordSink* each) {
    Read r;
    r.kind = FileKind::adx;
    Xml x;
    x.s = bytes;
    if (x.starts("\xEF\xBB\xBF")) x.at = 3;
    x.skip_blanks();
    if (x.at_end()) {
        r.problem = "the file is empty";
        return r;
    }
    auto file_problem = [&]() {
        r.problem = x.problem;
        return r;
    };
    if (!x.skip_misc()) return file_problem();
    Xml::Start root;
    if (x.at_end() || x.s[x.at] != '<' || !x.start_tag(root)) {
        x.fail("no <ADX> element");
        return file_problem();
    }
    if (root.name != "ADX") {
        r.problem = printable("<" + root.name + "> where <ADX> belongs");
        return r;
    }
    for (;;) {
        if (!x.skip_misc()) return file_problem();
        std::string text;
        if (!x.text_until('<', text)) return file_problem();
        if (x.at_end()) {
            r.problem = "the file ends before </ADX>";
            return r;
        }
        if (x.starts("</")) {
            // Nothing after </ADX> is read.
            if (!x.end_tag("ADX")) return file_problem();
            break;
        }
        Xml::Start part;
        if (!x.start_tag(part)) return file_problem();
        // The file may hold more than one RECORDS element; the numbering runs on through them,
        // since it follows r.count.
        if (part.name != "RECORDS") {
            if (!x.skip_element(part)) return file_problem();
            continue;
        }
        if (part.empty) continue;
        for (;;) {
            if (!x.skip_misc()) return file_problem();
            if (x.at_end()) {
                r.problem = "the file ends before </RECORDS>";
                return r;
            }
            if (x.starts("</")) {
                if (!x.end_tag("RECORDS")) return file_problem();
                break;
            }
            if (x.s[x.at] != '<') {
                x.fail("text between the records");
                return file_problem();
            }
            Xml::Start t;
            if (!x.start_tag(t)) return file_problem();
            if (t.name != "RECORD") {
                if (!x.skip_element(t)) return file_problem();
                continue;
            }
            Record rec;
            // put_record() counts refused records too, so a refused one also uses up its number.
            rec.number = r.count + 1;
            if (t.empty || read_record(x, rec)) {
                put_record(r, each, std::move(rec));
                continue;
            }
            // Never a part of a record: the one that went wrong is named, and
            // the reading goes on after its end tag, when there is one.
            rec.fields.clear();
            rec.problem = x.problem;
            put_record(r, each, std::move(rec));
            const std::size_t end = bytes.find("</RECORD>", x.at);
            // With no further end tag there is no place to resume: the records so far are
            // returned, the last of them carrying the reason.
            if (end == std::string_view::npos) return r;
            x.at = end + 9;
            // fail() keeps the first reason, so without this the next bad record would be reported
            // with the reason of this one.
            x.problem.clear();
        }
    }
    if (r.count == 0) r.problem = "no ADIF record in the file";
    r.problem = printable(r.problem);
    return r;
}

}  // namespace exchange
