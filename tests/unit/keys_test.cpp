#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "keys.h"
#include "pc/terminal/keys.h"
#include "pc/terminal/pointer.h"

namespace {

using pc::terminal::decode_input;
using pc::terminal::TerminalEvent;
using pc::terminal::TerminalEventKind;
using pc::terminal::PointerReport;
using pc::terminal::escape_timeout_ms;
using pc::terminal::unknown_key_word;

using oracle::Key;

// Expected wherever bytes form a whole sequence or character that names no PC key. Such input
// still yields one event, so a test can tell "consumed and unknown" from "still pending", which
// yields none.
constexpr std::uint16_t unk = unknown_key_word;

// The BIOS key words, from the oracle.
std::uint16_t plain(Key key) { return oracle::key_word(key); }
// The oracle's answer is passed on as it is, so a combination without a BIOS word has to be
// handled where it is used: the case table writes unk by hand, as for Shift+Up, and the forms
// table goes through or_unknown.
std::uint16_t shift(Key key) { return oracle::modified_word(key, oracle::Modifier::shift); }
std::uint16_t ctrl(Key key) { return oracle::modified_word(key, oracle::Modifier::ctrl); }
std::uint16_t alt(Key key) { return oracle::modified_word(key, oracle::Modifier::alt); }
std::uint16_t typed(char c) { return oracle::typed_word(c); }
std::uint16_t ctrl_typed(char c) { return oracle::ctrl_typed_word(c); }
std::uint16_t alt_typed(char c) { return oracle::alt_typed_word(c); }
std::uint16_t entered(std::uint8_t code) { return oracle::entered_word(code); }
// With no idle time an unfinished sequence must stay pending. Complete sequences are decoded with
// this value too, which shows that they do not need the timeout.
constexpr unsigned waiting = 0;  // idle times
// This is exactly the timeout, the first value at which a pending Esc is given up as a key. The
// table also tries quiet - 1, which must still wait, so the decoder's comparison has to include
// the limit itself.
constexpr unsigned quiet = escape_timeout_ms;

// One input and what a single decode call must make of it. The fields are filled by position in
// the table, so a new field or a changed order means touching the rows.
struct Case {
    const char* what;
    std::string bytes;
    // How long the input has been silent, as the caller would report it. It decides between
    // waiting and giving up when the bytes end inside a sequence.
    unsigned idle_ms;
    bool utf8;
    // Expected words in order. An empty list with consumed 0 means everything waits; an empty list
    // with bytes consumed means they were swallowed, as for a late cursor position report.
    std::vector<std::uint16_t> keys;
    std::size_t consumed;  // the rest is pending
};

// A key word in hex, as events are listed.
std::string text_of(std::uint16_t key) {
    // A 16-bit word takes four hex digits and the terminator, so five of the eight bytes are used.
    char text[8];
    std::snprintf(text, sizeof text, "%04X", key);
    return text;
}

// A pointer report as "P<code>@<column>,<row>", or R for a release.
std::string text_of(const PointerReport& p) {
    // The column comes before the row, as in an SGR report: code 0 at column 12, row 5 gives
    // "P0@12,5", and its release "R0@12,5". The code is kept for releases too, so an X10 release
    // shows as "R3@11,21".
    return (p.release ? "R" : "P") + std::to_string(p.code) + "@" + std::to_string(p.column) + "," +
           std::to_string(p.row);
}

// Holds one call's outcome in several views. Keys and pointers are kept apart for tests that care
// about one kind, while events keeps the two interleaved, which is the only view that can show a
// report overtaking a key.
struct Result {
    std::vector<std::uint16_t> keys;
    // Counts from the start of the input. A caller must drop exactly this many bytes and offer the
    // rest again with the next read.
    std::size_t consumed;
    std::vector<std::string> pointers;  // as text_of gives them
    std::vector<std::string> events;    // keys (hex) and pointers in their order
};

// Runs decode_input once and checks its use of the output array on the way, so each test that
// calls this also tests the max_events limit. The default of 256 is more than any table row
// produces.
Result decode(const std::string& bytes, unsigned idle_ms, bool utf8, std::size_t max_events = 256) {
    // One slot more than the decoder is told about, all filled with a marker word. If the last
    // slot changes, the decoder wrote beyond max_events. With max_events 0 there is still this one
    // slot, so the pointer passed stays valid.
    std::vector<TerminalEvent> events(max_events + 1, TerminalEvent{TerminalEventKind::key, 0xDEAD, {0, false, 0, 0}});
    const auto d = decode_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), idle_ms,
                                utf8, events.data(), max_events);
    // Checked before the loop below, which trusts event_count as its bound when it reads the
    // array.
    EXPECT_LE(d.event_count, max_events);
    EXPECT_EQ(events[max_events].key, 0xDEAD) << "wrote past max_events";
    Result r{{}, d.consumed, {}, {}};
    for (std::size_t i = 0; i < d.event_count; ++i) {
        if (events[i].kind == TerminalEventKind::key) {
            r.keys.push_back(events[i].key);
            r.events.push_back(text_of(events[i].key));
        } else {
            r.pointers.push_back(text_of(events[i].pointer));
            // Reuses the text just stored, so a pointer reads the same in both lists.
            r.events.push_back(r.pointers.back());
        }
    }
    return r;
}

// The three introducers from which the tables build their sequences. They are defined ahead of the
// tables because namespace-scope objects in one source file are initialised in order of
// definition.
const std::string esc = "\x1b";
const std::string csi = "\x1b[";
const std::string ss3 = "\x1bO";

