/*
 * Composes the screens a run should show, cell by cell, from fixed tables of text and regions, and
 * compares two screens. Each composed screen starts from blank_screen(), and put() writes text
 * over it, later writes replacing earlier ones. Screens captured from video memory enter through
 * screen_of_video() in the same form, so differences() can set them against the composed ones. The
 * tables depend on each other's positions: a label must land on the empty brackets drawn by the
 * legend, and a preview inside its panel.
 */
#include "expected_screen.h"

#include <cstdio>

namespace expected {

namespace {

// Each row must be 80 characters wide, since editor_screen() reads every column of it without
// looking for the end.
const char32_t* const panel[12] = {
    U"╒═══════╡ Sample Help Screen ╞════════╕ ╒════════╡ Sample Text Screen ╞════════╕",
    U"│                                     │ │ File Header    Size = xxx    Line:Col│",
    U"│ * Press Enter (Return) to move      │ │                                      │",
    U"│   to the next color field.          │ │ Text area.  Regular text will be     │",
    U"│                                     │ │ will be displayed in this color.     │",
    U"│ * The Up and Down arrows change     │ │                                      │",
    U"│   the foreground color.             │ │ Block area.  Line and box blocks are │",
    U"│                                     │ │ marked in this color.                │",
    U"│ * The Page up and Page down keys    │ │                                      │",
    U"│   change the background color.      │ │ Warning Messages                     │",
    U"│                                     │ │ Mode/Information         wrapped...  │",
    U"╘═════════════════════════════════════╛ ╘══════════════════════════════════════╛",
};

const char* const legend[4] = {
    "                                        Help screen [   ]",
    " F2 = Load default colors               File Header [   ] Warning Messages [   ]",
    " F3 = Quit                              Text Area   [   ] Mode/Information [   ]",
    "F10 = Write colors to vok.exe           Block Color [   ] wrapped...       [   ]",
};

// First row, last row, first column, last column, in field order. Each label is five columns wide
// and covers a "[   ]" of the legend.
const Region labels[field_count] = {
    {12, 12, 52, 56}, {13, 13, 52, 56}, {14, 14, 52, 56}, {15, 15, 52, 56},
    {13, 13, 75, 79}, {14, 14, 75, 79}, {15, 15, 75, 79},
};

// Inside the frames, so that colouring a preview leaves the borders at 07h. The last two fields
// share row 10, split between columns 66 and 67.
const Region previews[field_count] = {
    {1, 10, 1, 37}, {1, 1, 41, 78}, {2, 5, 41, 78}, {6, 8, 41, 78},
    {9, 9, 41, 78}, {10, 10, 41, 66}, {10, 10, 67, 78},
};

void put(Screen& s, int row, int column, const std::string& text, std::uint8_t attribute) {
    for (char c : text) {
        // Text running past the right edge is cut, not wrapped to the next row. The row itself is
        // not checked, so callers pass 0 to 24.
        if (column >= columns) return;
        s.cells[row][column++] = {static_cast<std::uint8_t>(c), attribute};
    }
}

}  // namespace

std::uint8_t cp437(char32_t c) {
    switch (c) {
    case U'│': return 0xB3;
    case U'═': return 0xCD;
    case U'╒': return 0xD5;
    case U'╕': return 0xB8;
    case U'╘': return 0xD4;
    case U'╛': return 0xBE;
    case U'╡': return 0xB5;
    case U'╞': return 0xC6;
    // ASCII characters have the same code in code page 437, so the cast is enough for them.
    default: return static_cast<std::uint8_t>(c);
    }
}

std::string label(std::int16_t value, char open, char close) {
    std::string text = std::to_string(value);
    // Numbers of five characters or more would not fit, so they turn into four hex digits and an
    // h, again five characters: 10000 gives "2710h" and -1000 gives "FC18h".
    if (text.size() > 4) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04Xh", static_cast<unsigned>(static_cast<std::uint16_t>(value)));
        return hex;
    }
    std::string result{open, ' ', ' ', ' ', close};
    // Right-aligns the number against the closing mark: 7 gives "[  7]" and 112 gives "[112]". A
    // number of four characters also takes the place of the opening mark, so -100 gives "-100]".
    result.replace(4 - text.size(), text.size(), text);
    return result;
}

