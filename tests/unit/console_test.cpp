#include <gtest/gtest.h>

#include <cstring>

#include "console/display.h"
#include "console/keyboard.h"
#include "pc/emulated/machine.h"
#include "keys.h"
#include "support/machine.h"

using pc::emulated::machine;

namespace {

// Two bytes a cell, the character and then its attribute, 80 cells a row: row 4, column 75 is
// bytes 790 and 791.
std::uint8_t char_at(int row, int column) { return machine.video[(row * 80 + column) * 2]; }
std::uint8_t attr_at(int row, int column) { return machine.video[(row * 80 + column) * 2 + 1]; }

class Display : public ::testing::Test {
protected:
    // The fill comes last, since a reset leaves the video memory zeroed.
    void SetUp() override {
        support::reset_machine(true);
        detect_display();
        std::memset(machine.video, 0xEE, sizeof machine.video);  // something to see overwritten, or not
    }
};

}  // namespace

TEST(DetectDisplay, TheCrtcPortAloneDecides) {
    struct Case {
        std::uint16_t port;
        std::int16_t color;
        std::uint16_t segment;
    };
    // The exact value 0x3D4 is what selects colour: its neighbour 0x3D5 and a port of 0 both give
    // the monochrome segment.
    for (const Case c : {Case{0x3D4, 1, 0xB800}, Case{0x3B4, 0, 0xB000}, Case{0, 0, 0xB000}, Case{0x3D5, 0, 0xB000}}) {
        support::reset_machine(true);
        machine.crtc_port = c.port;
        detect_display();
        EXPECT_EQ(is_color, c.color) << std::hex << c.port;
        EXPECT_EQ(screen_target.segment, c.segment) << std::hex << c.port;
        EXPECT_EQ(screen_target.offset, 0);
    }
}

TEST_F(Display, ClearBlanksEveryCellAndLeavesTheCursor) {
    set_cursor(7, 3);
    clear_screen();
    // 80 x 25 cells. ASSERT stops at the first wrong one instead of reporting up to 2000.
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(machine.video[2 * i], ' ') << i;
        ASSERT_EQ(machine.video[2 * i + 1], 0x07) << i;
    }
    EXPECT_EQ(machine.cursor_row, 3);
    EXPECT_EQ(machine.cursor_column, 7);
}

TEST_F(Display, WriteTextStopsAtTheEndOfTheRow) {
    struct Case {
        const char* name;
        const char* text;
        std::int16_t column;
        int written;  // cells from `column` on
    };
    // Has to outlive `cases`, which keeps a pointer into it.
    const std::string eighty(80, 'x');
    // Ten characters at column 75 leave room for 80 - 75 = 5, so "abcde" is written and the rest
    // is dropped, not wrapped.
    const Case cases[] = {
        {"full row", eighty.c_str(), 0, 80},
        {"ten at 75", "abcdefghij", 75, 5},
        {"at 80", "abc", 80, 0},
        {"at 200", "abc", 200, 0},
        {"empty", "", 10, 0},
        {"null", nullptr, 10, 0},
        {"stops at NUL", "ab\0cd", 10, 2},
    };
    for (const Case& c : cases) {
        // Restores the 0xEE fill, so cells written by the previous case are not taken for this
        // one's.
        SetUp();
        write_text(c.text, 4, c.column, 0x1E);
        for (int column = 0; column < 80; ++column) {
            // With `written` at 0 no column is inside, so the null text is never indexed.
            const bool inside = column >= c.column && column < c.column + c.written;
            EXPECT_EQ(attr_at(4, column), inside ? 0x1E : 0xEE) << c.name << " column " << column;
            if (inside) {
                EXPECT_EQ(char_at(4, column), static_cast<std::uint8_t>(c.text[column - c.column])) << c.name;
            }
        }
        // The first cell after the row would show a wrap past column 79, the last cell before it a
        // start too early.
        EXPECT_EQ(char_at(5, 0), 0xEE) << c.name << ": the next row is untouched";
        EXPECT_EQ(char_at(3, 79), 0xEE) << c.name;
    }
}

