#include "pc/posix/present.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "pc/emulated/machine.h"
#include "pc/pc.h"
#include "pc/posix/caps.h"
#include "pc/posix/encoder.h"
#include "pc/posix/keys.h"
#include "pc/posix/tty.h"

namespace pc::posix {

namespace {

constexpr std::uint16_t esc_key_word = 0x011B;

struct Terminal {
    Capabilities caps;
    Frame shown;           // what the terminal shows now
    bool showing_notice;   // the terminal is too small for the image
    bool started;          // the user's screen has gone into the scrollback
    int ending_signal;     // the signal that ended the run, or 0
    std::uint8_t input[256];
    std::size_t input_length;
    std::uint64_t last_byte_ms;
    std::uint16_t keys[64];
    std::size_t key_first;
    std::size_t key_count;
};

Terminal terminal;
Frame next_frame;
char output[max_frame_bytes];

void take_image() {
    std::memcpy(next_frame.cells, emulated::machine.video, sizeof next_frame.cells);
    next_frame.cursor_row = emulated::machine.cursor_row;
    next_frame.cursor_column = emulated::machine.cursor_column;
    next_frame.known = true;
}

TerminalSize terminal_size() {
    TerminalSize size{0, 0};
    tty_size(size.columns, size.rows);
    return size;
}

// The first output of a run scrolls what the user had into the
// scrollback; the bytes go out with the first image, in one burst.
std::size_t start_bytes(TerminalSize size) {
    if (terminal.started) return 0;
    terminal.started = true;
    return encode_start(size, output, sizeof output);
}

void present() {
    const TerminalSize size = terminal_size();
    take_image();
    std::size_t n = start_bytes(size);
    if (!image_fits(next_frame, size)) {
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

// The run's last image stays on the screen, so a small terminal gets what
// fits of it rather than the notice of a tool that has gone.
void present_last() {
    const TerminalSize size = terminal_size();
    take_image();
    std::size_t n = start_bytes(size);
    n += encode_frame(terminal.shown, next_frame, size, Moment::last, terminal.caps, output + n, sizeof output - n);
    tty_write(output, n);
}

void queue_decoded_keys(unsigned idle_ms) {
    if (terminal.input_length == 0 || terminal.key_count != 0) return;
    const Decoded decoded = decode_keys(terminal.input, terminal.input_length, idle_ms, terminal.caps.utf8,
                                        terminal.keys, sizeof terminal.keys / sizeof terminal.keys[0]);
    std::memmove(terminal.input, terminal.input + decoded.consumed, terminal.input_length - decoded.consumed);
    terminal.input_length -= decoded.consumed;
    terminal.key_first = 0;
    terminal.key_count = decoded.key_count;
}

// INT 16h on the terminal. A signal that ends the run arrives as Esc, the
// one way out that writes nothing.
std::uint16_t terminal_read_key() {
    for (;;) {
        if (terminal.ending_signal != 0) return esc_key_word;
        if (terminal.key_count != 0) {
            --terminal.key_count;
            return terminal.keys[terminal.key_first++];
        }
        const std::uint64_t now = now_ms();
        queue_decoded_keys(static_cast<unsigned>(now - terminal.last_byte_ms));
        if (terminal.key_count != 0) continue;

        present();
        int timeout = -1;
        if (terminal.input_length != 0) {
            const std::uint64_t idle = now_ms() - terminal.last_byte_ms;
            timeout = idle >= escape_timeout_ms ? 0 : static_cast<int>(escape_timeout_ms - idle);
        }
        const TtyWait wait = tty_wait(terminal.input + terminal.input_length,
                                      sizeof terminal.input - terminal.input_length, timeout);
        switch (wait.event) {
        case TtyEvent::input:
            terminal.input_length += wait.count;
            terminal.last_byte_ms = now_ms();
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
            const std::size_t n = encode_suspend(terminal_size().rows, terminal.caps, output, sizeof output);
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
}

}  // namespace

// By the name alone: loading the locale would cost start-up time and memory
// for one bit, and a name this system has no locale for still says what the
// terminal expects.
bool utf8_locale_named(const char* lc_all, const char* lc_ctype, const char* lang) {
    const char* name = nullptr;
    for (const char* candidate : {lc_all, lc_ctype, lang}) {
        if (candidate != nullptr && candidate[0] != '\0') {
            name = candidate;
            break;
        }
    }
    if (name == nullptr) return false;
    const char* codeset = std::strchr(name, '.');
    codeset = codeset != nullptr ? codeset + 1 : name;
    // Case, hyphens and underscores aside, as the C library compares
    // character set names.
    const char* wanted = "utf8";
    for (; *codeset != '\0' && *codeset != '@'; ++codeset) {
        if (*codeset == '-' || *codeset == '_') continue;
        const char c = *codeset >= 'A' && *codeset <= 'Z' ? static_cast<char>(*codeset - 'A' + 'a') : *codeset;
        if (c != *wanted) return false;
        ++wanted;
    }
    return *wanted == '\0';
}

bool start(const char*& reason) {
    const bool utf8 = utf8_locale_named(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    if (!query_capabilities(std::getenv("TERM"), std::getenv("COLORTERM"), utf8, terminal.caps, reason)) {
        return false;
    }
    if (!tty_open(reason)) return false;
    tty_size_when_unknown(terminal.caps.columns, terminal.caps.lines);
    tty_set_fault_reset(output, encode_finish(terminal.caps, output, sizeof output));
    tty_raw();
    emulated::machine.crtc_port =
        terminal.caps.colors == ColorMode::none ? pc::mono_crtc_port : pc::color_crtc_port;
    emulated::key_source = terminal_read_key;
    terminal.shown.known = false;
    return true;
}

int finish(int status) {
    // After SIGHUP too: one sent by kill leaves a terminal that is still
    // there, and writes to one that has really gone fail at once.
    present_last();
    const std::size_t n = encode_finish(terminal.caps, output, sizeof output);
    tty_write(output, n);
    tty_restore();
    tty_close();
    if (terminal.ending_signal != 0) reraise(terminal.ending_signal);
    return status;
}

}  // namespace pc::posix
