// The input side of the text console: one keystroke at a time as a KeyCode,
// the character code of a key that gives one, else 0x100 plus its scan code;
// and, where a mouse driver is installed, the pointer beside the keys.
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

// What the pointer did: a press of the left button on a screen cell, or one
// notch of the wheel. The driver's other buttons and releases are not read.
enum class PointerAction : std::uint8_t { none, left_press, wheel_up, wheel_down };

struct PointerEvent {
    PointerAction action;
    std::int16_t row;
    std::int16_t column;
};

// One keystroke, or one pointer event with `key` 0, which no key yields.
struct InputEvent {
    KeyCode key;
    PointerEvent pointer;
};

// 1 from start_pointer to stop_pointer where a mouse driver is installed.
extern std::int16_t has_pointer;

// Resets the driver and learns whether it is there and has a wheel; on a
// monochrome display it gives the driver a text cursor that shows there.
void start_pointer();
// Resets the driver again, which hides its cursor, and stops reading it.
void stop_pointer();

// Waits for the next keystroke or pointer event and gives it. Without a
// driver it is read_key. With one, the driver's cursor shows while it waits;
// the keyboard and the driver are polled by turns, a key first, and the
// cursor is hidden again before the event is given, so that nothing drawn
// for it lands under the cursor. Several notches turned at once come out one
// per call.
InputEvent read_input();