// Digits that extend one CSI parameter without ever ending the sequence, used to reach the
// decoder's length cap. ESC [ and 29 digits, 31 bytes, still wait; with 30 digits, 32 bytes, the
// sequence is given up as one unknown key.
std::string all_of(std::size_t n) { return std::string(n, '1'); }

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        // Plain bytes.
        {"CR is Enter", "\r", waiting, true, {plain(Key::enter)}, 1},
        {"LF is Enter", "\n", waiting, true, {plain(Key::enter)}, 1},
        {"Tab", "\t", waiting, true, {plain(Key::tab)}, 1},
        {"DEL is Backspace", "\x7f", waiting, true, {plain(Key::backspace)}, 1},
        {"BS is Backspace", "\x08", waiting, true, {plain(Key::backspace)}, 1},
        {"letters", "aZ", waiting, true, {typed('a'), typed('Z')}, 2},
        {"digits", "10", waiting, true, {typed('1'), typed('0')}, 2},
        {"space and punctuation", " !@/?~`", waiting, true,
         {typed(' '), typed('!'), typed('@'), typed('/'), typed('?'), typed('~'), typed('`')}, 7},
        {"brackets", "[]{}\\|", waiting, true,
         {typed('['), typed(']'), typed('{'), typed('}'), typed('\\'), typed('|')}, 6},
        {"Ctrl+A", "\x01", waiting, true, {ctrl_typed('A')}, 1},
        {"Ctrl+S, Ctrl+Q", "\x13\x11", waiting, true, {ctrl_typed('S'), ctrl_typed('Q')}, 2},
        {"Ctrl+Z", "\x1a", waiting, true, {ctrl_typed('Z')}, 1},
        {"Ctrl+@ is not key word 0", std::string(1, '\0'), waiting, true, {ctrl_typed('@')}, 1},
        {"Ctrl+backslash and friends", "\x1c\x1d\x1e\x1f", waiting, true,
         {ctrl_typed('\\'), ctrl_typed(']'), ctrl_typed('^'), ctrl_typed('_')}, 4},

        // Esc and its timing.
        {"lone Esc waits", esc, waiting, true, {}, 0},
        {"lone Esc just before the timeout", esc, quiet - 1, true, {}, 0},
        {"lone Esc at the timeout", esc, quiet, true, {plain(Key::esc)}, 1},
        {"lone Esc long after", esc, 1000, true, {plain(Key::esc)}, 1},
        {"keys before a pending Esc", "ab" + esc, waiting, true, {typed('a'), typed('b')}, 2},

        // Function keys.
        {"SS3 F1..F4", ss3 + "P" + ss3 + "Q" + ss3 + "R" + ss3 + "S", waiting, true,
         {plain(Key::f1), plain(Key::f2), plain(Key::f3), plain(Key::f4)}, 12},
        {"CSI 11~..14~", csi + "11~" + csi + "12~" + csi + "13~" + csi + "14~", waiting, true,
         {plain(Key::f1), plain(Key::f2), plain(Key::f3), plain(Key::f4)}, 20},
        {"Linux console F1..F5", csi + "[A" + csi + "[B" + csi + "[C" + csi + "[D" + csi + "[E", waiting, true,
         {plain(Key::f1), plain(Key::f2), plain(Key::f3), plain(Key::f4), plain(Key::f5)}, 20},
        {"CSI F5..F12",
         csi + "15~" + csi + "17~" + csi + "18~" + csi + "19~" + csi + "20~" + csi + "21~" + csi + "23~" + csi +
             "24~",
         waiting, true,
         {plain(Key::f5), plain(Key::f6), plain(Key::f7), plain(Key::f8), plain(Key::f9), plain(Key::f10),
          plain(Key::f11), plain(Key::f12)},
         40},
        {"CSI P..S", csi + "P" + csi + "S", waiting, true, {plain(Key::f1), plain(Key::f4)}, 6},

        // Cursor and editing keys.
        {"CSI arrows", csi + "A" + csi + "B" + csi + "D" + csi + "C", waiting, true,
         {plain(Key::up), plain(Key::down), plain(Key::left), plain(Key::right)}, 12},
        {"SS3 arrows", ss3 + "A" + ss3 + "B" + ss3 + "D" + ss3 + "C", waiting, true,
         {plain(Key::up), plain(Key::down), plain(Key::left), plain(Key::right)}, 12},
        {"Home/End as CSI H/F", csi + "H" + csi + "F", waiting, true, {plain(Key::home), plain(Key::end)}, 6},
        {"Home/End as SS3 H/F", ss3 + "H" + ss3 + "F", waiting, true, {plain(Key::home), plain(Key::end)}, 6},
        {"Home/End as CSI 1~/4~", csi + "1~" + csi + "4~", waiting, true, {plain(Key::home), plain(Key::end)}, 8},
        {"Home/End as CSI 7~/8~", csi + "7~" + csi + "8~", waiting, true, {plain(Key::home), plain(Key::end)}, 8},
        {"PgUp/PgDn", csi + "5~" + csi + "6~", waiting, true, {plain(Key::page_up), plain(Key::page_down)}, 8},
        {"Ins/Del", csi + "2~" + csi + "3~", waiting, true, {plain(Key::insert), plain(Key::del)}, 8},
        {"back tab", csi + "Z", waiting, true, {shift(Key::tab)}, 3},
        {"keypad Enter and digits", ss3 + "M" + ss3 + "p" + ss3 + "y" + ss3 + "k", waiting, true,
         {plain(Key::enter), typed('0'), typed('9'), typed('+')}, 12},

        // Modified keys: the BIOS word, never the plain key.
        {"Ctrl+Up", csi + "1;5A", waiting, true, {ctrl(Key::up)}, 6},
        {"Ctrl+Down", csi + "1;5B", waiting, true, {ctrl(Key::down)}, 6},
        {"Ctrl+Left/Right", csi + "1;5D" + csi + "1;5C", waiting, true, {ctrl(Key::left), ctrl(Key::right)}, 12},
        {"Ctrl+Home/End", csi + "1;5H" + csi + "1;5F", waiting, true, {ctrl(Key::home), ctrl(Key::end)}, 12},
        {"Ctrl+PgUp/PgDn", csi + "5;5~" + csi + "6;5~", waiting, true, {ctrl(Key::page_up), ctrl(Key::page_down)}, 12},
        {"Alt+arrows", csi + "1;3A" + csi + "1;3B" + csi + "1;3D" + csi + "1;3C", waiting, true,
         {alt(Key::up), alt(Key::down), alt(Key::left), alt(Key::right)}, 24},
        {"Shift+F1 and Shift+F2", csi + "1;2P" + csi + "1;2Q", waiting, true, {shift(Key::f1), shift(Key::f2)}, 12},
        {"Shift+F5 and Shift+F10", csi + "15;2~" + csi + "21;2~", waiting, true, {shift(Key::f5), shift(Key::f10)}, 14},
        {"Ctrl+F1 and Ctrl+F10", csi + "1;5P" + csi + "21;5~", waiting, true, {ctrl(Key::f1), ctrl(Key::f10)}, 13},
        {"Alt+F1 and Alt+F10", csi + "1;3P" + csi + "21;3~", waiting, true, {alt(Key::f1), alt(Key::f10)}, 13},
        {"Shift/Ctrl/Alt F11", csi + "23;2~" + csi + "23;5~" + csi + "23;3~", waiting, true,
         {shift(Key::f11), ctrl(Key::f11), alt(Key::f11)}, 21},
        {"Shift/Ctrl/Alt F12", csi + "24;2~" + csi + "24;5~" + csi + "24;3~", waiting, true,
         {shift(Key::f12), ctrl(Key::f12), alt(Key::f12)}, 21},
        {"Ctrl+Ins/Del", csi + "2;5~" + csi + "3;5~", waiting, true, {ctrl(Key::insert), ctrl(Key::del)}, 12},
        {"Shift+Up has no BIOS word", csi + "1;2A", waiting, true, {unk}, 6},
        {"Ctrl+Shift+F1 is Ctrl+F1, as on the PC", csi + "1;6P", waiting, true, {ctrl(Key::f1)}, 6},
        {"Alt+Ctrl+Up is Alt+Up, as on the PC", csi + "1;7A", waiting, true, {alt(Key::up)}, 6},
        {"Meta is no PC key", csi + "1;9A", waiting, true, {unk}, 6},
        {"old SS3 modifier form", ss3 + "5A" + ss3 + "2P", waiting, true, {ctrl(Key::up), shift(Key::f1)}, 8},
        {"rxvt Ctrl+arrows", ss3 + "a" + ss3 + "d", waiting, true, {ctrl(Key::up), ctrl(Key::left)}, 6},
        {"rxvt Ctrl+PgUp and Shift+F5", csi + "5^" + csi + "15$" + "x", waiting, true,
         {ctrl(Key::page_up), shift(Key::f5), typed('x')}, 10},
        {"ESC before a sequence is Alt", esc + csi + "A" + esc + ss3 + "Q", waiting, true,
         {alt(Key::up), alt(Key::f2)}, 8},

        // Alt+key as ESC key.
        {"Alt+a and Alt+Z", esc + "a" + esc + "Z", waiting, true, {alt_typed('a'), alt_typed('Z')}, 4},
        // ESC and a digit read together stand for the function keys.
        {"Alt+1 .. Alt+9 are F1 .. F9",
         esc + "1" + esc + "2" + esc + "3" + esc + "4" + esc + "5" + esc + "6" + esc + "7" + esc + "8" + esc + "9",
         waiting, true,
         {plain(Key::f1), plain(Key::f2), plain(Key::f3), plain(Key::f4), plain(Key::f5), plain(Key::f6),
          plain(Key::f7), plain(Key::f8), plain(Key::f9)},
         18},
        {"Alt+0 is F10", esc + "0", waiting, true, {plain(Key::f10)}, 2},
        {"Alt+digit read together after a pause", esc + "0", quiet, true, {plain(Key::f10)}, 2},
        {"Alt+digit between keys", "a" + esc + "3" + "b", waiting, true, {typed('a'), plain(Key::f3), typed('b')}, 4},
        {"8-bit meta degree sign is typed, not Alt+0", "\xc2\xb0", waiting, true, {entered(0xF8)}, 2},
        {"8-bit meta plus-minus is typed, not Alt+1", "\xc2\xb1", waiting, true, {entered(0xF1)}, 2},
        {"8-bit meta bytes without UTF-8 are typed", "\xb0\xb2", waiting, false, {entered(0xB0), entered(0xB2)}, 2},
        {"Alt+- and Alt+=", esc + "-" + esc + "=", waiting, true, {alt_typed('-'), alt_typed('=')}, 4},
        {"Alt+punctuation", esc + "," + esc + " ", waiting, true, {unk, unk}, 4},
        {"Alt+Enter, Alt+Backspace", esc + "\r" + esc + "\x7f", waiting, true, {unk, unk}, 4},
        {"Alt+e-acute", esc + "\xc3\xa9", waiting, true, {unk}, 3},
        {"Alt+byte without UTF-8", esc + "\xe9", waiting, false, {unk}, 2},

        // ESC ESC.
        {"ESC ESC waits", esc + esc, waiting, true, {}, 0},
        {"ESC ESC alone is one Alt+Esc", esc + esc, quiet, true, {unk}, 2},
        {"ESC ESC then a key", esc + esc + "a", waiting, true, {unk, typed('a')}, 3},
        {"three ESC", esc + esc + esc, quiet, true, {unk, plain(Key::esc)}, 3},
        {"ESC ESC [ waits", esc + csi, waiting, true, {}, 0},
        {"ESC ESC [ times out as one key", esc + csi, quiet, true, {unk}, 3},

        // Incomplete sequences.
        {"ESC [ waits", csi, 10, true, {}, 0},
        {"ESC [ after the timeout", csi, 60, true, {unk}, 2},
        {"ESC [ 1 ; waits", csi + "1;", waiting, true, {}, 0},
        {"ESC [ 1 ; after the timeout", csi + "1;", quiet, true, {unk}, 4},
        {"ESC O waits", ss3, waiting, true, {}, 0},
        {"ESC O after the timeout", ss3, quiet, true, {unk}, 2},
        {"ESC [ [ waits", csi + "[", waiting, true, {}, 0},
        {"ESC [ [ after the timeout", csi + "[", quiet, true, {unk}, 3},
        {"keys before an incomplete sequence", "x" + csi + "1", waiting, true, {typed('x')}, 1},
        {"rxvt '$' does not wait", csi + "2$", waiting, true, {unk}, 4},

        // A cursor position report nobody awaits: consumed, no key, whatever
        // its row, even where it reads as a modified F3.
        {"late cursor position report", csi + "24;1R", waiting, true, {}, 7},
        {"cursor position report at row 2", csi + "2;80R", waiting, true, {}, 7},
        {"cursor position report between keys", "a" + csi + "12;40R" + "b", waiting, true,
         {typed('a'), typed('b')}, 10},
        {"ESC before a cursor position report goes with it, as with a mouse report", esc + csi + "5;3R", waiting,
         true, {}, 7},
        {"row 1, as Ctrl+F3 would be", csi + "1;5R", waiting, true, {}, 6},
        {"row 1 column 1", csi + "1;1R", waiting, true, {}, 6},
        {"row 1 column 2, as Shift+F3 would be", csi + "1;2R", waiting, true, {}, 6},
        {"row 0", csi + "0;1R", waiting, true, {}, 6},
        {"no row", csi + ";1R", waiting, true, {}, 5},
        {"column 0", csi + "5;0R", waiting, true, {}, 6},
        {"one number and R is no report", csi + "5R", waiting, true, {unk}, 4},
        {"three numbers and R is no report", csi + "1;2;3R", waiting, true, {unk}, 8},
        {"cursor position report waits", csi + "24;1", waiting, true, {}, 0},

        // Unknown and odd sequences: one key each.
        {"unknown CSI final", csi + "1;5x", waiting, true, {unk}, 6},
        {"unknown tilde number", csi + "99~", waiting, true, {unk}, 5},
        {"CSI with intermediates", csi + "1 q", waiting, true, {unk}, 5},
        {"private CSI", csi + "?1;2c", waiting, true, {unk}, 7},
        {"focus in and out", csi + "I" + csi + "O", waiting, true, {unk, unk}, 6},
        {"bracketed paste markers", csi + "200~hi" + csi + "201~", waiting, true,
         {unk, typed('h'), typed('i'), unk}, 14},
        {"SS3 unknown byte", ss3 + "z", waiting, true, {unk}, 3},
        {"SS3 then a control byte", ss3 + "\r", waiting, true, {unk, plain(Key::enter)}, 3},
        {"SS3 then ESC", ss3 + esc + "a", waiting, true, {unk, alt_typed('a')}, 4},
        {"CSI broken by a control byte", csi + "1\x01", waiting, true, {unk, ctrl_typed('A')}, 4},
        {"CSI broken by ESC", csi + "1" + csi + "A", waiting, true, {unk, plain(Key::up)}, 6},
        {"Linux form broken", csi + "[\r", waiting, true, {unk, plain(Key::enter)}, 4},
        {"Linux form unknown letter", csi + "[Z", waiting, true, {unk}, 4},
        {"huge parameter", csi + "99999999999~", waiting, true, {unk}, 14},
        {"overlong sequence", csi + all_of(40), waiting, true, {unk}, 42},
        {"sequence at the cap", csi + all_of(30), waiting, true, {unk}, 32},
        {"sequence below the cap waits", csi + all_of(29), waiting, true, {}, 0},
        {"long complete sequence", csi + all_of(40) + "~", waiting, true, {unk}, 43},

        // Beyond ASCII.
        {"e-acute in UTF-8", "\xc3\xa9", waiting, true, {entered(0x82)}, 2},
        {"box drawing in UTF-8", "\xe2\x95\x90", waiting, true, {entered(0xCD)}, 3},
        {"no-break space", "\xc2\xa0", waiting, true, {entered(0xFF)}, 2},
        {"a smiley is no key", "\xe2\x98\xba", waiting, true, {unk}, 3},
        {"an arrow glyph is not Esc", "\xe2\x86\x90", waiting, true, {unk}, 3},
        {"four-byte character", "\xf0\x9f\x98\x80", waiting, true, {unk}, 4},
        {"euro sign", "\xe2\x82\xac", waiting, true, {unk}, 3},
        {"incomplete character waits", "\xe2\x95", waiting, true, {}, 0},
        {"incomplete character times out", "\xe2\x95", quiet, true, {unk}, 2},
        {"stray continuation bytes", "\x80\xbf", waiting, true, {unk, unk}, 2},
        {"invalid lead bytes", "\xc0\xc1\xf5\xff", waiting, true, {unk, unk, unk, unk}, 4},
        {"broken character then a key", "\xe2\x95" "a", waiting, true, {unk, typed('a')}, 3},
        {"overlong form", "\xe0\x80\x80", waiting, true, {unk, unk, unk}, 3},
        {"surrogate", "\xed\xa0\x80", waiting, true, {unk, unk, unk}, 3},
        {"bytes without UTF-8", "\xc3\xa9\x80", waiting, false, {entered(0xC3), entered(0xA9), entered(0x80)}, 3},

        // A burst: typed ahead or pasted.
        {"mixed burst", "a" + csi + "B" + "\r" + csi + "1;5A" + "\xc3\xa9" + esc + "x" + ss3 + "P" + "\t", quiet,
         true,
         {typed('a'), plain(Key::down), plain(Key::enter), ctrl(Key::up), entered(0x82), alt_typed('x'),
          plain(Key::f1), plain(Key::tab)},
         19},
        {"burst ending in a lone Esc", "q" + csi + "6~" + esc, quiet, true,
         {typed('q'), plain(Key::page_down), plain(Key::esc)}, 6},
        {"burst ending in a pending Esc", "q" + csi + "6~" + esc, waiting, true,
         {typed('q'), plain(Key::page_down)}, 5},
    };
    return table;
}

