#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/terminal/encoder.h"

namespace {

using pc::terminal::Capabilities;
using pc::terminal::ColorMode;
using pc::terminal::encode_finish;
using pc::terminal::encode_frame;
using pc::terminal::encode_small_notice;
using pc::terminal::encode_start;
using pc::terminal::encode_suspend;
using pc::terminal::Frame;
using pc::emulated::image_fits;
using pc::emulated::image_row_of;
using pc::terminal::max_frame_bytes;
using pc::terminal::Moment;
using pc::emulated::screen_row_of;
using pc::emulated::ScreenSize;

constexpr ScreenSize pc_size{80, 25};

// Beyond the last row and the last column, so a cursor placed here is not to be seen.
constexpr std::uint8_t off_screen = 255;

// A frame that counts as really being on the terminal, with its cursor hidden. Tests clear known
// to say that nothing can be assumed about the screen, which makes the encoder repaint.
Frame blank_frame(std::uint8_t attribute = 0x07) {
    Frame frame{};
    for (int i = 0; i < pc::emulated::video_bytes; i += 2) {
        frame.cells[i] = ' ';
        frame.cells[i + 1] = attribute;
    }
    frame.cursor_row = off_screen;
    frame.cursor_column = off_screen;
    frame.known = true;
    return frame;
}

void set_cell(Frame& frame, int row, int column, std::uint8_t code, std::uint8_t attribute) {
    // Two bytes per cell, character first. There is no range check, so callers must stay within
    // the image.
    const int at = (row * pc::emulated::columns + column) * 2;
    frame.cells[at] = code;
    frame.cells[at + 1] = attribute;
}

// The column is not wrapped or cut: text that runs past column 79 would go on in the next row,
// because cells lie one after another.
void set_text(Frame& frame, int row, int column, const char* text, std::uint8_t attribute) {
    for (; *text != '\0'; ++text, ++column) {
        set_cell(frame, row, column, static_cast<std::uint8_t>(*text), attribute);
    }
}

std::string encode(const Frame& shown, const Frame& next, const Capabilities& caps, ScreenSize size = pc_size,
                   Moment moment = Moment::running) {
    std::vector<char> out(max_frame_bytes);
    const std::size_t count = encode_frame(shown, next, size, moment, caps, out.data(), out.size());
    return std::string(out.data(), count);
}

// Every cell blank in the default colours, row 1 on its own.
const std::string clear = "\x1b[m\x1b(B\x1b[2H\x1b[J\x1b[H\x1b[K";

// The positional forms give colours, UTF-8 and whether the cursor can be hidden, and leave
// line_drawing at its default. The expected bytes further down show that ansi16_narrow may switch
// to the line-drawing set, which ansi16_ascii must not do.
constexpr Capabilities ansi16_utf8{ColorMode::ansi16, true, true};
constexpr Capabilities ansi16_narrow{ColorMode::ansi16, false, true};
constexpr Capabilities ansi16_ascii{.colors = ColorMode::ansi16, .utf8 = false, .hide_cursor = true, .line_drawing = false};

// Escapes readable in a failure message.
std::string shown_as(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        if (c == '\x1b') {
            text += "\\e";
        } else {
            text += c;
        }
    }
    return text;
}

// Both sides are converted, so the comparison stays one of like with like while a failure prints
// text instead of raw escapes.
#define EXPECT_BYTES(actual, expected) EXPECT_EQ(shown_as(actual), shown_as(expected))

TEST(FullRepaint, ClearsAndSendsEveryCellRowByRow) {
    Frame unknown = blank_frame();
    unknown.known = false;
    Frame next = blank_frame();
    set_cell(next, 0, 0, 'A', 0x1F);
    next.cursor_row = 2;
    next.cursor_column = 4;

    // Row 1 is the coloured A and 79 blanks, 80 cells in all. The second colour change is needed
    // because the blanks are to be light gray on black and not in the colours of the A.
    std::string expected = clear + "\x1b[H\x1b[97;44mA\x1b[37;40m" + std::string(79, ' ');
    // Each row starts with a move of its own and does not count on the terminal wrapping after
    // column 80. The last row stops at 79 cells, since its final one needs the special treatment
    // below.
    for (int row = 2; row <= 25; ++row) {
        expected += "\x1b[" + std::to_string(row) + "H";
        expected += std::string(row == 25 ? 79 : 80, ' ');
    }
    // the bottom-right cell never wraps, the cursor is placed and shown
    expected += "\x1b[?7l \x1b[?7h\x1b[m\x1b[3;5H\x1b[?25h";
    EXPECT_BYTES(encode(unknown, next, ansi16_utf8), expected);
}

TEST(FullRepaint, MonochromeBlanksAndHiddenCursor) {
    Frame unknown = blank_frame();
    unknown.known = false;
    const Frame next = blank_frame(0x00);
    // With attribute 0x00 and no colours there is nothing to set, so apart from the opening reset
    // no rendition should appear.
    const std::string bytes = encode(unknown, next, Capabilities{ColorMode::none, false, true});
    // nothing but positions and blanks: no rendition at all
    EXPECT_EQ(bytes.find("\x1b[m", 3), std::string::npos);
    // The sequence that hides the cursor is six bytes long and has to be the last thing sent.
    EXPECT_EQ(bytes.substr(bytes.size() - 6), "\x1b[?25l");
}

