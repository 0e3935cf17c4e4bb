// The key decoder: terminal bytes to BIOS key words and mouse reports. A pure
// function; the caller keeps the bytes not yet consumed and how long it has
// waited for more.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::terminal {

// A lone Esc is told from the start of a sequence by this long a wait for
// input with nothing after it.
inline constexpr unsigned escape_timeout_ms = 50;

// The key word of any key or sequence that has no BIOS key of its own: ASCII 0
// with a scan code that no other key uses.
inline constexpr std::uint16_t unknown_key_word = 0xFF00;

// A mouse report as the terminal sends it, in the SGR form (ESC [ < b ; x ;
// y M, or m for a release) or the X10 form (ESC [ M and three bytes, each
// the value plus 32). `code` is the report's button code: 0 to 2 the left,
// middle and right buttons, 3 a release in the X10 form; plus 4 Shift, 8
// Meta, 16 Ctrl, 32 motion, 64 the wheel (0 up, 1 down), 128 the further
// buttons. Cells count from 1.
struct PointerReport {
    std::uint16_t code;
    bool release;
    std::uint16_t column;
    std::uint16_t row;
};

// A cursor position report, ESC [ row ; column R: the answer to ESC [ 6 n.
// Counting from 1; 0 where the terminal left a number out.
struct CursorReport {
    std::uint16_t row;
    std::uint16_t column;
};

enum class TerminalEventKind : std::uint8_t { key, pointer, answer };

// What the terminal's bytes come to: a key word, a mouse report, or the
// answer to a question the tool asked.
struct TerminalEvent {
    TerminalEventKind kind;
    std::uint16_t key;  // for a key
    PointerReport pointer;
    CursorReport answer = {0, 0};
};

struct Decoded {
    std::size_t consumed;     // bytes used up by the events produced
    std::size_t event_count;  // events written
};

// Decodes as many whole events from `bytes` as it can: every key one key
// word, every mouse report one event, a mouse report that is malformed or
// cut short nothing at all. `arrived` gives the time each byte came, on a
// clock that runs only while the caller waits for input, and `now` that
// clock now: bytes that came escape_timeout_ms or more apart never make one
// key, and a sequence that may still be growing is left pending until
// escape_timeout_ms have passed since its last byte. A cursor position
// report (ESC [ digits ; digits R, wherever it lies) is never a key, and
// takes no part in the timing of the bytes around it: while `awaited`
// answers are outstanding, the first reports are their answers, one event
// each; any more are swallowed. An ESC the terminal sent with a report, in
// the same moment, goes with it. `utf8` says how bytes above 0x7F are
// grouped. At most decode_room bytes are looked at in one call.
inline constexpr std::size_t decode_room = 1024;
Decoded decode_timed(const std::uint8_t* bytes, const std::uint32_t* arrived, std::size_t length, std::uint32_t now,
                     std::size_t awaited, bool utf8, TerminalEvent* events, std::size_t max_events);

// The same for bytes that all came `quiet_ms` ago, no answer awaited.
Decoded decode_input(const std::uint8_t* bytes, std::size_t length, unsigned quiet_ms, bool utf8,
                     TerminalEvent* events, std::size_t max_events);

// How long the next wait for input may last: without end where nothing is
// pending, else until the quiet reaches escape_timeout_ms.
int input_wait_ms(unsigned quiet_ms, bool bytes_pending);

// The plain key forms the decoder knows, one row each: the bytes a terminal
// sends for the key alone. Rows run from 0 to key_form_count() - 1; past
// them the text is empty.
struct KeyFormBytes {
    char text[8];
};
std::size_t key_form_count();
KeyFormBytes key_form_bytes(std::size_t row);

}  // namespace pc::terminal