// Makes control bytes readable in failure messages. The space after each byte also separates the
// dump from the text that callers append directly to it.
std::string hex(const std::string& bytes) {
    std::string out;
    // Two digits, a space and the terminator fill the buffer exactly.
    char buffer[4];
    // The loop variable has to be unsigned: where char is signed, a byte such as 0xE9 would be
    // widened to a negative int and print as eight digits, which the buffer would cut off.
    for (unsigned char c : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X ", c);
        out += buffer;
    }
    return out;
}

// Uses EXPECT throughout, so one failing row does not hide the rows after it.
TEST(Keys, Table) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(std::string(c.what) + ": " + hex(c.bytes) + "idle " + std::to_string(c.idle_ms));
        const Result r = decode(c.bytes, c.idle_ms, c.utf8);
        EXPECT_EQ(r.keys, c.keys);
        EXPECT_EQ(r.consumed, c.consumed);
        // No row here is a mouse report. This catches a sequence wrongly taken for one, which the
        // key list alone would show merely as a missing key.
        EXPECT_TRUE(r.pointers.empty());
    }
}

// Mouse reports: one event each, whole; nothing at all where malformed or
// cut short, never Esc or stray keys.
struct PointerCase {
    const char* what;
    std::string bytes;
    unsigned idle_ms;
    // A plain list of texts lets one row mix keys and reports and still state their order.
    std::vector<std::string> events;  // keys in hex, pointers as text_of
    std::size_t consumed;             // the rest is pending
};

