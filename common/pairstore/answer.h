// How the store answers a call: the outcome the caller acts on, the DOS
// code of the step that failed (0 when none did) and, where a caller shows
// one, the line for the user. The store reads the code of each DOS call it
// makes as it makes it, so the I/O status the caller had stays as it was.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/core/dos_files.h"

namespace pairstore {

struct NoValue {};

// `value`: what a call gives beside its outcome (a card's number, a count).
template <class Outcome, class Value = NoValue>
struct Answer {
    Answer() = default;
    Answer(Outcome outcome, std::uint16_t code = dos::code::none, std::string line = {}, Value value = {})
        : outcome(outcome), code(code), line(std::move(line)), value(std::move(value)) {}
    // An answer that has no value to give: the value's default.
    template <class None>
    requires std::same_as<None, NoValue> &&(!std::same_as<Value, NoValue>)Answer(Answer<Outcome, None> other)
        : outcome(other.outcome), code(other.code), line(std::move(other.line)) {}

    Outcome outcome{};
    std::uint16_t code = dos::code::none;
    std::string line;  // what failed, or the name of the file in the way
    [[no_unique_address]] Value value{};

    bool is(Outcome o) const { return outcome == o; }
};

// The first failure of a run of steps, each a call of the DOS services (or
// a few that stand or fall together) whose code is read at once.
class Steps {
public:
    // Runs `step` whatever failed before (a cut back after a failed write);
    // true when it worked.
    template <class Step>
    bool run(Step&& step) {
        const std::uint16_t code = dos::code_of(std::forward<Step>(step));
        if (code != dos::code::none) note(code, dos::failure_line(code));
        return code == dos::code::none;
    }
    // Runs `step` only while every step before it worked; true while all did.
    template <class Step>
    bool then(Step&& step) {
        return ok() && run(std::forward<Step>(step));
    }
    // A failure the store tells itself (a refusal that has no DOS call), or
    // one a routine it called answered; the first one stays.
    void note(std::uint16_t code, std::string line = {}) {
        if (failure != dos::code::none || code == dos::code::none) return;
        failure = code;
        this->line = std::move(line);
    }
    template <class Outcome, class Value>
    void note(const Answer<Outcome, Value>& answer) {
        note(answer.code, answer.line);
    }

    bool ok() const { return failure == dos::code::none; }

    // The answer with this run's failure.
    template <class Outcome, class Value = NoValue>
    Answer<Outcome, Value> answer(Outcome outcome, Value value = {}) const {
        return {outcome, failure, line, std::move(value)};
    }

    std::uint16_t failure = dos::code::none;
    std::string line;
};

// For a caller whose design leaves an unguarded failure in the I/O status
// for its next step to meet (the write probe asks Retry or Abort then).
template <class Outcome, class Value>
void carry_failure(const Answer<Outcome, Value>& answer) {
    if (answer.code != dos::code::none) dos::set_io_status(answer.code);
}

}  // namespace pairstore