// A named edit of a blank frame and the bytes that must carry it to the terminal. The lambdas
// capture nothing, which is what lets them convert to plain function pointers.
struct DiffCase {
    const char* name;
    void (*change)(Frame&);
    const char* expected;
};

TEST(ChangedRuns, OnlyWhatChangedIsSent) {
    const DiffCase cases[] = {
        {"nothing", [](Frame&) {}, ""},
        {"one cell", [](Frame& f) { set_cell(f, 2, 10, 'X', 0x07); }, "\x1b[3;11H\x1b[37;40mX\x1b[m"},
        {"attribute only", [](Frame& f) { set_cell(f, 0, 3, ' ', 0x70); }, "\x1b[1;4H\x1b[30;47m \x1b[m"},
        {"two runs far apart",
         [](Frame& f) {
             // The 36 unchanged cells between the runs would take far more bytes than the move, so
             // the encoder jumps.
             set_text(f, 5, 2, "AB", 0x07);
             set_text(f, 5, 40, "C", 0x07);
         },
         "\x1b[6;3H\x1b[37;40mAB\x1b[6;41HC\x1b[m"},
        {"short gap bridged",
         [](Frame& f) {
             // One blank lies between the letters. Sending it again is one byte, while the move to
             // column 5 would be six.
             set_cell(f, 5, 2, 'A', 0x07);
             set_cell(f, 5, 4, 'B', 0x07);
         },
         "\x1b[6;3H\x1b[37;40mA B\x1b[m"},
        {"run ending at column 80, then the next row",
         [](Frame& f) {
             // After a character in column 80 a terminal may hold back its wrap, so the next row
             // is reached by an absolute move. Column 1 is the default and is left out of it.
             set_text(f, 3, 78, "YZ", 0x07);
             set_cell(f, 4, 0, 'W', 0x07);
         },
         "\x1b[4;79H\x1b[37;40mYZ\x1b[5HW\x1b[m"},
        {"bottom-right cell", [](Frame& f) { set_cell(f, 24, 79, 'Q', 0x07); },
         "\x1b[25;80H\x1b[37;40m\x1b[?7lQ\x1b[?7h\x1b[m"},
        {"only the foreground changes",
         [](Frame& f) {
             // The background stays blue from 0x17 to 0x1F, so 44 is not repeated and only the
             // bright foreground is sent.
             set_cell(f, 0, 0, 'A', 0x17);
             set_cell(f, 0, 1, 'B', 0x1F);
         },
         "\x1b[H\x1b[37;44mA\x1b[97mB\x1b[m"},
        {"blink switched off",
         [](Frame& f) {
             // Bit 7 is blink. The colours are the same in both cells, so switching blink off by
             // itself is the shortest change.
             set_cell(f, 0, 0, 'A', 0x8F);
             set_cell(f, 0, 1, 'B', 0x0F);
         },
         "\x1b[H\x1b[5;97;40mA\x1b[25mB\x1b[m"},
    };
    const Frame shown = blank_frame();
    for (const DiffCase& c : cases) {
        Frame next = shown;
        c.change(next);
        EXPECT_BYTES(encode(shown, next, ansi16_utf8), c.expected) << c.name;
    }

    // a gap in another colour costs more to send again than a move
    Frame striped = blank_frame();
    // Bridging this gap would mean 8 bytes to take on its colours, the blank, and 8 bytes to
    // change back, against 6 for a move. Compare the bridged gap above, which had the colour of
    // its neighbours.
    set_cell(striped, 5, 3, ' ', 0x1F);
    Frame next = striped;
    set_cell(next, 5, 2, 'A', 0x07);
    set_cell(next, 5, 4, 'B', 0x07);
    EXPECT_BYTES(encode(striped, next, ansi16_utf8), "\x1b[6;3H\x1b[37;40mA\x1b[6;5HB\x1b[m");
}

// One attribute and the rendition it must produce when the terminal is in its default state.
struct ColorCase {
    ColorMode mode;
    std::uint8_t attribute;
    const char* sgr;  // parameters from the default rendition; null: no SGR at all
};

