// The words the PC's BIOS (INT 16h) gives for the keys that have a name,
// scan code high and character low: one table, which each platform's keys
// (a terminal's sequences, the console's virtual keys, a page's key names)
// map to.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::emulated {

enum class NamedKey : std::uint8_t {
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    up, down, left, right, home, end, page_up, page_down, insert, del, tab,
    enter, esc, backspace,
    count
};

// A key's words alone and with Shift, Ctrl and Alt; 0 where the BIOS has no
// word for the combination.
struct KeyWords {
    NamedKey key;
    std::uint16_t plain, shift = 0, ctrl = 0, alt = 0;
};

inline constexpr KeyWords key_words[] = {
    {.key = NamedKey::f1, .plain = 0x3B00, .shift = 0x5400, .ctrl = 0x5E00, .alt = 0x6800},
    {.key = NamedKey::f2, .plain = 0x3C00, .shift = 0x5500, .ctrl = 0x5F00, .alt = 0x6900},
    {.key = NamedKey::f3, .plain = 0x3D00, .shift = 0x5600, .ctrl = 0x6000, .alt = 0x6A00},
    {.key = NamedKey::f4, .plain = 0x3E00, .shift = 0x5700, .ctrl = 0x6100, .alt = 0x6B00},
    {.key = NamedKey::f5, .plain = 0x3F00, .shift = 0x5800, .ctrl = 0x6200, .alt = 0x6C00},
    {.key = NamedKey::f6, .plain = 0x4000, .shift = 0x5900, .ctrl = 0x6300, .alt = 0x6D00},
    {.key = NamedKey::f7, .plain = 0x4100, .shift = 0x5A00, .ctrl = 0x6400, .alt = 0x6E00},
    {.key = NamedKey::f8, .plain = 0x4200, .shift = 0x5B00, .ctrl = 0x6500, .alt = 0x6F00},
    {.key = NamedKey::f9, .plain = 0x4300, .shift = 0x5C00, .ctrl = 0x6600, .alt = 0x7000},
    {.key = NamedKey::f10, .plain = 0x4400, .shift = 0x5D00, .ctrl = 0x6700, .alt = 0x7100},
    {.key = NamedKey::f11, .plain = 0x8500, .shift = 0x8700, .ctrl = 0x8900, .alt = 0x8B00},
    {.key = NamedKey::f12, .plain = 0x8600, .shift = 0x8800, .ctrl = 0x8A00, .alt = 0x8C00},
    // Shift with a cursor or editing key has no word of its own.
    {.key = NamedKey::up, .plain = 0x4800, .ctrl = 0x8D00, .alt = 0x9800},
    {.key = NamedKey::down, .plain = 0x5000, .ctrl = 0x9100, .alt = 0xA000},
    {.key = NamedKey::left, .plain = 0x4B00, .ctrl = 0x7300, .alt = 0x9B00},
    {.key = NamedKey::right, .plain = 0x4D00, .ctrl = 0x7400, .alt = 0x9D00},
    {.key = NamedKey::home, .plain = 0x4700, .ctrl = 0x7700, .alt = 0x9700},
    {.key = NamedKey::end, .plain = 0x4F00, .ctrl = 0x7500, .alt = 0x9F00},
    {.key = NamedKey::page_up, .plain = 0x4900, .ctrl = 0x8400, .alt = 0x9900},
    {.key = NamedKey::page_down, .plain = 0x5100, .ctrl = 0x7600, .alt = 0xA100},
    {.key = NamedKey::insert, .plain = 0x5200, .ctrl = 0x9200, .alt = 0xA200},
    {.key = NamedKey::del, .plain = 0x5300, .ctrl = 0x9300, .alt = 0xA300},
    {.key = NamedKey::tab, .plain = 0x0F09, .shift = 0x0F00, .ctrl = 0x9400, .alt = 0xA500},
    {.key = NamedKey::enter, .plain = 0x1C0D, .ctrl = 0x1C0A, .alt = 0x1C00},
    {.key = NamedKey::esc, .plain = 0x011B, .alt = 0x0100},
    {.key = NamedKey::backspace, .plain = 0x0E08, .ctrl = 0x0E7F, .alt = 0x0E00},
};

// A key's words are found by its number.
constexpr bool key_words_in_order() {
    constexpr auto count = sizeof key_words / sizeof key_words[0];
    if (count != static_cast<std::size_t>(NamedKey::count)) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (key_words[i].key != static_cast<NamedKey>(i)) return false;
    }
    return true;
}
static_assert(key_words_in_order(), "key_words: one row per key, in the order of NamedKey");

constexpr const KeyWords& words_of(NamedKey key) {
    return key_words[static_cast<std::size_t>(key)];
}

// A key's word with Alt, Ctrl or Shift held, as a PC keyboard gives it:
// Alt over Ctrl over Shift, and Shift where the BIOS has no word for it the
// key alone.
constexpr std::uint16_t word_with(const KeyWords& words, bool shift, bool ctrl, bool alt) {
    if (alt) return words.alt;
    if (ctrl) return words.ctrl;
    return shift && words.shift != 0 ? words.shift : words.plain;
}

// Esc alone: the key that leaves every screen of the tool.
inline constexpr std::uint16_t esc_key_word = words_of(NamedKey::esc).plain;

// Esc and F3 end the run without writing: while only the notice of a screen
// too small shows, the only keys that act, since the user cannot see what
// any other would do.
constexpr bool ends_without_writing(std::uint16_t word) {
    return word == esc_key_word || word == words_of(NamedKey::f3).plain;
}

}  // namespace pc::emulated
