// The run on a terminal, in the order it meets its parts: the start (the
// terminal's entry, the tty, the glyph question), then at each wait for a
// key the image and what came meanwhile (keys, mouse reports, signals),
// and the end.
#include "pc/posix/run.h"

#include <csignal>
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
// The terminal's protocol, which the run drives.
using ::pc::terminal::apply_glyph_set;
using ::pc::terminal::Capabilities;
using ::pc::terminal::ColorMode;
using ::pc::terminal::decode_input;
using ::pc::terminal::Decoded;
using ::pc::terminal::driver_event;
using ::pc::terminal::DriverAction;
using ::pc::terminal::DriverEvent;
using ::pc::terminal::encode_finish;
using ::pc::terminal::encode_frame;
using ::pc::terminal::encode_glyph_probe;
using ::pc::terminal::encode_glyph_probe_erase;
using ::pc::terminal::encode_small_notice;
using ::pc::terminal::encode_start;
using ::pc::terminal::encode_suspend;
using ::pc::terminal::find_glyph_probe_answer;
using ::pc::terminal::Frame;
using ::pc::terminal::glyph_probe_wait_ms;
using ::pc::terminal::GlyphProbeAnswer;
using ::pc::terminal::GlyphSet;
using ::pc::terminal::input_wait_ms;
using ::pc::terminal::max_frame_bytes;
using ::pc::terminal::Moment;
using ::pc::terminal::mouse_reports_off;
using ::pc::terminal::mouse_reports_on;
using ::pc::terminal::PointerReport;
using ::pc::terminal::quiet_after_wait;
using ::pc::terminal::TerminalEvent;
using ::pc::terminal::TerminalEventKind;
using ::pc::terminal::utf8_locale_named;

namespace {

struct Terminal {
    Capabilities caps;
    Frame shown;           // what the terminal shows now
    bool showing_notice;   // the terminal is too small for the image
    bool started;          // the user's screen has gone into the scrollback
    bool reporting_mouse;  // the terminal has been asked for mouse reports
    std::uint16_t buttons_down;  // down by the reports; a driver reset forgets its own
    int ending_signal;     // the signal that ended the run, or 0
    std::uint8_t input[256];
    std::size_t input_length;
    unsigned quiet_ms;  // waited for input since the last byte came
    TerminalEvent events[64];
    std::size_t event_first;
    std::size_t event_count;
};

char output[max_frame_bytes];
Frame next_frame;
Terminal terminal;

// The PC's keyboard and its wait for input, on the terminal (below).
bool terminal_key_ready();
std::uint16_t terminal_read_key();
void terminal_idle();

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

// Waits at most `timeout_ms` for input into the room left after what is
// pending. Only such waits count toward a lone Esc, never the drawing between
// them.
TtyWait wait_for_input(int timeout_ms) {
    const std::uint64_t began = now_ms();
    const TtyWait wait = tty_wait(terminal.input + terminal.input_length,
                                  sizeof terminal.input - terminal.input_length, timeout_ms);
    terminal.quiet_ms = quiet_after_wait(terminal.quiet_ms, began, now_ms(), wait.event == TtyEvent::input);
    return wait;
}

// What a wait brought: bytes for the decoder, or a signal's effect.
void take(const TtyWait& wait) {
    switch (wait.event) {
    case TtyEvent::input:
        terminal.input_length += wait.count;
        break;
    case TtyEvent::timeout:
        break;
    case TtyEvent::resize:
        terminal.shown.known = false;  // what lay outside a shrunk terminal is lost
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
        break;
    }
    case TtyEvent::hangup:
        terminal.ending_signal = SIGHUP;
        break;
    }
}