TEST(Colours, EachModeAndAttribute) {
    // The low four bits are the foreground, bits 4 to 6 the background and bit 7 blink. The PC has
    // blue in bit 0 and red in bit 2, the terminal the other way round, so background 1 becomes 44
    // and 4 becomes 41. For 0x1A the bright green foreground is 92 in sixteen colours and bold 32
    // in eight. In 256 colours it is 83 = 16 + 36*1 + 6*5 + 1, a place in the colour cube.
    // Monochrome has only bold, underline, blink and reverse to choose from.
    const ColorCase cases[] = {
        {ColorMode::truecolor, 0x1A, "38;2;85;255;85;48;2;0;0;170"},
        {ColorMode::truecolor, 0x4B, "38;2;85;255;255;48;2;170;0;0"},
        {ColorMode::truecolor, 0x7F, "38;2;255;255;255;48;2;170;170;170"},
        {ColorMode::truecolor, 0x8F, "5;38;2;255;255;255;48;2;0;0;0"},
        {ColorMode::truecolor, 0x06, "38;2;170;85;0;48;2;0;0;0"},
        {ColorMode::truecolor, 0x00, "38;2;0;0;0;48;2;0;0;0"},
        {ColorMode::xterm256, 0x1A, "38;5;83;48;5;19"},
        {ColorMode::xterm256, 0x4B, "38;5;87;48;5;124"},
        {ColorMode::xterm256, 0x7F, "38;5;231;48;5;248"},
        {ColorMode::xterm256, 0x8F, "5;38;5;231;48;5;16"},
        {ColorMode::xterm256, 0x00, "38;5;16;48;5;16"},
        {ColorMode::ansi16, 0x1A, "92;44"},
        {ColorMode::ansi16, 0x4B, "96;41"},
        {ColorMode::ansi16, 0x7F, "97;47"},
        {ColorMode::ansi16, 0x8F, "5;97;40"},
        {ColorMode::ansi16, 0x00, "30;40"},
        {ColorMode::ansi8, 0x1A, "1;32;44"},
        {ColorMode::ansi8, 0x4B, "1;36;41"},
        {ColorMode::ansi8, 0x7F, "1;37;47"},
        {ColorMode::ansi8, 0x8F, "1;5;37;40"},
        {ColorMode::ansi8, 0x64, "31;43"},
        {ColorMode::ansi8, 0x00, "30;40"},
        // monochrome
        {ColorMode::none, 0x07, nullptr},
        {ColorMode::none, 0x70, "7"},
        {ColorMode::none, 0x01, "4"},
        {ColorMode::none, 0x09, "1;4"},
        {ColorMode::none, 0x0F, "1"},
        {ColorMode::none, 0x87, "5"},
        {ColorMode::none, 0xF0, "5;7"},
        {ColorMode::none, 0x71, nullptr},
        {ColorMode::none, 0x11, nullptr},
    };
    const Frame shown = blank_frame(0x00);
    for (const ColorCase& c : cases) {
        Frame next = shown;
        set_cell(next, 0, 0, 'x', c.attribute);
        // Where no rendition is set, none has to be undone, so the closing reset is absent too.
        const std::string expected =
            c.sgr == nullptr ? std::string("\x1b[Hx") : std::string("\x1b[H\x1b[") + c.sgr + "mx\x1b[m";
        EXPECT_BYTES(encode(shown, next, Capabilities{c.mode, true, true}), expected)
            << "mode " << int(c.mode) << " attribute 0x" << std::hex << int{c.attribute};
    }
}

TEST(Colours, MonochromeShowsNothingAsABlank) {
    const Frame shown = blank_frame(0x07);
    // These differ from 0x00 only in intensity and blink, and neither makes the character visible.
    // A blank goes out in place of the x, and it does go out, since the cell differs from the one
    // shown.
    for (const std::uint8_t attribute : {0x00, 0x08, 0x80, 0x88}) {
        Frame next = shown;
        set_cell(next, 0, 0, 'x', attribute);
        EXPECT_BYTES(encode(shown, next, Capabilities{ColorMode::none, true, true}), "\x1b[H ") << int{attribute};
    }
}

TEST(Colours, SwitchingOffTakesTheShorterForm) {
    struct Step {
        ColorMode mode;
        std::uint8_t first, second;
        const char* expected;
    };
    // In eight colours ending bold takes 5 bytes, against 10 for a reset followed by both colours.
    // In the last step blink ends and both colours change anyway, so a leading 0 is one character
    // shorter than 25. In the third step the plain reset already is the wanted state, and nothing
    // is left to undo at the end.
    const Step steps[] = {
        {ColorMode::ansi8, 0x0F, 0x07, "\x1b[H\x1b[1;37;40mA\x1b[22mB\x1b[m"},
        // a VT100 knows no SGR 22 or 24: reset and set again
        {ColorMode::none, 0x09, 0x01, "\x1b[H\x1b[1;4mA\x1b[0;4mB\x1b[m"},
        {ColorMode::none, 0x0F, 0x07, "\x1b[H\x1b[1mA\x1b[mB"},
        {ColorMode::ansi16, 0x8F, 0x71, "\x1b[H\x1b[5;97;40mA\x1b[0;34;47mB\x1b[m"},
    };
    const Frame shown = blank_frame(0x00);
    for (const Step& s : steps) {
        Frame next = shown;
        set_cell(next, 0, 0, 'A', s.first);
        set_cell(next, 0, 1, 'B', s.second);
        EXPECT_BYTES(encode(shown, next, Capabilities{s.mode, true, true}), s.expected);
    }
}

TEST(Glyphs, Utf8) {
    struct GlyphCase {
        std::uint8_t code;
        const char* bytes;
    };
    // Codes are those of PC code page 437, where the ones below 0x20 are symbols too: 0x01 is a
    // face. Code 0x00 has no picture and is sent as a space.
    const GlyphCase cases[] = {
        {0xCD, "\u2550"}, {0xC9, "\u2554"}, {0xB3, "\u2502"}, {0x00, " "},
        {0x01, "\u263A"}, {0x82, "\u00E9"}, {0x7F, "\u2302"}, {'a', "a"},
    };
    const Frame shown = blank_frame();
    for (const GlyphCase& c : cases) {
        Frame next = shown;
        // The attribute differs from the frame's 0x07, so the cell counts as changed whatever its
        // character.
        set_cell(next, 1, 0, c.code, 0x70);
        EXPECT_BYTES(encode(shown, next, ansi16_utf8), std::string("\x1b[2H\x1b[30;47m") + c.bytes + "\x1b[m");
    }
}

