#include <gtest/gtest.h>

#include <string>

#include "pc/terminal/rendition.h"

namespace {

using pc::terminal::ColorMode;
using pc::terminal::Look;
using pc::terminal::look_of;
using pc::terminal::max_rendition_bytes;
using pc::terminal::rendition_change;
using pc::terminal::terminal_default;

constexpr int terminal_own = -1;  // the look SGR 0 leaves

Look look(int attribute, ColorMode mode) {
    return attribute == terminal_own ? terminal_default : look_of(static_cast<std::uint8_t>(attribute), mode);
}

std::string change(int from, int to, ColorMode mode) {
    char out[max_rendition_bytes];
    return std::string(out, rendition_change(look(from, mode), look(to, mode), mode, out));
}

struct Change {
    int from, to;  // attributes, or terminal_own
    ColorMode mode;
    const char* bytes;
};

TEST(Rendition, FromOneLookToAnother) {
    const Change cases[] = {
        // nothing to change, whatever the mode
        {0x1F, 0x1F, ColorMode::ansi16, ""},
        {terminal_own, terminal_own, ColorMode::truecolor, ""},
        // from the terminal's own look: all of the new one
        {terminal_own, 0x07, ColorMode::ansi16, "\x1b[37;40m"},
        {terminal_own, 0x07, ColorMode::xterm256, "\x1b[38;5;248;48;5;16m"},
        {terminal_own, 0x07, ColorMode::truecolor, "\x1b[38;2;170;170;170;48;2;0;0;0m"},
        {terminal_own, 0x8F, ColorMode::ansi8, "\x1b[1;5;37;40m"},
        {terminal_own, 0xF0, ColorMode::none, "\x1b[5;7m"},
        // back to it: the reset alone
        {0x1F, terminal_own, ColorMode::ansi16, "\x1b[m"},
        {0x8F, terminal_own, ColorMode::truecolor, "\x1b[m"},
        {0x70, terminal_own, ColorMode::none, "\x1b[m"},
        // only what differs
        {0x17, 0x1F, ColorMode::ansi16, "\x1b[97m"},
        {0x17, 0x47, ColorMode::xterm256, "\x1b[48;5;124m"},
        {0x1A, 0x4B, ColorMode::truecolor, "\x1b[38;2;85;255;255;48;2;170;0;0m"},
        {0x07, 0x87, ColorMode::ansi16, "\x1b[5m"},
        {0x07, 0x0F, ColorMode::ansi8, "\x1b[1m"},
        // switching off: the flag's own off where that is shorter...
        {0x8F, 0x0F, ColorMode::ansi16, "\x1b[25m"},
        {0x0F, 0x07, ColorMode::ansi8, "\x1b[22m"},
        // ...the reset and the whole look where that is
        {0x8F, 0x71, ColorMode::ansi16, "\x1b[0;34;47m"},
        // a VT100 has no way to switch one rendition off: always the reset
        {0x09, 0x01, ColorMode::none, "\x1b[0;4m"},
        {0x0F, 0x07, ColorMode::none, "\x1b[m"},
        {0xF0, 0x70, ColorMode::none, "\x1b[0;7m"},
        {0x70, 0x0F, ColorMode::none, "\x1b[0;1m"},
        // monochrome attributes that look the same need nothing
        {0x07, 0x17, ColorMode::none, ""},
        {0x00, 0x07, ColorMode::none, ""},
    };
    for (const Change& c : cases) {
        EXPECT_EQ(change(c.from, c.to, c.mode), c.bytes)
            << "from " << c.from << " to " << c.to << " in mode " << static_cast<int>(c.mode);
    }
}

TEST(Rendition, TheLongestChangeFits) {
    Look busy{15, 7, true, true, true, true};
    char out[max_rendition_bytes];
    const std::size_t size = rendition_change(busy, Look{0, 0, false, false, false, false}, ColorMode::truecolor, out);
    EXPECT_EQ(std::string(out, size), "\x1b[0;38;2;0;0;0;48;2;0;0;0m");
    EXPECT_LE(rendition_change(terminal_default, busy, ColorMode::truecolor, out), max_rendition_bytes);
}

}  // namespace
