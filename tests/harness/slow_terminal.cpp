#include "slow_terminal.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace e2e {

namespace {

std::uint64_t clock_ms() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

constexpr char question[] = "\x1b[6n";
constexpr std::size_t question_size = sizeof question - 1;

}  // namespace

SlowTerminal::SlowTerminal(PtyRun& run, const SlowLink& link, int rows, int columns)
    : run_(run), link_(link), screen_(rows, columns) {}

void SlowTerminal::send(const std::string& bytes, std::uint64_t when) {
    auto at = to_tool_.end();
    while (at != to_tool_.begin() && std::prev(at)->due > when) --at;
    to_tool_.insert(at, Timed{when, bytes});
}

// The terminal reads the tool's bytes: the screen changes, and each
// question is answered with where the cursor stands then.
void SlowTerminal::take_effect(const std::string& bytes, std::uint64_t now) {
    unread_ += bytes;
    for (;;) {
        const std::size_t at = unread_.find(question);
        if (at == std::string::npos) break;
        screen_.feed(unread_.substr(0, at));
        check_question_hidden();
        unread_.erase(0, at + question_size);
        ++questions_;
        if (!link_.answers) continue;
        const oracle::Grid& g = screen_.grid();
        const std::string answer =
            "\x1b[" + std::to_string(g.cursor_row + 1) + ";" + std::to_string(g.cursor_column + 1) + "R";
        send(answer, now + static_cast<std::uint64_t>(link_.answer_delay_ms + link_.lag_ms));
        ++answers_;
    }
    // What may be the start of a question waits for the rest.
    std::size_t keep = 0;
    for (std::size_t n = question_size - 1; n > 0; --n) {
        if (unread_.size() >= n && unread_.compare(unread_.size() - n, n, question, n) == 0) {
            keep = n;
            break;
        }
    }
    screen_.feed(unread_.substr(0, unread_.size() - keep));
    unread_.erase(0, unread_.size() - keep);
    check_question_hidden();
}

void SlowTerminal::check_question_hidden() {
    if (!question_seen_.empty()) return;
    const oracle::Grid& g = screen_.grid();
    for (int row = 0; row < g.rows; ++row) {
        for (int column = 0; column < g.columns; ++column) {
            const oracle::Cell& c = g.at(row, column);
            const bool probe = c.ch == U'\u00e9' || c.ch == U'\u00c3' || c.ch == U'\u00a9';
            if (probe && !(c.style.fg == c.style.bg && c.style.fg != oracle::default_color)) {
                question_seen_ = "row " + std::to_string(row) + ", column " + std::to_string(column);
                return;
            }
        }
    }
}

void SlowTerminal::pump(int ms) {
    pump_until([](const oracle::Terminal&) { return false; }, ms);
}

bool SlowTerminal::pump_until(const std::function<bool(const oracle::Terminal&)>& done, int ms) {
    const std::uint64_t end = clock_ms() + static_cast<std::uint64_t>(ms);
    bool gone = false;
    for (;;) {
        const std::uint64_t now = clock_ms();
        while (!to_terminal_.empty() && to_terminal_.front().due <= now) {
            take_effect(to_terminal_.front().bytes, now);
            to_terminal_.pop_front();
        }
        while (!to_tool_.empty() && to_tool_.front().due <= now) {
            const std::string& b = to_tool_.front().bytes;
            if (write(run_.master(), b.data(), b.size()) != static_cast<ssize_t>(b.size())) {
                throw std::runtime_error("the link could not write");
            }
            to_tool_.pop_front();
        }
        if (done(screen_)) return true;
        if (now >= end) return false;
        std::uint64_t next = end;
        if (!to_terminal_.empty() && to_terminal_.front().due < next) next = to_terminal_.front().due;
        if (!to_tool_.empty() && to_tool_.front().due < next) next = to_tool_.front().due;
        pollfd p{run_.master(), POLLIN, 0};
        const int wait = next > now ? static_cast<int>(next - now) : 0;
        if (poll(&p, 1, wait < 5 ? wait : 5) <= 0) {
            // The tool has gone, a poll since found nothing more of it to
            // read, and nothing is on its way: nothing changes any more.
            const bool idle = to_terminal_.empty() && to_tool_.empty();
            if (idle && gone) return done(screen_);
            gone = idle && run_.child_ended();
            continue;
        }
        char buffer[65536];
        const ssize_t n = read(run_.master(), buffer, sizeof buffer);
        if (n > 0) {
            const std::string chunk(buffer, static_cast<std::size_t>(n));
            written_ += chunk;
            to_terminal_.push_back(Timed{clock_ms() + static_cast<std::uint64_t>(link_.lag_ms), chunk});
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            // The tool has gone and nobody holds the terminal: nothing more comes.
            if (to_terminal_.empty() && to_tool_.empty()) return done(screen_);
        }
    }
}

void SlowTerminal::type(const std::string& bytes) {
    send(bytes, clock_ms() + static_cast<std::uint64_t>(link_.lag_ms));
}

void SlowTerminal::button(bool down, int row, int column) {
    // Mode 1000 asks for presses and releases, 1006 for their SGR form.
    if (!screen_.private_mode(1000) || !screen_.private_mode(1006)) return;
    type("\x1b[<0;" + std::to_string(column + 1) + ";" + std::to_string(row + 1) + (down ? "M" : "m"));
}

void SlowTerminal::press(int row, int column) { button(true, row, column); }
void SlowTerminal::release(int row, int column) { button(false, row, column); }

}  // namespace e2e