// In a locale that is not UTF-8 the terminal is asked what it takes: on its
// bottom row, once the user's screen has gone up into the scrollback, so that
// the answer's row is never 1, as a key's would be. Keys typed meanwhile stay
// input; an answer later than the wait is the decoder's to swallow.
void probe_glyphs() {
    const ScreenSize size = terminal_size();
    GlyphSet glyphs = GlyphSet::unknown;
    if (size.rows >= 2) {
        const int row = size.rows - 1;
        std::size_t n = start_bytes(size);
        n += encode_glyph_probe(row, output + n, sizeof output - n);
        const std::uint64_t deadline = now_ms() + glyph_probe_wait_ms;
        bool waiting = tty_write(output, n);
        while (waiting) {
            const GlyphProbeAnswer answer = find_glyph_probe_answer(terminal.input, terminal.input_length);
            if (answer.found) {
                glyphs = answer.glyphs;
                const std::size_t after = answer.start + answer.length;
                std::memmove(terminal.input + answer.start, terminal.input + after, terminal.input_length - after);
                terminal.input_length -= answer.length;
                break;
            }
            const std::uint64_t now = now_ms();
            if (now >= deadline || terminal.ending_signal != 0 || terminal.input_length == sizeof terminal.input) {
                break;
            }
            const TtyWait wait = wait_for_input(static_cast<int>(deadline - now));
            waiting = wait.event != TtyEvent::timeout;
            take(wait);
        }
        n = encode_glyph_probe_erase(row, output, sizeof output);
        tty_write(output, n);
    }
    apply_glyph_set(glyphs, terminal.caps);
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
    if (!utf8) probe_glyphs();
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

void present() {
    const ScreenSize size = terminal_size();
    take_image();
    std::size_t n = start_bytes(size);
    n += mouse_mode_bytes(mouse_wanted(), output + n, sizeof output - n);
    if (!image_fits(next_frame.cells, size)) {
        n += encode_small_notice(size, terminal.caps, output + n, sizeof output - n);
        tty_write(output, n);
        terminal.showing_notice = true;
        terminal.shown.known = false;
        return;
    }
    terminal.showing_notice = false;
    n += encode_frame(terminal.shown, next_frame, size, Moment::running, terminal.caps, output + n, sizeof output - n);
    // Given up half-way, the frame leaves the terminal showing who knows what.
    if (n != 0 && !tty_write(output, n)) next_frame.known = false;
    terminal.shown = next_frame;
}

// Decodes what has come so far, unless events are still waiting.
void decode_pending() {
    while (terminal.event_count == 0 && terminal.input_length != 0) {
        const Decoded decoded =
            decode_input(terminal.input, terminal.input_length, terminal.quiet_ms, terminal.caps.utf8,
                         terminal.events, sizeof terminal.events / sizeof terminal.events[0]);
        std::memmove(terminal.input, terminal.input + decoded.consumed, terminal.input_length - decoded.consumed);
        terminal.input_length -= decoded.consumed;
        terminal.event_first = 0;
        terminal.event_count = decoded.event_count;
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

// INT 16h 01h on the terminal. A mouse report at the head of the input
// reaches the driver now, and no key is ready this time: keys and the mouse
// keep their order, one event per poll. A signal that ends the run is ready
// as Esc, the one way out that writes nothing.
bool terminal_key_ready() {
    if (terminal.ending_signal != 0) return true;
    decode_pending();
    if (terminal.event_count == 0) return false;
    const TerminalEvent& head = terminal.events[terminal.event_first];
    if (head.kind == TerminalEventKind::key) return true;
    play_report(head.pointer);
    ++terminal.event_first;
    --terminal.event_count;
    return false;
}

// The wait of a program polling for input: the image goes to the terminal,
// then nothing happens until something arrives (or a pending Esc times out).
void terminal_idle() {
    if (terminal.ending_signal != 0 || terminal.event_count != 0) return;
    present();
    take(wait_for_input(input_wait_ms(terminal.quiet_ms, terminal.input_length != 0)));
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
}

// A click that ends the run (on "F10 = Write colors to vok.exe") may leave
// its button's release still to come. Were the reports turned off first,
// the terminal could send that release before it reads the turning off,
// and the shell's terminal, echoing again, would show it at the prompt. So
// the release is awaited first, within a click's length and an ssh round
// trip; anything else that comes meanwhile is dropped with it.
constexpr int release_wait_ms = 500;

void await_release() {
    if (!terminal.reporting_mouse || terminal.ending_signal != 0) return;
    const std::uint64_t deadline = now_ms() + release_wait_ms;
    for (;;) {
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
        const int pending = input_wait_ms(terminal.quiet_ms, terminal.input_length != 0);
        const TtyWait wait = wait_for_input(pending >= 0 && pending < left ? pending : left);
        if (wait.event == TtyEvent::input) {
            terminal.input_length += wait.count;
        } else if (wait.event == TtyEvent::terminate || wait.event == TtyEvent::hangup) {
            take(wait);
            return;
        }
    }
}

}  // namespace

int finish(int status) {
    // After SIGHUP too: one sent by kill leaves a terminal that is still
    // there, and writes to one that has really gone fail at once.
    present_last();
    await_release();
    // With the hand-back, which a terminal that stopped reading still gets
    // once the image has been given up.
    std::size_t n = mouse_mode_bytes(false, output, sizeof output);
    n += encode_finish(output + n, sizeof output - n);
    tty_write(output, n);
    tty_restore();
    tty_close();
    if (terminal.ending_signal != 0) reraise(terminal.ending_signal);
    return status;
}

}  // namespace pc::posix
