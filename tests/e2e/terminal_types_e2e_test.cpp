// The built tool on terminals of each type and locale: the colours of
// their kind, the frames in the locale's characters, and the one line on
// standard error where no terminal is usable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "endings.h"
#include "keys.h"
#include "terminal_support.h"

using namespace e2e;

namespace {

// ---------------------------------------------------------------- locales

class Locales : public TargetDir, public ::testing::WithParamInterface<Locale> {};

TEST_P(Locales, FramesAreTheLocalesLineDrawingCharacters) {
    const Locale& l = GetParam();
    RunOptions options;
    options.lang = l.lang;
    options.extra = l.extra;
    options.after = print_marker;
    TmuxRun run(dir.path(), options);
    Model model;
    auto check = [&] {
        const expected::Screen want = model.screen();
        auto diff = [&](const Capture& s) { return locale_differences(s, want, Mode::xterm256, l); };
        const Capture c = run.wait_for([&](const Capture& s) { return diff(s).empty(); }, patience);
        EXPECT_EQ(diff(c), "");
        // Never a question mark for a glyph, nor a byte the terminal cannot show.
        for (int row = 0; row < expected::rows; ++row) {
            for (int column = 0; column < expected::columns; ++column) {
                const char32_t ch = c.cells[row][column].ch;
                EXPECT_NE(ch, U'?') << row << "," << column;
                if (!l.utf8) {
                    EXPECT_LT(ch, 0x7Fu) << row << "," << column;
                }
                EXPECT_GE(ch, 0x20u) << row << "," << column;
            }
        }
        if (l.utf8) {
            EXPECT_EQ(c.text_row(0).rfind("╒═══════╡ S", 0), 0u) << c.text_row(0);
            EXPECT_EQ(c.cells[1][0].ch, U'│');
        } else {
            EXPECT_TRUE(c.cells[0][0].line_drawing);
            EXPECT_EQ(c.cells[0][0].ch, U'l');
        }
    };
    run.wait_for_editor(patience);
    check();
    press(run, model, {"Down", "Enter", "NPage", "Enter", "Enter", "Enter", "Up"});
    check();
    run.keys({"Escape"});
    EXPECT_EQ(run.wait_exit(patience), 0);
    expect_handed_back(run, expected::blank_screen(), Mode::xterm256);
}

INSTANTIATE_TEST_SUITE_P(Locales, Locales,
                         ::testing::Values(Locale{"Utf8", "C.UTF-8", "", true}, Locale{"Unset", "", "", false},
                                           Locale{"C", "C", "", false}, Locale{"Posix", "POSIX", "", false},
                                           Locale{"LcAllOverridesLang", "C.UTF-8", "LC_ALL=C", false},
                                           Locale{"LcCtypeOverridesLang", "C", "LC_CTYPE=C.UTF-8", true}),
                         case_name<Locale>);

// ---------------------------------------------------------------- terminal types

struct TermType {
    const char* name;
    const char* term;
    const char* colorterm;
    Mode mode;
};

class TerminalTypes : public TargetDir, public ::testing::WithParamInterface<TermType> {};

TEST_P(TerminalTypes, ShowTheColoursOfTheirKind) {
    const TermType& t = GetParam();
    if (std::string(t.term) != "vokcolor-unknown-terminal" && !system_has_terminfo(t.term))
        GTEST_SKIP() << "terminfo has no entry for " << t.term << " (Debian: ncurses-term)";
    RunOptions options;
    options.term = t.term;
    options.colorterm = t.colorterm;
    TmuxRun run(dir.path(), options);
    Model model(t.mode == Mode::mono);
    run.wait_for_editor(patience);
    ASSERT_TRUE(shows(run, model, t.mode));
    // Changed runs only, from here on: each must come out in the same colours.
    for (const char* key : {"Down", "NPage", "Enter", "PPage", "Enter", "Up", "F2", "Down"}) {
        press(run, model, {key});
        ASSERT_TRUE(shows(run, model, t.mode)) << "after " << key;
    }
    press(run, model, {"F10"});
    EXPECT_EQ(run.wait_exit(patience), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), model.written());
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalTypes,
    ::testing::Values(TermType{"Xterm256", "xterm-256color", "", Mode::xterm256},
                      TermType{"Tmux256", "tmux-256color", "", Mode::xterm256},
                      TermType{"Xterm16", "xterm-16color", "", Mode::ansi16},
                      TermType{"Screen8", "screen", "", Mode::ansi8},
                      TermType{"LinuxConsole8", "linux", "", Mode::ansi8},
                      TermType{"Truecolor", "xterm-256color", "truecolor", Mode::truecolor},
                      TermType{"Truecolor24bitOnScreen", "screen", "24bit", Mode::truecolor},
                      TermType{"UnknownIsAnsi8", "vokcolor-unknown-terminal", "", Mode::ansi8},
                      TermType{"Vt100Monochrome", "vt100", "", Mode::mono},
                      // Emulators export COLORTERM to every program: it never
                      // makes a monochrome entry a colour one.
                      TermType{"Vt100TruecolorStaysMonochrome", "vt100", "truecolor", Mode::mono},
                      TermType{"XtermTruecolor", "xterm", "truecolor", Mode::truecolor},
                      TermType{"UnknownTruecolor", "vokcolor-unknown-terminal", "truecolor", Mode::truecolor}),
    case_name<TermType>);

