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

enum class TerminalEventKind : std::uint8_t { key, pointer };

// What the terminal's bytes come to: a key word or a mouse report.
struct TerminalEvent {
    TerminalEventKind kind;
    std::uint16_t key;  // for a key
    PointerReport pointer;
};

struct Decoded {
    std::size_t consumed;     // bytes used up by the events produced
    std::size_t event_count;  // events written
};

// Decodes as many whole events from `bytes` as it can: every key one key
// word, every mouse report one event, a report that is malformed or cut
// short, or a late cursor position report, nothing at all. A sequence that
// may still be growing is left pending until `quiet_ms`, the time spent
// waiting for input since its last byte, reaches escape_timeout_ms. `utf8`
// says how bytes above 0x7F are grouped.
Decoded decode_input(const std::uint8_t* bytes, std::size_t length, unsigned quiet_ms, bool utf8,
                     TerminalEvent* events, std::size_t max_events);

// The quiet that judges pending bytes, after a wait for input from
// `began_ms` to `ended_ms`: none where bytes came, else what there was plus
// the wait. Time spent drawing between waits never counts, so bytes that
// came meanwhile are read before an ESC is taken as alone.
unsigned quiet_after_wait(unsigned quiet_ms, std::uint64_t began_ms, std::uint64_t ended_ms, bool bytes_came);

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
