// The built tool on a terminal at the end of a slow link: what it asks is
// answered late, its mode changes reach the terminal late, and whatever the
// terminal sends for it must never be left for the shell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "editor_model.h"
#include "pointer_rules.h"
#include "slow_terminal.h"
#include "support/suite.h"
#include "tmux_run.h"

using namespace e2e;

namespace {

constexpr const char* narrow_locale = "C";

// The tool under a shell that stays, as at a prompt: what the terminal
// sends after the run is left for that shell to read.
PtyOptions options_for(const char* lang) {
    PtyOptions o;
    o.lang = lang;
    o.argv = {"/bin/sh", "-c", "\"$0\"; echo $? > .rc.tmp; mv .rc.tmp .rc; exec sleep 600", tool_path()};
    return o;
}

oracle::Presentation frames(bool utf8) {
    oracle::Presentation p;
    p.utf8 = utf8;
    p.line_drawing = false;  // without an answer: ASCII frames
    return p;
}

// The screen shows `want` in those frames, the user's blank screen pushed up.
bool showing(const oracle::Terminal& t, const expected::Screen& want, bool utf8) {
    const std::string wrong = oracle::shown_differences(t, want, frames(utf8));
    const std::string scrolled = "the terminal scrolled\n";
    return wrong.empty() || wrong == scrolled;
}

// Pumps until the run in `directory` has ended; its exit status.
std::optional<int> pump_to_end(SlowTerminal& link, const TempDir& dir, int ms) {
    std::optional<int> status;
    link.pump_until([&](const oracle::Terminal&) {
        const std::string rc = slurp(dir.file(".rc"));
        if (!rc.empty()) status = std::atoi(rc.c_str());
        return status.has_value();
    }, ms);
    return status;
}

// Long enough for everything on the link to arrive after the run.
int settle_ms(const SlowLink& link) { return 2 * link.lag_ms + link.answer_delay_ms + 300; }

std::string left_for_the_shell(const PtyRun& run) {
    const int n = run.waiting_bytes();
    return n == 0 ? "" : std::to_string(n) + " bytes";
}

// Esc on the terminal: the run ends well, and once everything on the link
// has come, nothing is left for the shell.
::testing::AssertionResult esc_leaves_nothing(SlowTerminal& link, PtyRun& run, const TempDir& dir,
                                              const SlowLink& slow) {
    link.type("\x1b");
    const std::optional<int> status = pump_to_end(link, dir, patience);
    if (!status.has_value()) return ::testing::AssertionFailure() << "the run did not end";
    if (*status != 0) return ::testing::AssertionFailure() << "status " << *status;
    link.pump(settle_ms(slow));
    const std::string left = left_for_the_shell(run);
    if (!left.empty()) return ::testing::AssertionFailure() << left << " left for the shell";
    return ::testing::AssertionSuccess();
}

struct LagCase {
    const char* name;
    int lag_ms;
};
const LagCase lags[] = {{"local", 0}, {"lag150", 150}, {"lag700", 700}};

class SlowLinkLag : public ::testing::TestWithParam<LagCase> {};

TEST_P(SlowLinkLag, ARunThatFailsAtOnceAsksNothing) {
    TempDir dir;
    PtyRun run(dir.path(), options_for(narrow_locale));
    SlowTerminal link(run, SlowLink{GetParam().lag_ms});
    const std::optional<int> status = pump_to_end(link, dir, patience);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    link.pump(settle_ms(SlowLink{GetParam().lag_ms}));
    EXPECT_EQ(link.questions(), 0);
    EXPECT_EQ(link.written().find("\x1b[6n"), std::string::npos);
    EXPECT_EQ(left_for_the_shell(run), "");
    EXPECT_NE(link.screen().grid().text_row(0).find("Cannot find vok.exe"), std::string::npos);
}

// Esc as soon as the first frame shows: over a slow link the locale's
// answer is still on its way.
TEST_P(SlowLinkLag, EscLeavesNothingForTheShell) {
    TempDir dir;
    write_bytes(dir.file("vok.exe"), sample_target());
    const SlowLink slow{GetParam().lag_ms};
    PtyRun run(dir.path(), options_for(narrow_locale));
    SlowTerminal link(run, slow);
    const expected::Screen editor = expected::editor_screen(expected::color_defaults, 0);
    ASSERT_TRUE(link.pump_until(
        [&](const oracle::Terminal& t) { return showing(t, editor, false) || showing(t, editor, true); }, patience));
    EXPECT_TRUE(esc_leaves_nothing(link, run, dir, slow));
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), sample_target());
    EXPECT_EQ(link.question_seen(), "");
}

INSTANTIATE_TEST_SUITE_P(Lags, SlowLinkLag, ::testing::ValuesIn(lags), case_name<LagCase>);

struct HoldCase {
    std::string name;
    int lag_ms;
    int hold_ms;
    const char* lang = narrow_locale;
};

std::vector<HoldCase> hold_cases() {
    std::vector<HoldCase> cases;
    for (const LagCase& lag : lags) {
        for (const int hold : {300, 650, 1200}) {
            cases.push_back({std::string(lag.name) + "_hold" + std::to_string(hold), lag.lag_ms, hold});
        }
    }
    // In a UTF-8 locale nothing else is asked: the end still waits as long
    // as the link takes.
    cases.push_back({"utf8_lag700_hold1200", 700, 1200, "C.UTF-8"});
    return cases;
}

class SlowLinkClick : public ::testing::TestWithParam<HoldCase> {};

