// What a key event of the page means to the PC: the BIOS key word INT 16h
// gives for it. Pure, and free of the browser, so that tables of cases test
// it on any host.
#pragma once

#include <cstdint>

namespace pc::web {

// KeyboardEvent's modifier flags, as the page passes them.
inline constexpr unsigned shift_held = 1;
inline constexpr unsigned ctrl_held = 2;
inline constexpr unsigned alt_held = 4;
inline constexpr unsigned meta_held = 8;

// The word for a key going down, scan code high and character low, from
// KeyboardEvent's `key` and `code` (UTF-8); 0 for a key that gives none
// (a modifier alone, a dead key, a character code page 437 lacks). Alt+1 to
// Alt+9 and Alt+0 are F1 to F10, as on a terminal: a browser or a desktop
// may keep the function keys for itself.
std::uint16_t bios_key_word(const char* key, const char* code, unsigned modifiers);

}  // namespace pc::web