// Stands for "all bytes of the row", so rows need no byte count that must be kept in step with
// their text. It is the largest size_t, a length no row can have, and is replaced by the real size
// at the comparison.
constexpr std::size_t whole_input = static_cast<std::size_t>(-1);

// X10 rows carry three bytes after ESC [ M, each 32 above its value. For "#+5" that is 35 - 32 =
// 3, 43 - 32 = 11 and 53 - 32 = 21, hence "R3@11,21". The same sum takes 0xFF, 0xC3 and 0x80 to
// 223, 163 and 96, and a space in the column's place to column 0, which is no report.
const std::vector<PointerCase>& pointer_cases() {
    // The rule differs from the key table: a malformed report is consumed without any event, where
    // an unknown sequence would give unk. What follows it must survive, so a report broken off by
    // ESC [ A still yields Up. Numbers are limited both by value, 65535 passing and 65536 not, and
    // by digits, since 000001 is refused although it equals 1.
    static const std::vector<PointerCase> table = {
        // SGR.
        {"SGR press", csi + "<0;12;5M", waiting, {"P0@12,5"}, whole_input},
        {"SGR release", csi + "<0;12;5m", waiting, {"R0@12,5"}, whole_input},
        {"SGR middle and right", csi + "<1;1;1M" + csi + "<2;80;25M", waiting, {"P1@1,1", "P2@80,25"}, whole_input},
        {"SGR wheel up and down", csi + "<64;40;20M" + csi + "<65;40;20M", waiting, {"P64@40,20", "P65@40,20"}, whole_input},
        {"SGR with Ctrl and Shift", csi + "<20;3;4M", waiting, {"P20@3,4"}, whole_input},
        {"SGR drag", csi + "<32;3;4M", waiting, {"P32@3,4"}, whole_input},
        {"SGR far beyond the image", csi + "<0;65535;65535M", waiting, {"P0@65535,65535"}, whole_input},
        {"SGR between keys", "a" + csi + "<0;2;3M" + "b", waiting,
         {text_of(typed('a')), "P0@2,3", text_of(typed('b'))}, whole_input},
        // X10.
        {"X10 press", csi + "M !!", waiting, {"P0@1,1"}, whole_input},
        {"X10 release", csi + "M#+5", waiting, {"R3@11,21"}, whole_input},
        {"X10 wheel", csi + "M`00" + csi + "Ma00", waiting, {"P64@16,16", "P65@16,16"}, whole_input},
        {"X10 then a key", csi + "M !!" + "a", waiting, {"P0@1,1", text_of(typed('a'))}, whole_input},
        {"X10 with high bytes", csi + "M\xff\xc3\x80", waiting, {"P223@163,96"}, whole_input},
        {"X10 with high bytes in UTF-8 too", csi + "M \xc3\xa9", waiting, {"P0@163,137"}, whole_input},
        // Split across reads: waits for the rest.
        {"SGR waits for its final byte", csi + "<0;12;5", waiting, {}, 0},
        {"SGR waits after the marker", csi + "<", waiting, {}, 0},
        {"X10 waits for its bytes", csi + "M !", waiting, {}, 0},
        // Cut short: nothing, never Esc or keys.
        {"SGR cut short", csi + "<0;12;5", quiet, {}, whole_input},
        {"SGR marker alone", csi + "<", quiet, {}, whole_input},
        {"X10 cut short", csi + "M !", quiet, {}, whole_input},
        {"SGR broken by ESC", csi + "<0;1" + csi + "A", waiting, {text_of(plain(Key::up))}, whole_input},
        {"SGR broken by a control byte", csi + "<0;1\r", waiting, {text_of(plain(Key::enter))}, whole_input},
        // Malformed: nothing.
        {"SGR without a row", csi + "<0;12M", waiting, {}, whole_input},
        {"SGR with a fourth number", csi + "<0;1;2;3M", waiting, {}, whole_input},
        {"SGR with an empty number", csi + "<0;;5M", waiting, {}, whole_input},
        {"SGR with another final", csi + "<0;1;2x", waiting, {}, whole_input},
        {"SGR with an intermediate", csi + "<0;1;2 M", waiting, {}, whole_input},
        {"SGR with a private byte inside", csi + "<0;1<;2M", waiting, {}, whole_input},
        {"SGR column 0", csi + "<0;0;5M", waiting, {}, whole_input},
        {"SGR row 0", csi + "<0;5;0M", waiting, {}, whole_input},
        {"SGR out of range", csi + "<0;65536;5M", waiting, {}, whole_input},
        {"SGR six digits", csi + "<0;000001;5M", waiting, {}, whole_input},
        {"SGR huge", csi + "<0;99999999999999999999;5M", waiting, {}, whole_input},
        {"SGR past the cap", csi + "<" + all_of(40), waiting, {}, whole_input},
        {"X10 with a control byte", csi + "M\x01!!" + "a", waiting, {text_of(typed('a'))}, whole_input},
        {"X10 column 0", csi + "M  !", waiting, {}, whole_input},
        {"X10 after ESC is still one report", esc + csi + "M !!", waiting, {"P0@1,1"}, whole_input},
    };
    return table;
}

TEST(Pointer, Table) {
    for (const PointerCase& c : pointer_cases()) {
        // X10 bytes may look like UTF-8, such as 0xC3 0xA9 for column 163 and row 137. Running
        // both modes shows that a report's bytes are taken raw and never joined into a character.
        for (bool utf8 : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + ": " + hex(c.bytes) + "idle " + std::to_string(c.idle_ms));
            const Result r = decode(c.bytes, c.idle_ms, utf8);
            // Compares the interleaved list, so a stray key made from a report's bytes fails the
            // row as well as a wrong report does.
            EXPECT_EQ(r.events, c.events);
            EXPECT_EQ(r.consumed, c.consumed == whole_input ? c.bytes.size() : c.consumed);
        }
    }
}

// Decodes one burst whole as the reference, then again in pieces of fixed size, and expects the
// same events in the same order with nothing left over.
TEST(Pointer, ReportsSplitAnywhereComeWholeAndInOrder) {
    // Ten items of which nine give events: the report with four numbers must vanish in silence
    // even when it arrives in parts. SGR and X10 reports alternate with keys, so that bytes
    // leaking from one item would change its neighbour.
    const std::string burst = csi + "<0;12;5M" + "x" + csi + "<0;12;5m" + csi + "M !!" + csi + "<65;80;25M" +
                              csi + "A" + csi + "<0;1;2;3M" + "y" + csi + "M#+5" + csi + "<64;1;1M";
    const Result whole = decode(burst, quiet, true);
    // The reference has to be right before anything is compared with it, so these two checks end
    // the test when they fail.
    ASSERT_EQ(whole.consumed, burst.size());
    ASSERT_EQ(whole.events,
              (std::vector<std::string>{"P0@12,5", text_of(typed('x')), "R0@12,5", "P0@1,1", "P65@80,25",
                                        text_of(plain(Key::up)), text_of(typed('y')), "R3@11,21", "P64@1,1"}));
    // The first report is 10 bytes long, so with pieces of 1 to 9 bytes the first read always ends
    // inside it.
    for (std::size_t piece = 1; piece <= 9; ++piece) {
        SCOPED_TRACE(piece);
        std::vector<std::string> events;
        std::string pending;
        for (std::size_t at = 0; at < burst.size(); at += piece) {
            pending += burst.substr(at, piece);
            // No idle time, because a cut between two reads is not a pause. With the timeout
            // reached, an ESC at the end of a piece would come out as Esc and the rest of its
            // report as typed keys.
            const Result r = decode(pending, waiting, true);
            events.insert(events.end(), r.events.begin(), r.events.end());
            // The unfinished tail stays in front of the next piece. The decoder sees it again from
            // its first byte, so it needs no memory between calls.
            pending.erase(0, r.consumed);
        }
        // The burst ends with a complete report, so nothing may still be waiting after the last
        // piece.
        EXPECT_EQ(pending, "");
        EXPECT_EQ(events, whole.events);
    }
}