TEST(Glyphs, WithoutUtf8TheLineDrawingSetOnlyWhereNeededOrPlainAscii) {
    const Frame shown = blank_frame();
    // The count is stored because unused entries are zero, and 0x00 is itself a valid cell code
    // that could not serve as an end mark.
    struct NarrowCase {
        const char* name;
        const Capabilities& caps;
        std::uint8_t cells[8];
        int count;
        const char* expected;
    };
    // In the line-drawing set l, q, k and x stand for corner, horizontal, corner and vertical.
    // Double lines have no place there and become single ones, so 0xC9 is sent as l and 0xCD as q.
    // A frame that ends in that set must go back to ASCII, as the first two cases do; the minus
    // case already has and adds nothing.
    const NarrowCase cases[] = {
        // blanks and capitals are the same in both sets: no switch for them
        {"frame with a title",
         ansi16_narrow,
         {0xC9, 0xCD, ' ', 'A', 0xCD, 0xBB},
         6,
         "\x1b[2H\x1b[37;40m\x1b(0lq Aqk\x1b[m\x1b(B"},
        {"small letters need ASCII", ansi16_narrow, {0xB3, 'b', 0xB3}, 3,
         "\x1b[2H\x1b[37;40m\x1b(0x\x1b(Bb\x1b(0x\x1b[m\x1b(B"},
        // the Linux console draws '-' as an arrow in the line-drawing set
        {"minus", ansi16_narrow, {0xC4, '-'}, 2, "\x1b[2H\x1b[37;40m\x1b(0q\x1b(B-\x1b[m"},
        {"accents", ansi16_narrow, {0x82, 0x8E, 0x1A}, 3, "\x1b[2H\x1b[37;40meA>\x1b[m"},
        // Where the terminal never said what it takes: never a switch of set,
        // which a UTF-8 terminal would ignore.
        {"double frame in ASCII", ansi16_ascii, {0xC9, 0xCD, ' ', 'A', 0xCD, 0xBB}, 6, "\x1b[2H\x1b[37;40m+= A=+\x1b[m"},
        {"single frame in ASCII", ansi16_ascii, {0xDA, 0xC4, 0xC2, 0xB3, 0xBA, 0xD9}, 6,
         "\x1b[2H\x1b[37;40m+-+||+\x1b[m"},
        {"shades and blocks in ASCII", ansi16_ascii, {0xB0, 0xB2, 0xDB, 0xDF}, 4, "\x1b[2H\x1b[37;40m####\x1b[m"},
        {"accents and symbols in ASCII", ansi16_ascii, {0x82, 0xF8, 0xF1, 0x04}, 4, "\x1b[2H\x1b[37;40meo+*\x1b[m"},
    };
    for (const NarrowCase& c : cases) {
        Frame next = shown;
        // The cells go on image row 1, the terminal's row 2.
        for (int i = 0; i < c.count; ++i) {
            set_cell(next, 1, i, c.cells[i], 0x07);
        }
        EXPECT_BYTES(encode(shown, next, c.caps), c.expected) << c.name;
    }
}

// Where the cursor was and where it should be, with whether the terminal is able to hide it.
struct CursorCase {
    const char* name;
    std::uint8_t shown_row, shown_column, next_row, next_column;
    bool can_hide;
    const char* expected;
};

TEST(Cursor, ShownHiddenOrParked) {
    // Image positions count from 0 and terminal ones from 1, so row 3, column 5 becomes 4;6. A
    // position is off the screen as soon as either part is, as with row 30 or column 80. A
    // terminal that cannot hide its cursor has it moved to the bottom-right corner, and leaving
    // that corner needs no sequence to show it.
    const CursorCase cases[] = {
        {"appears", off_screen, off_screen, 3, 5, true, "\x1b[4;6H\x1b[?25h"},
        {"moves", 3, 5, 3, 6, true, "\x1b[4;7H"},
        {"to the top left", 3, 5, 0, 0, true, "\x1b[H"},
        {"stays", 3, 5, 3, 5, true, ""},
        {"disappears", 3, 5, off_screen, off_screen, true, "\x1b[?25l"},
        {"stays hidden", off_screen, off_screen, 30, 0, true, ""},
        {"parked", 3, 5, off_screen, off_screen, false, "\x1b[25;80H"},
        {"stays parked", off_screen, off_screen, off_screen, off_screen, false, ""},
        {"leaves the parking place", off_screen, off_screen, 3, 5, false, "\x1b[4;6H"},
        {"row on screen, column not", 3, 5, 3, 80, true, "\x1b[?25l"},
    };
    for (const CursorCase& c : cases) {
        Frame shown = blank_frame();
        shown.cursor_row = c.shown_row;
        shown.cursor_column = c.shown_column;
        // The cells are the same in both frames, so whatever is sent is due to the cursor.
        Frame next = shown;
        next.cursor_row = c.next_row;
        next.cursor_column = c.next_column;
        EXPECT_BYTES(encode(shown, next, Capabilities{ColorMode::ansi16, true, c.can_hide}), c.expected) << c.name;
    }
}

