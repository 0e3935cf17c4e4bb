#include "pc/windows/input.h"

#include "pc/terminal/glyphs.h"

namespace pc::windows {

namespace {

// The keys that go by their virtual key: the word alone, with Shift, with
// Ctrl and with Alt; 0 with a modifier where the PC has no word for it
// (Shift then reads as the key alone).
struct NamedKey {
    std::uint16_t virtual_key;
    std::uint16_t plain, shifted, ctrl, alt;
    bool keypad;  // shares its key with a keypad digit
};

constexpr NamedKey named_keys[] = {
    {0x0D, 0x1C0D, 0, 0x1C0A, 0x1C00, false},  // Enter
    {0x1B, 0x011B, 0, 0, 0x0100, false},       // Esc
    {0x08, 0x0E08, 0, 0x0E7F, 0x0E00, false},  // Backspace
    {0x09, 0x0F09, 0x0F00, 0x9400, 0xA500, false},  // Tab
    {0x70, 0x3B00, 0x5400, 0x5E00, 0x6800, false},  // F1
    {0x71, 0x3C00, 0x5500, 0x5F00, 0x6900, false},
    {0x72, 0x3D00, 0x5600, 0x6000, 0x6A00, false},
    {0x73, 0x3E00, 0x5700, 0x6100, 0x6B00, false},
    {0x74, 0x3F00, 0x5800, 0x6200, 0x6C00, false},
    {0x75, 0x4000, 0x5900, 0x6300, 0x6D00, false},
    {0x76, 0x4100, 0x5A00, 0x6400, 0x6E00, false},
    {0x77, 0x4200, 0x5B00, 0x6500, 0x6F00, false},
    {0x78, 0x4300, 0x5C00, 0x6600, 0x7000, false},
    {0x79, 0x4400, 0x5D00, 0x6700, 0x7100, false},  // F10
    {0x7A, 0x8500, 0x8700, 0x8900, 0x8B00, false},  // F11
    {0x7B, 0x8600, 0x8800, 0x8A00, 0x8C00, false},  // F12
    {0x26, 0x4800, 0, 0x8D00, 0x9800, true},   // Up
    {0x28, 0x5000, 0, 0x9100, 0xA000, true},   // Down
    {0x25, 0x4B00, 0, 0x7300, 0x9B00, true},   // Left
    {0x27, 0x4D00, 0, 0x7400, 0x9D00, true},   // Right
    {0x21, 0x4900, 0, 0x8400, 0x9900, true},   // Page Up
    {0x22, 0x5100, 0, 0x7600, 0xA100, true},   // Page Down
    {0x24, 0x4700, 0, 0x7700, 0x9700, true},   // Home
    {0x23, 0x4F00, 0, 0x7500, 0x9F00, true},   // End
    {0x2D, 0x5200, 0, 0x9200, 0xA200, true},   // Insert
    {0x2E, 0x5300, 0, 0x9300, 0xA300, true},   // Delete
};

const NamedKey* named_key(std::uint16_t virtual_key) {
    for (const NamedKey& key : named_keys) {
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
    if (c >= 0x20 && c < 0x7F) return static_cast<std::uint8_t>(c);
    if (c < 0x20) return static_cast<std::uint8_t>(c);  // Ctrl with a letter
    for (int code = 0x80; code < 0x100; ++code) {
        if (terminal::cp437_to_unicode(static_cast<std::uint8_t>(code)) == c) return static_cast<std::uint8_t>(code);
    }
    return 0;
}

}  // namespace

std::uint16_t bios_key_word(const KeyRecord& r) {
    const std::uint32_t state = r.control_keys;
    const bool alt = alt_held(state);
    const bool ctrl = ctrl_held(state);
    if (const NamedKey* key = named_key(r.virtual_key)) {
        // A keypad key with NumLock on types its digit.
        const bool digit = r.character >= u'0' && r.character <= u'9';
        const bool keypad_digit = key->keypad && (state & enhanced_key) == 0 && (digit || r.character == u'.');
        if (!keypad_digit) {
            if (alt) return key->alt;
            if (ctrl) return key->ctrl;
            if ((state & shift) != 0 && key->shifted != 0) return key->shifted;
            return key->plain;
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