// Every key form a terminal sends, with the BIOS words of the key alone and
// with Shift, Ctrl and Alt added (0: the PC has no word, the key is unknown).
// The modified forms are built from each row by its shape, as terminals
// build them.
enum class Shape { tilde, csi_letter, ss3_letter, linux_console };

// An expectation for one row of the decoder's table, found by its sequence and not by its
// position. The shape tells modified() how to write the sequence with a modifier.
struct Form {
    const char* sequence;
    Shape shape;
    // Filled by position, so the order plain, shift, ctrl, alt matters: all four have one type and
    // a swap would compile.
    std::uint16_t plain, shift, ctrl, alt;
};

// A key's row: its words alone and with each modifier.
Form key_row(const char* sequence, Shape shape, Key key) {
    // Combinations missing on the PC are stored as the oracle gives them and are turned into unk
    // only when compared.
    return {sequence, shape, plain(key), shift(key), ctrl(key), alt(key)};
}
// A keypad key: its character, nothing modified.
Form keypad(const char* sequence, char c) { return {sequence, Shape::ss3_letter, typed(c), 0, 0, 0}; }
// rxvt's Ctrl+arrows: Ctrl is there already.
Form rxvt_ctrl(const char* sequence, Key key) {
    // The plain column already holds the Ctrl word. Added Shift changes nothing, since Ctrl wins
    // over Shift, but added Alt wins over Ctrl, so ESC ESC O a is expected to be Alt+Up.
    return {sequence, Shape::ss3_letter, ctrl(key), ctrl(key), ctrl(key), alt(key)};
}
// The Linux console's F1..F5: no modified forms, but Alt by ESC.
Form linux_console(const char* sequence, Key key) {
    // The zeros are placeholders that are not compared, because the row test leaves this shape
    // after the plain and the ESC-prefixed check.
    return {sequence, Shape::linux_console, plain(key), 0, 0, alt(key)};
}

// Has to match the decoder's table row for row: a sequence missing here fails
// EveryRowDecodesPlainAndModified, and one missing there fails EveryCaseIsARow. The order is free,
// but the sequences must stay distinct, as they are the lookup key.
const Form forms[] = {
    key_row("\x1b[1~", Shape::tilde, Key::home),
    key_row("\x1b[2~", Shape::tilde, Key::insert),
    key_row("\x1b[3~", Shape::tilde, Key::del),
    key_row("\x1b[4~", Shape::tilde, Key::end),
    key_row("\x1b[5~", Shape::tilde, Key::page_up),
    key_row("\x1b[6~", Shape::tilde, Key::page_down),
    key_row("\x1b[7~", Shape::tilde, Key::home),  // rxvt
    key_row("\x1b[8~", Shape::tilde, Key::end),   // rxvt
    key_row("\x1b[11~", Shape::tilde, Key::f1),
    key_row("\x1b[12~", Shape::tilde, Key::f2),
    key_row("\x1b[13~", Shape::tilde, Key::f3),
    key_row("\x1b[14~", Shape::tilde, Key::f4),
    key_row("\x1b[15~", Shape::tilde, Key::f5),
    key_row("\x1b[17~", Shape::tilde, Key::f6),
    key_row("\x1b[18~", Shape::tilde, Key::f7),
    key_row("\x1b[19~", Shape::tilde, Key::f8),
    key_row("\x1b[20~", Shape::tilde, Key::f9),
    key_row("\x1b[21~", Shape::tilde, Key::f10),
    key_row("\x1b[23~", Shape::tilde, Key::f11),
    key_row("\x1b[24~", Shape::tilde, Key::f12),
    key_row("\x1b[A", Shape::csi_letter, Key::up),
    key_row("\x1b[B", Shape::csi_letter, Key::down),
    key_row("\x1b[C", Shape::csi_letter, Key::right),
    key_row("\x1b[D", Shape::csi_letter, Key::left),
    key_row("\x1b[H", Shape::csi_letter, Key::home),
    key_row("\x1b[F", Shape::csi_letter, Key::end),
    key_row("\x1b[P", Shape::csi_letter, Key::f1),
    key_row("\x1b[Q", Shape::csi_letter, Key::f2),
    key_row("\x1b[R", Shape::csi_letter, Key::f3),
    key_row("\x1b[S", Shape::csi_letter, Key::f4),
    // Back tab is Shift+Tab, and stays so with Shift.
    {"\x1b[Z", Shape::csi_letter, shift(Key::tab), shift(Key::tab), ctrl(Key::tab), alt(Key::tab)},
    key_row("\x1bOA", Shape::ss3_letter, Key::up),
    key_row("\x1bOB", Shape::ss3_letter, Key::down),
    key_row("\x1bOC", Shape::ss3_letter, Key::right),
    key_row("\x1bOD", Shape::ss3_letter, Key::left),
    key_row("\x1bOH", Shape::ss3_letter, Key::home),
    key_row("\x1bOF", Shape::ss3_letter, Key::end),
    key_row("\x1bOP", Shape::ss3_letter, Key::f1),
    key_row("\x1bOQ", Shape::ss3_letter, Key::f2),
    key_row("\x1bOR", Shape::ss3_letter, Key::f3),
    key_row("\x1bOS", Shape::ss3_letter, Key::f4),
    rxvt_ctrl("\x1bOa", Key::up),
    rxvt_ctrl("\x1bOb", Key::down),
    rxvt_ctrl("\x1bOc", Key::right),
    rxvt_ctrl("\x1bOd", Key::left),
    // The keypad types its characters and nothing modified.
    {"\x1bOM", Shape::ss3_letter, plain(Key::enter), 0, 0, 0},
    keypad("\x1bOp", '0'),
    keypad("\x1bOq", '1'),
    keypad("\x1bOr", '2'),
    keypad("\x1bOs", '3'),
    keypad("\x1bOt", '4'),
    keypad("\x1bOu", '5'),
    keypad("\x1bOv", '6'),
    keypad("\x1bOw", '7'),
    keypad("\x1bOx", '8'),
    keypad("\x1bOy", '9'),
    keypad("\x1bOj", '*'),
    keypad("\x1bOk", '+'),
    keypad("\x1bOl", ','),
    keypad("\x1bOm", '-'),
    keypad("\x1bOn", '.'),
    keypad("\x1bOo", '/'),
    keypad("\x1bOX", '='),
    linux_console("\x1b[[A", Key::f1),
    linux_console("\x1b[[B", Key::f2),
    linux_console("\x1b[[C", Key::f3),
    linux_console("\x1b[[D", Key::f4),
    linux_console("\x1b[[E", Key::f5),
};

// Bridges two conventions: 0 marks a missing word in the forms table, while the decoder reports
// such a key as unk and must not return 0.
std::uint16_t or_unknown(std::uint16_t word) { return word != 0 ? word : unk; }

// The sequence with a modifier, as a terminal of the form's kind sends it:
// `xterm` is xterm's parameter (2 Shift, 3 Alt, 5 Ctrl), `rxvt` its final
// byte for the same ('$' Shift, '^' Ctrl), 0 where the form has none.
std::string modified(const Form& form, int xterm) {
    const std::string s = form.sequence;
    // For the letter shapes this byte alone names the key, so it is all that is kept of the
    // original sequence.
    const char final_byte = s.back();
    const std::string digit = std::to_string(xterm);
    switch (form.shape) {
    // The parameter goes in before the tilde: ESC [ 15 ~ with 2 becomes ESC [ 15 ; 2 ~.
    case Shape::tilde: return s.substr(0, s.size() - 1) + ";" + digit + "~";
    // The modifier is the second parameter, so a first one has to be written as well: ESC [ A with
    // 5 becomes ESC [ 1 ; 5 A.
    case Shape::csi_letter: return csi + "1;" + digit + final_byte;
    // The short form without a first parameter: ESC O P with 2 becomes ESC O 2 P. The full form
    // with "1;5" is tried separately by the row test.
    case Shape::ss3_letter: return ss3 + digit + final_byte;
    // The Linux console's F1 to F5 have no numbered modifiers, so there is nothing to build. The
    // row test moves on before it would ask.
    case Shape::linux_console: break;
    }
    return {};
}

