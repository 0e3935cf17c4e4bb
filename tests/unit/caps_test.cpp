#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "pc/posix/terminfo_files.h"
#include "pc/terminal/caps.h"
#include "terminfo_entries.h"

namespace {

using pc::terminal::ansi_fallback;
using pc::terminal::Capabilities;
using pc::terminal::ColorMode;
using pc::posix::query_capabilities;

struct CapsCase {
    const char* term;
    const char* colorterm;
    ColorMode colors;
    bool hide_cursor;
    // Null where a case leaves it out, so those cases run as outside GNU screen.
    const char* sty = nullptr;  // GNU screen's session name
};

// A failed ASSERT here returns from this helper alone, so the caller's loop goes on with its next
// case. The `true` passed to the query is the UTF-8 flag, expected back in caps.utf8; the mouse
// and the size are not compared.
void expect_caps(const CapsCase& c) {
    Capabilities caps{};
    const char* reason = nullptr;
    ASSERT_TRUE(query_capabilities(c.term, c.colorterm, c.sty, true, caps, reason)) << c.term;
    EXPECT_EQ(caps.colors, c.colors) << c.term << " " << (c.colorterm ? c.colorterm : "-");
    EXPECT_EQ(caps.hide_cursor, c.hide_cursor) << c.term;
    EXPECT_TRUE(caps.utf8);
}

TEST(Capabilities, FromTheTerminfoEntry) {
    // The entry's colour count gives the mode: 256 is xterm256, 8 is ansi8, none is
    // ColorMode::none. vt100 has no way to hide the cursor either, and for it an empty COLORTERM
    // does the same as an unset one.
    const CapsCase cases[] = {
        {"xterm-256color", nullptr, ColorMode::xterm256, true},
        {"screen", nullptr, ColorMode::ansi8, true},
        {"vt100", nullptr, ColorMode::none, false},
        {"vt100", "", ColorMode::none, false},
    };
    for (const CapsCase& c : cases) {
        expect_caps(c);
    }
}

// COLORTERM picks 24-bit colour on a colour terminal and nothing else: a
// monochrome entry stays monochrome whatever the emulator exports.
TEST(Capabilities, ColortermChoosesTrueColourOnAColourTerminalOnly) {
    // Both "truecolor" and "24bit" lift a colour entry, even the 8 colours of "screen", to 24
    // bits. Other values such as "yes" or "1" leave the entry's own mode.
    const CapsCase cases[] = {
        {"xterm-256color", "truecolor", ColorMode::truecolor, true},
        {"xterm", "truecolor", ColorMode::truecolor, true},
        {"screen", "24bit", ColorMode::truecolor, true},
        {"vt100", "truecolor", ColorMode::none, false},
        {"vt100", "24bit", ColorMode::none, false},
        {"vt100", "yes", ColorMode::none, false},
        {"xterm-256color", "yes", ColorMode::xterm256, true},
        {"screen", "1", ColorMode::ansi8, true},
    };
    for (const CapsCase& c : cases) {
        expect_caps(c);
    }
}

// Inside GNU screen (STY set) COLORTERM is the outer terminal's, and screen
// shows no 24-bit colour: the entry alone gives the colours, and no mouse
// reports are asked for, so that screen never holds a lone Esc back.
TEST(Capabilities, InsideGnuScreenTheEntryAloneGivesTheColoursAndNoMouse) {
    const char* sty = "1234.pts-0.host";
    // Adds the mouse expectation, which CapsCase has no field for.
    struct ScreenCase {
        CapsCase caps;
        bool mouse;
    };
    // The unknown terminal stays at ansi8 here although COLORTERM says truecolor; with no STY the
    // same pair gives truecolor, as UnknownTerminalIsAnAnsiOne expects.
    const ScreenCase cases[] = {
        {{"screen-256color", "truecolor", ColorMode::xterm256, true, sty}, false},
        {{"screen.xterm-256color", "truecolor", ColorMode::xterm256, true, sty}, false},
        {{"screen.xterm-256color", "24bit", ColorMode::xterm256, true, sty}, false},
        {{"screen", "truecolor", ColorMode::ansi8, true, sty}, false},
        {{"screen-256color", nullptr, ColorMode::xterm256, true, sty}, false},
        {{"vt100", "truecolor", ColorMode::none, false, sty}, false},
        {{"no-such-terminal-anywhere", "truecolor", ColorMode::ansi8, true, sty}, false},
        // An empty STY is no screen session; outside one (tmux sets TMUX,
        // which changes nothing) COLORTERM is trusted and the mouse asked for.
        {{"screen-256color", "truecolor", ColorMode::truecolor, true, ""}, true},
        {{"screen-256color", "truecolor", ColorMode::truecolor, true, nullptr}, true},
        {{"tmux-256color", "truecolor", ColorMode::truecolor, true, nullptr}, true},
    };
    for (const ScreenCase& c : cases) {
        expect_caps(c.caps);
        // A second query, because expect_caps keeps its Capabilities to itself. The ASSERT below
        // is in the test body, so its failure ends the remaining cases too.
        Capabilities caps{};
        const char* reason = nullptr;
        ASSERT_TRUE(query_capabilities(c.caps.term, c.caps.colorterm, c.caps.sty, true, caps, reason));
        EXPECT_EQ(caps.mouse, c.mouse) << c.caps.term << " STY " << (c.caps.sty ? c.caps.sty : "unset");
    }
}

// A name without an entry is not refused: it gets 8 colours and a cursor that can be hidden, and
// COLORTERM can still raise the colours.
TEST(Capabilities, UnknownTerminalIsAnAnsiOne) {
    const CapsCase cases[] = {
        {"no-such-terminal-anywhere", nullptr, ColorMode::ansi8, true},
        {"no-such-terminal-anywhere", "truecolor", ColorMode::truecolor, true},
    };
    for (const CapsCase& c : cases) {
        expect_caps(c);
    }
    const Capabilities fallback = ansi_fallback(nullptr, false);
    EXPECT_EQ(fallback.colors, ColorMode::ansi8);
    EXPECT_TRUE(fallback.hide_cursor);
    EXPECT_FALSE(fallback.utf8);
}

TEST(Capabilities, UnusableTerminals) {
    // The reason is a std::string so that the comparison below is of the text, not of two
    // pointers.
    struct Unusable {
        const char* term;
        std::string reason;
    };
    // A null and an empty TERM share one message. The others have entries, but none whose cursor
    // addressing is the ANSI one, and the truecolor passed with them must not rescue them.
    const Unusable cases[] = {
        {nullptr, "TERM is not set"},
        {"", "TERM is not set"},
        {"dumb", "TERM=dumb does not take ANSI cursor addressing"},
        {"vt52", "TERM=vt52 does not take ANSI cursor addressing"},
        {"adm3a", "TERM=adm3a does not take ANSI cursor addressing"},
    };
    // Without its entry a terminal is taken as ANSI, so such a case proves
    // nothing.
    std::string missing;
    for (const Unusable& c : cases) {
        // Null is tested before the name is dereferenced. The two "not set" cases need no entry,
        // so they are checked on every machine.
        if (c.term != nullptr && *c.term != '\0' && !oracle::has_terminfo_entry(c.term)) {
            missing += (missing.empty() ? "" : ", ") + std::string(c.term);
            continue;
        }
        Capabilities caps{};
        const char* reason = nullptr;
        EXPECT_FALSE(query_capabilities(c.term, "truecolor", nullptr, true, caps, reason));
        // Must stop on null, since comparing a null char pointer with a std::string is undefined.
        ASSERT_NE(reason, nullptr);
        EXPECT_EQ(reason, c.reason);
    }
    // Skips after the loop, so the cases whose entries exist have been checked by then; a failure
    // among them still counts as a failure, not a skip.
    if (!missing.empty()) GTEST_SKIP() << oracle::no_terminfo_entry(missing);
}

// Entries that the stock terminfo database lacks, compiled into a directory
// of their own: every form of cursor addressing that decides whether the
// tool can drive a terminal.
class PrivateEntries : public ::testing::Test {
protected:
    // Runs once before the first test of the fixture. Each early return leaves `compiled` false,
    // which makes SetUp skip the tests rather than fail them.
    static void SetUpTestSuite() {
        // A writable array, because mkdtemp puts the real name in place of the X's.
        char pattern[] = "/tmp/caps_test_XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            return;
        }
        directory = pattern;
        const std::string source = directory + "/entries.src";
        FILE* file = std::fopen(source.c_str(), "w");
        if (file == nullptr) {
            return;
        }
        // The tests below look these entries up by name. In cup, %i adds one to both numbers, so
        // row 4, column 9 gives ESC[5;10H in the plain ANSI form. The refused variants differ in
        // the bytes sent: counting-from-zero gives ESC[4;9H, zero-filled ESC[05;10H, fixed-width
        // pads the 5 with a space. A $<...> is a delay, not text for the terminal.
        std::fputs(
            "xterm-16color|sixteen colours,\n"
            "\tcolors#16, pairs#256, cup=\\E[%i%p1%d;%p2%dH, civis=\\E[?25l, cnorm=\\E[?25h,\n"
            "ansi-padded|ANSI cup with padding,\n"
            "\tcolors#8, cup=\\E[%i%p1%d;%p2%dH$<5>,\n"
            "ansi-padded-proportional|ANSI cup with proportional mandatory padding,\n"
            "\tcup=$<2.5*/>\\E[%i%p1%d;%p2%dH$<10*>,\n"
            "ansi-increment-first|the increment before the sequence,\n"
            "\tcolors#256, cup=%i\\E[%p1%d;%p2%dH,\n"
            "generic-ansi|a generic entry that addresses the cursor as ANSI does,\n"
            "\tgn, colors#256, cup=\\E[%i%p1%d;%p2%dH, civis=\\E[?25l,\n"
            "generic-line|a line of no known type,\n"
            "\tgn,\n"
            "vt52-like|cursor addressing by characters,\n"
            "\tcup=\\EY%p1%' '%+%c%p2%' '%+%c,\n"
            "adm3a-like|cursor addressing by characters,\n"
            "\tcup=\\E=%p1%{32}%+%c%p2%{32}%+%c,\n"
            "empty-cup|cursor addressing that sends nothing,\n"
            "\tcolors#8, cup=,\n"
            "no-cup|no cursor addressing,\n"
            "\tcolors#8, clear=\\E[H\\E[2J,\n"
            "fixed-width|numbers of a fixed width,\n"
            "\tcup=\\E[%i%p1%2d;%p2%2dH,\n"
            "zero-filled|numbers filled with zeros,\n"
            "\tcup=\\E[%i%p1%02d;%p2%02dH,\n"
            "csi-8bit|the one-byte control sequence introducer,\n"
            "\tcup=\\233%i%p1%d;%p2%dH,\n"
            "counting-from-zero|rows and columns from 0,\n"
            "\tcup=\\E[%p1%d;%p2%dH,\n"
            "after-the-move|more after the move,\n"
            "\tcup=\\E[%i%p1%d;%p2%dH\\E[B,\n"
            "paper|hardcopy,\n"
            "\thc, cup=\\E[%i%p1%d;%p2%dH,\n"
            "sized|a size and mouse reports,\n"
            "\tcols#100, lines#30, colors#8, cup=\\E[%i%p1%d;%p2%dH, kmous=\\E[M,\n",
            file);
        // Closing flushes the text to disk before tic reads it.
        std::fclose(file);
        const std::string command = "tic -o " + directory + " " + source + " >/dev/null 2>&1";
        // A missing tic also gives a nonzero status, so it ends in a skip as well.
        compiled = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        // Still empty when mkdtemp failed, and then there is nothing to remove.
        if (!directory.empty()) {
            const std::string command = "rm -rf " + directory;
            (void)std::system(command.c_str());
        }
    }
    // A skip here keeps the test body from running. TERMINFO is set for each test and unset in
    // TearDown, so tests outside the fixture do not look in a directory that is deleted at the
    // end.
    void SetUp() override {
        if (!compiled) {
            GTEST_SKIP() << "tic could not compile the entries";
        }
        setenv("TERMINFO", directory.c_str(), 1);
    }
    void TearDown() override { unsetenv("TERMINFO"); }