// ---------------------------------------------------------------- no terminal

// The one line on standard error, the status, and no file touched.
struct Refusal {
    const char* name;
    std::string term;
    std::string extra;
    std::string runner;
    std::string redirect;
    const char* reason_mentions;
};

class UnusableTerminal : public TargetDir, public ::testing::WithParamInterface<Refusal> {};

TEST_P(UnusableTerminal, OneLineOnStandardErrorStatusOneAndNoFileOpened) {
    const Refusal& r = GetParam();
    if (!r.term.empty() && !system_has_terminfo(r.term))
        GTEST_SKIP() << "terminfo has no entry for " << r.term << " (Debian: ncurses-term)";
    FileWatch watch(dir.path(), "vok.exe");
    RunOptions options;
    options.term = r.term;
    options.extra = r.extra;
    options.runner = r.runner;
    options.stdin_from = r.redirect + " 2>.stderr";
    TmuxRun run(dir.path(), options);
    EXPECT_EQ(run.wait_exit(patience), 1);
    const std::string err = slurp(dir.file(".stderr"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("vokcolor: ", 0), 0u) << err;
    EXPECT_GT(err.size(), std::strlen("vokcolor: \n")) << err;
    EXPECT_NE(err.find(r.reason_mentions), std::string::npos) << err;
    EXPECT_EQ(err.back(), '\n');
    EXPECT_EQ(slurp(dir.file(".stdout")), "");
    EXPECT_EQ(watch.events(), "");  // before the check below opens it
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), sample_target());
    EXPECT_EQ(run.stty_after(), run.stty_before());
    // Nothing drawn on the terminal either.
    const Capture c = run.capture();
    for (int row = 0; row < expected::rows; ++row) EXPECT_EQ(c.text_row(row), std::string(80, ' ')) << row;
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, UnusableTerminal,
    ::testing::Values(
        Refusal{"NoControllingTerminal", "xterm-256color", "", "setsid -w", "</dev/null >.stdout", "terminal"},
        Refusal{"NoControllingTerminalTermUnset", "", "", "setsid -w", "</dev/null >.stdout", "TERM"},
        Refusal{"TermDumb", "dumb", "", "", ">.stdout", "dumb"},
        Refusal{"TermUnset", "", "", "", ">.stdout", "TERM"},
        Refusal{"TermEmpty", "", "TERM=", "", ">.stdout", "TERM"},
        Refusal{"Hardcopy", "lpr", "", "", ">.stdout", "lpr"}),
    case_name<Refusal>);

}  // namespace
