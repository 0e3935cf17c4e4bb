#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "pc/terminal/glyphs.h"

namespace {

using pc::terminal::cp437_to_ascii;
using pc::terminal::cp437_to_narrow;
using pc::terminal::NarrowGlyph;

// The flag decides how the byte is read: 'q' with line_drawing true is a horizontal line, with
// false it would be the letter.
struct NarrowCase {
    std::uint8_t code;
    char byte;
    bool line_drawing;
};

void expect_narrow(const NarrowCase& c) {
    const NarrowGlyph glyph = cp437_to_narrow(c.code);
    // The code is widened to int because a stream prints a uint8_t as a character, even after
    // std::hex.
    EXPECT_EQ(glyph.byte, c.byte) << "code 0x" << std::hex << int{c.code};
    EXPECT_EQ(glyph.line_drawing, c.line_drawing) << "code 0x" << std::hex << int{c.code};
}

TEST(NarrowGlyphs, FrameCharactersUseTheLineDrawingSet) {
    const NarrowCase cases[] = {
        // single lines
        {0xC4, 'q', true}, {0xB3, 'x', true}, {0xDA, 'l', true}, {0xBF, 'k', true},
        {0xC0, 'm', true}, {0xD9, 'j', true}, {0xB4, 'u', true}, {0xC3, 't', true},
        {0xC1, 'v', true}, {0xC2, 'w', true}, {0xC5, 'n', true},
        // double lines, as single ones
        {0xCD, 'q', true}, {0xBA, 'x', true}, {0xC9, 'l', true}, {0xBB, 'k', true},
        {0xC8, 'm', true}, {0xBC, 'j', true}, {0xB9, 'u', true}, {0xCC, 't', true},
        {0xCA, 'v', true}, {0xCB, 'w', true}, {0xCE, 'n', true},
        // mixed
        {0xD5, 'l', true}, {0xB7, 'k', true}, {0xD3, 'm', true}, {0xBE, 'j', true},
        {0xB5, 'u', true}, {0xC7, 't', true}, {0xCF, 'v', true}, {0xD2, 'w', true}, {0xD8, 'n', true},
    };
    for (const NarrowCase& c : cases) {
        expect_narrow(c);
    }
    // The frame block 0xB3 to 0xDA has 40 codes and the table above names 31, so this loop is what
    // covers the other mixed corners and junctions. It accepts any of the eleven frame letters,
    // not a particular shape.
    for (int code = 0xB3; code <= 0xDA; ++code) {
        const NarrowGlyph glyph = cp437_to_narrow(static_cast<std::uint8_t>(code));
        EXPECT_TRUE(glyph.line_drawing) << code;
        EXPECT_NE(std::strchr("qxlkmjutvwn", glyph.byte), nullptr) << code;
    }
}

TEST(NarrowGlyphs, OtherGlyphsOfTheLineDrawingSet) {
    // Several codes may share one glyph: the three shades, the full block and the small square all
    // become 'a'.
    const NarrowCase cases[] = {
        {0xB0, 'a', true}, {0xB1, 'a', true}, {0xB2, 'a', true}, {0xDB, 'a', true}, {0xFE, 'a', true},
        {0xF8, 'f', true}, {0xF1, 'g', true}, {0xF3, 'y', true}, {0xF2, 'z', true}, {0xE3, '{', true},
        {0x9C, '}', true}, {0xFA, '~', true}, {0xF9, '~', true}, {0x04, '`', true},
    };
    for (const NarrowCase& c : cases) {
        expect_narrow(c);
    }
}

TEST(NarrowGlyphs, EverythingElseIsTheClosestAscii) {
    // Accented letters lose their accent, as 0x82 becomes 'e', and the blanks 0x00 and 0xFF become
    // a space. 0x7E stays a real tilde with the flag off, whereas 0xFA above gives the same byte
    // with the flag on.
    const NarrowCase cases[] = {
        {0x00, ' ', false}, {0x20, ' ', false}, {0x41, 'A', false}, {0x7E, '~', false},
        {0x82, 'e', false}, {0x8E, 'A', false}, {0x99, 'O', false}, {0xA4, 'n', false},
        {0x18, '^', false}, {0x19, 'v', false}, {0x1A, '>', false}, {0x1B, '<', false},
        {0x10, '>', false}, {0x11, '<', false}, {0xAE, '<', false}, {0xAF, '>', false},
        {0xF7, '~', false}, {0xFD, '2', false}, {0xFF, ' ', false},
    };
    for (const NarrowCase& c : cases) {
        expect_narrow(c);
    }
}

TEST(NarrowGlyphs, NeverAReplacementOrARawByte) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int code = 0; code < 256; ++code) {
        const NarrowGlyph glyph = cp437_to_narrow(static_cast<std::uint8_t>(code));
        EXPECT_GE(glyph.byte, 0x20) << code;
        EXPECT_LE(glyph.byte, 0x7E) << code;
        // Only the question mark's own code, 0x3F, may give '?'; from another code it would mean
        // that no glyph was found.
        if (code != '?') {
            EXPECT_NE(glyph.byte, '?') << code;
        }
        if (glyph.line_drawing) {
            // the part of the set that holds the graphics
            EXPECT_GE(glyph.byte, 0x5F) << code;
        }
    }
}

TEST(AsciiGlyphs, FramesAsPlusMinusBarAndEquals) {
    // From the shape of each line: horizontal single -, double =, vertical |,
    // any corner or junction +.
    const std::pair<std::uint8_t, char> cases[] = {
        {0xC4, '-'}, {0xCD, '='}, {0xB3, '|'}, {0xBA, '|'}, {0xDA, '+'}, {0xBB, '+'}, {0xC5, '+'},
        {0xCE, '+'}, {0xD5, '+'}, {0xB5, '+'}, {0xC3, '+'}, {0xB9, '+'}, {0xD9, '+'}, {0xC8, '+'},
    };
    for (const auto& [code, ascii] : cases) {
        EXPECT_EQ(cp437_to_ascii(code), ascii) << "code 0x" << std::hex << int{code};
    }
    // Here too the loop reaches the frame codes the table leaves out, asking only that each gives
    // one of the four ASCII frame characters.
    for (int code = 0xB3; code <= 0xDA; ++code) {
        EXPECT_NE(std::strchr("+-|=", cp437_to_ascii(static_cast<std::uint8_t>(code))), nullptr) << code;
    }
}

TEST(AsciiGlyphs, PrintableAndNeverAQuestionMark) {
    for (int code = 0; code < 256; ++code) {
        const char ascii = cp437_to_ascii(static_cast<std::uint8_t>(code));
        EXPECT_GE(ascii, 0x20) << code;
        EXPECT_LE(ascii, 0x7E) << code;
        if (code != '?') {
            EXPECT_NE(ascii, '?') << code;
        }
        // the rest as without UTF-8, where that is plain ASCII already
        const NarrowGlyph narrow = cp437_to_narrow(static_cast<std::uint8_t>(code));
        // Line drawing codes are left out because their bytes differ by design: 0xC4 is 'q' in the
        // narrow form but '-' in ASCII.
        if (!narrow.line_drawing) {
            EXPECT_EQ(ascii, narrow.byte) << code;
        }
    }
}

}  // namespace
