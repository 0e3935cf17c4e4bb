// The built tool stopped and continued: by Ctrl-Z, and from outside by a
// stop it cannot catch, with a shell that puts its own modes back.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>

#include "endings.h"
#include "keys.h"
#include "support/terminal.h"

using namespace e2e;

namespace {

// ---------------------------------------------------------------- suspend

bool stopped_line_shown(const Capture& c) {
    for (int row = 0; row < expected::rows; ++row) {
        if (c.text_row(row).find("Stopped") != std::string::npos) return true;
    }
    return false;
}

// The shell's report of the stopped job, seen from the shell's side.
void expect_stopped_at_the_prompt(const TmuxRun& run, int pid) {
    const Capture c = run.wait_for([](const Capture& s) { return stopped_line_shown(s); }, patience);
    ASSERT_TRUE(stopped_line_shown(c)) << "no job report; row 24: " << c.text_row(24);
    EXPECT_EQ(process_state(pid), 'T');
    EXPECT_TRUE(c.cursor_visible);
    // The shell writes below the image, not over it.
    EXPECT_EQ(c.cursor_row, expected::rows - 1);
    for (int row = 0; row < expected::rows; ++row) {
        if (c.text_row(row).find("Stopped") == std::string::npos) continue;
        for (int column = 0; column < 10; ++column)
            EXPECT_TRUE(c.cells[row][column].style == Style{}) << "job report cell " << row << "," << column;
    }
}

TEST_F(TargetDir, CtrlZStopsWithTheTerminalRestoredAndFgGoesOnWhereItWas) {
    RunOptions options;
    options.job_control = true;
    TmuxRun run(dir.path(), options);
    Model model;
    run.wait_for_editor(patience);
    press(run, model, {"Down", "Enter", "PPage"});
    ASSERT_TRUE(shows(run, model, Mode::xterm256));
    const int pid = run.tool_pid(patience);
    ASSERT_GT(pid, 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("suspension " + std::to_string(round + 1));
        run.keys({"C-z"});
        expect_stopped_at_the_prompt(run, pid);
        EXPECT_EQ(run.terminal_modes(), run.stty_before()) << "the modes while stopped";
        run.keys({"fg", "Enter"});
        // The whole screen: the shell's lines are painted over too.
        ASSERT_TRUE(shows(run, model, Mode::xterm256));
        press(run, model, {"Down", "Enter"});
        ASSERT_TRUE(shows(run, model, Mode::xterm256));
    }
    press(run, model, {"F10"});
    EXPECT_EQ(run.wait_exit(patience), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), model.written());
    EXPECT_EQ(run.stty_after(), run.stty_before());
}

// SIGSTOP cannot be caught: the tool learns of it only from SIGCONT, after
// a shell may have put its own modes back (as some do for a stopped job).
TEST_F(TargetDir, AStopFromOutsideAndAShellThatResetsTheModesLeaveTheToolWorking) {
    RunOptions options;
    options.job_control = true;
    TmuxRun run(dir.path(), options);
    Model model;
    run.wait_for_editor(patience);
    press(run, model, {"Down"});
    ASSERT_TRUE(shows(run, model, Mode::xterm256));
    // To the whole job, as `kill -STOP %1` sends it: the shell then sees it stop.
    const int pid = run.tool_pid(patience);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(-getpgid(pid), SIGSTOP), 0);
    const Capture c = run.wait_for([](const Capture& s) { return stopped_line_shown(s); }, patience);
    ASSERT_TRUE(stopped_line_shown(c));
    run.set_terminal_modes(run.stty_before());
    run.keys({"fg", "Enter"});
    ASSERT_TRUE(shows(run, model, Mode::xterm256));
    press(run, model, {"Down", "Enter", "Down"});
    ASSERT_TRUE(shows(run, model, Mode::xterm256));
    press(run, model, {"F10"});
    EXPECT_EQ(run.wait_exit(patience), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), model.written());
    EXPECT_EQ(run.stty_after(), run.stty_before());
}

// The run ends at a press on the F10 line and waits for its release: Ctrl-Z
// meanwhile stops it all the same, and fg lets it end as it began to.
TEST_F(TargetDir, CtrlZWhileAClosingClickIsHeldStopsToo) {
    RunOptions options;
    options.job_control = true;
    TmuxRun run(dir.path(), options);
    Model model;
    run.wait_for_editor(patience);
    const int pid = run.tool_pid(patience);
    ASSERT_GT(pid, 0);
    // Left button down on the first letter of "F10 = Write colors to vok.exe".
    run.type("\x1b[<0;1;16M");
    // The last image, cleared, is up: the release is awaited now.
    run.wait_for([](const Capture& c) { return c.text_row(0).find_first_not_of(' ') == std::string::npos; }, patience);
    run.keys({"C-z"});
    expect_stopped_at_the_prompt(run, pid);
    run.keys({"fg", "Enter"});
    EXPECT_EQ(run.wait_exit(patience), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), model.written());
    EXPECT_EQ(run.stty_after(), run.stty_before());
}

}  // namespace