// The run ends at the press on the F10 line; the release, whenever it
// comes, is the tool's to take or throw away, never the shell's.
TEST_P(SlowLinkClick, TheReleaseOfAClosingClickNeverReachesTheShell) {
    const HoldCase& c = GetParam();
    TempDir dir;
    write_bytes(dir.file("vok.exe"), sample_target());
    const SlowLink slow{c.lag_ms};
    PtyRun run(dir.path(), options_for(c.lang));
    SlowTerminal link(run, slow);
    const expected::Screen editor = expected::editor_screen(expected::color_defaults, 0);
    // The UTF-8 frames (the locale's answer, if asked, has come), and the
    // reports on.
    ASSERT_TRUE(link.pump_until(
        [&](const oracle::Terminal& t) { return showing(t, editor, true) && t.private_mode(1000); }, patience))
        << link.screen().grid().text_row(0);
    const expected::Region f10 = oracle::key_line_region(oracle::key_line_count - 1);
    oracle::EditorModel model;
    model.press_at(f10.first_row, f10.first_column);
    ASSERT_EQ(model.ending(), oracle::Key::f10);
    link.press(f10.first_row, f10.first_column);
    link.pump(c.hold_ms);
    link.release(f10.first_row, f10.first_column);
    const std::optional<int> status = pump_to_end(link, dir, patience);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    link.pump(settle_ms(slow));
    EXPECT_EQ(left_for_the_shell(run), "");
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), model.written());
    EXPECT_FALSE(link.screen().private_mode(1000, true)) << "reports left on";
}

INSTANTIATE_TEST_SUITE_P(Holds, SlowLinkClick, ::testing::ValuesIn(hold_cases()), case_name<HoldCase>);

// An answer later than the wait is taken when it comes: the frames turn
// UTF-8, once; the question never shows.
TEST(SlowLink, ALateAnswerTurnsTheFramesUtf8) {
    TempDir dir;
    write_bytes(dir.file("vok.exe"), sample_target());
    SlowLink slow;
    slow.answer_delay_ms = 800;
    PtyRun run(dir.path(), options_for(narrow_locale));
    SlowTerminal link(run, slow);
    const expected::Screen editor = expected::editor_screen(expected::color_defaults, 0);
    ASSERT_TRUE(link.pump_until([&](const oracle::Terminal& t) { return showing(t, editor, false); }, patience))
        << "first the frames that show right anywhere";
    EXPECT_EQ(link.answers(), 1);
    ASSERT_TRUE(link.pump_until([&](const oracle::Terminal& t) { return showing(t, editor, true); }, patience))
        << link.screen().grid().text_row(0);
    EXPECT_EQ(link.question_seen(), "");
    EXPECT_TRUE(esc_leaves_nothing(link, run, dir, slow));
}

// Keys typed while the locale question waits keep their timing: an Esc
// with 200 ms after it is Esc, whatever comes next and whenever the
// answer does.
struct QuestionKeysCase {
    const char* name;
    bool answers;
    std::string second;
};

class KeysDuringTheQuestion : public ::testing::TestWithParam<QuestionKeysCase> {};

TEST_P(KeysDuringTheQuestion, EscThenAnotherKeyQuits) {
    const QuestionKeysCase& c = GetParam();
    TempDir dir;
    write_bytes(dir.file("vok.exe"), sample_target());
    SlowLink slow;
    slow.answers = c.answers;
    slow.answer_delay_ms = 100;
    // Alt+0 would write the same bytes back: the write itself is what must not come.
    FileWatch watch(dir.path(), "vok.exe");
    PtyRun run(dir.path(), options_for(narrow_locale));
    SlowTerminal link(run, slow);
    ASSERT_TRUE(link.pump_until([&](const oracle::Terminal&) { return link.questions() > 0; }, patience));
    link.type("\x1b");
    link.pump(200);
    if (!c.second.empty()) link.type(c.second);
    const std::optional<int> status = pump_to_end(link, dir, patience);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(watch.events().find("modify"), std::string::npos) << "vok.exe written";
}

const QuestionKeysCase question_keys[] = {
    {"silent_esc", false, ""},
    {"silent_esc_0", false, "0"},
    {"silent_esc_esc", false, "\x1b"},
    {"silent_esc_down", false, "\x1b[B"},
    {"late_esc", true, ""},
    {"late_esc_0", true, "0"},
    {"late_esc_esc", true, "\x1b"},
    {"late_esc_down", true, "\x1b[B"},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeysDuringTheQuestion, ::testing::ValuesIn(question_keys), case_name<QuestionKeysCase>);

// Cursor position reports that nobody asked for, of any row, are no key.
TEST(SlowLink, ReportsMidRunAreNoKey) {
    TempDir dir;
    write_bytes(dir.file("vok.exe"), sample_target());
    PtyRun run(dir.path(), options_for("C.UTF-8"));
    SlowTerminal link(run, SlowLink{});
    oracle::EditorModel model;
    ASSERT_TRUE(link.pump_until([&](const oracle::Terminal& t) { return showing(t, model.screen(), true); }, patience));
    for (const char* report : {"\x1b[1;1R", "\x1b[0;1R", "\x1b[;1R", "\x1b[1;2R"}) {
        SCOPED_TRACE(report + 1);
        link.type(report);
        link.type("\x1b[B");
        model.press(oracle::Key::down);
        EXPECT_TRUE(link.pump_until([&](const oracle::Terminal& t) { return showing(t, model.screen(), true); },
                                    patience));
        EXPECT_TRUE(slurp(dir.file(".rc")).empty()) << "the run ended";
    }
    EXPECT_TRUE(esc_leaves_nothing(link, run, dir, SlowLink{}));
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), sample_target());
}

}  // namespace
