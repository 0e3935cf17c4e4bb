// The emulated PC: one text video memory, a cursor and a BIOS data area word,
// shared by every realisation that has no real PC underneath. Whoever stands
// behind the keyboard (a terminal, or a test) answers INT 16h through
// `key_source`.
#pragma once

#include <cstdint>

namespace pc::emulated {

inline constexpr int rows = 25;
inline constexpr int columns = 80;
inline constexpr int video_bytes = rows * columns * 2;

struct Machine {
    std::uint8_t video[video_bytes];  // character byte, attribute byte, cell after cell
    std::uint8_t cursor_row;
    std::uint8_t cursor_column;
    std::uint16_t crtc_port;  // the data area word at 0040:0063
};

extern Machine machine;

using KeySource = std::uint16_t (*)();
extern KeySource key_source;

// Cursor positions off the 80 x 25 screen show no cursor.
constexpr bool cursor_on_screen(const Machine& m) {
    return m.cursor_row < rows && m.cursor_column < columns;
}

}  // namespace pc::emulated
