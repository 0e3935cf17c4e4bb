// Code page 437 on a terminal: in UTF-8, in its line-drawing set, in ASCII.
#include "pc/terminal/glyphs.h"

#include "pc/emulated/cp437.h"

namespace pc::terminal {

namespace {

constexpr Utf8Glyph utf8_of(char32_t code) {
    Utf8Glyph g{};
    if (code < 0x80) {
        g.bytes[0] = static_cast<char>(code);
        g.length = 1;
    } else if (code < 0x800) {
        g.bytes[0] = static_cast<char>(0xC0 | (code >> 6));
        g.bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
        g.length = 2;
    } else {
        g.bytes[0] = static_cast<char>(0xE0 | (code >> 12));
        g.bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        g.bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
        g.length = 3;
    }
    return g;
}

// Without UTF-8: the closest printable ASCII character, or the letter of the
// terminal's line-drawing set where it has the glyph (double lines fall back
// to single ones, which is all that set has).
constexpr char narrow_low[] = " oo*`**~#oOo+dd*><|!PS_|^v><L-^v";
constexpr char narrow_high[] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUc}YPf"
    "aiounNaoc--%%!<>"
    "aaaxuuukkuxkjjjk"
    "mvwtqnttmlvwtqnv"
    "vwwmmllnnjlaaaaa"
    "aBG{SsutOOOd8oen"
    "=gzy||/~f~~vn2a ";
static_assert(sizeof narrow_low == 32 + 1 && sizeof narrow_high == 128 + 1);

constexpr bool in_line_drawing_set(std::uint8_t code) {
    switch (code) {
        case 0x04:  // diamond
        case 0x07:  // bullet, as the centred dot
        case 0x9C:  // pound
        case 0xE3:  // pi
        case 0xF1:  // plus/minus
        case 0xF2:  // greater or equal
        case 0xF3:  // less or equal
        case 0xF8:  // degree
        case 0xF9:
        case 0xFA:  // centred dots
        case 0xFE:  // small square, as the checkerboard
            return true;
        default:
            return code >= 0xB0 && code <= 0xDF;  // shades, lines, blocks
    }
}

// The same in plain ASCII, 0xB0 to 0xDF: shades and blocks as #, lines as
// + - | =.
constexpr char ascii_box[] =
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####";
static_assert(sizeof ascii_box == 48 + 1);

constexpr NarrowGlyph narrow_of(std::uint8_t code) {
    if (code < 0x20) {
        return NarrowGlyph{narrow_low[code], in_line_drawing_set(code)};
    }
    if (code < 0x7F) {
        return NarrowGlyph{static_cast<char>(code), false};
    }
    if (code == 0x7F) {
        return NarrowGlyph{'^', false};  // the house
    }
    return NarrowGlyph{narrow_high[code - 0x80], in_line_drawing_set(code)};
}

constexpr char ascii_of(std::uint8_t code) {
    if (code >= 0xB0 && code <= 0xDF) return ascii_box[code - 0xB0];
    const NarrowGlyph glyph = narrow_of(code);
    if (!glyph.line_drawing) return glyph.byte;
    switch (code) {
        case 0x04: return '*';   // diamond
        case 0x07: return '*';   // bullet
        case 0x9C: return 'L';   // pound
        case 0xE3: return 'n';   // pi
        case 0xF1: return '+';   // plus/minus
        case 0xF2: return '>';   // greater or equal
        case 0xF3: return '<';   // less or equal
        case 0xF8: return 'o';   // degree
        case 0xF9:
        case 0xFA: return '.';   // centred dots
        default: return '#';     // the small square
    }
}

}  // namespace

constexpr std::array<Utf8Glyph, 256> cp437_utf8 = [] {
    std::array<Utf8Glyph, 256> table{};
    for (int code = 0; code < 256; ++code) table[static_cast<std::size_t>(code)] = utf8_of(emulated::cp437_unicode[code]);
    return table;
}();

NarrowGlyph cp437_to_narrow(std::uint8_t code) {
    return narrow_of(code);
}

char cp437_to_ascii(std::uint8_t code) {
    return ascii_of(code);
}

constexpr std::array<Utf8Glyph, 256> cp437_ascii = [] {
    std::array<Utf8Glyph, 256> table{};
    for (int code = 0; code < 256; ++code) {
        table[static_cast<std::size_t>(code)] = Utf8Glyph{{ascii_of(static_cast<std::uint8_t>(code))}, 1};
    }
    return table;
}();

}  // namespace pc::terminal
