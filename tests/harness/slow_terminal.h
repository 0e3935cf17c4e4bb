// A terminal at the far end of a slow link, for one run on a pty of the
// test's own: what the tool writes takes effect `lag_ms` after it was
// written, and what the terminal sends (the answers to ESC [ 6 n, keys,
// mouse reports) reaches the tool `lag_ms` after it was sent. Mode changes
// therefore reach the terminal late too: a click is reported as the
// terminal's modes stood when the button moved, whatever the tool has
// written since. Nothing runs behind the test's back: the link moves only
// while the test pumps it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "pty_run.h"
#include "terminal_model.h"

namespace e2e {

struct SlowLink {
    int lag_ms = 0;           // each way
    bool answers = true;      // a terminal that never reports its cursor: false
    int answer_delay_ms = 0;  // how long the terminal takes to answer, on top of the lag
};

class SlowTerminal {
public:
    SlowTerminal(PtyRun& run, const SlowLink& link, int rows = 25, int columns = 80);

    // Moves the link on for `ms`.
    void pump(int ms);
    // Moves it on until `done` holds for the terminal's screen, at most `ms`.
    bool pump_until(const std::function<bool(const oracle::Terminal&)>& done, int ms);

    // Typed at the terminal now.
    void type(const std::string& bytes);
    // The left button goes down or up at a terminal cell (from 0): reported
    // only where the terminal's own modes ask for reports now.
    void press(int row, int column);
    void release(int row, int column);

    const oracle::Terminal& screen() const { return screen_; }
    // Cursor position questions the terminal has read, and answers sent.
    int questions() const { return questions_; }
    int answers() const { return answers_; }
    // The first time the terminal showed a character of the locale question
    // (é, or its two bytes as single characters) in colours that differ:
    // empty while it never has.
    const std::string& question_seen() const { return question_seen_; }
    // Everything the tool wrote.
    const std::string& written() const { return written_; }

private:
    struct Timed {
        std::uint64_t due;
        std::string bytes;
    };
    void take_effect(const std::string& bytes, std::uint64_t now);
    void send(const std::string& bytes, std::uint64_t when);
    void button(bool down, int row, int column);
    void check_question_hidden();

    PtyRun& run_;
    SlowLink link_;
    oracle::Terminal screen_;
    std::deque<Timed> to_terminal_;
    std::deque<Timed> to_tool_;
    std::string unread_;  // output that may still be the start of a question
    std::string written_;
    std::string question_seen_;
    int questions_ = 0;
    int answers_ = 0;
};

}  // namespace e2e