TEST(Cursor, PlacedAgainAfterCells) {
    Frame shown = blank_frame();
    shown.cursor_row = 3;
    shown.cursor_column = 5;
    Frame next = shown;
    // Writing a cell drags the real cursor along. It must be put back although both frames agree
    // on where it is.
    set_cell(next, 0, 0, 'A', 0x07);
    EXPECT_BYTES(encode(shown, next, ansi16_utf8), "\x1b[H\x1b[37;40mA\x1b[m\x1b[4;6H");

    // An invalid row alone takes the cursor off the screen; the column stays at 5. Without hiding,
    // the write has pulled the cursor out of its corner and it has to return there.
    shown.cursor_row = off_screen;
    next.cursor_row = off_screen;
    EXPECT_BYTES(encode(shown, next, Capabilities{ColorMode::ansi16, true, false}),
                 "\x1b[H\x1b[37;40mA\x1b[m\x1b[25;80H");
}

TEST(Cursor, RepaintAlwaysSaysWhetherItShows) {
    Frame shown = blank_frame();
    shown.known = false;
    // The cursor is the same in both frames, but the first is not known, so its position proves
    // nothing about the terminal. Show or hide must be sent even so.
    shown.cursor_row = 1;
    shown.cursor_column = 1;
    Frame next = blank_frame();
    next.cursor_row = 1;
    next.cursor_column = 1;
    EXPECT_TRUE(encode(shown, next, ansi16_utf8).ends_with("\x1b[m\x1b[2;2H\x1b[?25h"));
    shown.cursor_row = off_screen;
    next.cursor_row = off_screen;
    EXPECT_TRUE(encode(shown, next, ansi16_utf8).ends_with("\x1b[m\x1b[?25l"));
}

std::string notice(int columns, int rows, bool can_hide) {
    char out[512];
    const std::size_t size =
        encode_small_notice(ScreenSize{columns, rows}, Capabilities{ColorMode::ansi8, false, can_hide}, nullptr, out,
                            sizeof out);
    return std::string(out, size);
}

TEST(SmallNotice, WrappedAtWordsToTheTerminal) {
    EXPECT_BYTES(notice(79, 24, true),
                 clear + "\x1b[Hvokcolor needs a terminal of at least 80 x 24; this one is 79 x 24. Esc quits.\x1b[?25l");
    // one row: its last cell stays free, and the text is one short of it
    EXPECT_BYTES(notice(80, 23, false),
                 clear + "\x1b[Hvokcolor needs a terminal of at least 80 x 24; this one is 80 x 23. Esc quits."
                         "\x1b[23;80H");
    // a line exactly as wide as the terminal
    EXPECT_BYTES(notice(40, 10, true), clear +
                                           "\x1b[Hvokcolor needs a terminal of at least 80"
                                           "\x1b[2Hx 24; this one is 40 x 10. Esc quits.\x1b[?25l");
    // At 20 columns the first line ends after 16 characters, because the next word would bring it
    // to 25. The second and third lines are exactly 20 wide and still fit, since neither is on the
    // last row.
    EXPECT_BYTES(notice(20, 5, false), clear +
                                           "\x1b[Hvokcolor needs a\x1b[2Hterminal of at least\x1b[3H80 x 24; this one is"
                                           "\x1b[4H20 x 5. Esc quits.\x1b[5;20H");
    // what does not fit is left out; the last row keeps its last cell free
    EXPECT_BYTES(notice(10, 2, true), clear + "\x1b[Hvokcolor\x1b[2Hneeds a\x1b[?25l");
    // a word wider than the terminal is cut
    EXPECT_BYTES(notice(5, 2, true), clear + "\x1b[Hvokco\x1b[2Hlor\x1b[?25l");
    // Without a single cell there is nowhere for text or a parked cursor, so the clear is all that
    // remains.
    EXPECT_BYTES(notice(0, 0, false), clear);
}

TEST(Finish, DefaultsAndCursor) {
    char out[64];
    const std::size_t size = encode_finish(out, sizeof out);
    EXPECT_BYTES(std::string(out, size), "\x1b[m\x1b(B\x1b[?25h");
}

std::string last_image(const Frame& next, ScreenSize size, const Capabilities& caps = ansi16_utf8) {
    Frame shown = next;  // whatever was shown, the last image is drawn whole
    return encode(shown, next, caps, size, Moment::last);
}

TEST(LastImage, AttributeSevenInTheTerminalsOwnColours) {
    Frame cleared = blank_frame();
    cleared.cursor_row = 0;
    cleared.cursor_column = 0;
    Frame message = cleared;
    set_text(message, 0, 0, "Cannot find vok.exe", 0x07);
    // The cursor waits on the line below the message.
    message.cursor_row = 1;
    // the clear in default colours is the whole of the blank screen
    for (const ColorMode mode : {ColorMode::truecolor, ColorMode::xterm256, ColorMode::ansi16, ColorMode::ansi8,
                                 ColorMode::none}) {
        const Capabilities caps{mode, true, true};
        EXPECT_BYTES(last_image(cleared, pc_size, caps), clear + "\x1b[H\x1b[?25h") << int(mode);
        EXPECT_BYTES(last_image(message, pc_size, caps), clear + "\x1b[HCannot find vok.exe\x1b[2H\x1b[?25h")
            << int(mode);
    }
    // any other attribute keeps its colours, and what follows is reset
    Frame coloured = message;
    // The two cells in front are blanks of attribute 7, which the clear has already produced, so
    // the row starts with a move to column 3. The c after them returns to the default colours
    // through a reset, not through 37;40.
    set_text(coloured, 1, 2, "ab", 0x1F);
    set_text(coloured, 1, 4, "c", 0x07);
    EXPECT_BYTES(last_image(coloured, pc_size),
                 clear + "\x1b[HCannot find vok.exe\x1b[2;3H\x1b[97;44mab\x1b[mc\x1b[2H\x1b[?25h");
    // during the run the same cells keep the PC's light gray on black
    Frame unknown = blank_frame();
    unknown.known = false;
    // The same message sent while the run goes on carries explicit colours, which shows that the
    // default ones belong to the last image only.
    EXPECT_NE(encode(unknown, message, ansi16_utf8).find("\x1b[37;40mCannot find vok.exe"), std::string::npos);
}

