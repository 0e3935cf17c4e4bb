// The capability decision alone, from entries held in memory: no terminfo
// file, no environment. (caps_test.cpp checks the same through entries found
// on disk.)
#include <gtest/gtest.h>

#include <string>

#include "pc/terminal/caps.h"
#include "pc/terminal/terminfo.h"

namespace {

using pc::terminal::caps_from_entry;
using pc::terminal::Capabilities;
using pc::terminal::ColorMode;
using pc::terminal::TermEntry;

constexpr const char* ansi_cup = "\x1b[%i%p1%d;%p2%dH";
constexpr const char* vt52_cup = "\x1bY%p1%' '%+%c%p2%' '%+%c";
constexpr const char* civis = "\x1b[?25l";
constexpr const char* kmous = "\x1b[M";
constexpr const char* sty = "1234.pts-0.host";

// hc, gn, cols, lines, colors, cup, civis, kmous; absent ones false, -1 or null.
constexpr TermEntry xterm256{false, false, 80, 24, 256, ansi_cup, civis, kmous};
constexpr TermEntry ansi16{false, false, -1, -1, 16, ansi_cup, civis, nullptr};
constexpr TermEntry ansi8_no_civis{false, false, -1, -1, 8, ansi_cup, nullptr, nullptr};
constexpr TermEntry mono{false, false, 80, 24, -1, ansi_cup, nullptr, nullptr};
constexpr TermEntry generic_ansi{false, true, -1, -1, 256, ansi_cup, civis, nullptr};
constexpr TermEntry paper{true, false, 132, -1, -1, ansi_cup, nullptr, nullptr};
constexpr TermEntry vt52{false, false, 80, 24, -1, vt52_cup, nullptr, nullptr};
constexpr TermEntry no_cup{false, false, 80, 24, 8, nullptr, nullptr, nullptr};

struct Decision {
    const char* name;
    const TermEntry* entry;  // null: terminfo knows no such terminal
    const char* term;
    const char* colorterm;
    const char* sty;
    bool utf8_locale;
    // The answer: usable, and then what it can do, else why not.
    bool usable;
    ColorMode colors = ColorMode::none;
    bool hide_cursor = false;
    bool mouse = false;
    int lines = 0;
    int columns = 0;
    const char* reason = nullptr;
};

TEST(CapsFromEntry, DecidesFromATableOfEntries) {
    const Decision cases[] = {
        {"no entry: ANSI, 8 colours", nullptr, "mystery", nullptr, nullptr, true, true, ColorMode::ansi8, true},
        {"no entry, COLORTERM", nullptr, "mystery", "truecolor", nullptr, false, true, ColorMode::truecolor, true},
        {"no entry inside screen", nullptr, "mystery", "truecolor", sty, true, true, ColorMode::ansi8, true},
        {"the entry's colours, size and mouse", &xterm256, "xterm-256color", nullptr, nullptr, true, true,
         ColorMode::xterm256, true, true, 24, 80},
        {"COLORTERM=truecolor", &xterm256, "xterm-256color", "truecolor", nullptr, true, true,
         ColorMode::truecolor, true, true, 24, 80},
        {"COLORTERM=24bit", &ansi16, "xterm-16color", "24bit", nullptr, true, true, ColorMode::truecolor, true},
        {"another COLORTERM counts for nothing", &ansi16, "xterm-16color", "yes", nullptr, true, true,
         ColorMode::ansi16, true},
        {"inside screen: no 24-bit colour, no mouse", &xterm256, "screen-256color", "truecolor", sty, true, true,
         ColorMode::xterm256, true, false, 24, 80},
        {"an empty STY is no screen", &xterm256, "xterm-256color", "truecolor", "", true, true,
         ColorMode::truecolor, true, true, 24, 80},
        {"no civis", &ansi8_no_civis, "ansi", nullptr, nullptr, true, true, ColorMode::ansi8, false},
        {"monochrome whatever COLORTERM says", &mono, "vt100", "truecolor", nullptr, true, true, ColorMode::none,
         false, false, 24, 80},
        {"generic, but ANSI", &generic_ansi, "generic-ansi", nullptr, nullptr, true, true, ColorMode::xterm256,
         true},
        {"paper", &paper, "lpr", nullptr, nullptr, true, false, ColorMode::none, false, false, 0, 0,
         "TERM=lpr does not take ANSI cursor addressing"},
        {"cursor addressing by characters", &vt52, "vt52", "truecolor", nullptr, true, false, ColorMode::none,
         false, false, 0, 0, "TERM=vt52 does not take ANSI cursor addressing"},
        {"no cursor addressing", &no_cup, "glass", nullptr, nullptr, true, false, ColorMode::none, false, false,
         0, 0, "TERM=glass does not take ANSI cursor addressing"},
        {"TERM unset", nullptr, nullptr, nullptr, nullptr, true, false, ColorMode::none, false, false, 0, 0,
         "TERM is not set"},
        {"TERM empty, whatever the entry", &xterm256, "", nullptr, nullptr, true, false, ColorMode::none, false,
         false, 0, 0, "TERM is not set"},
    };
    for (const Decision& c : cases) {
        Capabilities caps{};
        const char* reason = nullptr;
        const bool usable = caps_from_entry(c.entry, c.term, c.colorterm, c.sty, c.utf8_locale, caps, reason);
        ASSERT_EQ(usable, c.usable) << c.name;
        if (!usable) {
            ASSERT_NE(reason, nullptr) << c.name;
            EXPECT_EQ(std::string(reason), c.reason) << c.name;
            continue;
        }
        EXPECT_EQ(caps.colors, c.colors) << c.name;
        EXPECT_EQ(caps.utf8, c.utf8_locale) << c.name;
        EXPECT_EQ(caps.hide_cursor, c.hide_cursor) << c.name;
        EXPECT_EQ(caps.mouse, c.mouse) << c.name;
        EXPECT_EQ(caps.lines, c.lines) << c.name;
        EXPECT_EQ(caps.columns, c.columns) << c.name;
        EXPECT_TRUE(caps.line_drawing) << c.name;
    }
}

}  // namespace
