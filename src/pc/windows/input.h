// What the Windows console's input records mean to the PC: a key-down
// record as the BIOS key word INT 16h gives, a mouse record as what the
// mouse driver's interrupt hears. Pure, and free of <windows.h>, so that
// tables of cases test it on any host.
#pragma once

#include <cstdint>

namespace pc::windows {

// dwControlKeyState's bits, as the console sets them.
inline constexpr std::uint32_t right_alt = 0x0001;
inline constexpr std::uint32_t left_alt = 0x0002;
inline constexpr std::uint32_t right_ctrl = 0x0004;
inline constexpr std::uint32_t left_ctrl = 0x0008;
inline constexpr std::uint32_t shift = 0x0010;
inline constexpr std::uint32_t enhanced_key = 0x0100;

// The fields of a KEY_EVENT_RECORD that tell the key.
struct KeyRecord {
    std::uint16_t virtual_key;
    std::uint16_t scan_code;
    char16_t character;
    std::uint32_t control_keys;
};

// The word for a key going down, scan code high and character low; 0 for a
// key that gives none (Shift alone, or a character code page 437 lacks).
// Named keys go by their virtual key, never by the character: some consoles
// give Esc with character 0.
std::uint16_t bios_key_word(const KeyRecord& record);

// dwButtonState's buttons and dwEventFlags' kinds of a MOUSE_EVENT_RECORD.
inline constexpr std::uint32_t left_button_down = 0x0001;
inline constexpr std::uint32_t right_button_down = 0x0002;
inline constexpr std::uint32_t middle_button_down = 0x0004;
inline constexpr std::uint32_t mouse_moved = 0x0001;
inline constexpr std::uint32_t double_click = 0x0002;
inline constexpr std::uint32_t mouse_wheeled = 0x0004;
inline constexpr std::uint32_t mouse_hwheeled = 0x0008;

// A mouse record at cell `column`, `row` of the image (-1 where it lies
// outside the image), with the buttons down before it.
struct MouseRecord {
    std::uint32_t buttons;  // dwButtonState: the buttons, and the wheel's delta in the high word
    std::uint32_t flags;    // dwEventFlags
    int row;
    int column;
};

// What the driver hears: the driver's buttons (bit 0 left, 1 right, 2
// middle) that went down and up, and the wheel's notches, down positive.
// A press outside the image is no press; a release counts anywhere.
struct MouseChange {
    std::uint16_t pressed;
    std::uint16_t released;
    std::int16_t notches;
};
MouseChange mouse_change(const MouseRecord& record, std::uint16_t buttons_before);

}  // namespace pc::windows
