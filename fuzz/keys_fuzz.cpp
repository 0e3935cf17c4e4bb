// The key decoder against any bytes, arriving in pieces of any size after
// pauses of any length, read as the terminal layer reads them: a buffer of
// 256 bytes, decoded a few keys at a time, the rest kept for later.
#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/keyboard.h"
#include "keys.h"
#include "pc/terminal/keys.h"

namespace {

using pc::terminal::Decoded;
using pc::terminal::decode_input;
using pc::terminal::escape_timeout_ms;
using pc::terminal::TerminalEvent;
using pc::terminal::TerminalEventKind;

constexpr std::size_t buffer_size = 256;  // the terminal layer's input buffer
constexpr std::size_t max_keys = 64;
constexpr std::uint16_t guard = 0xA55A;  // in the key of an event past the room
const std::uint16_t esc_word = oracle::key_word(oracle::Key::esc);

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "keys_fuzz: %s\n", what);
    std::abort();
}

bool same_event(const TerminalEvent& a, const TerminalEvent& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == TerminalEventKind::key) return a.key == b.key;
    return a.pointer.code == b.pointer.code && a.pointer.release == b.pointer.release &&
           a.pointer.column == b.pointer.column && a.pointer.row == b.pointer.row;
}

// Past the whole cursor position reports (ESC [ digits ; digits R) from
// `at`: they take no part in the keys around them.
std::size_t after_reports(const std::uint8_t* bytes, std::size_t at, std::size_t end) {
    for (;;) {
        std::size_t i = at;
        if (end - i < 4 || bytes[i] != 0x1B || bytes[i + 1] != '[') return at;
        i += 2;
        while (i < end && bytes[i] >= '0' && bytes[i] <= '9') ++i;
        if (i == end || bytes[i] != ';') return at;
        ++i;
        while (i < end && bytes[i] >= '0' && bytes[i] <= '9') ++i;
        if (i == end || bytes[i] != 'R') return at;
        at = i + 1;
    }
}

// One decode, checked for what its caller relies on; then the same bytes an
// event at a time, which must give the same events and shows each one's
// bytes. Bytes may go without an event only as a malformed mouse report or
// a cursor position report.
std::size_t decode_checked(const std::uint8_t* bytes, std::size_t length, unsigned quiet_ms, bool utf8,
                           std::size_t room) {
    TerminalEvent events[max_keys + 1];
    events[room] = {TerminalEventKind::key, guard, {0, false, 0, 0}};
    const Decoded d = decode_input(bytes, length, quiet_ms, utf8, events, room);
    check(events[room].key == guard, "an event written past the room given");
    check(d.consumed <= length, "more bytes consumed than given");
    check(d.event_count <= room, "more events counted than there was room for");
    check(d.event_count == 0 || d.consumed > 0, "an event from no bytes");
    const bool quiet = quiet_ms >= escape_timeout_ms;
    if (quiet && d.event_count < room) check(d.consumed == length, "bytes left pending after the pause");
    if (length == buffer_size) check(d.consumed > 0, "a full buffer made no progress");

    std::size_t at = 0;
    for (std::size_t i = 0; i < d.event_count; ++i) {
        if (events[i].kind == TerminalEventKind::key) {
            check(events[i].key != 0, "key word 0");
            const KeyCode code = key_code_of(events[i].key);
            check(code >= 1 && code <= 0x1FF, "a KeyCode outside 1..0x1FF");
        } else {
            check(events[i].pointer.column >= 1 && events[i].pointer.row >= 1, "a report outside the terminal");
        }

        TerminalEvent one[2] = {{TerminalEventKind::key, 0, {0, false, 0, 0}},
                                {TerminalEventKind::key, guard, {0, false, 0, 0}}};
        const Decoded single = decode_input(bytes + at, length - at, quiet_ms, utf8, one, 1);
        check(one[1].key == guard, "an event written past the room of one");
        check(single.event_count == 1 && single.consumed > 0, "an event lost when decoded alone");
        check(same_event(one[0], events[i]), "an event that depends on the events before it");
        // Esc quits the editor: nothing but the Esc key itself may give it.
        if (one[0].kind == TerminalEventKind::key && one[0].key == esc_word) {
            const std::size_t end = at + single.consumed;
            bool lone = false;
            for (std::size_t k = at; k < end && !lone; ++k) lone = bytes[k] == 0x1B && after_reports(bytes, k + 1, end) == end;
            check(lone && end == length && quiet,
                  "Esc from something other than a lone Esc after the pause");
        }
        at += single.consumed;
    }
    check(at <= d.consumed, "the events one by one used more bytes than all at once");
    // What was used up after the last event holds no event at all.
    if (at < d.consumed) {
        TerminalEvent rest[1];
        check(decode_input(bytes + at, d.consumed - at, quiet_ms, utf8, rest, 1).event_count == 0,
              "bytes used up without their event");
    }
    return d.consumed;
}