// Demands that the bytes make up exactly one key and use up the whole input, then hands back its
// word for comparison.
std::uint16_t decoded_alone(const std::string& bytes) {
    // Decoded without idle time, so a sequence that is complete but recognised only after the
    // timeout would fail here.
    const Result r = decode(bytes, waiting, true);
    EXPECT_EQ(r.consumed, bytes.size()) << "not one whole key";
    // No key, or more than one, comes back as 0. Comparisons with or_unknown or unk then fail, so
    // a split sequence cannot pass by its first key.
    return r.keys.size() == 1 ? r.keys[0] : 0;
}

TEST(KeyForms, EveryRowDecodesPlainAndModified) {
    ASSERT_GT(pc::terminal::key_form_count(), 0u);
    for (std::size_t row = 0; row < pc::terminal::key_form_count(); ++row) {
        const std::string sequence = pc::terminal::key_form_bytes(row).text;
        SCOPED_TRACE("row " + std::to_string(row) + ": " + hex(sequence));
        const Form* form = nullptr;
        for (const Form& f : forms) {
            if (sequence == f.sequence) form = &f;
        }
        ASSERT_NE(form, nullptr) << "a form without a case here";
        EXPECT_EQ(decoded_alone(sequence), form->plain);
        EXPECT_EQ(decoded_alone(esc + sequence), or_unknown(form->alt)) << "ESC before it is Alt";
        if (form->shape == Shape::linux_console) continue;
        // CSI 1 ; m R is a cursor position report's form: never a key, so
        // xterm's F3 with a modifier is lost, where F3 alone is not.
        const bool report_form = form->shape == Shape::csi_letter && sequence.back() == 'R';
        auto with = [&](std::uint16_t word) { return report_form ? 0 : or_unknown(word); };
        EXPECT_EQ(decoded_alone(modified(*form, 2)), with(form->shift));
        EXPECT_EQ(decoded_alone(modified(*form, 3)), with(form->alt));
        EXPECT_EQ(decoded_alone(modified(*form, 5)), with(form->ctrl));
        // Ctrl+Shift is Ctrl and Ctrl+Alt is Alt, as the PC decides.
        EXPECT_EQ(decoded_alone(modified(*form, 6)), with(form->ctrl));
        EXPECT_EQ(decoded_alone(modified(*form, 7)), with(form->alt));
        EXPECT_EQ(decoded_alone(modified(*form, 9)), report_form ? 0 : unk) << "Meta";
        if (form->shape == Shape::ss3_letter) {
            EXPECT_EQ(decoded_alone(ss3 + "1;5" + sequence.back()), or_unknown(form->ctrl));
        }
        if (form->shape == Shape::tilde) {
            const std::string stem = sequence.substr(0, sequence.size() - 1);
            EXPECT_EQ(decoded_alone(stem + "$"), or_unknown(form->shift)) << "rxvt Shift";
            EXPECT_EQ(decoded_alone(stem + "^"), or_unknown(form->ctrl)) << "rxvt Ctrl";
            EXPECT_EQ(decoded_alone(stem + "@"), or_unknown(form->ctrl)) << "rxvt Ctrl+Shift";
        }
    }
}

TEST(KeyForms, EveryCaseIsARow) {
    for (const Form& form : forms) {
        bool found = false;
        for (std::size_t row = 0; row < pc::terminal::key_form_count(); ++row) {
            found = found || std::string(pc::terminal::key_form_bytes(row).text) == form.sequence;
        }
        EXPECT_TRUE(found) << hex(form.sequence) << "has no row";
    }
    EXPECT_STREQ(pc::terminal::key_form_bytes(pc::terminal::key_form_count()).text, "");
}

// Sequences one step away from a known form: numbers from the gaps in the tilde list, letters of
// the wrong case or introducer, a first parameter other than 1 before a letter, a third parameter,
// and a colon as separator. Each has to be used up as one unknown key, so that no tail of it is
// typed.
TEST(KeyForms, NearMissesAreUnknown) {
    for (const std::string& bytes : {csi + "9~", csi + "16~", csi + "22~", csi + "25~", csi + "0~", csi + "E",
                                     csi + "a", ss3 + "e", ss3 + "Z", csi + "[F", csi + "[a", csi + "2;5A",
                                     csi + "11;5;2~", csi + "11:5~"}) {
        EXPECT_EQ(decoded_alone(bytes), unk) << hex(bytes);
    }
}

// What the PC's driver hears of a report: image cells as the presentation
// maps the rows (on 24 rows, terminal rows 16 to 23 show image rows 17 to
// 24), buttons in the driver's order, nothing outside the image or while it
// is not shown.
TEST(Pointer, ReportsReachTheDriverAtTheImagesCells) {
    using pc::terminal::DriverAction;
    using pc::emulated::ScreenSize;
    struct Heard {
        const char* what;
        PointerReport report;
        ScreenSize size;
        bool shown;
        DriverAction action;
        int button, notches, row, column;
    };
    const ScreenSize full{80, 25}, short_one{80, 24}, large{120, 40};
    const DriverAction none = DriverAction::none, press = DriverAction::press, wheel = DriverAction::wheel;
    const Heard cases[] = {
        {"top left", {0, false, 1, 1}, full, true, press, 0, 0, 0, 0},
        {"bottom right", {0, false, 80, 25}, full, true, press, 0, 0, 24, 79},
        {"chart's first row on 24 rows", {0, false, 1, 17}, short_one, true, press, 0, 0, 17, 0},
        {"chart's last row on 24 rows", {0, false, 80, 24}, short_one, true, press, 0, 0, 24, 79},
        {"the row above it on 24 rows", {0, false, 10, 16}, short_one, true, press, 0, 0, 15, 9},
        {"middle is the driver's third", {1, false, 5, 5}, full, true, press, 2, 0, 4, 4},
        {"right is the driver's second", {2, false, 5, 5}, full, true, press, 1, 0, 4, 4},
        {"Ctrl and Shift make no other press", {0 | 4 | 16, false, 5, 5}, full, true, press, 0, 0, 4, 4},
        {"wheel up", {64, false, 30, 20}, full, true, wheel, 0, -1, 19, 29},
        {"wheel down", {65, false, 30, 20}, full, true, wheel, 0, 1, 19, 29},
        {"wheel sideways", {66, false, 30, 20}, full, true, none, 0, 0, 0, 0},
        {"drag", {32, false, 30, 20}, full, true, none, 0, 0, 0, 0},
        {"move", {35, false, 30, 20}, full, true, none, 0, 0, 0, 0},
        {"button 8", {128, false, 30, 20}, full, true, none, 0, 0, 0, 0},
        {"right of the image", {0, false, 81, 5}, large, true, none, 0, 0, 0, 0},
        {"below the image", {0, false, 5, 26}, large, true, none, 0, 0, 0, 0},
        {"below the terminal", {0, false, 5, 26}, full, true, none, 0, 0, 0, 0},
        {"the notice is shown", {0, false, 5, 5}, full, false, none, 0, 0, 0, 0},
        {"the wheel while the notice is shown", {64, false, 5, 5}, full, false, none, 0, 0, 0, 0},
        {"column 0", {0, false, 0, 5}, full, true, none, 0, 0, 0, 0},
        {"release", {0, true, 5, 5}, full, true, DriverAction::release, 0, 0, 0, 0},
        {"release outside", {2, true, 100, 30}, large, true, DriverAction::release, 1, 0, 0, 0},
        {"X10 release", {3, true, 5, 5}, full, false, DriverAction::release_all, 0, 0, 0, 0},
        {"no such code", {300, false, 5, 5}, full, true, none, 0, 0, 0, 0},
    };
    for (const Heard& c : cases) {
        SCOPED_TRACE(c.what);
        const pc::terminal::DriverEvent e = pc::terminal::driver_event(c.report, c.size, c.shown);
        EXPECT_EQ(static_cast<int>(e.action), static_cast<int>(c.action));
        if (e.action == none) continue;
        EXPECT_EQ(e.button, c.button);
        if (c.action == press || c.action == wheel) {
            EXPECT_EQ(e.notches, c.notches);
            EXPECT_EQ(e.row, c.row);
            EXPECT_EQ(e.column, c.column);
        }
    }
}

