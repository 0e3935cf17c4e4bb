/*
 * Holds the fixed text of the editor screen, draws the screen as a whole and formats attribute
 * values as five-character labels. draw_editor_screen lays down plain text first and then puts
 * colours and numbers over it, so its steps depend on their order. Both public formatters go
 * through format_label and differ only in the marks around the number.
 */
#include "editor/screen.h"

#include "console/display.h"
#include "editor/fields.h"

// Code page 437 frames: B3 vertical, CD double horizontal, D5 B8 D4 BE the
// corners, B5 C6 the ends of a title.
const char* const panel_lines[panel_line_count] = {
    "\xD5\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB5 Sample Help Screen \xC6\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB8 \xD5\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB5 Sample Text Screen \xC6\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB8",
    "\xB3                                     \xB3 \xB3 File Header    Size = xxx    Line:Col\xB3",
    "\xB3 * Press Enter (Return) to move      \xB3 \xB3                                      \xB3",
    "\xB3   to the next color field.          \xB3 \xB3 Text area.  Regular text will be     \xB3",
    "\xB3                                     \xB3 \xB3 will be displayed in this color.     \xB3",
    "\xB3 * The Up and Down arrows change     \xB3 \xB3                                      \xB3",
    "\xB3   the foreground color.             \xB3 \xB3 Block area.  Line and box blocks are \xB3",
    "\xB3                                     \xB3 \xB3 marked in this color.                \xB3",
    "\xB3 * The Page up and Page down keys    \xB3 \xB3                                      \xB3",
    "\xB3   change the background color.      \xB3 \xB3 Warning Messages                     \xB3",
    "\xB3                                     \xB3 \xB3 Mode/Information         wrapped...  \xB3",
    "\xD4\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBE \xD4\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBE",
};

// The empty brackets are overwritten by the fields' labels at columns 52 and 75, so text moved
// here needs the same move in the field tables.
const char* const legend_lines[legend_line_count] = {
    "                                        Help screen [   ]",
    " F2 = Load default colors               File Header [   ] Warning Messages [   ]",
    " F3 = Quit                              Text Area   [   ] Mode/Information [   ]",
    "F10 = Write colors to vok.exe           Block Color [   ] wrapped...       [   ]",
};

// Writes five characters and a terminator, so the buffer needs six bytes. The number is
// right-aligned: 7 gives "[  7]" and -5 gives "[ -5]".
static void format_label(char* buffer, std::int16_t value, char open, char close) {
    buffer[0] = open;
    buffer[1] = buffer[2] = buffer[3] = ' ';
    buffer[4] = close;
    buffer[5] = '\0';

    // Six places hold the longest case, the sign and five digits of -32768.
    char digits[6];
    int length = 0;
    const bool negative = value < 0;
    // Widen first: -32768 has no positive 16-bit counterpart.
    long magnitude = negative ? -static_cast<long>(value) : value;
    // Digits come out lowest first, and testing at the end gives 0 its one digit.
    do {
        digits[length++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) digits[length++] = '-';

    // Five or more characters do not fit, so the 16-bit word is shown in hex instead: -1234
    // becomes "FB2Eh".
    if (length > 4) {
        static constexpr char hex[] = "0123456789ABCDEF";
        const auto word = static_cast<std::uint16_t>(value);
        for (int i = 0; i < 4; ++i) buffer[i] = hex[(word >> (12 - 4 * i)) & 0xF];
        buffer[4] = 'h';
        return;
    }
    // Filled leftwards from index 3. A fourth character takes the place of the opening mark, so
    // 1234 gives "1234]".
    for (int i = 0; i < length; ++i) buffer[3 - i] = digits[i];
}

void format_bracketed(char* buffer, std::int16_t value) {
    format_label(buffer, value, '[', ']');
}

void format_marked(char* buffer, std::int16_t value) {
    format_label(buffer, value, '*', '*');
}

void draw_editor_screen() {
    // The cursor stays off the screen until run_editor puts it on the first field.
    set_cursor(cursor_hidden, cursor_hidden);
    for (std::int16_t row = 0; row < panel_line_count; ++row) {
        write_text(panel_lines[row], row, 0, plain_attribute);
    }
    // Painters change attributes only, so the panel text has to be there first; written later, it
    // would turn these cells plain again.
    for (const ColorField& field : color_fields) field.painter();
    for (std::int16_t i = 0; i < legend_line_count; ++i) {
        write_text(legend_lines[i], static_cast<std::int16_t>(legend_first_row + i), 0, plain_attribute);
    }
    char label[label_size];
    // Each value is also the attribute its label is written in, so a chart cell shows the very
    // colour it numbers.
    for (std::int16_t value = 0; value < chart_row_count * chart_values_per_row; ++value) {
        format_bracketed(label, value);
        write_text(label, static_cast<std::int16_t>(chart_first_row + value / chart_values_per_row),
                   static_cast<std::int16_t>(chart_cell_width * (value % chart_values_per_row)), value);
    }
    for (const ColorField& field : color_fields) {
        format_bracketed(label, field.attribute);
        write_text(label, field.label_row, field.label_column, field.attribute);
    }
}