// The same bytes with the time each came and answers awaited: what the
// caller relies on, and where every byte came at once with none awaited,
// the events of decode_input.
void timed_checked(const std::uint8_t* bytes, const std::uint32_t* arrived, std::size_t length, std::uint32_t now,
                   std::size_t awaited, bool utf8, std::size_t room) {
    TerminalEvent events[max_keys + 1];
    events[room] = {TerminalEventKind::key, guard, {0, false, 0, 0}};
    const Decoded d = pc::terminal::decode_timed(bytes, arrived, length, now, awaited, utf8, events, room);
    check(events[room].key == guard, "a timed event written past the room given");
    check(d.consumed <= length && d.event_count <= room, "a timed decode past its bounds");
    // A key goes out with the answers that came inside it, so progress needs
    // room for the key and every answer awaited.
    if (length == buffer_size && room > awaited) {
        check(d.consumed > 0 || d.event_count > 0, "a full buffer made no timed progress");
    }
    std::size_t answers = 0;
    for (std::size_t i = 0; i < d.event_count; ++i) {
        if (events[i].kind == TerminalEventKind::answer) ++answers;
        if (events[i].kind == TerminalEventKind::key) check(events[i].key != 0, "timed key word 0");
    }
    check(answers <= awaited, "more answers than questions");
    bool together = true;
    for (std::size_t i = 1; i < length; ++i) together = together && arrived[i] == arrived[0];
    if (!together || awaited != 0 || length == 0) return;
    TerminalEvent untimed[max_keys];
    const Decoded u = decode_input(bytes, length, now - arrived[0], utf8, untimed, room);
    check(u.consumed == d.consumed && u.event_count == d.event_count, "timed and untimed decodes differ");
    for (std::size_t i = 0; i < u.event_count; ++i) check(same_event(events[i], untimed[i]), "timed and untimed events differ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool utf8 = in.ConsumeBool();
    std::uint8_t buffer[buffer_size];
    std::uint32_t arrived[buffer_size];
    std::uint32_t clock = 0;  // of waiting, as the caller keeps it
    std::size_t length = 0;
    while (in.remaining_bytes() > 0) {
        // What one read delivers, no more than the buffer has room for.
        const std::size_t wanted = in.ConsumeIntegralInRange<std::size_t>(0, buffer_size);
        const std::vector<std::uint8_t> piece = in.ConsumeBytes<std::uint8_t>(std::min(wanted, buffer_size - length));
        if (!piece.empty()) std::memcpy(buffer + length, piece.data(), piece.size());
        for (std::size_t i = length; i < length + piece.size(); ++i) arrived[i] = clock;
        length += piece.size();
        // The wait for input since the last byte, up to no end at all.
        const std::uint8_t pause = in.ConsumeIntegral<std::uint8_t>();
        const unsigned quiet_ms = pause == 0xFF ? UINT_MAX : pause;
        const std::size_t room = in.ConsumeIntegralInRange<std::size_t>(1, max_keys);

        clock += pause == 0xFF ? 1000u : pause;
        timed_checked(buffer, arrived, length, clock, pause & 3u, utf8, room);

        const std::size_t used = decode_checked(buffer, length, quiet_ms, utf8, room);
        std::memmove(buffer, buffer + used, length - used);
        std::memmove(arrived, arrived + used, (length - used) * sizeof arrived[0]);
        length -= used;
    }
    // Then quiet: whatever is pending comes out.
    for (int round = 0; length > 0; ++round) {
        check(round < static_cast<int>(buffer_size), "pending bytes that never come out");
        const std::size_t used = decode_checked(buffer, length, escape_timeout_ms, utf8, max_keys);
        std::memmove(buffer, buffer + used, length - used);
        length -= used;
    }
    return 0;
}
