/*
 * Turns keys and typed characters into BIOS key words, and key words into key codes, by table
 * lookup. Named keys index two parallel tables by their enumeration value, so the order of the
 * rows is part of the code. Characters go through the layout rows to a scan code, which is then
 * joined with an ASCII part that depends on the modifier held. A word of 0 means that the
 * combination has none.
 */
#include "keys.h"

#include <cstddef>
#include <iterator>
#include <string_view>

namespace oracle {

namespace {

// In the order of the enumeration.
constexpr KeyInfo keys[] = {
    {Key::enter, "Enter", 0x1C0D, "\r", "Enter"},
    {Key::esc, "Esc", 0x011B, "\x1b", "Escape"},
    {Key::f1, "F1", 0x3B00, "\x1bOP", "F1"},
    {Key::f2, "F2", 0x3C00, "\x1bOQ", "F2"},
    {Key::f3, "F3", 0x3D00, "\x1bOR", "F3"},
    {Key::f4, "F4", 0x3E00, "\x1bOS", "F4"},
    {Key::f5, "F5", 0x3F00, "\x1b[15~", "F5"},
    {Key::f6, "F6", 0x4000, "\x1b[17~", "F6"},
    {Key::f7, "F7", 0x4100, "\x1b[18~", "F7"},
    {Key::f8, "F8", 0x4200, "\x1b[19~", "F8"},
    {Key::f9, "F9", 0x4300, "\x1b[20~", "F9"},
    {Key::f10, "F10", 0x4400, "\x1b[21~", "F10"},
    {Key::f11, "F11", 0x8500, "\x1b[23~", "F11"},
    {Key::f12, "F12", 0x8600, "\x1b[24~", "F12"},
    {Key::up, "Up", 0x4800, "\x1b[A", "Up"},
    {Key::down, "Down", 0x5000, "\x1b[B", "Down"},
    {Key::left, "Left", 0x4B00, "\x1b[D", "Left"},
    {Key::right, "Right", 0x4D00, "\x1b[C", "Right"},
    {Key::page_up, "PageUp", 0x4900, "\x1b[5~", "PPage"},
    {Key::page_down, "PageDown", 0x5100, "\x1b[6~", "NPage"},
    {Key::home, "Home", 0x4700, "\x1b[H", "Home"},
    {Key::end, "End", 0x4F00, "\x1b[F", "End"},
    {Key::insert, "Insert", 0x5200, "\x1b[2~", "IC"},
    {Key::del, "Delete", 0x5300, "\x1b[3~", "DC"},
    {Key::tab, "Tab", 0x0F09, "\t", "Tab"},
    {Key::backspace, "Backspace", 0x0E08, "\x7f", "BSpace"},
};

// The same keys with Shift, Ctrl and Alt (0: no word of their own), in
// the order of the enumeration.
struct Modified {
    std::uint16_t shift, ctrl, alt;
};
// The rows carry no key of their own, so their order has to be kept by hand when a key is added.
constexpr Modified modified[] = {
    {0, 0x1C0A, 0x1C00},            // Enter
    {0, 0, 0x0100},                 // Esc
    {0x5400, 0x5E00, 0x6800},       // F1
    {0x5500, 0x5F00, 0x6900},       // F2
    {0x5600, 0x6000, 0x6A00},       // F3
    {0x5700, 0x6100, 0x6B00},       // F4
    {0x5800, 0x6200, 0x6C00},       // F5
    {0x5900, 0x6300, 0x6D00},       // F6
    {0x5A00, 0x6400, 0x6E00},       // F7
    {0x5B00, 0x6500, 0x6F00},       // F8
    {0x5C00, 0x6600, 0x7000},       // F9
    {0x5D00, 0x6700, 0x7100},       // F10
    {0x8700, 0x8900, 0x8B00},       // F11
    {0x8800, 0x8A00, 0x8C00},       // F12
    {0, 0x8D00, 0x9800},            // Up
    {0, 0x9100, 0xA000},            // Down
    {0, 0x7300, 0x9B00},            // Left
    {0, 0x7400, 0x9D00},            // Right
    {0, 0x8400, 0x9900},            // PageUp
    {0, 0x7600, 0xA100},            // PageDown
    {0, 0x7700, 0x9700},            // Home
    {0, 0x7500, 0x9F00},            // End
    {0, 0x9200, 0xA200},            // Insert
    {0, 0x9300, 0xA300},            // Delete
    {0x0F00, 0x9400, 0xA500},       // Tab
    {0, 0x0E7F, 0x0E00},            // Backspace
};
// Checks the count alone, not the order.
static_assert(std::size(modified) == std::size(keys));

// The main keys of the US layout by scan code, unshifted and shifted.
struct KeyRow {
    // Scan code of the first character; the others follow one by one.
    std::uint8_t first_scan;
    const char* plain;
    // Must be as long as plain, because scan_of() steps through both with one index and stops at
    // the end of plain.
    const char* shifted;
};
constexpr KeyRow main_rows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
};

// 0 where no main key types `c`.
int scan_of(char c) {
    if (c == '\0') return 0;
    for (const KeyRow& row : main_rows) {
        for (int i = 0; row.plain[i] != '\0'; ++i) {
            // Either case finds the same key: 'a' and 'A' both give 1Eh, and '@' gives 03h, the
            // key of '2'.
            if (row.plain[i] == c || row.shifted[i] == c) return row.first_scan + i;
        }
    }
    return 0;
}

std::uint16_t word_of(int scan, int ascii) { return static_cast<std::uint16_t>(scan << 8 | ascii); }

// Run by the compiler, so that a row out of place stops the build instead of making info() return
// the wrong key.
constexpr bool in_order() {
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        if (static_cast<std::size_t>(keys[i].key) != i) return false;
    }
    return true;
}
static_assert(in_order(), "one row per key, in the order of the enumeration");
// in_order() would still pass with rows missing at the end; this catches that. It relies on
// backspace being the last enumerator, so a key added after it must be named here instead.
static_assert(std::size(keys) == static_cast<std::size_t>(Key::backspace) + 1);

}  // namespace

