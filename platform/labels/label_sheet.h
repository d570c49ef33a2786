// Labels laid out on a label sheet as a PDF document: text shaped with Pango
// and HarfBuzz in a sans font with a Thai font beside it, drawn with cairo,
// and the CUPS queue a document can go to. The label module holds all of it,
// so a program that prints no labels never maps Pango, cairo or libcups.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/labels/sheets.h"

namespace plat::labels {

// The fonts: the sans font for everything, and the Thai font where it has
// no glyph (it has none for Thai). Each with the Debian package that brings it.
inline constexpr const char* sans_family = "DejaVu Sans";
inline constexpr const char* sans_package = "fonts-dejavu-core";
inline constexpr const char* thai_family = "Loma";
inline constexpr const char* thai_package = "fonts-tlwg-loma-ttf";

struct Line {
    std::string text;  // UTF-8
    bool large = false;
};
// A label's lines from the top; no lines leave the label blank.
struct Label {
    std::vector<Line> lines;
};

// Where the document's bytes go, in order; false when they could not be
// written (the document then ends there).
struct Sink {
    void* context = nullptr;
    bool (*write)(void* context, const char* data, std::size_t size) = nullptr;
};

class LabelWriter {
public:
    virtual ~LabelWriter() = default;
    // The label in the next place of the sheet, a new sheet begun when one
    // is full; false once the sink failed.
    virtual bool add(const Label& label) = 0;
    // Ends the last sheet and the document; false when the sink failed.
    virtual bool finish() = 0;
    // Sheets begun so far.
    virtual int sheets() const = 0;
};

struct Job {
    const Sheet* sheet = nullptr;
    int start = 1;  // the first place used on the first sheet, from 1
    std::string title;
    std::string creator;
};

// A CUPS queue that takes one document.
class LabelQueue {
public:
    virtual ~LabelQueue() = default;
    // The queue's name, the default one's once it is known.
    virtual const std::string& name() const = 0;
    // A job for the document, its media the sheet's paper; false with the
    // reason when the server does not take it.
    virtual bool begin(const std::string& title, bool a4, std::string* error) = 0;
    virtual bool write(const char* data, std::size_t size) = 0;
    // The whole document sent; false with the reason when the server did not take it.
    virtual bool end(std::string* error) = 0;
    // Takes back a job that was begun.
    virtual void cancel() = 0;
    // What the queue says of itself now, in words: "ready", "off line", ...
    virtual std::string state_words() = 0;
};

// The module's services, looked up by the program's loader.
struct LabelServices {
    // True when both fonts are there; else the line that names the missing one.
    bool (*fonts_ready)(std::string* error);
    LabelWriter* (*make_writer)(const Job* job, Sink sink, std::string* error);
    // The queue (empty: the server's default one); null with the reason when
    // the server says it is not there. `unknown` tells that case from a
    // server that cannot be reached.
    LabelQueue* (*open_queue)(const std::string* queue, bool* unknown, std::string* error);
};

// The same services, for the module's entry and the tests that link them.
bool fonts_ready(std::string* error);
std::unique_ptr<LabelWriter> make_writer(const Job& job, Sink sink, std::string* error);
std::unique_ptr<LabelQueue> open_queue(const std::string& queue, bool& unknown, std::string* error);

}  // namespace plat::labels