// Covers the 256 byte values in both modes, each as the entire input: whatever the byte is, one
// key must come of it and the byte must be gone.
TEST(Keys, EveryByteAlone) {
    for (int b = 0; b < 256; ++b) {
        for (bool utf8 : {false, true}) {
            // The timeout counts as reached because some bytes begin something longer, such as ESC
            // or a UTF-8 lead byte, and would otherwise stay pending with no key.
            const Result r = decode(std::string(1, static_cast<char>(b)), quiet, utf8);
            // Ends the test on failure, since the following lines read the first key.
            ASSERT_EQ(r.keys.size(), 1u) << b;
            EXPECT_NE(r.keys[0], 0) << b;
            EXPECT_EQ(r.consumed, 1u);
            if (b >= 0x20 && b < 0x7F) {
                // A BIOS key word carries the character in its low byte, so printable ASCII can be
                // checked without the oracle.
                EXPECT_EQ(r.keys[0] & 0xFF, b);
            }
        }
    }
}

// What the caller does: keep the bytes not consumed, add the next read.
Result decode_in_pieces(const std::string& bytes, std::size_t piece, std::size_t max_keys = 256) {
    // Only keys and consumed are filled in. Pointers and events stay empty, so a caller cannot
    // compare mouse reports through this helper.
    Result total{{}, 0, {}, {}};
    std::string pending;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        pending += bytes.substr(at, piece);
        // One call for each piece. With a small max_keys some finished keys may stay in pending,
        // to be picked up with later pieces or by the loop at the end.
        const Result r = decode(pending, waiting, true, max_keys);
        total.keys.insert(total.keys.end(), r.keys.begin(), r.keys.end());
        pending.erase(0, r.consumed);
    }
    // The input is over, so what is left is decoded as after a pause: a final ESC becomes Esc only
    // here. It takes several rounds when max_keys is smaller than the number of keys left.
    while (!pending.empty()) {
        const Result r = decode(pending, quiet, true, max_keys);
        // Without progress the same bytes would be offered for ever. Leaving lets the shortfall
        // show in the consumed count instead.
        if (r.consumed == 0) break;
        total.keys.insert(total.keys.end(), r.keys.begin(), r.keys.end());
        pending.erase(0, r.consumed);
    }
    total.consumed = bytes.size() - pending.size();
    return total;
}

// Checks that the keys do not depend on where the reads happen to cut the input.
TEST(Keys, SplitAcrossReads) {
    // Includes the forms that are easy to cut badly: a three-byte character, ESC before a letter,
    // ESC before a whole sequence, and an ESC at the very end. The X10 report adds no key, but cut
    // wrongly its last bytes would show up as a typed space and exclamation marks.
    const std::string burst = "a" + csi + "B" + "\r" + csi + "1;5A" + "\xe2\x95\x90" + esc + "x" + ss3 + "P" +
                              csi + "[C" + csi + "M !!" + esc + csi + "D" + csi + "24;3~" + esc;
    const Result whole = decode(burst, quiet, true);
    ASSERT_EQ(whole.consumed, burst.size());
    for (std::size_t piece = 1; piece <= 8; ++piece) {
        SCOPED_TRACE(piece);
        const Result split = decode_in_pieces(burst, piece);
        EXPECT_EQ(split.keys, whole.keys);
        EXPECT_EQ(split.consumed, burst.size());
    }
}

// Only ESC and a digit read together are Alt+digit: an ESC alone through
// the pause is Esc, and the digit after it is the digit.
TEST(Keys, EscThenAPauseThenADigitIsEscThenTheDigit) {
    for (const char digit : {'0', '2', '3', '9'}) {
        SCOPED_TRACE(digit);
        // First the pause has not passed, so the ESC must be left with the caller.
        EXPECT_EQ(decode(esc, waiting, true).consumed, 0u);
        const Result lone = decode(esc, quiet, true);
        EXPECT_EQ(lone.keys, std::vector<std::uint16_t>{plain(Key::esc)});
        EXPECT_EQ(lone.consumed, 1u);
        // The ESC was consumed by the call before, so the caller would offer the digit alone.
        // Nothing in the decoder may remember the ESC and turn the digit into a function key.
        const Result after = decode(std::string(1, digit), waiting, true);
        EXPECT_EQ(after.keys, std::vector<std::uint16_t>{typed(digit)});
    }
}

// The caller's loop: draw, wait for input, decode by the times the bytes
// came on a clock that runs only while it waits. `draw_ms` is how long each
// draw takes; `arrivals` says when each piece of input reaches the
// terminal. The events come as text_of gives them.
struct Arrival {
    // Time on the simulated clock, which starts at 0. Arrivals have to be listed in rising order,
    // because the loop only moves forward through them.
    std::uint64_t at_ms;
    std::string bytes;
};

std::vector<std::string> run_loop(const std::vector<Arrival>& arrivals, std::uint64_t draw_ms,
                                  std::uint64_t end_ms) {
    std::vector<std::string> events;
    std::string waiting_in_terminal, pending;
    std::vector<std::uint32_t> arrived;
    std::size_t next = 0;
    std::uint64_t now = 0;
    std::uint32_t waited = 0;  // the caller's clock of waiting
    auto decode_now = [&] {
        std::vector<TerminalEvent> out(64);
        const auto d = pc::terminal::decode_timed(reinterpret_cast<const std::uint8_t*>(pending.data()),
                                                  arrived.data(), pending.size(), waited, 0, true, out.data(),
                                                  out.size());
        for (std::size_t i = 0; i < d.event_count; ++i) {
            events.push_back(out[i].kind == TerminalEventKind::key ? text_of(out[i].key) : text_of(out[i].pointer));
        }
        pending.erase(0, d.consumed);
        arrived.erase(arrived.begin(), arrived.begin() + static_cast<std::ptrdiff_t>(d.consumed));
    };
    while (now < end_ms) {
        decode_now();
        now += draw_ms;  // the image goes out; input may come meanwhile
        while (next < arrivals.size() && arrivals[next].at_ms <= now) waiting_in_terminal += arrivals[next++].bytes;
        const unsigned since = pending.empty() ? 0 : std::min<unsigned>(waited - arrived.back(), escape_timeout_ms);
        const int timeout = pc::terminal::input_wait_ms(since, !pending.empty());
        const std::uint64_t began = now;
        if (waiting_in_terminal.empty()) {
            // Nothing there: the wait lasts until the next arrival, or its timeout.
            std::uint64_t until = next < arrivals.size() ? arrivals[next].at_ms : end_ms;
            if (timeout >= 0) until = std::min<std::uint64_t>(until, now + static_cast<unsigned>(timeout));
            now = std::max(now, until);
            while (next < arrivals.size() && arrivals[next].at_ms <= now) waiting_in_terminal += arrivals[next++].bytes;
        }
        waited += static_cast<std::uint32_t>(now - began);
        pending += waiting_in_terminal;
        arrived.insert(arrived.end(), waiting_in_terminal.size(), waited);
        waiting_in_terminal.clear();
    }
    waited += escape_timeout_ms;
    decode_now();
    return events;
}

