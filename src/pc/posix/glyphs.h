// Code page 437 glyphs on a terminal.
#pragma once

#include <cstdint>

namespace pc::posix {

// The Unicode code point of a code page 437 byte as the PC shows it (0x00 and
// 0x20 blank, 0x01..0x1F and 0x7F the graphics).
char32_t cp437_to_unicode(std::uint8_t code);

// Without UTF-8: a byte of the terminal's DEC line-drawing set (ESC ( 0) when
// `line_drawing` is set, else the closest printable ASCII character.
struct NarrowGlyph {
    char byte;
    bool line_drawing;
};
NarrowGlyph cp437_to_narrow(std::uint8_t code);

}  // namespace pc::posix
