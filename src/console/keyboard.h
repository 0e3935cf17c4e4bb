// The input side of the text console: one keystroke at a time as a KeyCode,
// the character code of a key that gives one, else 0x100 plus its scan code.
#pragma once

#include <cstdint>

using KeyCode = std::int16_t;

inline constexpr KeyCode key_enter = 0x0D;
inline constexpr KeyCode key_esc = 0x1B;
inline constexpr KeyCode key_f2 = 0x13C;
inline constexpr KeyCode key_f3 = 0x13D;
inline constexpr KeyCode key_f10 = 0x144;
inline constexpr KeyCode key_up = 0x148;
inline constexpr KeyCode key_page_up = 0x149;
inline constexpr KeyCode key_down = 0x150;
inline constexpr KeyCode key_page_down = 0x151;

// The KeyCode of a BIOS key word.
constexpr KeyCode key_code_of(std::uint16_t key_word) {
    if (key_word == 0) key_word = 0xFFFF;
    const std::uint16_t ascii = key_word & 0xFF;
    if (ascii != 0) return static_cast<KeyCode>(ascii);
    return static_cast<KeyCode>(0x100 + (key_word >> 8));
}

KeyCode read_key();
