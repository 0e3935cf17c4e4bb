// Where the 80 x 25 image stands on a screen of a given size (a terminal, a
// console window, a page): the rows a 24-row screen shows, and whether the
// image fits at all. Every platform that shows the emulated PC maps rows
// this way, its drawing and its mouse alike.
#pragma once

#include <cstdint>

#include "pc/emulated/machine.h"

namespace pc::emulated {

struct ScreenSize {
    int columns;
    int rows;
};

// A screen of exactly 24 rows, the size most terminal emulators open at,
// shows the image without this row, which the editor never writes.
inline constexpr int short_rows = 24;
inline constexpr int dropped_row = 16;

// The screen row that shows image row `image_row` on a screen
// `screen_rows` high, or -1 where none does. Below 24 rows the image is cut
// off at the bottom.
constexpr int screen_row_of(int image_row, int screen_rows) {
    if (image_row < 0 || image_row >= rows) return -1;
    if (screen_rows == short_rows) {
        if (image_row == dropped_row) return -1;
        return image_row < dropped_row ? image_row : image_row - 1;
    }
    return image_row < screen_rows ? image_row : -1;
}

// The image row that screen row `screen_row` shows, or -1 where none.
constexpr int image_row_of(int screen_row, int screen_rows) {
    if (screen_row < 0 || screen_row >= screen_rows) return -1;
    if (screen_rows == short_rows) return screen_row < dropped_row ? screen_row : screen_row + 1;
    return screen_row < rows ? screen_row : -1;
}

// Whether the image (`cells`, character and attribute bytes) shows on a
// screen of that size: at least 80 x 25, or exactly 24 rows while the
// dropped row is blank (else the notice shows).
constexpr bool image_fits(const std::uint8_t (&cells)[video_bytes], ScreenSize size) {
    if (size.columns < columns || size.rows < short_rows) return false;
    if (size.rows > short_rows) return true;
    for (int column = 0; column < columns; ++column) {
        const std::uint8_t code = cells[(dropped_row * columns + column) * 2];
        const std::uint8_t attribute = cells[(dropped_row * columns + column) * 2 + 1];
        if ((code != 0x00 && code != 0x20) || attribute != 0x07) return false;
    }
    return true;
}

}  // namespace pc::emulated
