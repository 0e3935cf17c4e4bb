// The editor screen as its layout describes it, built independently of the
// tool's own tables, so that every suite (the in-memory one, the terminal
// one, the DOS one) checks the same cells.
#pragma once

#include <cstdint>
#include <string>

#include "target_layout.h"

namespace expected {

inline constexpr int rows = 25;
inline constexpr int columns = 80;
inline constexpr int field_count = 7;

struct Cell {
    std::uint8_t character;
    std::uint8_t attribute;
    bool operator==(const Cell&) const = default;
};

struct Screen {
    Cell cells[rows][columns];
    int cursor_row;     // 255 and 255: no cursor on the screen
    int cursor_column;
};

// Field attributes in screen order: Help screen, File Header, Text Area,
// Block Color, Warning Messages, Mode/Information, wrapped...
using Fields = std::int16_t[field_count];

// The default sets of the layout, in screen order.
template <int Set>
inline constexpr std::int16_t defaults_in_field_order[field_count] = {
    oracle::default_slots[Set].words[oracle::field_slot[0]], oracle::default_slots[Set].words[oracle::field_slot[1]],
    oracle::default_slots[Set].words[oracle::field_slot[2]], oracle::default_slots[Set].words[oracle::field_slot[3]],
    oracle::default_slots[Set].words[oracle::field_slot[4]], oracle::default_slots[Set].words[oracle::field_slot[5]],
    oracle::default_slots[Set].words[oracle::field_slot[6]],
};
inline constexpr const std::int16_t (&color_defaults)[field_count] = defaults_in_field_order<oracle::color_set>;
inline constexpr const std::int16_t (&mono_defaults)[field_count] = defaults_in_field_order<oracle::mono_set>;

// The editor screen with `fields`; `selected` is marked and holds the
// cursor, or -1 for the screen as first drawn (no mark, cursor hidden).
Screen editor_screen(const std::int16_t (&fields)[field_count], int selected);
// A cleared screen with `message` at the top left and the cursor under it.
Screen message_screen(const char* message);
// A cleared screen with the cursor at the top left.
Screen blank_screen();

// The five characters of a number label.
std::string label(std::int16_t value, char open, char close);

// Where the field's label stands, and its preview region.
struct Region {
    int first_row, last_row, first_column, last_column;
};
Region label_position(int field);
Region preview_region(int field);
// The legend's text on screen row `row`, 12 to 15.
const char* legend_line(int row);

// A screen as the PC's text video memory holds it: a character code and an
// attribute a cell, row by row from the top left.
Screen screen_of_video(const std::uint8_t* video, int cursor_row, int cursor_column);

// Code page 437 code of a character of the layout (ASCII or a frame line).
std::uint8_t cp437(char32_t c);

// The cells that differ, "row,col: got 'x'/0x1A want 'y'/0x07", at most `limit`.
std::string differences(const Screen& got, const Screen& want, int limit = 12);

}  // namespace expected
