// How a terminal must show a PC cell in each colour mode: the 24-bit VGA
// colours, the xterm palette's nearest ones, the ANSI sixteen and eight (with
// bold for the bright foregrounds), the monochrome adapter's rules; and the
// code page 437 glyphs, in UTF-8 and in a narrow locale.
#pragma once

#include <cstdint>
#include <string>

namespace oracle {

enum class Mode { truecolor, xterm256, ansi16, ansi8, mono };

// A colour as a terminal holds it: -1 its default, 0..255 a palette index,
// truecolor_bit | 0xRRGGBB a direct colour.
inline constexpr int default_color = -1;
inline constexpr int truecolor_bit = 1 << 24;

struct Style {
    int fg = default_color;
    int bg = default_color;
    bool bold = false;
    bool underline = false;
    bool blink = false;
    bool reverse = false;
    bool operator==(const Style&) const = default;
};

// PC colour c (0 black, 1 blue, ..., 15 white) in each mode.
inline constexpr int vga_rgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
inline constexpr int xterm_index[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
inline constexpr int ansi_index[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The RGB of xterm's default palette for indices 16 to 255: a 6 x 6 x 6
// cube of levels 0, 95, 135, ... 255, then 24 greys from 8 in steps of 10.
// -1 for the sixteen system colours, which each theme sets.
int xterm_palette_rgb(int index);

Style style_of(std::uint8_t attribute, Mode mode);
// The tool's last image, left on the terminal once it has ended, shows
// cells of attribute 7 in the terminal's own default colours.
Style last_image_style_of(std::uint8_t attribute, Mode mode);
// The monochrome adapter shows no character in these cells.
bool hides_text(std::uint8_t attribute, Mode mode);
std::string describe(const Style& style);

// The code page 437 glyph of a byte (0x00 and 0x20 blank, 0x01..0x1F and
// 0x7F the PC's graphics, 0xFF the no-break space).
char32_t cp437_glyph(std::uint8_t code);
// The DEC line-drawing letter (ESC ( 0) a narrow terminal shows for a frame
// line of code page 437, 0 where the set has no such line.
char line_drawing_letter(std::uint8_t code);
// The plain ASCII character a frame character (the same 0xB3..0xDA) shows as
// where neither UTF-8 nor the line-drawing set can be relied on: - and = for
// single and double horizontal lines, | for vertical ones, + for the rest.
char ascii_frame_letter(std::uint8_t code);
// The glyph a letter stands for in the DEC line-drawing set (tmux and the
// Linux console add arrows and a block on + , - . 0); itself outside it.
char32_t line_drawing_glyph(char32_t letter);

}  // namespace oracle