TEST(LastImage, WhatFitsFromTheTopLeftWithoutScrolling) {
    Frame next = blank_frame();
    set_text(next, 0, 0, "Cannot find", 0x07);
    // Row 2, column 9 is the last cell of a 10 x 3 terminal. Writing it with wrapping on could
    // scroll the screen, so wrapping is off for that one character. The text in row 0 loses its
    // eleventh letter.
    set_cell(next, 2, 9, 'X', 0x1F);
    next.cursor_row = 1;
    next.cursor_column = 0;
    // the terminal's own bottom-right cell does not wrap
    EXPECT_BYTES(last_image(next, {10, 3}),
                 clear + "\x1b[HCannot fin\x1b[3;10H\x1b[97;44m\x1b[?7lX\x1b[?7h\x1b[m\x1b[2H\x1b[?25h");
    // a cursor beyond the part shown is hidden
    next.cursor_row = 20;
    EXPECT_TRUE(last_image(next, {10, 3}).ends_with("\x1b[?7h\x1b[m\x1b[?25l"));
    // wide but short: whole rows of the image, and nothing below
    const std::string wide = last_image(next, {200, 2});
    EXPECT_NE(wide.find("Cannot find"), std::string::npos);
    EXPECT_EQ(wide.find('X'), std::string::npos);
    // With no cells at all the cursor cannot be on the screen, so it is hidden.
    EXPECT_BYTES(last_image(next, {0, 0}), clear + "\x1b[?25l");
    // 24 rows: the mapping holds, image row 24 on the bottom row
    set_text(next, 24, 0, "end", 0x07);
    next.cursor_row = 1;
    // The last row is not written up to its corner, so wrapping stays on here.
    EXPECT_BYTES(last_image(next, {80, 24}),
                 clear + "\x1b[HCannot find\x1b[3;10H\x1b[97;44mX\x1b[24H\x1b[mend\x1b[2H\x1b[?25h");
}

TEST(Start, PushesTheScreenIntoTheScrollback) {
    char out[2048];
    // from the bottom row, one newline for every row: nothing is overwritten
    EXPECT_BYTES(std::string(out, encode_start(ScreenSize{80, 25}, out, sizeof out)),
                 "\x1b[m\x1b(B\x1b[25H" + std::string(25, '\n'));
    EXPECT_BYTES(std::string(out, encode_start(ScreenSize{132, 43}, out, sizeof out)),
                 "\x1b[m\x1b(B\x1b[43H" + std::string(43, '\n'));
    EXPECT_BYTES(std::string(out, encode_start(ScreenSize{1, 1}, out, sizeof out)), "\x1b[m\x1b(B\x1b[H\n");
    // a size not known: the PC's
    EXPECT_BYTES(std::string(out, encode_start(ScreenSize{0, 0}, out, sizeof out)),
                 "\x1b[m\x1b(B\x1b[25H" + std::string(25, '\n'));
}

TEST(ShortTerminal, RowMappingBothWays) {
    struct Row {
        int image, terminal;  // -1: not shown
    };
    const Row on_24[] = {{0, 0}, {15, 15}, {16, -1}, {17, 16}, {24, 23}, {25, -1}, {-1, -1}};
    for (const Row& r : on_24) {
        EXPECT_EQ(screen_row_of(r.image, 24), r.terminal) << r.image;
        if (r.terminal >= 0) {
            EXPECT_EQ(image_row_of(r.terminal, 24), r.image) << r.terminal;
        }
    }
    EXPECT_EQ(image_row_of(24, 24), -1);
    EXPECT_EQ(image_row_of(-1, 24), -1);
    // other heights: row for row, cut off at the bottom or blank beyond
    for (const int rows : {1, 10, 23, 25, 60}) {
        for (int row = 0; row < 25; ++row) {
            EXPECT_EQ(screen_row_of(row, rows), row < rows ? row : -1) << row << " of " << rows;
        }
        for (int row = 0; row < rows; ++row) {
            EXPECT_EQ(image_row_of(row, rows), row < 25 ? row : -1) << row << " of " << rows;
        }
    }
}

