// What shows instead of the image on a screen too small for it: the text,
// and its lines as a screen of a given size wraps them. Every platform draws
// the lines; none writes the text of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/emulated/geometry.h"

namespace pc::emulated {

inline constexpr std::size_t notice_capacity = 256;

struct NoticeLine {
    std::uint16_t start;   // in `text`
    std::uint16_t length;
};

struct Notice {
    char text[notice_capacity];
    std::size_t length;
    NoticeLine lines[notice_capacity];  // one a screen row, from the top
    int line_count;
};

// What the notice needs to say on a platform: what the user calls the
// screen ("terminal", "window"), and a line of its own after the rest, or
// none (null).
struct NoticeWords {
    const char* screen;
    const char* last_line;
};

// The notice for a screen of `size`: "vokcolor needs a terminal of at least
// 80 x 24; this one is W x H. Esc quits.", wrapped at the last space that
// fits (a word longer than the width cut), as many lines as there are rows.
// `spare_last_cell` leaves the bottom-right cell empty, where writing it
// would scroll the screen.
void build_notice(ScreenSize size, const NoticeWords& words, bool spare_last_cell, Notice& notice);

}  // namespace pc::emulated