    // Static, because the suite-wide setup fills it once for all the tests of the fixture.
    static inline std::string directory;
    static inline bool compiled = false;
};

TEST_F(PrivateEntries, AnsiCursorAddressingIsAccepted) {
    // A delay around the sequence and a %i placed before it do not change the bytes of the move,
    // so those entries pass. Entries without civis expect hide_cursor false, and one without a
    // colour count expects ColorMode::none.
    const CapsCase cases[] = {
        {"xterm-16color", nullptr, ColorMode::ansi16, true},
        {"ansi-padded", nullptr, ColorMode::ansi8, false},
        {"ansi-padded-proportional", nullptr, ColorMode::none, false},
        {"ansi-increment-first", nullptr, ColorMode::xterm256, false},
        // Generic or not, an entry that addresses the cursor as ANSI does
        // is one the tool can drive, in the colours it has.
        {"generic-ansi", nullptr, ColorMode::xterm256, true},
        {"generic-ansi", "truecolor", ColorMode::truecolor, true},
    };
    for (const CapsCase& c : cases) {
        expect_caps(c);
    }
}

TEST_F(PrivateEntries, AnythingElseIsRefused) {
    // Most fail on cup itself: absent, empty, or sending other bytes than the ANSI form.
    // after-the-move goes one row further down with its ESC[B. paper has a correct cup and is
    // refused for its hardcopy flag.
    for (const char* term : {"generic-line", "vt52-like", "adm3a-like", "empty-cup", "no-cup", "fixed-width",
                             "zero-filled", "csi-8bit", "counting-from-zero", "after-the-move", "paper"}) {
        Capabilities caps{};
        const char* reason = nullptr;
        EXPECT_FALSE(query_capabilities(term, nullptr, nullptr, false, caps, reason)) << term;
        ASSERT_NE(reason, nullptr) << term;
        EXPECT_EQ(std::string(reason), std::string("TERM=") + term + " does not take ANSI cursor addressing");
    }
}

TEST_F(PrivateEntries, SizeAndMouseReportsFromTheEntry) {
    Capabilities caps{};
    const char* reason = nullptr;
    ASSERT_TRUE(query_capabilities("sized", nullptr, nullptr, false, caps, reason));
    EXPECT_EQ(caps.columns, 100);
    EXPECT_EQ(caps.lines, 30);
    EXPECT_TRUE(caps.mouse);
    // The same caps is passed again, so the zeros and the false also show that nothing of "sized"
    // (100 columns, 30 lines, mouse) is left over when an entry gives no such values.
    ASSERT_TRUE(query_capabilities("xterm-16color", nullptr, nullptr, false, caps, reason));
    EXPECT_EQ(caps.columns, 0);
    EXPECT_EQ(caps.lines, 0);
    EXPECT_FALSE(caps.mouse);
    // Nothing to go by for a terminal terminfo does not know.
    const Capabilities fallback = ansi_fallback(nullptr, false);
    EXPECT_EQ(fallback.columns, 0);
    EXPECT_EQ(fallback.lines, 0);
    EXPECT_FALSE(fallback.mouse);
}

}  // namespace