TEST(ShortTerminal, ImageFitsWhileRowSixteenIsBlank) {
    Frame frame = blank_frame();
    set_text(frame, 15, 0, "above", 0x1F);
    set_text(frame, 17, 0, "below", 0x1F);
    // A zero character in attribute 7 looks blank, so it does not keep the row from being left
    // out.
    set_cell(frame, 16, 3, 0x00, 0x07);
    EXPECT_TRUE(image_fits(frame.cells, {80, 24}));
    EXPECT_TRUE(image_fits(frame.cells, {80, 25}));
    EXPECT_TRUE(image_fits(frame.cells, {200, 24}));
    EXPECT_FALSE(image_fits(frame.cells, {79, 24}));
    EXPECT_FALSE(image_fits(frame.cells, {80, 23}));
    // Eighty rows do not make up for a missing column. The size is given as columns first.
    EXPECT_FALSE(image_fits(frame.cells, {79, 80}));
    // Content on the row counts as visible if there is a character, but also if a blank has a
    // background of its own, as 0x70 and 0x17 do.
    for (const auto& [code, attribute] : {std::pair{'x', 0x07}, std::pair{' ', 0x70}, std::pair{' ', 0x17}}) {
        Frame marked = frame;
        // The mark sits in the last column, so a check that stops early would miss it.
        set_cell(marked, 16, 79, static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(attribute));
        EXPECT_FALSE(image_fits(marked.cells, {80, 24})) << code << " " << attribute;
        // With 25 rows nothing is left out, and the contents of row 16 no longer matter.
        EXPECT_TRUE(image_fits(marked.cells, {80, 25}));
    }
}

TEST(ShortTerminal, RepaintLeavesOutRowSixteen) {
    Frame unknown = blank_frame();
    unknown.known = false;
    Frame next = blank_frame();
    // A different letter on each row makes a wrong mapping visible: the Q of row 16 must be
    // missing and R must follow directly on P.
    for (int row = 0; row < 25; ++row) set_cell(next, row, 0, static_cast<std::uint8_t>('A' + row), 0x07);
    next.cursor_row = 20;
    next.cursor_column = 4;
    std::string expected = clear;
    for (int row = 0; row < 25; ++row) {
        if (row == 16) continue;
        // The terminal row, counted from 0: image row 17 is at 16 and so is addressed as 17 in the
        // escape sequence.
        const int at = row < 16 ? row : row - 1;
        expected += at == 0 ? "\x1b[H" : "\x1b[" + std::to_string(at + 1) + "H";
        // The colours are set once, at the first cell, and hold for all rows because no other
        // attribute occurs.
        if (row == 0) expected += "\x1b[37;40m";
        expected += static_cast<char>('A' + row);
        // the terminal's bottom-right cell, now on image row 24, never wraps
        expected += row == 24 ? std::string(78, ' ') + "\x1b[?7l \x1b[?7h" : std::string(79, ' ');
    }
    // The cursor's row goes through the same mapping: image row 20 is terminal row 19, sent as 20.
    expected += "\x1b[m\x1b[20;5H\x1b[?25h";
    EXPECT_BYTES(encode(unknown, next, ansi16_utf8, {80, 24}), expected);
}

TEST(ShortTerminal, ChangesAndTheCursorMapped) {
    Frame shown = blank_frame();
    // Image row 17 is the first one below the gap, so this cursor is on terminal row 17 counted
    // from 1. That is where the cases that write a cell have to bring it back to.
    shown.cursor_row = 17;
    shown.cursor_column = 5;
    struct Case {
        const char* name;
        void (*change)(Frame&);
        bool can_hide;
        const char* expected;
    };
    // The corner moves along with the mapping: image row 24 is the terminal's row 24 counted from
    // 1, and both the switch of wrapping and the parked cursor use that row and not 25.
    const Case cases[] = {
        {"above the row", [](Frame& f) { set_cell(f, 15, 0, 'A', 0x07); }, true, "\x1b[16H\x1b[37;40mA\x1b[m\x1b[17;6H"},
        {"below it", [](Frame& f) { set_cell(f, 17, 0, 'A', 0x07); }, true, "\x1b[17H\x1b[37;40mA\x1b[m\x1b[17;6H"},
        {"bottom right", [](Frame& f) { set_cell(f, 24, 79, 'Q', 0x07); }, true,
         "\x1b[24;80H\x1b[37;40m\x1b[?7lQ\x1b[?7h\x1b[m\x1b[17;6H"},
        {"cursor moves below", [](Frame& f) { f.cursor_row = 24; }, true, "\x1b[24;6H"},
        {"cursor moves above", [](Frame& f) { f.cursor_row = 3; }, true, "\x1b[4;6H"},
        // a cursor on the row left out cannot show
        {"cursor on the row", [](Frame& f) { f.cursor_row = 16; }, true, "\x1b[?25l"},
        {"parked", [](Frame& f) { f.cursor_row = 255; }, false, "\x1b[24;80H"},
    };
    for (const Case& c : cases) {
        Frame next = shown;
        c.change(next);
        EXPECT_BYTES(encode(shown, next, Capabilities{ColorMode::ansi16, true, c.can_hide}, {80, 24}), c.expected)
            << c.name;
    }
}

TEST(LargeTerminal, BlanksBeyondAndNoWrapSwitchOffTheCorner) {
    Frame unknown = blank_frame();
    unknown.known = false;
    Frame next = blank_frame();
    // The image's last cell is an ordinary one on a terminal of 132 x 43. Nothing can scroll
    // there, so the Q simply follows its 79 blanks.
    set_cell(next, 24, 79, 'Q', 0x07);
    const std::string bytes = encode(unknown, next, ansi16_utf8, {132, 43});
    EXPECT_TRUE(bytes.starts_with(clear + "\x1b[H")) << shown_as(bytes);
    EXPECT_EQ(bytes.find("\x1b[?7l"), std::string::npos) << shown_as(bytes);
    EXPECT_NE(bytes.find("\x1b[25H" + std::string(79, ' ') + "Q"), std::string::npos) << shown_as(bytes);
}

