/*
 * Works out how a PC cell should look on a terminal, its colours and its character separately.
 * style_of() splits the attribute byte and maps it for one colour mode, and the functions for the
 * last image and for hidden text apply the same rules. Characters go from a code page 437 byte to
 * a glyph, a line-drawing letter or plain ASCII, and line_drawing_glyph() leads from a letter back
 * to a glyph.
 */
#include "palette.h"

#include <cstdio>

namespace oracle {

namespace {

// Code page 437 as the PC's character generator draws it, 32 glyphs a line.
constexpr char32_t glyphs[] =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    U" !\"#$%&'()*+,-./0123456789:;<=>?"
    U"@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    U"`abcdefghijklmnopqrstuvwxyz{|}~⌂"
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
// 256 glyphs and the terminator, so any byte is a valid index.
static_assert(sizeof glyphs / sizeof glyphs[0] == 256 + 1);

// The frame lines 0xB3..0xDA by the arms they have, double lines as single
// ones: x vertical, q horizontal, l k m j corners, t u v w tees, n cross.
constexpr char frame_letters[] = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
// One letter for each code from B3h to DAh, and the terminator.
static_assert(sizeof frame_letters == 0xDA - 0xB3 + 1 + 1);

}  // namespace

int xterm_palette_rgb(int index) {
    if (index < 16 || index > 255) return -1;
    if (index >= 232) {
        const int grey = 8 + 10 * (index - 232);
        return grey << 16 | grey << 8 | grey;
    }
    // Index 130 is cube position 114, steps 3, 1 and 0, so levels 175, 95 and 0: AF5F00h.
    const int cube = index - 16;
    auto level = [](int step) { return step == 0 ? 0 : 55 + 40 * step; };
    return level(cube / 36) << 16 | level(cube / 6 % 6) << 8 | level(cube % 6);
}

Style style_of(std::uint8_t attribute, Mode mode) {
    Style s;
    const int fg = attribute & 0x0F;
    // Three bits only, as the top bit means blink: 9Eh is a blinking 14 on 1.
    const int bg = (attribute >> 4) & 0x07;
    s.blink = (attribute & 0x80) != 0;
    switch (mode) {
    case Mode::truecolor:
        // The extra bit keeps direct black, 1000000h, apart from palette index 0.
        s.fg = truecolor_bit | vga_rgb[fg];
        s.bg = truecolor_bit | vga_rgb[bg];
        break;
    case Mode::xterm256:
        s.fg = xterm_index[fg];
        s.bg = xterm_index[bg];
        break;
    case Mode::ansi16:
        s.fg = ansi_index[fg];
        s.bg = ansi_index[bg];
        break;
    case Mode::ansi8:
        // Eight colours leave no room for the bright half, so bold stands for it: colour 14
        // becomes index 3 in bold.
        s.fg = ansi_index[fg & 7];
        s.bg = ansi_index[bg];
        s.bold = fg >= 8;
        break;
    case Mode::mono:
        // 00h, 08h, 80h and 88h show nothing, so their blink and bold are dropped as well.
        // hides_text() uses the same mask and must change with it.
        if ((attribute & 0x77) == 0) return Style{};
        s.reverse = (attribute & 0x77) == 0x70;
        // Foreground 1, plain or bright, means underline on this adapter; colours stay at their
        // defaults.
        s.underline = (fg == 1 || fg == 9) && bg == 0;
        s.bold = (attribute & 0x08) != 0;
        break;
    }
    return s;
}

Style last_image_style_of(std::uint8_t attribute, Mode mode) {
    // Only 07h exactly: 0Fh and 87h still go through style_of().
    return attribute == 0x07 ? Style{} : style_of(attribute, mode);
}

bool hides_text(std::uint8_t attribute, Mode mode) { return mode == Mode::mono && (attribute & 0x77) == 0; }

std::string describe(const Style& s) {
    char text[112];
    const auto colour = [](int c, char* out, std::size_t size) {
        // Must be tested first: -1 has every bit set and would pass for a direct colour.
        if (c == default_color) {
            std::snprintf(out, size, "default");
        } else if (c & truecolor_bit) {
            std::snprintf(out, size, "#%06X", static_cast<unsigned>(c & 0xFFFFFF));
        } else {
            std::snprintf(out, size, "%d", c);
        }
    };
    char fg[16], bg[16];
    colour(s.fg, fg, sizeof fg);
    colour(s.bg, bg, sizeof bg);
    std::snprintf(text, sizeof text, "fg %s bg %s%s%s%s%s", fg, bg, s.bold ? " bold" : "",
                  s.underline ? " underline" : "", s.reverse ? " reverse" : "", s.blink ? " blink" : "");
    return text;
}

char32_t cp437_glyph(std::uint8_t code) { return glyphs[code]; }

char line_drawing_letter(std::uint8_t code) {
    return code >= 0xB3 && code <= 0xDA ? frame_letters[code - 0xB3] : 0;
}

char ascii_frame_letter(std::uint8_t code) {
    // Used as a range check; the glyph then decides, because the letters no longer tell double
    // lines from single ones.
    if (line_drawing_letter(code) == 0) return 0;
    switch (cp437_glyph(code)) {
    case U'─': return '-';
    case U'═': return '=';
    case U'│':
    case U'║': return '|';
    default: return '+';
    }
}

char32_t line_drawing_glyph(char32_t letter) {
    // 0x5F..0x7E, as a VT100 draws them.
    static constexpr char32_t set[] = U" ◆▒␉␌␍␊°±␤␋┘┐┌└┼⎺⎻─⎼⎽├┤┴┬│≤≥π≠£·";
    static_assert(sizeof set / sizeof set[0] == 0x7E - 0x5F + 1 + 1);
    // 'q' gives ─ and 'x' gives │. A double line that became a letter comes back single.
    if (letter >= 0x5F && letter <= 0x7E) return set[letter - 0x5F];
    switch (letter) {
    case U'+': return U'→';
    case U',': return U'←';
    case U'-': return U'↑';
    case U'.': return U'↓';
    case U'0': return U'█';
    default: return letter;
    }
}

}  // namespace oracle
