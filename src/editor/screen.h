// The editor screen: two sample panels, the legend and the attribute chart.
#pragma once

#include <cstdint>

inline constexpr int panel_line_count = 12;
inline constexpr int legend_line_count = 4;
inline constexpr int legend_first_row = 12;
inline constexpr int chart_first_row = 17;
inline constexpr int chart_row_count = 8;
inline constexpr int chart_values_per_row = 16;
inline constexpr int chart_cell_width = 5;  // one label per value
inline constexpr int label_size = 6;  // five characters and a NUL

extern const char* const panel_lines[panel_line_count];
extern const char* const legend_lines[legend_line_count];

void draw_editor_screen();

// "[ 42]" and "* 42*": a number right-aligned between two marks. A value whose
// decimal text is longer than four characters shows as its 16-bit pattern in
// hexadecimal, "8000h", which no decimal label can be taken for.
void format_bracketed(char* buffer, std::int16_t value);
void format_marked(char* buffer, std::int16_t value);
