/*
 * Builds the picture the tool's screen is compared with, drawing in layers on a blank 80 by 25
 * grid where a later write replaces an earlier one. Frames go down first, then the titles and
 * fixed texts, then the chart of values 0 to 127. Last, each field recolours its preview region
 * and writes its own label. The constant tables hold the layout, and the selected field's cursor
 * position is read from the same table as its label. Nothing is kept between calls, so equal
 * arguments give equal grids.
 */
#include "dos/expected_cells.h"

#include <cstdio>
#include <cstring>

namespace expected {

namespace {

// Cells lie row after row, so row 1, column 2 is index 82. There is no range check: column 80
// would land on column 0 of the next row.
Cell& at(Cells& cells, int row, int column) {
    return cells[static_cast<std::size_t>(row * columns + column)];
}

// Unlike put_text, this does not stop at the right edge, so column + count must not pass 80. The
// cast keeps frame characters such as 0xB3 intact where char is signed.
void put_char(Cells& cells, int row, int column, char character, int count = 1) {
    for (int i = 0; i < count; ++i) at(cells, row, column + i) = {static_cast<std::uint8_t>(character), 7};
}

// Changes only the colour and keeps the character, which is why the texts must already be in place
// when a preview is painted.
void paint(Cells& cells, int row, int column, int count, std::int16_t attribute) {
    for (int i = 0; i < count; ++i) at(cells, row, column + i).attribute = static_cast<std::uint8_t>(attribute & 0xFF);
}

// Code page 437 frame characters.
constexpr char vertical = '\xB3';
constexpr char horizontal = '\xCD';
constexpr char top_left = '\xD5';
constexpr char top_right = '\xB8';
constexpr char bottom_left = '\xD4';
constexpr char bottom_right = '\xBE';
constexpr char title_left = '\xB5';
constexpr char title_right = '\xC6';

struct Text {
    int row;
    int column;
    const char* text;
};

constexpr Text panel_texts[] = {
    {0, 9, " Sample Help Screen "},
    {0, 50, " Sample Text Screen "},
    {1, 42, "File Header"},
    {1, 57, "Size = xxx"},
    {1, 71, "Line:Col"},
    {2, 2, "* Press Enter (Return) to move"},
    {3, 4, "to the next color field."},
    {3, 42, "Text area.  Regular text will be"},
    {4, 42, "will be displayed in this color."},
    {5, 2, "* The Up and Down arrows change"},
    {6, 4, "the foreground color."},
    {6, 42, "Block area.  Line and box blocks are"},
    {7, 42, "marked in this color."},
    {8, 2, "* The Page up and Page down keys"},
    {9, 4, "change the background color."},
    {9, 42, "Warning Messages"},
    {10, 42, "Mode/Information"},
    {10, 67, "wrapped..."},
};

constexpr Text legend_texts[] = {
    {13, 1, "F2 = Load default colors"},
    {14, 1, "F3 = Quit"},
    {15, 0, "F10 = Write colors to vok.exe"},
    {12, 40, "Help screen"},
    {13, 40, "File Header"},
    {14, 40, "Text Area"},
    {15, 40, "Block Color"},
    {13, 58, "Warning Messages"},
    {14, 58, "Mode/Information"},
    {15, 58, "wrapped..."},
};

// Both rows are inclusive: {2, 5, 41, 38} covers four rows, columns 41 to 78.
struct Region {
    int first_row;
    int last_row;
    int column;
    int width;
};

struct Field {
    int label_row;
    int label_column;
    Region preview;
};

// The order is that of FieldAttributes, since one index serves both. The last two previews share
// row 10: 26 cells from column 41 end at 66, and the next starts at 67.
constexpr Field fields[7] = {
    {12, 52, {1, 10, 1, 37}},  {13, 52, {1, 1, 41, 38}},   {14, 52, {2, 5, 41, 38}},
    {15, 52, {6, 8, 41, 38}},  {13, 75, {9, 9, 41, 38}},   {14, 75, {10, 10, 41, 26}},
    {15, 75, {10, 10, 67, 12}},
};

// Right-aligns the number between the two marks: 7 gives "[  7]" and 127 gives "[127]". The value
// must print in at most three characters, because the copy is placed to end at index 3, just
// before the closing mark.
void label(char (&buffer)[6], int value, char open, char close) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%d", value);
    std::snprintf(buffer, sizeof buffer, "%c   %c", open, close);
    const int length = static_cast<int>(std::strlen(digits));
    std::memcpy(buffer + 4 - length, digits, static_cast<std::size_t>(length));
}

}  // namespace

Cells blank_screen() {
    Cells cells;
    cells.fill({' ', 7});
    return cells;
}

void put_text(Cells& cells, int row, int column, const char* text, std::uint8_t attribute) {
    // Text that reaches column 80 is cut off there and does not run on into the next row.
    for (int c = column; c < columns && *text != '\0'; ++c, ++text) {
        at(cells, row, c) = {static_cast<std::uint8_t>(*text), attribute};
    }
}

Cells editor_screen(const FieldAttributes& attributes, int selected) {
    Cells cells = blank_screen();

    // Frames: left panel columns 0..38, right panel 40..79.
    for (const int left : {0, 40}) {
        const int right = left == 0 ? 38 : 79;
        put_char(cells, 0, left, top_left);
        put_char(cells, 0, left + 1, horizontal, right - left - 1);
        put_char(cells, 0, right, top_right);
        for (int row = 1; row <= 10; ++row) {
            put_char(cells, row, left, vertical);
            put_char(cells, row, right, vertical);
        }
        put_char(cells, 11, left, bottom_left);
        put_char(cells, 11, left + 1, horizontal, right - left - 1);
        put_char(cells, 11, right, bottom_right);
    }
    // These replace cells of the top border, so they must follow the frame. The 20-character
    // titles fit exactly between them, at columns 9 to 28 and 50 to 69.
    put_char(cells, 0, 8, title_left);
    put_char(cells, 0, 29, title_right);
    put_char(cells, 0, 49, title_left);
    put_char(cells, 0, 70, title_right);
    for (const Text& t : panel_texts) put_text(cells, t.row, t.column, t.text, 7);
    for (const Text& t : legend_texts) put_text(cells, t.row, t.column, t.text, 7);

    // Sixteen labels of five cells fill a row, each drawn in the attribute it names. Value 125
    // stands at row 17 + 7 = 24, column 5 * 13 = 65.
    for (int value = 0; value < 128; ++value) {
        char buffer[6];
        label(buffer, value, '[', ']');
        put_text(cells, 17 + value / 16, 5 * (value % 16), buffer, static_cast<std::uint8_t>(value));
    }

    for (int i = 0; i < 7; ++i) {
        const Field& f = fields[i];
        for (int row = f.preview.first_row; row <= f.preview.last_row; ++row) {
            paint(cells, row, f.preview.column, f.preview.width, attributes[static_cast<std::size_t>(i)]);
        }
        char buffer[6];
        const int value = attributes[static_cast<std::size_t>(i)];
        // A selected index outside 0 to 6 matches no field, so no label gets the stars.
        if (i == selected) {
            label(buffer, value, '*', '*');
        } else {
            label(buffer, value, '[', ']');
        }
        put_text(cells, f.label_row, f.label_column, buffer, static_cast<std::uint8_t>(value & 0xFF));
    }
    return cells;
}

// Adding 3 puts the cursor on the last digit: field 0's label starts at column 52, so the cursor
// is at 55. The index must be 0 to 6, as it is used unchecked.
Position selected_label_cursor(int selected) {
    return {fields[selected].label_row, fields[selected].label_column + 3};
}

}  // namespace expected
