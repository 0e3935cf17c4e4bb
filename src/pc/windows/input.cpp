#include "pc/windows/input.h"

#include "pc/emulated/cp437.h"
#include "pc/emulated/key_words.h"

namespace pc::windows {

namespace {

using emulated::NamedKey;

// The keys that go by their virtual key, with the PC's words for them (0
// with Shift where the PC has no word for it reads as the key alone).
struct VirtualKey {
    std::uint16_t virtual_key;
    NamedKey key;
    bool keypad;  // shares its key with a keypad digit
};

constexpr VirtualKey named_keys[] = {
    {0x0D, NamedKey::enter, false},
    {0x1B, NamedKey::esc, false},
    {0x08, NamedKey::backspace, false},
    {0x09, NamedKey::tab, false},
    {0x70, NamedKey::f1, false},
    {0x71, NamedKey::f2, false},
    {0x72, NamedKey::f3, false},
    {0x73, NamedKey::f4, false},
    {0x74, NamedKey::f5, false},
    {0x75, NamedKey::f6, false},
    {0x76, NamedKey::f7, false},
    {0x77, NamedKey::f8, false},
    {0x78, NamedKey::f9, false},
    {0x79, NamedKey::f10, false},
    {0x7A, NamedKey::f11, false},
    {0x7B, NamedKey::f12, false},
    {0x26, NamedKey::up, true},
    {0x28, NamedKey::down, true},
    {0x25, NamedKey::left, true},
    {0x27, NamedKey::right, true},
    {0x21, NamedKey::page_up, true},
    {0x22, NamedKey::page_down, true},
    {0x24, NamedKey::home, true},
    {0x23, NamedKey::end, true},
    {0x2D, NamedKey::insert, true},
    {0x2E, NamedKey::del, true},
};

const VirtualKey* named_key(std::uint16_t virtual_key) {
    for (const VirtualKey& key : named_keys) {
        if (key.virtual_key == virtual_key) return &key;
    }
    return nullptr;
}

// AltGr is the right Alt with the left Ctrl: it types characters.
bool alt_held(std::uint32_t state) {
    if ((state & right_alt) != 0 && (state & left_ctrl) != 0) return (state & left_alt) != 0;
    return (state & (left_alt | right_alt)) != 0;
}

bool ctrl_held(std::uint32_t state) {
    if ((state & right_alt) != 0 && (state & left_ctrl) != 0) return (state & right_ctrl) != 0;
    return (state & (left_ctrl | right_ctrl)) != 0;
}

// Alt with a letter, a top-row digit, - or =: the scan code alone.
std::uint16_t alt_word(const KeyRecord& r) {
    const std::uint16_t vk = r.virtual_key;
    if (vk >= 'A' && vk <= 'Z') return static_cast<std::uint16_t>(r.scan_code << 8);
    constexpr char top_row[] = "1234567890";
    for (int i = 0; i < 10; ++i) {
        if (vk == static_cast<std::uint16_t>(top_row[i])) return static_cast<std::uint16_t>((0x78 + i) << 8);
    }
    if (vk == 0xBD) return 0x8200;  // the minus key
    if (vk == 0xBB) return 0x8300;  // the equals key
    return 0;
}

// The code page 437 byte that shows `c`, or 0 where none does.
std::uint8_t cp437_of(char16_t c) {
    if (c < 0x7F) return static_cast<std::uint8_t>(c);  // below 0x20: Ctrl with a letter
    return emulated::cp437_upper_of(c);
}

}  // namespace

std::uint16_t bios_key_word(const KeyRecord& r) {
    const std::uint32_t state = r.control_keys;
    const bool alt = alt_held(state);
    const bool ctrl = ctrl_held(state);
    if (const VirtualKey* key = named_key(r.virtual_key)) {
        // A keypad key with NumLock on types its digit.
        const bool digit = r.character >= u'0' && r.character <= u'9';
        const bool keypad_digit = key->keypad && (state & enhanced_key) == 0 && (digit || r.character == u'.');
        if (!keypad_digit) {
            return emulated::word_with(emulated::words_of(key->key), (state & shift) != 0, ctrl, alt);
        }
    }
    if (alt) return alt_word(r);
    const auto scan = static_cast<std::uint16_t>(r.scan_code << 8);
    // Ctrl with a letter, where the console gives no character for it.
    if (ctrl && r.character == 0 && r.virtual_key >= 'A' && r.virtual_key <= 'Z') {
        return static_cast<std::uint16_t>(scan | (r.virtual_key - 'A' + 1));
    }
    if (r.character == 0) return 0;
    const std::uint8_t code = cp437_of(r.character);
    if (code == 0) return 0;
    return static_cast<std::uint16_t>(scan | code);
}

MouseChange mouse_change(const MouseRecord& r, std::uint16_t buttons_before) {
    MouseChange change{0, 0, 0};
    const bool inside = r.row >= 0 && r.column >= 0;
    if ((r.flags & mouse_hwheeled) != 0) return change;
    if ((r.flags & mouse_wheeled) != 0) {
        if (!inside) return change;
        // The high word is the delta, 120 a notch, positive away from the
        // user: up, which the driver counts negative.
        const auto delta = static_cast<std::int16_t>(r.buttons >> 16);
        int notches = -delta / 120;
        if (notches == 0 && delta != 0) notches = delta > 0 ? -1 : 1;
        change.notches = static_cast<std::int16_t>(notches);
        return change;
    }
    const auto now = static_cast<std::uint16_t>(r.buttons & (left_button_down | right_button_down | middle_button_down));
    change.released = static_cast<std::uint16_t>(buttons_before & ~now);
    // A double click is a second press of a button that had gone up.
    const auto went_down = static_cast<std::uint16_t>(now & ~buttons_before);
    if (inside) change.pressed = went_down;
    return change;
}

}  // namespace pc::windows
