// Code page 437 as the PC's character generator draws it.
#include "pc/terminal/glyphs.h"

namespace pc::terminal {

namespace {

// 0x00 is a blank cell; 0x01..0x1F and 0x7F are the PC's graphics, not
// control codes.
constexpr char32_t cp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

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
    for (int code = 0; code < 256; ++code) table[static_cast<std::size_t>(code)] = utf8_of(cp437[code]);
    return table;
}();

char32_t cp437_to_unicode(std::uint8_t code) {
    return cp437[code];
}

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
