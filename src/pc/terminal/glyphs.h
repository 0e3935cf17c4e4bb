// Code page 437 glyphs on a terminal.
#pragma once

#include <array>
#include <cstdint>

namespace pc::terminal {

// Code page 437 (emulated/cp437.h) in UTF-8, for the frame encoder, which
// sends thousands of cells a frame: the first `length` of `bytes`.
struct alignas(8) Utf8Glyph {
    char bytes[4];
    std::uint8_t length;
};
extern const std::array<Utf8Glyph, 256> cp437_utf8;

// Without UTF-8: a byte of the terminal's DEC line-drawing set (ESC ( 0) when
// `line_drawing` is set, else the closest printable ASCII character.
struct NarrowGlyph {
    char byte;
    bool line_drawing;
};
NarrowGlyph cp437_to_narrow(std::uint8_t code);

// Where neither UTF-8 nor the line-drawing set is known to show: printable
// ASCII alone, which shows the same whatever the terminal takes. Frames are
// drawn with + - | = (double horizontal lines as =).
char cp437_to_ascii(std::uint8_t code);
// The same as glyphs for the frame encoder.
extern const std::array<Utf8Glyph, 256> cp437_ascii;

}  // namespace pc::terminal