Region label_position(int field) { return labels[field]; }
Region preview_region(int field) { return previews[field]; }
// The row is a screen row, so it must be 12 to 15; the index is not checked.
const char* legend_line(int row) { return legend[row - 12]; }

Screen screen_of_video(const std::uint8_t* video, int cursor_row, int cursor_column) {
    Screen s{};
    // Two bytes a cell, so video must hold 4000 bytes. Cell 81 is row 1, column 1, read from bytes
    // 162 and 163.
    for (int i = 0; i < rows * columns; ++i) s.cells[i / columns][i % columns] = {video[2 * i], video[2 * i + 1]};
    s.cursor_row = cursor_row;
    s.cursor_column = cursor_column;
    return s;
}

Screen blank_screen() {
    Screen s{};
    for (auto& row : s.cells)
        for (auto& cell : row) cell = {' ', 0x07};
    s.cursor_row = 0;
    s.cursor_column = 0;
    return s;
}

Screen message_screen(const char* message) {
    Screen s = blank_screen();
    put(s, 0, 0, message, 0x07);
    s.cursor_row = 1;
    s.cursor_column = 0;
    return s;
}

Screen editor_screen(const std::int16_t (&fields)[field_count], int selected) {
    Screen s = blank_screen();
    // The frame goes down first in 07h; the previews below then change attributes alone and keep
    // its characters.
    for (int row = 0; row < 12; ++row) {
        for (int column = 0; column < columns; ++column) s.cells[row][column] = {cp437(panel[row][column]), 0x07};
    }
    for (int f = 0; f < field_count; ++f) {
        const Region& p = previews[f];
        for (int row = p.first_row; row <= p.last_row; ++row)
            for (int column = p.first_column; column <= p.last_column; ++column)
                s.cells[row][column].attribute = static_cast<std::uint8_t>(fields[f] & 0xFF);
    }
    for (int i = 0; i < 4; ++i) put(s, 12 + i, 0, legend[i], 0x07);
    // The chart fills rows 17 to 24 with sixteen labels a row, each five columns wide, which makes
    // exactly 80. Value 30 stands on row 18 at column 70, drawn in its own attribute 1Eh.
    for (int v = 0; v < 128; ++v) put(s, 17 + v / 16, 5 * (v % 16), label(static_cast<std::int16_t>(v), '[', ']'),
                                      static_cast<std::uint8_t>(v));
    // Must follow the legend, whose empty brackets would otherwise overwrite the labels.
    for (int f = 0; f < field_count; ++f) {
        const bool marked = f == selected;
        put(s, labels[f].first_row, labels[f].first_column, label(fields[f], marked ? '*' : '[', marked ? '*' : ']'),
            static_cast<std::uint8_t>(fields[f] & 0xFF));
    }
    if (selected >= 0) {
        s.cursor_row = labels[selected].first_row;
        // The cursor stands on the last digit, the fourth of the label's five characters.
        s.cursor_column = labels[selected].first_column + 3;
    } else {
        s.cursor_row = 255;
        s.cursor_column = 255;
    }
    return s;
}

std::string differences(const Screen& got, const Screen& want, int limit) {
    std::string out;
    int found = 0;
    char line[96];
    // The cursor line is extra: it does not count towards the limit. Equal screens give an empty
    // string.
    if (got.cursor_row != want.cursor_row || got.cursor_column != want.cursor_column) {
        std::snprintf(line, sizeof line, "cursor: got %d,%d want %d,%d\n", got.cursor_row, got.cursor_column,
                      want.cursor_row, want.cursor_column);
        out += line;
    }
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const Cell& g = got.cells[row][column];
            const Cell& w = want.cells[row][column];
            if (g == w) continue;
            // Counting goes on past the limit so that the last line can tell how many were left
            // out: 15 differing cells with a limit of 12 give 12 lines and "... 3 more cells
            // differ".
            if (++found <= limit) {
                std::snprintf(line, sizeof line, "%d,%d: got 0x%02X/0x%02X want 0x%02X/0x%02X\n", row, column,
                              g.character, g.attribute, w.character, w.attribute);
                out += line;
            }
        }
    }
    if (found > limit) out += "... " + std::to_string(found - limit) + " more cells differ\n";
    return out;
}

}  // namespace expected