TEST(Keys, TheLoneEscRuleWithBytesWaitingBehindASlowDraw) {
    // Cut after its first byte wherever it is used, so the first arrival is a bare ESC and looks
    // just like the Esc key.
    const std::string wheel = csi + "<65;10;10M";
    // A wheel report cut after its ESC, the rest come while a draw takes 2 s:
    // still one report, never Esc.
    EXPECT_EQ(run_loop({{0, esc}, {5, wheel.substr(1)}}, 2000, 10000), std::vector<std::string>{"P65@10,10"});
    // The same with the rest there at once, and with draws of no time.
    EXPECT_EQ(run_loop({{0, esc}, {0, wheel.substr(1)}}, 2000, 10000), std::vector<std::string>{"P65@10,10"});
    // The ESC is read in the first pass and waits in the second. The rest arrives at 20 ms, before
    // the timeout, the quiet goes back to 0, and the third pass decodes the whole report.
    EXPECT_EQ(run_loop({{0, esc}, {20, wheel.substr(1)}}, 0, 1000), std::vector<std::string>{"P65@10,10"});
    // A lone ESC is still Esc after a slow draw, once a wait has been quiet
    // for the timeout; and within it while draws take no time.
    EXPECT_EQ(run_loop({{0, esc}}, 2000, 10000), std::vector<std::string>{text_of(plain(Key::esc))});
    // The first pass reads the ESC, the second waits out the full timeout with nothing arriving,
    // and the third decodes it with the quiet reached.
    EXPECT_EQ(run_loop({{0, esc}}, 0, 1000), std::vector<std::string>{text_of(plain(Key::esc))});
    // ESC, then the digit after the timeout: Esc then the digit.
    EXPECT_EQ(run_loop({{0, esc}, {escape_timeout_ms + 30, "0"}}, 0, 1000),
              (std::vector<std::string>{text_of(plain(Key::esc)), text_of(typed('0'))}));
}

TEST(Keys, TheNextWaitLastsUntilThePendingCanBeJudged) {
    using pc::terminal::input_wait_ms;
    EXPECT_EQ(input_wait_ms(0, false), -1) << "nothing pending: wait without end";
    EXPECT_EQ(input_wait_ms(0, true), static_cast<int>(escape_timeout_ms));
    EXPECT_EQ(input_wait_ms(30, true), static_cast<int>(escape_timeout_ms) - 30);
    EXPECT_EQ(input_wait_ms(quiet, true), 0) << "the timeout reached: only what is already there";
}

TEST(Keys, SplitSequenceWaitsThenCompletes) {
    // Consumed 0 tells the caller to keep all four bytes. The next call therefore gets the
    // sequence from its ESC again, not just the missing "5A".
    EXPECT_EQ(decode(csi + "1;", waiting, true).consumed, 0u);
    const Result r = decode(csi + "1;5A", waiting, true);
    EXPECT_EQ(r.keys, std::vector<std::uint16_t>{ctrl(Key::up)});
    // The same rule for characters: a UTF-8 lead byte waits for its continuation, then both bytes
    // give one key.
    EXPECT_EQ(decode("\xc3", waiting, true).consumed, 0u);
    EXPECT_EQ(decode("\xc3\xa9", waiting, true).keys, std::vector<std::uint16_t>{entered(0x82)});
}

// The limit has to stop the decoder between keys, with consumed pointing just behind the last key
// delivered, so that a later call can go on from there.
TEST(Keys, MaxKeys) {
    const std::string bytes = "ab" + csi + "A" + "c";
    // Room for two keys: "ab" is taken and the arrow sequence stays untouched, although it is
    // complete and the timeout has passed.
    Result r = decode(bytes, quiet, true, 2);
    EXPECT_EQ(r.keys, (std::vector<std::uint16_t>{typed('a'), typed('b')}));
    EXPECT_EQ(r.consumed, 2u);
    // Goes on with the remaining ESC [ A and "c". One key uses the three bytes of the sequence and
    // leaves the letter.
    r = decode(bytes.substr(2), quiet, true, 1);
    EXPECT_EQ(r.keys, std::vector<std::uint16_t>{plain(Key::up)});
    EXPECT_EQ(r.consumed, 3u);
    // With no room nothing may be consumed, as a key taken now would be lost.
    r = decode(bytes, quiet, true, 0);
    EXPECT_TRUE(r.keys.empty());
    EXPECT_EQ(r.consumed, 0u);
}

// Compares decoding with a limit of one key with decoding everything in one call. The limit must
// not change how bytes are grouped: ESC x stays Alt+x and is not delivered as Esc first.
TEST(Keys, OneKeyAtATime) {
    const std::string bytes = "ab" + csi + "A" + esc + "x" + "\xc3\xa9" + csi + "200~" + esc;
    const Result all = decode(bytes, quiet, true);
    std::vector<std::uint16_t> keys;
    std::string pending = bytes;
    while (!pending.empty()) {
        const Result r = decode(pending, quiet, true, 1);
        // The input holds no mouse report, and those are what could be consumed without a key, so
        // each call has to give exactly one.
        ASSERT_EQ(r.keys.size(), 1u);
        // Guards the loop, which would not end if a call left pending as it was.
        ASSERT_GT(r.consumed, 0u);
        keys.push_back(r.keys[0]);
        pending.erase(0, r.consumed);
    }
    EXPECT_EQ(keys, all.keys);
}

TEST(Keys, NullBuffers) {
    TerminalEvent event{};
    // A null input is treated as holding nothing, whatever length is claimed with it.
    EXPECT_EQ(decode_input(nullptr, 3, quiet, true, &event, 1).consumed, 0u);
    const std::uint8_t byte = 'a';
    EXPECT_EQ(decode_input(&byte, 0, quiet, true, &event, 1).event_count, 0u);
    // Without an output array the byte must be left unconsumed, even though a capacity of 1 is
    // claimed, because its key could not be delivered.
    EXPECT_EQ(decode_input(&byte, 1, quiet, true, nullptr, 1).consumed, 0u);
}

// Random streams, weighted toward the bytes that start and shape sequences.
TEST(Keys, RandomStreams) {
    // A fixed seed gives the same streams in each run, so a failure can be repeated. Adding or
    // removing a call to random() changes all streams after it.
    std::mt19937 random(20240611u);
    // Repeated characters are drawn more often: three ESC, two '[' and two '<' make sequences and
    // mouse reports likely. NUL is appended separately because the literal would end at it.
    const std::string alphabet = std::string("\x1b\x1b\x1b[[O~;12345AZPMm\r\x7f\x01\xc3\xa9\xe2\x95\x90\xf0\x80\xff") +
                                 std::string(1, '\0') + "a$^<<";
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        const int n = 1 + static_cast<int>(random() % 80);
        for (int i = 0; i < n; ++i) {
            // About one byte in four is drawn from all 256 values, so bytes missing from the
            // alphabet occur as well.
            const bool any = random() % 4 == 0;
            bytes += any ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
        }
        const bool utf8 = random() % 2 == 0;
        SCOPED_TRACE(hex(bytes));
        std::string pending = bytes;
        // Counted only to bound the loop below, in which a call without idle time may leave
        // everything pending.
        int calls = 0;
        while (!pending.empty()) {
            // Half of the calls come before the timeout, the others from 0 to 99 ms beyond it, as
            // if reads and pauses were mixed.
            const unsigned idle = random() % 2 == 0 ? waiting : quiet + random() % 100;
            // From 1 to 8, never 0, because with no room for an event a call after the timeout
            // could not make the progress demanded below.
            const std::size_t max_keys = 1 + random() % 8;
            const Result r = decode(pending, idle, utf8, max_keys);
            // Checked before the erase, as a larger count would mean that the decoder went beyond
            // its input.
            ASSERT_LE(r.consumed, pending.size());
            // 0 is reserved for "no word", so even nonsense input must give unk instead.
            for (std::uint16_t k : r.keys) ASSERT_NE(k, 0);
            if (idle >= quiet) {
                // This is what keeps a caller from hanging: once the silence is long enough,
                // unfinished bytes must be given up and not held any longer.
                ASSERT_GT(r.consumed, 0u) << "no progress after the timeout";
            }
            // Events come from bytes; bytes may go without one only as a
            // malformed mouse report.
            if (!r.events.empty()) {
                ASSERT_GT(r.consumed, 0u);
            }
            pending.erase(0, r.consumed);
            ASSERT_LT(++calls, 1000);
        }
        // And all at once, once quiet: nothing left over.
        const Result whole = decode(bytes, quiet, utf8, bytes.size());
        ASSERT_EQ(whole.consumed, bytes.size());
        ASSERT_LE(whole.keys.size(), bytes.size());
    }
}

}  // namespace