TEST(Suspend, DefaultsAndTheCursorOnTheBottomRowCleared) {
    char out[64];
    EXPECT_BYTES(std::string(out, encode_suspend(25, out, sizeof out)),
                 "\x1b[m\x1b(B\x1b[?25h\x1b[25H\x1b[K");
    EXPECT_BYTES(std::string(out, encode_suspend(60, out, sizeof out)),
                 "\x1b[m\x1b(B\x1b[?25h\x1b[60H\x1b[K");
}

TEST(Capacity, NeverExceededAndNoHalfFrame) {
    Frame unknown = blank_frame();
    unknown.known = false;
    Frame next = blank_frame(0x1F);
    set_cell(next, 0, 0, 0xC9, 0x1E);
    const Capabilities caps{ColorMode::truecolor, false, true};
    const std::string whole = encode(unknown, next, caps);
    ASSERT_FALSE(whole.empty());

    constexpr char canary = '\x5A';
    std::vector<char> out(whole.size() + 16);
    for (const std::size_t capacity : {std::size_t{0}, std::size_t{1}, whole.size() / 2, whole.size() - 1, whole.size()}) {
        std::memset(out.data(), canary, out.size());
        const std::size_t size = encode_frame(unknown, next, pc_size, Moment::running, caps, out.data(), capacity);
        EXPECT_EQ(size, capacity == whole.size() ? whole.size() : 0) << capacity;
        for (std::size_t i = capacity; i < out.size(); ++i) {
            ASSERT_EQ(out[i], canary) << "capacity " << capacity << " byte " << i;
        }
    }

    char small[8];
    std::memset(small, canary, sizeof small);
    EXPECT_EQ(encode_small_notice(ScreenSize{40, 10}, caps, nullptr, small, 4), 0U);
    EXPECT_EQ(encode_finish(small, 4), 0U);
    EXPECT_EQ(encode_suspend(25, small, 4), 0U);
    EXPECT_EQ(encode_start(ScreenSize{80, 25}, small, 4), 0U);
    EXPECT_EQ(encode_frame(unknown, next, ScreenSize{40, 10}, Moment::last, caps, small, 4), 0U);
    for (std::size_t i = 4; i < sizeof small; ++i) {
        EXPECT_EQ(small[i], canary);
    }
}

// Unchanged cells between two runs are sent again where that is shorter
// than a move; trying it must not cost a frame that fits: in a buffer of
// exactly its size, a frame comes out as it does with room to spare.
TEST(Capacity, AFrameThatFitsExactlyIsTheSame) {
    Frame shown = blank_frame();
    for (int column = 10; column < 17; ++column) {
        set_cell(shown, 24, column, 0xC4, 0x07);  // three bytes each in UTF-8
    }
    set_cell(shown, 24, 3, 0xC4, 0x07);
    Frame next = shown;
    // X and Y enclose seven unchanged cells of another colour, which in UTF-8 are 21 bytes plus
    // the colour changes. Z and W enclose a single one of their own colour, 3 bytes in UTF-8
    // against 7 for a move. So both outcomes of the comparison are meant to occur in one frame.
    set_cell(next, 24, 9, 'X', 0x1E);   // a move, or the seven lines again
    set_cell(next, 24, 17, 'Y', 0x1E);
    set_cell(next, 24, 2, 'Z', 0x07);   // a move, or one line again
    set_cell(next, 24, 4, 'W', 0x07);
    for (const bool utf8 : {true, false}) {
        const Capabilities caps{ColorMode::xterm256, utf8, true};
        const std::string whole = encode(shown, next, caps);
        ASSERT_FALSE(whole.empty());
        std::vector<char> out(whole.size() + 32);
        // The capacity grows from the exact size byte by byte. An attempt to bridge a gap may run
        // out of space at some of these sizes, and it must then be dropped without failing the
        // frame or altering the choice.
        for (std::size_t capacity = whole.size(); capacity <= out.size(); ++capacity) {
            const std::size_t size = encode_frame(shown, next, pc_size, Moment::running, caps, out.data(), capacity);
            EXPECT_EQ(std::string(out.data(), size), whole) << "capacity " << capacity << (utf8 ? ", UTF-8" : "");
        }
    }
}

TEST(Capacity, TheCostliestFramesFit) {
    // every cell switches blink, both colours and the character set
    Frame worst = blank_frame();
    for (int row = 0; row < pc::emulated::rows; ++row) {
        for (int column = 0; column < pc::emulated::columns; ++column) {
            // A checkerboard, so that each cell differs from its left neighbour: 0x08 against 0xFF
            // changes blink, foreground and background, and a small letter beside a line character
            // forces a switch of set where there is no UTF-8.
            const bool odd = (row + column) % 2 != 0;
            set_cell(worst, row, column, odd ? 0xCD : 'a', odd ? 0xFF : 0x08);
        }
    }
    Frame unknown = blank_frame();
    unknown.known = false;
    for (const ColorMode mode : {ColorMode::truecolor, ColorMode::xterm256, ColorMode::none}) {
        for (const bool utf8 : {true, false}) {
            // The helper's buffer is max_frame_bytes long and the encoder returns 0 when it runs
            // out, so any output at all means that the limit is large enough for this frame.
            EXPECT_GT(encode(unknown, worst, Capabilities{mode, utf8, true}).size(), 0U);
        }
    }
}

}  // namespace
