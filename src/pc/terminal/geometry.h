// Where the 80 x 25 image stands on a terminal of a given size: the rows a
// 24-row terminal shows, and whether the image fits at all. Shared by the
// frame encoder and the pointer, which map rows the same way.
#pragma once

#include <cstdint>

#include "pc/emulated/machine.h"

namespace pc::terminal {

struct TerminalSize {
    int columns;
    int rows;
};

// A terminal of exactly 24 rows, the size most emulators open at, shows the
// image without this row, which the editor never writes.
inline constexpr int short_rows = 24;
inline constexpr int dropped_row = 16;

// The terminal row that shows image row `image_row` on a terminal
// `terminal_rows` high, or -1 where none does. Below 24 rows the image is
// cut off at the bottom.
constexpr int terminal_row_of(int image_row, int terminal_rows) {
    if (image_row < 0 || image_row >= emulated::rows) return -1;
    if (terminal_rows == short_rows) {
        if (image_row == dropped_row) return -1;
        return image_row < dropped_row ? image_row : image_row - 1;
    }
    return image_row < terminal_rows ? image_row : -1;
}

// The image row that terminal row `terminal_row` shows, or -1 where none.
constexpr int image_row_of(int terminal_row, int terminal_rows) {
    if (terminal_row < 0 || terminal_row >= terminal_rows) return -1;
    if (terminal_rows == short_rows) return terminal_row < dropped_row ? terminal_row : terminal_row + 1;
    return terminal_row < emulated::rows ? terminal_row : -1;
}

// Whether the image (`cells`, character and attribute bytes) shows on a
// terminal of that size: at least 80 x 25, or exactly 24 rows while the
// dropped row is blank (else the notice shows).
constexpr bool image_fits(const std::uint8_t (&cells)[emulated::video_bytes], TerminalSize size) {
    if (size.columns < emulated::columns || size.rows < short_rows) return false;
    if (size.rows > short_rows) return true;
    for (int column = 0; column < emulated::columns; ++column) {
        const std::uint8_t code = cells[(dropped_row * emulated::columns + column) * 2];
        const std::uint8_t attribute = cells[(dropped_row * emulated::columns + column) * 2 + 1];
        if ((code != 0x00 && code != 0x20) || attribute != 0x07) return false;
    }
    return true;
}

}  // namespace pc::terminal
