// The editor screen as it must stand, cell for cell, built from the screen's
// published layout alone.
#pragma once

#include <array>
#include <cstdint>

namespace expected {

inline constexpr int rows = 25;
inline constexpr int columns = 80;

struct Cell {
    std::uint8_t character;
    std::uint8_t attribute;
    bool operator==(const Cell&) const = default;
};
using Cells = std::array<Cell, rows * columns>;

// Seven attributes in field order (Help screen, File Header, Text Area,
// Block Color, Warning Messages, Mode/Information, wrapped...).
using FieldAttributes = std::array<std::int16_t, 7>;

// Every cell blank in attribute 7, as the clearing leaves it.
Cells blank_screen();
// The editor screen with these field attributes, `selected` marked.
Cells editor_screen(const FieldAttributes& attributes, int selected);
// Where the cursor stands while field `selected` is the selected one.
struct Position {
    int row;
    int column;
};
Position selected_label_cursor(int selected);
// Writes `text` from (row, column) in `attribute`, as the tool's write does.
void put_text(Cells& cells, int row, int column, const char* text, std::uint8_t attribute);

}  // namespace expected
