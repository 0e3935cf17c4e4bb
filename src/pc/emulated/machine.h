// The emulated PC: one text video memory, a cursor, a BIOS data area word
// and a mouse driver, shared by every realisation that has no real PC
// underneath. Whoever stands behind the keyboard and the mouse (a terminal,
// or a test) answers INT 16h through the hooks below and moves the mouse
// through the mouse_ calls.
#pragma once

#include <cstdint>

namespace pc::emulated {

inline constexpr int rows = 25;
inline constexpr int columns = 80;
inline constexpr int video_bytes = rows * columns * 2;

// The mouse driver, as INT 33h keeps it: the presses of each button and the
// wheel's notches since the program last asked, and its cursor's level.
struct Mouse {
    bool installed;
    bool wheel;
    bool in_use;               // the program has shown the cursor since the last reset
    std::int16_t cursor_level; // the cursor shows at 0; a reset hides it (-1)
    std::uint16_t buttons;     // down now, bit 0 the left one
    std::int16_t presses[3];   // left, right, middle
    std::uint16_t press_x[3];
    std::uint16_t press_y[3];
    std::int16_t notches;      // down positive
    std::uint16_t wheel_x;
    std::uint16_t wheel_y;
    std::uint16_t screen_mask; // the text cursor's, as service 0Ah sets them
    std::uint16_t cursor_mask;
};

// The text cursor a reset gives: the cell's attribute bits turned over.
inline constexpr std::uint16_t default_screen_mask = 0x77FF;
inline constexpr std::uint16_t default_cursor_mask = 0x7700;

struct Machine {
    std::uint8_t video[video_bytes];  // character byte, attribute byte, cell after cell
    std::uint8_t cursor_row;
    std::uint8_t cursor_column;
    std::uint16_t crtc_port;  // the data area word at 0040:0063
    Mouse mouse;
};

extern Machine machine;

// INT 16h, and the wait of a program polling for input: a source that
// answers at once needs only `key_source`.
using KeySource = std::uint16_t (*)();
using KeyReady = bool (*)();
using Idle = void (*)();
extern KeySource key_source;
extern KeyReady key_ready;
extern Idle idle;

// What the pointing device does, as the driver's interrupt handler hears
// it; positions in the driver's units.
void mouse_press(std::uint16_t button, std::uint16_t x, std::uint16_t y);
void mouse_release(std::uint16_t button);
void mouse_turn_wheel(std::int16_t notches, std::uint16_t x, std::uint16_t y);

// Cursor positions off the 80 x 25 screen show no cursor.
constexpr bool cursor_on_screen(const Machine& m) {
    return m.cursor_row < rows && m.cursor_column < columns;
}

}  // namespace pc::emulated
