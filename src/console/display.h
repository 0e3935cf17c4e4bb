// The output side of the text console: the 80 x 25 screen image in text
// video memory, and the cursor.
#pragma once

#include <cstdint>

// Where the screen image lies in video memory.
struct ScreenTarget {
    std::uint16_t segment;
    std::uint16_t offset;
};

inline constexpr std::int16_t screen_rows = 25;
inline constexpr std::int16_t screen_columns = 80;
inline constexpr std::int16_t plain_attribute = 0x07;  // cleared cells and every fixed text
inline constexpr std::int16_t cursor_hidden = 255;     // row and column far off the screen

extern std::int16_t is_color;
extern ScreenTarget screen_target;

void detect_display();
void write_text(const char* text, std::int16_t row, std::int16_t column, std::int16_t attribute);
void fill_attribute(std::int16_t column, std::int16_t row, std::uint16_t count, std::int16_t attribute);
void clear_screen();
void set_cursor(std::int16_t column, std::int16_t row);