TEST_F(Display, ControlBytesAreCharactersAndOnlyTheLowAttributeByteCounts) {
    set_cursor(1, 1);
    // Five bytes fill five cells, with no line break or tab carried out and the cursor left at
    // 1,1. Of the attribute 0x123 the low byte 0x23 is stored.
    write_text("\r\n\t\x01\xFF", 2, 0, 0x123);
    const std::uint8_t want[] = {'\r', '\n', '\t', 0x01, 0xFF};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(char_at(2, i), want[i]);
        EXPECT_EQ(attr_at(2, i), 0x23);
    }
    EXPECT_EQ(char_at(2, 5), 0xEE);
    EXPECT_EQ(machine.cursor_row, 1);
    EXPECT_EQ(machine.cursor_column, 1);
}

TEST_F(Display, FillAttributeKeepsTheCharacters) {
    // Column first, then row, unlike write_text. 38 cells from column 41 end at 41 + 38 - 1 = 78,
    // so column 79 keeps its 0xEE.
    fill_attribute(41, 1, 38, 0x14F);
    for (int column = 0; column < 80; ++column) {
        EXPECT_EQ(attr_at(1, column), column >= 41 && column <= 78 ? 0x4F : 0xEE) << column;
        EXPECT_EQ(char_at(1, column), 0xEE) << column;
    }
    EXPECT_EQ(attr_at(2, 0), 0xEE);
    EXPECT_EQ(attr_at(0, 79), 0xEE);
}

TEST_F(Display, SetCursorPassesTheLowBytesColumnFirst) {
    set_cursor(55, 12);
    EXPECT_EQ(machine.cursor_row, 12);
    EXPECT_EQ(machine.cursor_column, 55);
    // Both coordinates become 255, outside the 80 x 25 cells, which is how the cursor is hidden.
    set_cursor(cursor_hidden, cursor_hidden);
    EXPECT_EQ(machine.cursor_row, 255);
    EXPECT_EQ(machine.cursor_column, 255);
    EXPECT_FALSE(pc::emulated::cursor_on_screen(machine));
    // 0x105 keeps 5 as the column and 0x203 keeps 3 as the row.
    set_cursor(0x105, 0x203);
    EXPECT_EQ(machine.cursor_row, 3);
    EXPECT_EQ(machine.cursor_column, 5);
}

TEST(DisplayBeforeDetection, NothingReachesTheScreen) {
    support::reset_machine(true);
    // Cleared by hand, because this global may still hold the target an earlier test detected.
    screen_target = {0, 0};
    write_text("abc", 0, 0, 0x1F);
    fill_attribute(0, 0, 3, 0x1F);
    for (std::uint8_t byte : machine.video) ASSERT_EQ(byte, 0);
}

TEST(ReadKey, TheLowByteDecides) {
    struct Case {
        std::uint16_t key_word;
        KeyCode code;
    };
    using oracle::Key;
    const auto named = [](Key key) { return Case{oracle::key_word(key), oracle::key_code(key)}; };
    // A nonzero low byte is the code itself; with a low byte of 0 the code is 0x100 plus the high
    // byte, so 0xFF00 gives 0x1FF. The word 0x0000 is the exception and gives 0xFF, not 0x100.
    const Case cases[] = {
        named(Key::enter), named(Key::esc), named(Key::f2), named(Key::f3), named(Key::f10),
        named(Key::up), named(Key::page_up), named(Key::down), named(Key::page_down),
        // A scan code with a character: the character.
        {oracle::keypad_word('8'), '8'}, {oracle::grey_word(Key::up), 0xE0},
        // No key's words, at the edges of the rule.
        {0x0000, 0xFF}, {0x00FF, 0xFF}, {0xFF00, 0x1FF},
        {oracle::modified_word(Key::esc, oracle::Modifier::alt), 0x101},
    };
    for (const Case& c : cases) {
        support::reset_machine(true);
        support::feed_keys({c.key_word});
        EXPECT_EQ(read_key(), c.code) << std::hex << c.key_word;
    }
}

TEST(ReadKey, NoKeyWordGivesZeroOrMoreThan0x1FF) {
    // The counter is 32 bits wide because a 16-bit one would wrap from 0xFFFF to 0 and the loop
    // would never end.
    for (std::uint32_t word = 0; word <= 0xFFFF; ++word) {
        const KeyCode code = key_code_of(static_cast<std::uint16_t>(word));
        ASSERT_GE(code, 1) << word;
        ASSERT_LE(code, 0x1FF) << word;
    }
}
