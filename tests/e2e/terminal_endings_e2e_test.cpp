// Every way a run of the built tool ends, and the terminal it hands back:
// the scrollback kept, the modes, colours and character set as found.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "endings.h"
#include "keys.h"
#include "support/terminal.h"

using namespace e2e;

namespace {

// ---------------------------------------------------------------- scrollback

// What the user had on the screen goes up into the scrollback before the
// first image, and is still there when the tool has ended, whichever way.
struct Scrollback {
    const char* name;
    bool has_target;
    int width, height;
    bool scroll_on_clear = false;
};

class KeepsTheScreen : public ::testing::TestWithParam<Scrollback> {};

TEST_P(KeepsTheScreen, LinesPrintedBeforeAreInTheScrollbackAfter) {
    const Scrollback& p = GetParam();
    TempDir dir;
    if (p.has_target) write_bytes(dir.file("vok.exe"), sample_target());
    RunOptions options;
    options.width = p.width;
    options.height = p.height;
    options.history = 1000;
    options.scroll_on_clear = p.scroll_on_clear;
    // Fewer lines than the screen has rows: the prompt's screen, not one
    // already scrolled.
    options.before = "i=1; while [ $i -le 5 ]; do echo \"line $i before\"; i=$((i+1)); done";
    TmuxRun run(dir.path(), options);
    if (p.has_target) {
        // the first image: the editor, or the notice
        run.wait_for([](const Capture& c) { return c.text_row(0).rfind("╒", 0) == 0 || c.text_row(0).rfind("vokcolor", 0) == 0; },
                     patience);
        run.keys({"Down", "Escape"});
    }
    EXPECT_EQ(run.wait_exit(patience), p.has_target ? 0 : 1);
    const std::string history = run.scrollback_text();
    const std::string lines = "line 1 before\nline 2 before\nline 3 before\nline 4 before\nline 5 before\n";
    const std::size_t first = history.find(lines);
    ASSERT_NE(first, std::string::npos) << history;
    // Nothing of the tool's own came before them, nor overwrote them; nor,
    // where the terminal keeps what is erased, after them: its repaints are
    // not the user's lines.
    EXPECT_EQ(history.substr(0, first).find_first_not_of('\n'), std::string::npos) << history;
    EXPECT_EQ(history.substr(first + lines.size()).find_first_not_of('\n'), std::string::npos) << history;
    // And the screen itself no longer shows them.
    const Capture c = run.capture();
    for (int row = 0; row < std::min(p.height, expected::rows); ++row) {
        EXPECT_EQ(c.text_row(row).find("before"), std::string::npos) << row << ": " << c.text_row(row);
    }
}

// tmux, like xterm and PuTTY, brings saved lines back onto the screen as
// its pane grows: they go back into the scrollback, and no row of the tool's
// joins them there.
TEST(KeepsTheScreen, LinesPrintedBeforeStayInTheScrollbackThroughResizes) {
    TempDir dir;
    write_bytes(dir.file("vok.exe"), sample_target());
    RunOptions options;
    options.history = 1000;
    // More lines than the screen has rows: some saved before the run.
    options.before = "i=1; while [ $i -le 40 ]; do echo \"line $i before\"; i=$((i+1)); done";
    TmuxRun run(dir.path(), options);
    run.wait_for_editor(patience);
    const auto editor = [](const Capture& c) { return c.text_row(0).rfind("\u2552", 0) == 0; };
    const auto notice = [](const Capture& c) { return c.text_row(0).rfind("vokcolor", 0) == 0; };
    const struct {
        int height;
        bool image;
    } sizes[] = {{16, false}, {25, true}, {34, true}, {25, true}, {20, false}, {30, true}};
    for (const auto& size : sizes) {
        run.resize(expected::columns, size.height);
        run.wait_for([&](const Capture& c) { return c.height == size.height && (size.image ? editor(c) : notice(c)); },
                     patience);
    }
    run.resize(expected::columns, expected::rows);
    run.wait_for(editor, patience);
    run.keys({"Escape"});
    EXPECT_EQ(run.wait_exit(patience), 0);
    const std::string history = run.scrollback_text();
    std::string lines;
    for (int i = 1; i <= 40; ++i) lines += "line " + std::to_string(i) + " before\n";
    const std::size_t first = history.find(lines);
    ASSERT_NE(first, std::string::npos) << history;
    EXPECT_EQ(history.substr(0, first).find_first_not_of('\n'), std::string::npos) << history;
    EXPECT_EQ(history.substr(first + lines.size()).find_first_not_of('\n'), std::string::npos) << history;
}

INSTANTIATE_TEST_SUITE_P(Endings, KeepsTheScreen,
                         ::testing::Values(Scrollback{"Esc", true, 80, 25}, Scrollback{"Failure", false, 80, 25},
                                           Scrollback{"EscOn24Rows", true, 80, 24},
                                           Scrollback{"EscOnTheNotice", true, 60, 20},
                                           Scrollback{"EscOnALargeTerminal", true, 132, 43},
                                           Scrollback{"EscWhereErasingKeepsTheScreen", true, 80, 25, true},
                                           Scrollback{"FailureWhereErasingKeepsTheScreen", false, 80, 25, true}),
                         case_name<Scrollback>);

// ---------------------------------------------------------------- endings

// Each ending of the oracle's table, on a colour terminal and a monochrome
// one, and the other forms a terminal has for some of them.
struct EndingRun {
    std::string name;
    oracle::Ending ending;
    const char* term;
    std::function<void(TmuxRun&)> how;  // empty: the plain way
    bool check_screen = true;
};

void PrintTo(const EndingRun& r, std::ostream* os) { *os << r.name; }

class EveryEnding : public ::testing::TestWithParam<EndingRun> {};

// After edits, each way out: the status, the target written only by F10
// (its mode and owner kept in every case), the terminal exactly as it was
// found, and the last image.
TEST_P(EveryEnding, DoesWhatTheTableOfEndingsSays) {
    const EndingRun& r = GetParam();
    const oracle::Ending& e = r.ending;
    const bool has_target = e.kind != oracle::EndingKind::failure;
    const Mode mode = std::string(r.term) == "vt100" ? Mode::mono : Mode::xterm256;
    TempDir dir;
    const std::string target = dir.file("vok.exe");
    const oracle::Bytes original = oracle::make_target(60000, oracle::default_slots[oracle::mono_set],
                                                       oracle::default_slots[oracle::color_set]);
    if (has_target) {
        write_bytes(target, original);
        chmod(target.c_str(), 0640);
        ASSERT_TRUE(owned_by_nobody_if_root(target));
    }
    const EntryState before = entry_state(target);
    RunOptions options;
    options.term = r.term;
    options.after = print_marker;
    TmuxRun run(dir.path(), options);
    Model model(original, mode == Mode::mono);
    if (has_target) {
        run.wait_for_editor(patience);
        press(run, model, {"Down", "F2", "Down", "Enter", "NPage", "Enter", "Up"});
        ASSERT_TRUE(shows(run, model, mode));
        EXPECT_FALSE(run.capture().alternate_screen);
        // Mouse reports where the entry has kmous (vt100's has none).
        const TmuxRun::MouseFlags flags = run.mouse_flags();
        EXPECT_EQ(flags.any, mode != Mode::mono);
        EXPECT_EQ(flags.sgr, mode != Mode::mono);
        if (r.how) {
            r.how(run);
        } else if (e.kind == oracle::EndingKind::key) {
            run.keys({oracle::tmux_name(e.key)});
        } else {
            send_signal(run, e.signal);
        }
        if (e.kind == oracle::EndingKind::key) model.EditorModel::press(e.key);
    }
    EXPECT_EQ(run.wait_exit(patience), e.status);
    const EntryState after = entry_state(target);
    EXPECT_EQ(describe(after), describe(before)) << "kind, mode, owner or length";
    EXPECT_TRUE(after.bytes == (has_target ? model.written() : before.bytes))
        << (e.writes ? "not the edits F10 writes" : "the target changed");
    if (!e.restores_modes) return;
    const TmuxRun::MouseFlags flags = run.mouse_flags();
    EXPECT_FALSE(flags.any || flags.sgr) << "mouse reports left on";
    if (r.check_screen && e.hands_back) {
        expect_handed_back(run, e.message ? expected::message_screen(e.message) : expected::blank_screen(), mode);
    } else {
        EXPECT_EQ(run.stty_after(), run.stty_before());
    }
}

std::vector<EndingRun> ending_runs() {
    std::vector<EndingRun> runs;
    for (const oracle::Ending& e : oracle::endings()) {
        if (!e.common) continue;
        runs.push_back({e.name, e, "xterm-256color", {}});
        runs.push_back({std::string("Monochrome") + e.name, e, "vt100", {}});
    }
    const auto typed = [](const char* bytes) { return [bytes](TmuxRun& r) { r.type(bytes); }; };
    const oracle::Ending f3 = oracle::ending("F3");
    const oracle::Ending f10 = oracle::ending("F10");
    runs.push_back({"F3AsSs3", f3, "xterm-256color", typed("\x1bOR")});
    runs.push_back({"F3AsCsiTilde", f3, "xterm-256color", typed("\x1b[13~")});
    runs.push_back({"F3AsLinuxConsole", f3, "xterm-256color", typed("\x1b[[C")});
    runs.push_back({"F10AsCsiTilde", f10, "xterm-256color", typed("\x1b[21~")});
    runs.push_back({"CtrlC", oracle::ending("SIGINT"), "xterm-256color", [](TmuxRun& r) { r.keys({"C-c"}); }});
    // Esc alone, then "[Bq" after a pause: Esc has ended the run, the rest
    // is not Down. The echo of "[Bq" by the shell afterwards spoils the
    // screen, which the plain Esc case checks.
    runs.push_back({"LoneEscThenBracketLater", oracle::ending("Esc"), "xterm-256color",
                    [](TmuxRun& r) {
                        r.type("\x1b");
                        // The pause that makes it lone starts once the tool has the byte.
                        r.wait_until([&] { return r.input_pending() == 0; }, patience);
                        sleep_ms(250);
                        r.type("[Bq");
                    },
                    false});
    return runs;
}

INSTANTIATE_TEST_SUITE_P(Endings, EveryEnding, ::testing::ValuesIn(ending_runs()),
                         [](const ::testing::TestParamInfo<EndingRun>& p) { return p.param.name; });

TEST_F(TargetDir, AHangupOfTheTerminalItselfEndsTheRunWritingNothing) {
    TmuxRun run(dir.path());
    Model model;
    run.wait_for_editor(patience);
    press(run, model, {"Down", "Down"});
    ASSERT_TRUE(shows(run, model, Mode::xterm256));
    const int pid = run.tool_pid(patience);
    ASSERT_GT(pid, 0);
    run.hang_up();
    // Gone, or a zombie nobody reaps: either way it has stopped running.
    EXPECT_TRUE(wait_until([&] {
        const char state = process_state(pid);
        return state == 0 || state == 'Z';
    })) << "the tool still runs after the hangup, state " << process_state(pid);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), sample_target());
}

}  // namespace