const KeyInfo& info(Key key) { return keys[static_cast<int>(key)]; }

std::uint16_t modified_word(Key key, Modifier modifier) {
    const Modified& m = modified[static_cast<int>(key)];
    switch (modifier) {
    case Modifier::shift: return m.shift;
    case Modifier::ctrl: return m.ctrl;
    case Modifier::alt: return m.alt;
    }
    // Reached only by a value outside the enumeration.
    return 0;
}

std::uint16_t typed_word(char c) {
    const int scan = scan_of(c);
    // The cast keeps a negative char from spreading its sign bits over the scan code.
    return scan != 0 ? word_of(scan, static_cast<unsigned char>(c)) : 0;
}

std::uint16_t ctrl_typed_word(char c) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // Of the characters that are not letters, just these six have a Ctrl word here; a digit gives
    // 0.
    if (!letter && std::string_view("@[\\]^_").find(c) == std::string_view::npos) return 0;
    // Case drops out with the upper bits: 'a' and 'A' both give 1E01h. '[' has scan code 1Ah and
    // gives 1A1Bh.
    return word_of(scan_of(c), c & 0x1F);
}

std::uint16_t alt_typed_word(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return word_of(scan_of(c), 0);
    // The top row's keys have Alt words of their own: 78h for 1 up to 83h for =.
    constexpr std::string_view top_row = "1234567890-=";
    const auto at = top_row.find(c);
    // The position in the row counts, not the key's scan code: '0' is at position 9 and gives
    // 8100h.
    return at != std::string_view::npos && c != '\0' ? word_of(0x78 + static_cast<int>(at), 0) : 0;
}

std::uint16_t keypad_word(char c) {
    constexpr std::string_view keypad = "789-456+1230.";  // scan codes 47h to 53h
    // This key lies outside the run of scan codes below, so it is handled first.
    if (c == '*') return word_of(0x37, '*');
    const auto at = keypad.find(c);
    // '0' is at position 11 and gives 5230h.
    return at != std::string_view::npos && c != '\0' ? word_of(0x47 + static_cast<int>(at), c) : 0;
}

std::int16_t key_code_of_word(std::uint16_t word) {
    // The low byte is then FFh, so a word of 0 ends up as key code 255 rather than 100h.
    if (word == 0) word = 0xFFFF;
    const int ascii = word & 0xFF;
    // Adding 100h keeps scan codes clear of ASCII codes: Enter, 1C0Dh, gives 0Dh, while Up, 4800h,
    // gives 148h. A grey Up, 48E0h, has a low byte and so gives E0h.
    return static_cast<std::int16_t>(ascii != 0 ? ascii : 0x100 + (word >> 8));
}

std::optional<Key> key_of_tmux_name(const std::string& name) {
    for (const KeyInfo& k : keys) {
        // Matches the whole name, case included; xterm's bytes and the display name are not tried.
        if (name == k.tmux) return k.key;
    }
    return std::nullopt;
}

}  // namespace oracle
