// The emulated PC's video services against the BIOS's own terms: INT 10h
// 06h scrolls a window, and stores reach the 4,000 bytes of text memory
// through either adapter's segment, nothing else.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "pc/emulated/machine.h"
#include "pc/pc.h"

using pc::emulated::machine;

namespace {

constexpr int rows = 25;
constexpr int columns = 80;

struct Cell {
    std::uint8_t code;
    std::uint8_t attribute;
};

// Every cell different, so that a cell taken from the wrong place shows.
void fill_numbered() {
    for (int i = 0; i < rows * columns; ++i) {
        machine.video[2 * i] = static_cast<std::uint8_t>(i);
        machine.video[2 * i + 1] = static_cast<std::uint8_t>(i >> 8 | 0x40);
    }
}

Cell numbered(int row, int column) {
    const int i = row * columns + column;
    return {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8 | 0x40)};
}

Cell cell_at(int row, int column) {
    return {machine.video[(row * columns + column) * 2], machine.video[(row * columns + column) * 2 + 1]};
}

struct Scroll {
    int lines, top, left, bottom, right;
};

// What the BIOS leaves in each cell: inside the window (its bottom and right
// edges cut to the screen), the cell `lines` rows below, or a blank where
// that lies outside the window; a count of 0, or one past the window's
// height, blanks it all. Outside the window nothing changes.
Cell expected_after(const Scroll& s, std::uint8_t attribute, int row, int column) {
    const int bottom = s.bottom < rows - 1 ? s.bottom : rows - 1;
    const int right = s.right < columns - 1 ? s.right : columns - 1;
    if (row < s.top || row > bottom || column < s.left || column > right) return numbered(row, column);
    const int height = bottom - s.top + 1;
    const int shift = s.lines == 0 || s.lines >= height ? height : s.lines;
    if (row + shift <= bottom) return numbered(row + shift, column);
    return {' ', attribute};
}

TEST(EmulatedVideo, ScrollUpMovesAndBlanksOnlyTheWindow) {
    const Scroll cases[] = {
        {0, 0, 0, 24, 79},     // the clear of the whole screen
        {1, 0, 0, 24, 79},     // one line, the whole screen
        {3, 2, 0, 10, 79},     // full-width band
        {1, 5, 10, 12, 40},    // a box
        {7, 5, 10, 12, 40},    // the box's height less one
        {8, 5, 10, 12, 40},    // as many lines as the box: blank
        {200, 5, 10, 12, 40},  // more lines than the box: blank
        {0, 24, 79, 24, 79},   // one cell
        {2, 20, 70, 255, 255}, // bottom and right past the screen
        {0, 3, 3, 3, 2},       // right of left: nothing
        {0, 9, 0, 8, 79},      // bottom above top: nothing
        {1, 30, 0, 40, 79},    // below the screen: nothing
    };
    for (const Scroll& s : cases) {
        for (const std::uint8_t attribute : {std::uint8_t{0x07}, std::uint8_t{0x9E}}) {
            fill_numbered();
            pc::bios_scroll_up(static_cast<std::uint8_t>(s.lines), attribute, static_cast<std::uint8_t>(s.top),
                               static_cast<std::uint8_t>(s.left), static_cast<std::uint8_t>(s.bottom),
                               static_cast<std::uint8_t>(s.right));
            const std::string name = std::to_string(s.lines) + " lines, " + std::to_string(s.top) + "," +
                                     std::to_string(s.left) + " to " + std::to_string(s.bottom) + "," +
                                     std::to_string(s.right);
            for (int row = 0; row < rows; ++row) {
                for (int column = 0; column < columns; ++column) {
                    const Cell want = expected_after(s, attribute, row, column);
                    const Cell got = cell_at(row, column);
                    ASSERT_TRUE(got.code == want.code && got.attribute == want.attribute)
                        << name << ": cell " << row << "," << column;
                }
            }
        }
    }
}

bool offset_tried(std::uint32_t offset) {
    return offset <= pc::emulated::video_bytes + 16 || offset >= 0xFFF0 || offset % 0x1000 == 0;
}

// Byte and word stores over text memory, past it, and where the offset wraps
// within the segment: where each byte lands.
TEST(EmulatedVideo, StoresReachTextMemoryThroughEitherAdapterOnly) {
    const std::uint16_t segments[] = {pc::color_video_segment, pc::mono_video_segment, 0xA000, 0xB008, 0xB880,
                                      0xB900, 0x0000, 0xF800};
    std::uint8_t want[pc::emulated::video_bytes];
    for (const std::uint16_t segment : segments) {
        const bool video = segment == pc::color_video_segment || segment == pc::mono_video_segment;
        for (std::uint32_t offset = 0; offset <= 0xFFFF; ++offset) {
            if (!offset_tried(offset)) continue;
            const auto at = static_cast<std::uint16_t>(offset);
            const auto next = static_cast<std::uint16_t>(offset + 1);
            const auto expect = [&](std::uint16_t first, std::uint8_t first_value, std::uint16_t second,
                                    std::uint8_t second_value) {
                std::memset(want, 0x55, sizeof want);
                if (video && first < sizeof want) want[first] = first_value;
                if (video && second < sizeof want) want[second] = second_value;
            };
            std::memset(machine.video, 0x55, sizeof machine.video);
            // What follows text memory, in the emulated machine as in a PC's.
            machine.cursor_row = 0x66;
            machine.cursor_column = 0x77;
            pc::store_video_word(segment, at, 0xA1B2);
            expect(at, 0xB2, next, 0xA1);
            ASSERT_EQ(std::memcmp(machine.video, want, sizeof want), 0) << std::hex << "word at " << segment << ":" << offset;
            ASSERT_TRUE(machine.cursor_row == 0x66 && machine.cursor_column == 0x77) << std::hex << "word at " << offset;
            std::memset(machine.video, 0x55, sizeof machine.video);
            pc::store_video_byte(segment, at, 0xC3);
            expect(at, 0xC3, at, 0xC3);
            ASSERT_EQ(std::memcmp(machine.video, want, sizeof want), 0) << std::hex << "byte at " << segment << ":" << offset;
            ASSERT_TRUE(machine.cursor_row == 0x66 && machine.cursor_column == 0x77) << std::hex << "byte at " << offset;
        }
    }
}

}  // namespace
