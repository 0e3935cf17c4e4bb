// The run on a terminal, in the order it meets its parts: the start (the
// terminal's entry, the tty, the glyph question), then at each wait for a
// key the image and what came meanwhile (keys, mouse reports, signals),
// and the end.
#include "pc/posix/run.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/emulated/geometry.h"
#include "pc/emulated/key_words.h"
#include "pc/emulated/machine.h"
#include "pc/pc.h"
#include "pc/posix/terminfo_files.h"
#include "pc/posix/tty.h"
#include "pc/terminal/caps.h"
#include "pc/terminal/encoder.h"
#include "pc/terminal/glyph_probe.h"
#include "pc/terminal/keys.h"
#include "pc/terminal/pointer.h"

namespace pc::posix {

using ::pc::emulated::esc_key_word;
using ::pc::emulated::image_fits;
using ::pc::emulated::ScreenSize;
using ::pc::emulated::screen_row_of;
// The terminal's protocol, which the run drives.
using ::pc::terminal::apply_glyph_set;
using ::pc::terminal::Capabilities;
using ::pc::terminal::ColorMode;
using ::pc::terminal::CursorReport;
using ::pc::terminal::decode_timed;
using ::pc::terminal::Decoded;
using ::pc::terminal::driver_event;
using ::pc::terminal::DriverAction;
using ::pc::terminal::DriverEvent;
using ::pc::terminal::encode_finish;
using ::pc::terminal::encode_frame;
using ::pc::terminal::encode_glyph_probe;
using ::pc::terminal::encode_small_notice;
using ::pc::terminal::encode_start;
using ::pc::terminal::encode_suspend;
using ::pc::terminal::escape_timeout_ms;
using ::pc::terminal::Frame;
using ::pc::terminal::glyph_probe_wait_ms;
using ::pc::terminal::glyph_set_answered;
using ::pc::terminal::GlyphSet;
using ::pc::terminal::input_wait_ms;
using ::pc::terminal::max_frame_bytes;
using ::pc::terminal::Moment;
using ::pc::terminal::mouse_reports_off;
using ::pc::terminal::mouse_reports_on;
using ::pc::terminal::PointerReport;
using ::pc::terminal::TerminalEvent;
using ::pc::terminal::TerminalEventKind;
using ::pc::terminal::utf8_locale_named;

namespace {

// What the tool asks the terminal, each by ESC [ 6 n: the answers come in
// the order of the questions.
enum class Question : std::uint8_t {
    glyphs,       // what a two-byte character takes
    resize,       // where the cursor went as the terminal changed size
    stale_resize, // the same, given up on: the screen has been repainted since
    link,         // asked as the mouse reports go on: how long answers take, for the end
    end,          // the last one: whatever came before its answer is thrown away
};
constexpr std::size_t most_questions = 8;

// Inside tmux a window of 80 x 24 gives its pane 23 rows.
constexpr char tmux_status_line[] = "tmux's status line takes a row; tmux set status off frees it.";

// How long the end, and the repaint after a resize, wait for an answer:
// every terminal that positions the cursor answers, within a round trip;
// over a link slower than that, twice the slowest answer seen in the run
// (at most answer_wait_most_ms).
constexpr int answer_wait_ms = 1000;
constexpr int answer_wait_most_ms = 5000;
// An ending by signal waits less: the user asked to stop.
constexpr int signal_answer_wait_ms = 500;

struct Terminal {
    Capabilities caps;
    bool in_tmux;          // its status line takes a row of the window
    Frame shown;           // what the terminal shows now
    bool showing_notice;   // the terminal is too small for the image
    bool started;          // the user's screen has gone into the scrollback
    bool reporting_mouse;  // the terminal has been asked for mouse reports
    std::uint16_t buttons_down;  // down by the reports; a driver reset forgets its own
    int ending_signal;     // the signal that ended the run, or 0
    bool resumed;          // stopped and continued since the last image
    std::uint8_t input[256];
    std::uint32_t arrived[256];  // when each byte came, on the clock below
    std::size_t input_length;
    std::uint32_t waited_ms;     // time spent waiting for input: the clock of the lone Esc
    TerminalEvent events[64];
    std::size_t event_first;
    std::size_t event_count;
    Question asked[most_questions];  // not answered yet, oldest first
    std::uint64_t asked_at[most_questions];
    std::size_t asked_count;
    std::uint64_t slowest_answer_ms;  // the longest a question has waited for its answer
    bool glyphs_asked;
    bool answered;  // the terminal has answered a question
    bool silent;    // a wait for an answer ran out before any answer ever came
    // The terminal row our output left the cursor on, -1 where unknown; and
    // what it was when the terminal changed size.
    int cursor_row;
    int resize_row;
    int pulled_back;  // lines the terminal brought back onto the screen, to send back
    std::uint64_t resize_asked_at;
    bool resized_again;  // since the resize question went: asked again once it is answered
};

char output[max_frame_bytes];
Frame next_frame;
Terminal terminal;

// The PC's keyboard and its wait for input, on the terminal (below).
bool terminal_key_ready();
std::uint16_t terminal_read_key();
void terminal_idle();
void take_answer(const CursorReport& answer);
void decode_pending();

// `text` into `out`, or nothing where it does not fit; the count written.
std::size_t put_text(const char* text, char* out, std::size_t capacity) {
    const std::size_t n = std::strlen(text);
    if (n > capacity) return 0;
    std::memcpy(out, text, n);
    return n;
}

ScreenSize terminal_size() {
    ScreenSize size{0, 0};
    tty_size(size.columns, size.rows);
    return size;
}

// The first output of a run scrolls what the user had into the
// scrollback; the bytes go out with the first image, in one burst.
std::size_t start_bytes(ScreenSize size) {
    if (terminal.started) return 0;
    terminal.started = true;
    return encode_start(size, output, sizeof output);
}

// The terminal reports the mouse while the program uses the driver (from
// showing its cursor to the reset at the end), and only where its entry says
// it can.
std::size_t mouse_mode_bytes(bool wanted, char* out, std::size_t capacity) {
    if (!terminal.caps.mouse || wanted == terminal.reporting_mouse) return 0;
    const std::size_t n = put_text(wanted ? mouse_reports_on : mouse_reports_off, out, capacity);
    if (n != 0) terminal.reporting_mouse = wanted;
    return n;
}

bool mouse_wanted() {
    return emulated::machine.mouse.in_use;
}

constexpr char position_question[] = "\x1b[6n";

// A question counted as asked now.
void note_asked(Question question) {
    terminal.asked_at[terminal.asked_count] = now_ms();
    terminal.asked[terminal.asked_count++] = question;
}

// The question into `out` and into the count; false where there is no room.
bool ask(Question question, char* out, std::size_t capacity, std::size_t& n) {
    if (terminal.asked_count == most_questions) return false;
    const std::size_t q = put_text(position_question, out + n, capacity - n);
    if (q == 0) return false;
    n += q;
    note_asked(question);
    return true;
}

// When an answer to a question asked at `asked_at` is given up on.
std::uint64_t answer_deadline(std::uint64_t asked_at, int at_least_ms) {
    std::uint64_t wait = 2 * terminal.slowest_answer_ms;
    if (wait < static_cast<std::uint64_t>(at_least_ms)) wait = static_cast<std::uint64_t>(at_least_ms);
    if (wait > static_cast<std::uint64_t>(answer_wait_most_ms)) wait = answer_wait_most_ms;
    return asked_at + wait;
}

bool awaiting(Question question) {
    for (std::size_t i = 0; i < terminal.asked_count; ++i) {
        if (terminal.asked[i] == question) return true;
    }
    return false;
}

// The bytes a wait read, each with the time it came.
void received(std::size_t count) {
    for (std::size_t i = terminal.input_length; i < terminal.input_length + count; ++i) {
        terminal.arrived[i] = terminal.waited_ms;
    }
    terminal.input_length += count;
}

// Waits at most `timeout_ms` for input into the room left after what is
// pending. Only such waits move the clock of the lone Esc, never the
// drawing between them.
TtyWait wait_for_input(int timeout_ms) {
    const std::uint64_t began = now_ms();
    const TtyWait wait = tty_wait(terminal.input + terminal.input_length,
                                  sizeof terminal.input - terminal.input_length, timeout_ms);
    const std::uint64_t ended = now_ms();
    terminal.waited_ms += static_cast<std::uint32_t>(ended > began ? ended - began : 0);
    return wait;
}

// Since the last byte came.
unsigned quiet_ms() {
    if (terminal.input_length == 0) return escape_timeout_ms;
    const std::uint32_t quiet = terminal.waited_ms - terminal.arrived[terminal.input_length - 1];
    return quiet < escape_timeout_ms ? quiet : escape_timeout_ms;
}

void ask_where_the_cursor_went() {
    std::size_t n = 0;
    char question[8];
    terminal.resized_again = false;
    if (!ask(Question::resize, question, sizeof question, n)) return;
    terminal.resize_asked_at = now_ms();
    if (!tty_write(question, n)) --terminal.asked_count;
}

// Where the cursor goes as the terminal changes size tells whether it
// brought saved lines back: asked at once, before anything is drawn.
void ask_after_resize() {
    terminal.shown.known = false;  // what lay outside a shrunk terminal is lost
    if (terminal.silent || terminal.cursor_row < 0 || terminal.ending_signal != 0) return;
    // One at a time, the repaint waiting from the first, so that a window
    // dragged on and on is still drawn; asked again once it is answered,
    // since nothing is drawn meanwhile and the cursor stays where the
    // terminal moved it.
    if (awaiting(Question::resize)) {
        terminal.resized_again = true;
        return;
    }
    terminal.resize_row = terminal.cursor_row;
    ask_where_the_cursor_went();
}

// What a wait brought: bytes for the decoder, or a signal's effect.
void take(const TtyWait& wait) {
    switch (wait.event) {
    case TtyEvent::input:
        received(wait.count);
        break;
    case TtyEvent::timeout:
        break;
    case TtyEvent::resize:
        ask_after_resize();
        break;
    case TtyEvent::terminate:
        terminal.ending_signal = wait.signal;
        break;
    case TtyEvent::suspend: {
        // The shell gets a terminal that reports no mouse; the next image
        // asks again.
        std::size_t n = mouse_mode_bytes(false, output, sizeof output);
        n += encode_suspend(terminal_size().rows, output + n, sizeof output - n);
        tty_write(output, n);
        tty_suspend();
        terminal.shown.known = false;
        terminal.cursor_row = -1;
        terminal.resumed = true;
        break;
    }
    case TtyEvent::hangup:
        terminal.ending_signal = SIGHUP;
        break;
    }
}

// A wait for an answer, until `done` holds or `deadline`: keys typed
// meanwhile stay input, with their times. False where it ran out (or the
// run is to end, or the terminal has gone).
template <class Deadline, class Done>
bool await_answer(Deadline deadline_now, Done done) {
    for (;;) {
        decode_pending();
        if (done()) return true;
        // An answer to an earlier question may put it later.
        const std::uint64_t deadline = deadline_now();
        const std::uint64_t now = now_ms();
        if (now >= deadline || terminal.ending_signal != 0) return false;
        // Full, it cannot read the answer: the keys first.
        if (terminal.input_length == sizeof terminal.input) return false;
        const TtyWait wait = wait_for_input(static_cast<int>(deadline - now));
        take(wait);
        if (wait.event == TtyEvent::hangup) return false;
    }
}

// In a locale that is not UTF-8 the terminal is asked what it takes, once
// the program has opened and read its file (so a run that fails at once
// asks nothing): on its bottom row, once the user's screen has gone up into
// the scrollback, the character invisible and gone again before the
// terminal shows anything. Until an answer comes the frames are the ones
// that show right anywhere; one that comes after the wait is taken when it
// comes.
void ask_glyphs() {
    terminal.glyphs_asked = true;
    apply_glyph_set(GlyphSet::unknown, terminal.caps);
    const ScreenSize size = terminal_size();
    if (size.rows < 1) return;
    std::size_t n = start_bytes(size);
    const std::size_t probe =
        encode_glyph_probe(size.rows - 1, terminal.caps.hide_cursor, output + n, sizeof output - n);
    if (probe == 0 || terminal.asked_count == most_questions) return;
    n += probe;
    note_asked(Question::glyphs);
    terminal.cursor_row = -1;
    if (!tty_write(output, n)) return;
    const std::uint64_t deadline = now_ms() + glyph_probe_wait_ms;
    await_answer([deadline] { return deadline; }, [] { return !awaiting(Question::glyphs); });
}

}  // namespace

bool start(const char*& reason) {
    const bool utf8 = utf8_locale_named(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    if (!query_capabilities(std::getenv("TERM"), std::getenv("COLORTERM"), std::getenv("STY"), utf8, terminal.caps,
                            reason)) {
        return false;
    }
    if (!tty_open(reason)) return false;
    tty_size_when_unknown(terminal.caps.columns, terminal.caps.lines);
    {
        // A fault hands back a terminal that reports no mouse either.
        std::size_t n = terminal.caps.mouse ? put_text(mouse_reports_off, output, sizeof output) : 0;
        n += encode_finish(output + n, sizeof output - n);
        tty_set_fault_reset(output, n);
    }
    tty_raw();
    terminal.in_tmux = std::getenv("TMUX") != nullptr;
    terminal.cursor_row = -1;
    emulated::machine.crtc_port =
        terminal.caps.colors == ColorMode::none ? pc::mono_crtc_port : pc::color_crtc_port;
    // The terminal's mouse is the PC's mouse, wheel and all, where the
    // entry says the terminal reports one.
    emulated::machine.mouse.installed = terminal.caps.mouse;
    emulated::machine.mouse.wheel = terminal.caps.mouse;
    emulated::key_source = terminal_read_key;
    emulated::key_ready = terminal_key_ready;
    emulated::idle = terminal_idle;
    terminal.shown.known = false;
    return true;
}

namespace {

void take_image() {
    std::memcpy(next_frame.cells, emulated::machine.video, sizeof next_frame.cells);
    next_frame.cursor_row = emulated::machine.cursor_row;
    next_frame.cursor_column = emulated::machine.cursor_column;
    next_frame.known = true;
}

// Lines the terminal brought back from its scrollback as it grew go back
// there, pushed up from the bottom row, before the image covers them.
std::size_t pull_back_bytes(ScreenSize size, char* out, std::size_t capacity) {
    const int lines = terminal.pulled_back;
    terminal.pulled_back = 0;
    if (lines <= 0 || size.rows <= 0) return 0;
    const int n = std::snprintf(out, capacity, "\x1b[%dH", size.rows);
    if (n <= 0 || static_cast<std::size_t>(n) + static_cast<std::size_t>(lines) > capacity) return 0;
    std::memset(out + n, '\n', static_cast<std::size_t>(lines));
    return static_cast<std::size_t>(n) + static_cast<std::size_t>(lines);
}

// A hidden cursor waits at the top left, so that a terminal made smaller
// keeps the top rows and pushes none of them into its scrollback, and so
// that the tool knows where it stood when the terminal changed size.
std::size_t cursor_home_bytes(bool cursor_shown_at, int shown_row, int park_row, char* out, std::size_t capacity) {
    if (cursor_shown_at) {
        terminal.cursor_row = shown_row;
        return 0;
    }
    if (!terminal.caps.hide_cursor) {
        terminal.cursor_row = park_row;
        return 0;
    }
    terminal.cursor_row = 0;
    return put_text("\x1b[H", out, capacity);
}

void present() {
    const ScreenSize size = terminal_size();
    take_image();
    std::size_t n = pull_back_bytes(size, output, sizeof output);
    n += start_bytes(size);
    const bool reports_were_on = terminal.reporting_mouse;
    n += mouse_mode_bytes(mouse_wanted(), output + n, sizeof output - n);
    // The end throws away what the terminal sends up to an answer: how long
    // answers take is learnt now, where nothing else was asked.
    if (terminal.reporting_mouse && !reports_were_on && !terminal.answered && terminal.asked_count == 0) {
        ask(Question::link, output, sizeof output, n);
    }
    if (!image_fits(next_frame.cells, size)) {
        const std::size_t before = n;
        // The status line is named only where its row would be enough.
        const bool status_line_would_do = terminal.in_tmux && image_fits(next_frame.cells, {size.columns, size.rows + 1});
        n += encode_small_notice(size, terminal.caps, status_line_would_do ? tmux_status_line : nullptr, output + n,
                                 sizeof output - n);
        if (n != before) n += cursor_home_bytes(false, 0, size.rows - 1, output + n, sizeof output - n);
        tty_write(output, n);
        terminal.showing_notice = true;
        terminal.shown.known = false;
        return;
    }
    terminal.showing_notice = false;
    const std::size_t before = n;
    n += encode_frame(terminal.shown, next_frame, size, Moment::running, terminal.caps, output + n, sizeof output - n);
    if (n != before) {
        const int row = next_frame.cursor_row < emulated::rows && next_frame.cursor_column < emulated::columns &&
                                next_frame.cursor_column < size.columns
                            ? screen_row_of(next_frame.cursor_row, size.rows)
                            : -1;
        const int park = screen_row_of(emulated::rows - 1, size.rows);
        n += cursor_home_bytes(row >= 0, row, park, output + n, sizeof output - n);
    }
    // Given up half-way, the frame leaves the terminal showing who knows what.
    if (n != 0 && !tty_write(output, n)) next_frame.known = false;
    terminal.shown = next_frame;
}

// An answer, to the oldest question.
void take_answer(const CursorReport& answer) {
    if (terminal.asked_count == 0) return;
    const Question question = terminal.asked[0];
    const std::uint64_t took = now_ms() - terminal.asked_at[0];
    if (took > terminal.slowest_answer_ms) terminal.slowest_answer_ms = took;
    --terminal.asked_count;
    std::memmove(terminal.asked, terminal.asked + 1, terminal.asked_count * sizeof terminal.asked[0]);
    std::memmove(terminal.asked_at, terminal.asked_at + 1, terminal.asked_count * sizeof terminal.asked_at[0]);
    terminal.answered = true;
    switch (question) {
    case Question::glyphs: {
        const Capabilities before = terminal.caps;
        apply_glyph_set(glyph_set_answered(answer.column), terminal.caps);
        // Come late, it still decides: the screen again, once, in those glyphs.
        if (terminal.caps.utf8 != before.utf8 || terminal.caps.line_drawing != before.line_drawing) {
            terminal.shown.known = false;
        }
        break;
    }
    case Question::resize: {
        // Since the screen was last drawn, however many resizes it took.
        const int moved = answer.row - 1 - terminal.resize_row;
        terminal.pulled_back = moved > 0 ? moved : 0;
        if (terminal.resized_again) ask_where_the_cursor_went();
        break;
    }
    case Question::stale_resize:
    case Question::link:
    case Question::end: break;
    }
}

// Decodes what has come so far into the room left for events; answers are
// the presentation's own, never the program's.
void decode_pending() {
    constexpr std::size_t room = sizeof terminal.events / sizeof terminal.events[0];
    if (terminal.event_first != 0) {
        std::memmove(terminal.events, terminal.events + terminal.event_first,
                     terminal.event_count * sizeof terminal.events[0]);
        terminal.event_first = 0;
    }
    while (terminal.input_length != 0 && terminal.event_count < room) {
        const Decoded decoded =
            decode_timed(terminal.input, terminal.arrived, terminal.input_length, terminal.waited_ms,
                         terminal.asked_count, terminal.caps.utf8, terminal.events + terminal.event_count,
                         room - terminal.event_count);
        const std::size_t left = terminal.input_length - decoded.consumed;
        std::memmove(terminal.input, terminal.input + decoded.consumed, left);
        std::memmove(terminal.arrived, terminal.arrived + decoded.consumed, left * sizeof terminal.arrived[0]);
        terminal.input_length = left;
        std::size_t kept = terminal.event_count;
        for (std::size_t i = terminal.event_count; i < terminal.event_count + decoded.event_count; ++i) {
            if (terminal.events[i].kind == TerminalEventKind::answer) {
                take_answer(terminal.events[i].answer);
            } else {
                terminal.events[kept++] = terminal.events[i];
            }
        }
        terminal.event_count = kept;
        if (decoded.consumed == 0) return;  // the rest may still grow
    }
}

// A mouse report, as the driver's interrupt hears the device: at the image
// cell the presentation shows where the pointer is.
void play_report(const PointerReport& report) {
    const DriverEvent event = driver_event(report, terminal_size(), !terminal.showing_notice);
    const auto x = static_cast<std::uint16_t>(event.column * pc::mouse_cell_size);
    const auto y = static_cast<std::uint16_t>(event.row * pc::mouse_cell_size);
    switch (event.action) {
    case DriverAction::press:
        terminal.buttons_down = static_cast<std::uint16_t>(terminal.buttons_down | (1u << event.button));
        emulated::mouse_press(event.button, x, y);
        break;
    case DriverAction::release:
        terminal.buttons_down = static_cast<std::uint16_t>(terminal.buttons_down & ~(1u << event.button));
        emulated::mouse_release(event.button);
        break;
    case DriverAction::release_all:
        terminal.buttons_down = 0;
        for (std::uint16_t button = 0; button < 3; ++button) emulated::mouse_release(button);
        break;
    case DriverAction::wheel: emulated::mouse_turn_wheel(event.notches, x, y); break;
    case DriverAction::none: break;
    }
}

// While the terminal is too small for the image, only the notice shows and
// the user sees nothing of what a key would do: only the endings that write
// nothing act. Judged by the size as the key is taken, so that one typed
// once the terminal has grown acts even before the repaint.
bool key_acts(std::uint16_t key) {
    if (::pc::emulated::ends_without_writing(key)) return true;
    return image_fits(emulated::machine.video, terminal_size());
}

// INT 16h 01h on the terminal. A mouse report at the head of the input
// reaches the driver now, and no key is ready this time: keys and the mouse
// keep their order, one event per poll. A signal that ends the run is ready
// as Esc, the one way out that writes nothing.
bool terminal_key_ready() {
    if (terminal.ending_signal != 0) return true;
    decode_pending();
    while (terminal.event_count != 0) {
        const TerminalEvent& head = terminal.events[terminal.event_first];
        if (head.kind == TerminalEventKind::key) {
            if (key_acts(head.key)) return true;
            ++terminal.event_first;
            --terminal.event_count;
            continue;
        }
        play_report(head.pointer);
        ++terminal.event_first;
        --terminal.event_count;
        return false;
    }
    return false;
}

// The repaint after a resize waits for the resize's answer, so that the
// lines the terminal brought back can go back first.
void await_resize_answer() {
    if (!awaiting(Question::resize)) return;
    const std::uint64_t first_asked_at = terminal.resize_asked_at;
    const bool answered = await_answer([first_asked_at] { return answer_deadline(first_asked_at, answer_wait_ms); },
                                       [] { return !awaiting(Question::resize); });
    if (answered) return;
    // Late, the answer no longer tells what the screen holds.
    terminal.resized_again = false;
    for (std::size_t i = 0; i < terminal.asked_count; ++i) {
        if (terminal.asked[i] == Question::resize) terminal.asked[i] = Question::stale_resize;
    }
    if (!terminal.answered && terminal.ending_signal == 0) terminal.silent = true;
}

// The wait of a program polling for input: the image goes to the terminal,
// then nothing happens until something arrives (or a pending Esc times out).
void terminal_idle() {
    if (terminal.ending_signal != 0 || terminal.event_count != 0) return;
    if (!terminal.glyphs_asked && !terminal.caps.utf8) {
        ask_glyphs();
        if (terminal.ending_signal != 0 || terminal.event_count != 0) return;
    }
    await_resize_answer();
    if (terminal.ending_signal != 0 || terminal.event_count != 0) return;
    present();
    take(wait_for_input(input_wait_ms(quiet_ms(), terminal.input_length != 0)));
}

// INT 16h 00h: waits for a keystroke.
std::uint16_t terminal_read_key() {
    for (;;) {
        if (terminal_key_ready()) {
            if (terminal.ending_signal != 0) return esc_key_word;
            --terminal.event_count;
            return terminal.events[terminal.event_first++].key;
        }
        terminal_idle();
    }
}

// The run's last image stays on the screen, so a small terminal gets what
// fits of it rather than the notice of a tool that has gone.
void present_last() {
    const ScreenSize size = terminal_size();
    take_image();
    std::size_t n = start_bytes(size);
    n += encode_frame(terminal.shown, next_frame, size, Moment::last, terminal.caps, output + n, sizeof output - n);
    tty_write(output, n);
    terminal.resumed = false;
}

// A click that ends the run (on "F10 = Write colors to vok.exe") may leave
// its button's release still to come: awaited, within a click's length, so
// that the terminal has it reported before the reports go off; anything
// else that comes meanwhile is dropped with it. Ctrl-Z still stops the tool
// meanwhile, and hands the shell a terminal without reports.
constexpr int release_wait_ms = 500;

void await_release() {
    if (terminal.ending_signal != 0) return;
    const std::uint64_t deadline = now_ms() + release_wait_ms;
    for (;;) {
        if (!terminal.reporting_mouse) return;
        decode_pending();
        while (terminal.event_count != 0) {
            const TerminalEvent& e = terminal.events[terminal.event_first++];
            --terminal.event_count;
            if (e.kind == TerminalEventKind::pointer) play_report(e.pointer);
            decode_pending();
        }
        const std::uint64_t now = now_ms();
        if (terminal.buttons_down == 0 || now >= deadline) return;
        const int left = static_cast<int>(deadline - now);
        const int pending = input_wait_ms(quiet_ms(), terminal.input_length != 0);
        const TtyWait wait = wait_for_input(pending >= 0 && pending < left ? pending : left);
        take(wait);
        if (wait.event == TtyEvent::terminate || wait.event == TtyEvent::hangup) return;
        if (terminal.resumed) present_last();
    }
}

// Whatever the terminal sent before it took the reports' "off", and any
// answer still on its way, would reach the shell: the tool asks where the
// cursor is and throws all input away up to that answer, which comes after
// everything the terminal sent before it. An ending by signal on a terminal
// that has stopped reading asks nothing: nothing would come back.
void discard_to_the_end_answer(bool ask_at_end) {
    std::size_t n = mouse_mode_bytes(false, output, sizeof output);
    const bool asked = ask_at_end && ask(Question::end, output, sizeof output, n);
    if (!tty_write(output, n) || !asked) return;
    const std::uint64_t asked_at = now_ms();
    for (;;) {
        decode_pending();
        terminal.event_count = 0;
        terminal.event_first = 0;
        if (!awaiting(Question::end)) return;
        // An answer to an earlier question, come meanwhile, may put it later.
        const std::uint64_t deadline = terminal.ending_signal != 0 ? asked_at + signal_answer_wait_ms
                                                                   : answer_deadline(asked_at, answer_wait_ms);
        const std::uint64_t now = now_ms();
        if (now >= deadline) return;
        const TtyWait wait = wait_for_input(static_cast<int>(deadline - now));
        if (wait.event == TtyEvent::hangup) return;
        const bool stopped = wait.event == TtyEvent::suspend;
        take(wait);
        if (stopped) present_last();
        // Full of what is thrown away anyway: room for the answer.
        if (terminal.input_length == sizeof terminal.input) {
            std::size_t keep = 16;
            std::memmove(terminal.input, terminal.input + terminal.input_length - keep, keep);
            std::memmove(terminal.arrived, terminal.arrived + terminal.input_length - keep,
                         keep * sizeof terminal.arrived[0]);
            terminal.input_length = keep;
        }
    }
}

}  // namespace

int finish(int status) {
    // After SIGHUP too: one sent by kill leaves a terminal that is still
    // there, and writes to one that has really gone fail at once.
    present_last();
    await_release();
    const bool ask_at_end = terminal.reporting_mouse || terminal.asked_count != 0;
    discard_to_the_end_answer(ask_at_end);
    // With the hand-back, which a terminal that stopped reading still gets
    // once the image has been given up.
    const std::size_t n = encode_finish(output, sizeof output);
    tty_write(output, n);
    tty_restore();
    tty_close();
    if (terminal.ending_signal != 0) reraise(terminal.ending_signal);
    return status;
}

}  // namespace pc::posix
