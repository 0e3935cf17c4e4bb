#include "pc/web/keys.h"

#include <cstring>

#include "pc/windows/input.h"

namespace pc::web {

namespace {

// KeyboardEvent's names of the keys that have no character, each with the
// virtual key the console's key records carry for it.
struct NamedKey {
    const char* name;
    std::uint16_t virtual_key;
};

constexpr NamedKey named_keys[] = {
    {"Enter", 0x0D}, {"Escape", 0x1B}, {"Backspace", 0x08}, {"Tab", 0x09},
    {"F1", 0x70},  {"F2", 0x71},  {"F3", 0x72},  {"F4", 0x73},  {"F5", 0x74},  {"F6", 0x75},
    {"F7", 0x76},  {"F8", 0x77},  {"F9", 0x78},  {"F10", 0x79}, {"F11", 0x7A}, {"F12", 0x7B},
    {"ArrowUp", 0x26}, {"ArrowDown", 0x28}, {"ArrowLeft", 0x25}, {"ArrowRight", 0x27},
    {"PageUp", 0x21}, {"PageDown", 0x22}, {"Home", 0x24}, {"End", 0x23}, {"Insert", 0x2D}, {"Delete", 0x2E},
};

// The one code point `text` holds in UTF-8, or 0 where it holds none or more.
char32_t sole_code_point(const char* text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    if (s[0] == 0) return 0;
    int length = 1;
    char32_t c = s[0];
    if (s[0] >= 0xF0) { length = 4; c = s[0] & 0x07; }
    else if (s[0] >= 0xE0) { length = 3; c = s[0] & 0x0F; }
    else if (s[0] >= 0xC0) { length = 2; c = s[0] & 0x1F; }
    for (int i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (s[i] & 0x3F);
    }
    return s[length] == 0 ? c : 0;
}

}  // namespace

std::uint16_t bios_key_word(const char* key, const char* code, unsigned modifiers) {
    const bool alt = (modifiers & alt_held) != 0 && (modifiers & ctrl_held) == 0;
    // By the key's place, not its character: Alt with a digit types other
    // characters on some layouts.
    if (alt && std::strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9' && code[6] == 0) {
        const int n = code[5] == '0' ? 10 : code[5] - '0';
        return windows::bios_key_word({static_cast<std::uint16_t>(0x70 + n - 1), 0, 0, 0});
    }
    std::uint32_t state = 0;
    if ((modifiers & shift_held) != 0) state |= windows::shift;
    if ((modifiers & ctrl_held) != 0) state |= windows::left_ctrl;
    if ((modifiers & alt_held) != 0) state |= windows::left_alt;
    for (const NamedKey& named : named_keys) {
        if (std::strcmp(key, named.name) == 0) {
            return windows::bios_key_word({named.virtual_key, 0, 0, state | windows::enhanced_key});
        }
    }
    const char32_t c = sole_code_point(key);
    if (c == 0 || c > 0xFFFF) return 0;
    // Ctrl with a letter gives the letter as `key`; the PC gives its control code.
    if ((modifiers & ctrl_held) != 0 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
        const auto letter = static_cast<std::uint16_t>(c >= 'a' ? c - 'a' + 'A' : c);
        return windows::bios_key_word({letter, 0, 0, state});
    }
    if ((modifiers & alt_held) != 0) return 0;
    return windows::bios_key_word({0, 0, static_cast<char16_t>(c), 0});
}

}  // namespace pc::web
