#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "pc/posix/caps.h"

namespace {

using pc::posix::ansi_fallback;
using pc::posix::Capabilities;
using pc::posix::ColorMode;
using pc::posix::query_capabilities;

struct CapsCase {
    const char* term;
    const char* colorterm;
    ColorMode colors;
    bool hide_cursor;
};

void expect_caps(const CapsCase& c) {
    Capabilities caps{};
    const char* reason = nullptr;
    ASSERT_TRUE(query_capabilities(c.term, c.colorterm, true, caps, reason)) << c.term;
    EXPECT_EQ(caps.colors, c.colors) << c.term << " " << (c.colorterm ? c.colorterm : "-");
    EXPECT_EQ(caps.hide_cursor, c.hide_cursor) << c.term;
    EXPECT_TRUE(caps.utf8);
}

TEST(Capabilities, FromTheTerminfoEntry) {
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
    struct Unusable {
        const char* term;
        std::string reason;
    };
    const Unusable cases[] = {
        {nullptr, "TERM is not set"},
        {"", "TERM is not set"},
        {"dumb", "the terminal 'dumb' cannot position the cursor"},
    };
    for (const Unusable& c : cases) {
        Capabilities caps{};
        const char* reason = nullptr;
        EXPECT_FALSE(query_capabilities(c.term, "truecolor", true, caps, reason));
        ASSERT_NE(reason, nullptr);
        EXPECT_EQ(reason, c.reason);
    }
}

// Entries that the stock terminfo database may lack, compiled into a
// directory of their own.
class PrivateEntries : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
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
        std::fputs(
            "xterm-16color|sixteen colours,\n"
            "\tcolors#16, pairs#256, cup=\\E[%i%p1%d;%p2%dH, civis=\\E[?25l, cnorm=\\E[?25h,\n"
            "generic-line|a line of no known type,\n"
            "\tgn, cup=\\E[%i%p1%d;%p2%dH,\n"
            "paper|hardcopy,\n"
            "\thc, cup=\\E[%i%p1%d;%p2%dH,\n",
            file);
        std::fclose(file);
        const std::string command = "tic -o " + directory + " " + source + " >/dev/null 2>&1";
        compiled = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        if (!directory.empty()) {
            const std::string command = "rm -rf " + directory;
            (void)std::system(command.c_str());
        }
    }
    void SetUp() override {
        if (!compiled) {
            GTEST_SKIP() << "tic could not compile the entries";
        }
        setenv("TERMINFO", directory.c_str(), 1);
    }
    void TearDown() override { unsetenv("TERMINFO"); }

    static inline std::string directory;
    static inline bool compiled = false;
};

TEST_F(PrivateEntries, SixteenColours) {
    expect_caps({"xterm-16color", nullptr, ColorMode::ansi16, true});
}

TEST_F(PrivateEntries, GenericLineIsTakenAsUnknown) {
    expect_caps({"generic-line", nullptr, ColorMode::ansi8, true});
}

TEST_F(PrivateEntries, HardcopyCannotPosition) {
    Capabilities caps{};
    const char* reason = nullptr;
    EXPECT_FALSE(query_capabilities("paper", nullptr, false, caps, reason));
    EXPECT_STREQ(reason, "the terminal 'paper' cannot position the cursor");
}

}  // namespace
