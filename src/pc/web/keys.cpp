#include "pc/web/keys.h"

#include <cstring>

#include "pc/emulated/cp437.h"
#include "pc/emulated/key_words.h"

namespace pc::web {

namespace {

using emulated::NamedKey;

// KeyboardEvent's names of the keys that give no character.
struct DomName {
    const char* name;
    NamedKey key;
};

constexpr DomName dom_names[] = {
    {"F1", NamedKey::f1},   {"F2", NamedKey::f2},   {"F3", NamedKey::f3},   {"F4", NamedKey::f4},
    {"F5", NamedKey::f5},   {"F6", NamedKey::f6},   {"F7", NamedKey::f7},   {"F8", NamedKey::f8},
    {"F9", NamedKey::f9},   {"F10", NamedKey::f10}, {"F11", NamedKey::f11}, {"F12", NamedKey::f12},
    {"ArrowUp", NamedKey::up}, {"ArrowDown", NamedKey::down}, {"ArrowLeft", NamedKey::left},
    {"ArrowRight", NamedKey::right}, {"Home", NamedKey::home}, {"End", NamedKey::end},
    {"PageUp", NamedKey::page_up}, {"PageDown", NamedKey::page_down}, {"Insert", NamedKey::insert},
    {"Delete", NamedKey::del}, {"Tab", NamedKey::tab}, {"Enter", NamedKey::enter}, {"Escape", NamedKey::esc},
    {"Backspace", NamedKey::backspace},
};

// The one code point `text` holds in UTF-8, or 0 where it holds none or more.
char32_t sole_code_point(const char* text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    if (s[0] == 0) return 0;
    int length = 1;
    char32_t c = s[0];
    if (s[0] >= 0xF0) {
        length = 4;
        c = s[0] & 0x07;
    } else if (s[0] >= 0xE0) {
        length = 3;
        c = s[0] & 0x0F;
    } else if (s[0] >= 0xC0) {
        length = 2;
        c = s[0] & 0x1F;
    }
    for (int i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (s[i] & 0x3F);
    }
    return s[length] == 0 ? c : 0;
}

bool is_letter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::uint16_t bios_key_word(const char* key, const char* code, unsigned modifiers) {
    // AltGr comes as Ctrl and Alt together, and types characters.
    const bool ctrl = (modifiers & ctrl_held) != 0;
    const bool alt = (modifiers & alt_held) != 0 && !ctrl;
    // By the key's place, not its character: Alt with a digit types other
    // characters on some layouts.
    if (alt && std::strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9' && code[6] == 0) {
        const int n = code[5] == '0' ? 10 : code[5] - '0';
        return emulated::words_of(static_cast<NamedKey>(static_cast<int>(NamedKey::f1) + n - 1)).plain;
    }
    for (const DomName& named : dom_names) {
        if (std::strcmp(key, named.name) != 0) continue;
        return emulated::word_with(emulated::words_of(named.key), (modifiers & shift_held) != 0, ctrl, alt);
    }
    const char32_t c = sole_code_point(key);
    // Ctrl with a letter gives the letter as `key`; the PC gives its control
    // code. Alt with a character has a word of its own only on the PC's own
    // keyboard layout, which the page cannot tell: it gives nothing.
    if (ctrl && (modifiers & alt_held) == 0 && is_letter(c)) return static_cast<std::uint16_t>(c & 0x1F);
    if (alt || c == 0) return 0;
    if (c >= 0x20 && c < 0x7F) return static_cast<std::uint16_t>(c);
    return emulated::cp437_upper_of(c);
}

}  // namespace pc::web
