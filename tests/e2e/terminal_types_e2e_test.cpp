// The built tool on terminals of each type and locale: the colours of
// their kind, the frames in the locale's characters, and the one line on
// standard error where no terminal is usable.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "endings.h"
#include "keys.h"
#include "pty_run.h"
#include "terminal_model.h"
#include "support/terminal.h"
#include "terminfo_entries.h"

using namespace e2e;

namespace {

// ---------------------------------------------------------------- locales

class Locales : public TargetDir, public ::testing::WithParamInterface<Locale> {};

// tmux takes UTF-8, and says so when asked: whatever the locale, the frames
// come in UTF-8 there.
TEST_P(Locales, FramesAreWhatTheTerminalTakes) {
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
                         ::testing::Values(Locale{"Utf8", "C.UTF-8", "", true}, Locale{"Unset", "", "", true},
                                           Locale{"C", "C", "", true}, Locale{"Posix", "POSIX", "", true},
                                           Locale{"LcAllOverridesLang", "C.UTF-8", "LC_ALL=C", true},
                                           Locale{"LcCtypeOverridesLang", "C", "LC_CTYPE=C.UTF-8", true}),
                         case_name<Locale>);

// A terminal of the test's own, in a locale that is not UTF-8: asked where
// a two-byte character left the cursor, it answers as a terminal of one byte
// a character would, or too late, or not at all.
struct ProbeCase {
    const char* name;
    const char* answer;  // typed once the question has come; null: never
    int delay_ms;        // before the answer
    bool line_drawing;   // the frames it must get: its line-drawing set, else plain ASCII
    bool utf8;           // or UTF-8
};

class GlyphProbe : public TargetDir, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(GlyphProbe, FramesAsTheAnswerSays) {
    const ProbeCase& c = GetParam();
    const std::string question = "\x1b[6n";
    PtyOptions options;
    options.lang = "C";
    PtyRun run(dir.path(), options);
    ASSERT_TRUE(run.read_until(question, patience)) << "never asked";
    if (c.answer != nullptr) {
        usleep(static_cast<useconds_t>(c.delay_ms) * 1000);
        run.type(c.answer);
    }
    const oracle::Presentation presentation{Mode::xterm256, c.utf8, true, false, c.line_drawing};
    Model model;
    std::string wrong;
    // In one colour on itself, the cursor hidden.
    const std::string probe = "\x1b[?25l\x1b[25H\x1b[30;40m\xc3\xa9\x1b[m" + question;
    const auto shows = [&](const std::string& out) {
        const std::size_t asked = out.find(probe);
        if (asked == std::string::npos) {
            wrong = "no question on the bottom row";
            return false;
        }
        // The user's screen went up before the question, which went nowhere.
        oracle::Terminal whole;
        whole.feed(out);
        wrong.clear();
        for (const auto& line : whole.scrollback()) {
            for (const oracle::Cell& cell : line) {
                if (cell.ch != U' ') wrong = "the scrollback holds more than the blank screen\n";
            }
        }
        oracle::Terminal t;
        t.feed(out.substr(asked));
        wrong += oracle::shown_differences(t, model.screen(), presentation);
        return wrong.empty();
    };
    ASSERT_TRUE(run.read_until(shows, patience)) << wrong;
    const std::string& out = run.output();
    const std::size_t asked = out.find(question);
    EXPECT_EQ(out.find("\x1b[25H\x1b[K", asked), asked + question.size()) << "the character is not erased at once";

    // The answer is no key: Down moves the field one step, Esc writes nothing.
    run.type(oracle::xterm_bytes(oracle::Key::down));
    model.press("Down");
    ASSERT_TRUE(run.read_until(shows, patience)) << wrong;
    run.type("\x1b");
    EXPECT_EQ(run.wait_status(patience), std::optional<int>(0));
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), sample_target());
}

INSTANTIATE_TEST_SUITE_P(Locales, GlyphProbe,
                         ::testing::Values(ProbeCase{"NarrowTerminal", "\x1b[25;3R", 0, true, false},
                                           ProbeCase{"NoAnswer", nullptr, 0, false, false},
                                           // Taken when it comes, the frames drawn again.
                                           ProbeCase{"LateAnswer", "\x1b[25;2R", 900, false, true}),
                         case_name<ProbeCase>);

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
        GTEST_SKIP() << oracle::no_terminfo_entry(t.term);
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
        GTEST_SKIP() << oracle::no_terminfo_entry(r.term);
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
